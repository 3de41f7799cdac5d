// The Deflate decoder and CRC-32 under Wine, on the 32-bit build the stub uses (-Os, ZAVVO_LEAN): the
// decoder of the build linked in (bench/run.sh links it twice: with the stub's own decoder, its smallest
// fast loop and byte-wise match copies, and with the decoder's sources built as natively, three
// literals per refill and word-sized match copies, and runs the two in turn), and the CRC the stub has
// (slicing by 4) against the byte-at-a-time table loop. Whole output in memory, best of 5 rounds, the
// two CRCs taking turns. One line per corpus and kind, MB/s:
//   inflate NAME DECODER          crc32 NAME SLICED TABLE
//   stub_codec_bench.exe NAME PLAIN STREAM [NAME PLAIN STREAM ...]   (STREAM: raw Deflate of PLAIN)
// Built and run by bench/run.sh with a win32 build folder.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "tests/common/silent_host.h"

namespace stub_bench {

const int kRounds = 5;

double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart / (double)f.QuadPart;
}

uint8_t* ReadAll(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        return nullptr;
    }
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* p = (uint8_t*)malloc(*size + 1);
    if (p && fread(p, 1, *size, f) != *size) {
        free(p);
        p = nullptr;
    }
    fclose(f);
    return p;
}

bool Decode(DecodeResult (*decode)(void), const uint8_t* stream, size_t size, uint8_t* out, size_t plainSize) {
    static uint8_t input[kInputAllocation];
    gEngine.inputBuffer = input;
    gEngine.inputPointer = (uint8_t*)stream;
    gEngine.inputCount = (int)size;
    gEngine.remainingCompressed = (int32_t)size;
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = out;
    gEngine.memoryRoom = (uint32_t)plainSize;
    gEngine.outputCount = 0;
    DecodeResult r = decode();
    gEngine.memoryMode = 0;
    return r == kDecodeOk && gEngine.outputCount == plainSize;
}

uint32_t TableLoopCrc(const uint8_t* p, size_t n) {
    const uint32_t* table = AcquireCrcTable();
    uint32_t reg = 0xFFFFFFFFu;
    while (n--) {
        reg = table[(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    }
    return ~reg;
}

uint32_t BlockCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t o = 0; o < n; o += kSlideSize) {
        crc = UpdateCrc32(crc, p + o, (unsigned)(n - o < kSlideSize ? n - o : kSlideSize));
    }
    return crc;
}

}  // namespace stub_bench

int main(int argc, char** argv) {
    using namespace stub_bench;
    if (argc < 4 || (argc - 1) % 3) {
        fprintf(stderr, "usage: stub_codec_bench NAME PLAIN STREAM [NAME PLAIN STREAM ...]\n");
        return 64;
    }
    ResetEngine(&kSilentCallbacks);
    int failures = 0;
    for (int a = 1; a + 2 < argc; a += 3) {
        size_t plainSize = 0, streamSize = 0;
        uint8_t* plain = ReadAll(argv[a + 1], &plainSize);
        uint8_t* stream = ReadAll(argv[a + 2], &streamSize);
        uint8_t* out = (uint8_t*)malloc(plainSize + 1);
        if (!plain || !stream || !out) {
            fprintf(stderr, "%s: cannot read the files\n", argv[a]);
            return 66;
        }
        double mb = plainSize / 1e6, decoder = 1e30, sliced = 1e30, table = 1e30;
        bool ok = true;
        uint32_t c1 = 0, c2 = 0;
        for (int r = 0; r < kRounds; r++) {
            double t1 = Now();
            ok &= Decode(DecodeDeflate, stream, streamSize, out, plainSize);
            double t2 = Now();
            c1 = BlockCrc(plain, plainSize);
            double t3 = Now();
            c2 = TableLoopCrc(plain, plainSize);
            double t4 = Now();
            decoder = t2 - t1 < decoder ? t2 - t1 : decoder;
            sliced = t3 - t2 < sliced ? t3 - t2 : sliced;
            table = t4 - t3 < table ? t4 - t3 : table;
        }
        ok &= memcmp(out, plain, plainSize) == 0 && c1 == c2;
        if (!ok) {
            fprintf(stderr, "%s: wrong bytes or CRC\n", argv[a]);
            failures++;
        }
        printf("inflate %s %.0f\n", argv[a], mb / decoder);
        printf("crc32 %s %.0f %.0f\n", argv[a], mb / sliced, mb / table);
        free(plain);
        free(stream);
        free(out);
    }
    ReleaseFixedTables();
    return failures ? 1 : 0;
}
