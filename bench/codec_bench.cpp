// Throughput of the engine's Deflate decoder and CRC-32 against zlib and libdeflate, on the same
// inputs in one run: each file given is compressed once with zlib (raw Deflate, level 6 or the level
// given after the name), then every
// decoder produces the whole output in memory and every CRC runs over it in 32 KB blocks (the way
// FlushOutput sees it); the rivals take turns in each of several rounds and the best round counts. Also the cost of
// writing those blocks to a file, for the split of an end-to-end extraction. Prints one table row per file and kind.
//   zavvo_codec_bench NAME[:LEVEL] FILE [NAME[:LEVEL] FILE ...]
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "tests/common/silent_host.h"

namespace {

const int kRounds = 7;
const size_t kBlock = kSlideSize;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path, "rb");
    if (!f) {
        return data;
    }
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
    }
    fclose(f);
    return data;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& plain, int level) {
    z_stream z;
    memset(&z, 0, sizeof z);
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, plain.size()));
    z.next_in = (Bytef*)plain.data();
    z.avail_in = (uInt)plain.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The engine decodes into memory the way ExtractMemoryBlock has it do: the whole stream in the input
// buffer, every full window handed to WriteMemoryOutput.
bool DecodeOurs(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
    static uint8_t input[kInputAllocation];
    gEngine.inputBuffer = input;
    gEngine.inputPointer = (uint8_t*)stream.data();
    gEngine.inputCount = (int)stream.size();
    gEngine.remainingCompressed = (int32_t)stream.size();
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = out.data();
    gEngine.memoryRoom = (uint32_t)out.size();
    gEngine.outputCount = 0;
    int r = DecodeDeflate();
    gEngine.memoryMode = 0;
    return r == 0 && gEngine.outputCount == out.size();
}

bool DecodeZlib(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
    z_stream z;
    memset(&z, 0, sizeof z);
    inflateInit2(&z, -15);
    z.next_in = (Bytef*)stream.data();
    z.avail_in = (uInt)stream.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END && z.total_out == out.size();
}

bool DecodeLibdeflate(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out) {
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    return libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got) ==
               LIBDEFLATE_SUCCESS &&
           got == out.size();
}

// The best time of each of three rivals over kRounds rounds, the rivals taking turns within each round,
// so that a change of the machine's load (other work shares it) reaches all three alike. The order of
// the turns rotates from round to round (the turn after two others runs a few percent slower here,
// whoever takes it), and each rival is given a slot (0-2), another in each round: the decoders write to
// the output buffer of that slot, so that each buffer's placement in memory (its pages differ in speed
// by a few percent) reaches all three too.
template <typename A, typename B, typename C>
void BestOfRounds(A a, B b, C c, double best[3]) {
    best[0] = best[1] = best[2] = 1e30;
    for (int i = 0; i < kRounds; i++) {
        for (int turn = 0; turn < 3; turn++) {
            int rival = (i + turn) % 3, slot = (i + rival) % 3;
            double start = Now();
            if (rival == 0) {
                a(slot);
            } else if (rival == 1) {
                b(slot);
            } else {
                c(slot);
            }
            double t = Now() - start;
            if (t < best[rival]) {
                best[rival] = t;
            }
        }
    }
}

void Row(const char* kind, const char* name, double mb, double ours, double zlib, double libdeflate) {
    printf("%-7s %-8s %8.1f %10.0f %10.0f %12.0f %11.2f %13.2f\n", kind, name, mb, mb / ours, mb / zlib,
           mb / libdeflate, zlib / ours, libdeflate / ours);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        fprintf(stderr, "usage: zavvo_codec_bench NAME[:LEVEL] FILE [NAME[:LEVEL] FILE ...]\n");
        return 64;
    }
    ResetEngine(&kSilentCallbacks);
    printf("%-7s %-8s %8s %10s %10s %12s %11s %13s\n", "kind", "corpus", "MB", "ours MB/s", "zlib MB/s", "libdeflate",
           "ours/zlib", "ours/libdefl");
    int failures = 0;
    std::vector<std::string> extra;
    for (int a = 1; a + 1 < argc; a += 2) {
        // NAME:LEVEL compresses at that level (0: stored blocks only), NAME alone at level 6.
        std::string label = argv[a];
        int level = 6;
        size_t colon = label.find(':');
        if (colon != std::string::npos) {
            level = atoi(label.c_str() + colon + 1);
            label.resize(colon);
        }
        const char* name = label.c_str();
        std::vector<uint8_t> plain = ReadFile(argv[a + 1]);
        if (plain.empty()) {
            fprintf(stderr, "%s: cannot read %s\n", name, argv[a + 1]);
            return 66;
        }
        std::vector<uint8_t> stream = Compress(plain, level), out(plain.size());
        double mb = plain.size() / 1e6;

        // Each decoder's output is compared with the plain bytes after it ran (the last round leaves one
        // in each buffer).
        std::vector<uint8_t> out1(plain.size()), out2(plain.size());
        std::vector<uint8_t>* outs[3] = {&out, &out1, &out2};
        bool ok = true;
        double decode[3];
        BestOfRounds([&](int slot) { ok &= DecodeOurs(stream, *outs[slot]); },
                     [&](int slot) { ok &= DecodeZlib(stream, *outs[slot]); },
                     [&](int slot) { ok &= DecodeLibdeflate(stream, *outs[slot]); }, decode);
        ok &= out == plain && out1 == plain && out2 == plain;
        if (!ok) {
            fprintf(stderr, "%s: a decoder gave other bytes\n", name);
            failures++;
        }
        double ours = decode[0];
        Row("inflate", name, mb, decode[0], decode[1], decode[2]);

        uint32_t a1 = 0;
        uLong a2 = 0;
        uint32_t a3 = 0;
        double crc[3];
        BestOfRounds(
            [&](int) {
                a1 = 0;
                for (size_t o = 0; o < plain.size(); o += kBlock) {
                    a1 = UpdateCrc32(a1, &plain[o], (unsigned)(plain.size() - o < kBlock ? plain.size() - o : kBlock));
                }
            },
            [&](int) {
                a2 = crc32(0, nullptr, 0);
                for (size_t o = 0; o < plain.size(); o += kBlock) {
                    a2 = crc32(a2, &plain[o], (uInt)(plain.size() - o < kBlock ? plain.size() - o : kBlock));
                }
            },
            [&](int) {
                a3 = 0;
                for (size_t o = 0; o < plain.size(); o += kBlock) {
                    a3 = libdeflate_crc32(a3, &plain[o], plain.size() - o < kBlock ? plain.size() - o : kBlock);
                }
            },
            crc);
        if (a1 != a2 || a1 != a3) {
            fprintf(stderr, "%s: CRC-32 differs from zlib's or libdeflate's\n", name);
            failures++;
        }
        double crcOurs = crc[0];
        Row("crc32", name, mb, crc[0], crc[1], crc[2]);

        // Writing the decoded windows to a file (the page cache): the third part of an extraction.
        double write = 1e30;
        for (int i = 0; i < kRounds; i++) {
            char path[] = "/tmp/zavvo-bench-XXXXXX";
            int fd = mkstemp(path);
            FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
            if (!f) {
                failures++;
                break;
            }
            double t0 = Now();
            for (size_t o = 0; o < plain.size(); o += kBlock) {
                fwrite(&plain[o], 1, plain.size() - o < kBlock ? plain.size() - o : kBlock, f);
            }
            fclose(f);
            double t = Now() - t0;
            if (t < write) {
                write = t;
            }
            unlink(path);
        }
        char line[160];
        snprintf(line, sizeof line, "split %s: decode %.1f ms, crc %.1f ms, write %.1f ms per %.1f MB", name,
                 ours * 1e3, crcOurs * 1e3, write * 1e3, mb);
        extra.push_back(line);
    }
    for (const std::string& s : extra) {
        printf("%s\n", s.c_str());
    }
    return failures ? 1 : 0;
}
