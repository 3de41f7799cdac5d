// DecodeDeflate against two references on the same stream:
//  - a plain model of the decoder's rules (one bit request at a time, one byte fetch at a time, byte-wise
//    match copies, codes decoded a bit at a time from their canonical values, no tables): result code,
//    output bytes, flush sizes and the window's final content must be identical, with the stream
//    delivered all in memory and through the engine's 8 KB archive reads;
//  - zlib's raw inflate: whenever zlib decodes the stream, ours gives the same bytes, unless the model
//    shows ours is held back by the one rule zlib does not have (length codes without distance codes);
//    where ours accepts a stream zlib refuses, the model must have
//    used one of the decoder's tolerances (a distance before the stream's start, an incomplete distance
//    code, a lone 1-bit code-length code, a leading repeat, the full HLIT/HDIST ranges).
// Input: byte 0 selects raw mode (the rest is the stream) or compress mode (the rest, repeated, is
// compressed by zlib with parameters from byte 1, then lightly damaged from byte 2 on).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include <zlib.h>

#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "tests/common/silent_host.h"

// The progress entry records the size of every non-empty flush.
static std::vector<unsigned> gProgressFlushes;
static uint32_t gLastCounter;
static int RecordFlush(const char*) {
    gProgressFlushes.push_back(gHost.outputByteCounter - gLastCounter);
    gLastCounter = gHost.outputByteCounter;
    return 0;
}

namespace {

const size_t kOutputCap = 1u << 23;  // decoded bytes compared; longer outputs are compared up to here

// ---- The model -----------------------------------------------------------------------------------

const uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
const uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Model {
    const uint8_t* in;
    size_t size, next;
    uint32_t bits;
    unsigned count;
    uint8_t window[kSlideSize];
    unsigned pos;
    uint64_t produced;              // bytes decoded so far
    std::vector<uint8_t> out;       // up to kOutputCap
    std::vector<unsigned> flushes;  // every flush, empty ones included
    bool tolerated;                 // used a rule zlib does not accept
    bool noDistanceCodes;           // failed for length codes without distance codes
};

bool Need(Model& m, unsigned n) {
    while (m.count < n) {
        if (m.next >= m.size) {
            return false;
        }
        m.bits |= (uint32_t)m.in[m.next++] << m.count;
        m.count += 8;
    }
    return true;
}
unsigned Take(Model& m, unsigned n) {
    unsigned v = m.bits & ((1u << n) - 1);
    m.bits >>= n;
    m.count -= n;
    return v;
}
void Flush(Model& m, unsigned n) {
    m.flushes.push_back(n);
    for (unsigned i = 0; i < n && m.out.size() < kOutputCap; i++) {
        m.out.push_back(m.window[i]);
    }
}
void Put(Model& m, uint8_t byte) {
    m.window[m.pos++] = byte;
    m.produced++;
    if (m.pos == kSlideSize) {
        Flush(m, kSlideSize);
        m.pos = 0;
    }
}

// A code set of the model: codes counted by length and symbols in canonical order, decoded one bit at a
// time by walking the canonical code values (no tables), so the decoder's table builder is checked too.
struct ModelCode {
    unsigned count[16];
    uint16_t symbol[320];
    unsigned used;
    int fit;  // 0 complete (a lone 1-bit code included), 1 incomplete, 2 over-subscribed
};

void BuildModelCode(ModelCode& c, const uint8_t* lengths, unsigned n) {
    memset(&c, 0, sizeof c);
    unsigned longest = 0;
    for (unsigned i = 0; i < n; i++) {
        c.count[lengths[i]]++;
        if (lengths[i] > longest) {
            longest = lengths[i];
        }
    }
    c.used = n - c.count[0];
    c.count[0] = 0;
    int left = 1;
    for (unsigned k = 1; k < 16; k++) {
        left = 2 * left - (int)c.count[k];
        if (left < 0) {
            c.fit = 2;
            return;
        }
    }
    c.fit = left > 0 && longest != 1 ? 1 : 0;
    unsigned at = 0;
    for (unsigned k = 1; k < 16; k++) {
        for (unsigned i = 0; i < n; i++) {
            if (lengths[i] == k) {
                c.symbol[at++] = (uint16_t)i;
            }
        }
    }
}

// One symbol: false at a code the set does not have, or when the data ends inside the code.
bool Lookup(Model& m, const ModelCode& c, unsigned* symbol) {
    int code = 0, first = 0, index = 0;
    for (unsigned k = 1; k < 16; k++) {
        if (!Need(m, 1)) {
            return false;
        }
        code |= (int)Take(m, 1);
        int count = (int)c.count[k];
        if (code - first < count) {
            *symbol = c.symbol[index + code - first];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return false;
}

int ModelData(Model& m, const ModelCode& literal, const ModelCode& distance) {
    for (;;) {
        unsigned symbol;
        if (!Lookup(m, literal, &symbol)) {
            return 1;
        }
        if (symbol < 256) {
            Put(m, (uint8_t)symbol);
            continue;
        }
        if (symbol == 256) {
            return 0;
        }
        unsigned extra = kLengthExtra[symbol - 257];
        if (extra == 99 || !Need(m, extra)) {
            return 1;
        }
        unsigned len = kLengthBase[symbol - 257] + Take(m, extra);
        if (!Lookup(m, distance, &symbol)) {
            return 1;
        }
        extra = kDistanceExtra[symbol];
        if (extra == 99 || !Need(m, extra)) {
            return 1;
        }
        unsigned dist = kDistanceBase[symbol] + Take(m, extra);
        if (dist > m.produced) {
            m.tolerated = true;
        }
        unsigned src = (m.pos - dist) & (kSlideSize - 1);
        while (len--) {
            uint8_t b = m.window[src];
            src = (src + 1) & (kSlideSize - 1);
            Put(m, b);
        }
    }
}

int ModelBlock(Model& m, int* last) {
    if (!Need(m, 1)) {
        return 1;
    }
    *last = (int)Take(m, 1);
    if (!Need(m, 2)) {
        return 1;
    }
    unsigned type = Take(m, 2);
    if (type == 3) {
        return 2;
    }
    if (type == 0) {
        Take(m, m.count % 8);
        if (!Need(m, 16)) {
            return 1;
        }
        unsigned len = Take(m, 16);
        if (!Need(m, 16)) {
            return 1;
        }
        if (Take(m, 16) != (~len & 0xFFFF)) {
            return 1;
        }
        while (len--) {
            if (!Need(m, 8)) {
                return 1;
            }
            Put(m, (uint8_t)Take(m, 8));
        }
        return 0;
    }
    uint8_t lengths[320];
    static ModelCode literal, distance, lengthCode;
    if (type == 1) {
        for (int i = 0; i < 288; i++) {
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        }
        BuildModelCode(literal, lengths, 288);
        for (int i = 0; i < 30; i++) {
            lengths[i] = 5;
        }
        BuildModelCode(distance, lengths, 30);
    } else {
        if (!Need(m, 14)) {
            return 1;
        }
        unsigned nl = 257 + Take(m, 5), nd = 1 + Take(m, 5), nb = 4 + Take(m, 4);
        if (nl > 286 || nd > 30) {
            m.tolerated = true;
        }
        memset(lengths, 0, 19);
        for (unsigned i = 0; i < nb; i++) {
            if (!Need(m, 3)) {
                return 1;
            }
            lengths[kOrder[i]] = (uint8_t)Take(m, 3);
        }
        BuildModelCode(lengthCode, lengths, 19);
        if (lengthCode.used == 1 && lengthCode.count[1] == 1) {
            m.tolerated = true;
        }
        if (lengthCode.fit == 2) {
            return 2;
        }
        if (lengthCode.used == 0 || lengthCode.fit == 1) {
            return 1;
        }
        unsigned n = nl + nd, prev = 0;
        for (unsigned i = 0; i < n;) {
            unsigned sym;
            if (!Lookup(m, lengthCode, &sym)) {
                return 1;
            }
            unsigned rep, val = 0, extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
            if (sym < 16) {
                lengths[i++] = (uint8_t)sym;
                prev = sym;
                continue;
            }
            if (!Need(m, extra)) {
                return 1;
            }
            rep = (sym == 18 ? 11 : 3) + Take(m, extra);
            if (sym == 16) {
                if (i == 0) {
                    m.tolerated = true;
                }
                val = prev;
            }
            if (i + rep > n) {
                return 1;
            }
            while (rep--) {
                lengths[i++] = (uint8_t)val;
            }
            prev = val;
        }
        BuildModelCode(literal, lengths, nl);
        if (literal.fit == 2) {
            return 2;
        }
        if (literal.used == 0 || literal.fit == 1) {
            return 1;
        }
        BuildModelCode(distance, lengths + nl, nd);
        if (distance.used == 0 && nl > 257) {
            m.noDistanceCodes = true;
            return 1;
        }
        if (distance.fit == 2) {
            return 2;
        }
        if (distance.fit == 1) {
            m.tolerated = true;
        }
    }
    return ModelData(m, literal, distance) ? 1 : 0;
}

int ModelDecode(Model& m, const uint8_t* data, size_t size, const uint8_t* window) {
    m.in = data;
    m.size = size;
    m.next = 0;
    m.bits = 0;
    m.count = 0;
    memcpy(m.window, window, kSlideSize);
    m.pos = 0;
    m.produced = 0;
    m.out.clear();
    m.flushes.clear();
    m.tolerated = m.noDistanceCodes = false;
    int last = 0;
    do {
        int r = ModelBlock(m, &last);
        if (r) {
            return r;
        }
        if (m.produced > 64 * kOutputCap) {
            return 9;  // runaway output: not compared
        }
    } while (!last);
    Flush(m, m.pos);
    return 0;
}

// ---- The decoder under test ---------------------------------------------------------------------

uint8_t gInput[kInputAllocation];
std::vector<uint8_t> gMemoryOut(kOutputCap);

int RunInMemory(const uint8_t* data, size_t size, size_t* produced) {
    gEngine.inputBuffer = gInput;
    gEngine.inputPointer = (uint8_t*)data;
    gEngine.inputCount = (int)size;
    gEngine.remainingCompressed = (int32_t)size;
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = gMemoryOut.data();
    gEngine.memoryRoom = (uint32_t)gMemoryOut.size();
    gEngine.outputCount = 0;
    int r = DecodeDeflate();
    gEngine.memoryMode = 0;
    *produced = gEngine.outputCount;
    return r;
}

int RunThroughArchiveReads(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    int fd = memfd_create("stream", 0);
    if (fd < 0 || write(fd, data, size) != (ssize_t)size || lseek(fd, 0, SEEK_SET) != 0) {
        abort();
    }
    char* bytes = nullptr;
    size_t length = 0;
    FILE* sink = open_memstream(&bytes, &length);
    gEngine.archiveFd = fd;
    gEngine.blockStart = 0;  // file offset of the buffer: one stream, not the sum of all inputs
    gEngine.inputBuffer = gInput;
    gEngine.inputPointer = gInput;
    gEngine.inputCount = 0;
    gEngine.remainingCompressed = (int32_t)size;
    gEngine.member = &gEngine.members[0];
    gEngine.member->encrypted = 0;
    gEngine.outputFile = sink;
    gEngine.diskFull = 0;
    gHost.cancelFlag = 0;
    gHost.outputByteCounter = gLastCounter = 0;
    gProgressFlushes.clear();
    int r = DecodeDeflate();
    fclose(sink);
    close(fd);
    gEngine.outputFile = nullptr;
    out->assign(bytes, bytes + length);
    free(bytes);
    return r;
}

// ---- zlib ---------------------------------------------------------------------------------------

std::vector<uint8_t> gZlibOut(kOutputCap);

int ZlibDecode(const uint8_t* data, size_t size, std::vector<uint8_t>* out, const char** message) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK) {
        abort();
    }
    z.next_in = (Bytef*)data;
    z.avail_in = (uInt)size;
    z.next_out = gZlibOut.data();
    z.avail_out = (uInt)gZlibOut.size();
    int r = inflate(&z, Z_FINISH);
    out->assign(gZlibOut.data(), gZlibOut.data() + z.total_out);
    *message = z.msg ? z.msg : "";
    inflateEnd(&z);
    return r;
}

std::vector<uint8_t> Compress(const uint8_t* data, size_t size, uint8_t params) {
    // The input as it is, or repeated to 16 KB or more (long matches, several windows).
    std::vector<uint8_t> plain(data, data + size);
    while ((params & 0x80) && size && plain.size() < 16384) {
        plain.insert(plain.end(), data, data + size);
    }
    z_stream z;
    memset(&z, 0, sizeof z);
    static const int kStrategies[4] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
    deflateInit2(&z, params & 7 ? (params & 7) + 2 : 0, Z_DEFLATED, -15, 8, kStrategies[(params >> 3) & 3]);
    std::vector<uint8_t> out(deflateBound(&z, plain.size()) + 16);
    z.next_in = plain.data();
    z.avail_in = (uInt)plain.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Model gModel;
uint8_t gWindowBefore[kSlideSize];

void Check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "inflate_diff_fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

// The engine is reset once, with the silent table recording the flushes; the decoder's state then
// lives on from input to input as it does from member to member.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static CallbackTable callbacks = kSilentCallbacks;
    callbacks.progress = RecordFlush;
    ResetEngine(&callbacks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    std::vector<uint8_t> stream;
    if (data[0] & 1) {
        if (size < 3) {
            return 0;
        }
        stream = Compress(data + 3, size - 3, data[1]);
        // Light damage: byte 2 picks one position to flip in the compressed stream.
        if (data[2] && !stream.empty()) {
            stream[(data[2] * 2654435761u) % stream.size()] ^= (uint8_t)(data[2] | 1);
        }
    } else {
        stream.assign(data + 1, data + size);
    }

    // The window's earlier content is what a distance before the stream's start reads.
    for (unsigned i = 0; i < kSlideSize; i++) {
        gEngine.slide[i] = (uint8_t)(i * 131 + size);
    }
    memcpy(gWindowBefore, gEngine.slide, kSlideSize);
    gEngine.options.quietLevel = 1;

    int expect = ModelDecode(gModel, stream.data(), stream.size(), gWindowBefore);
    if (expect == 9) {
        return 0;
    }
    size_t modelNonEmpty = 0;
    for (unsigned f : gModel.flushes) {
        modelNonEmpty += f != 0;
    }

    size_t produced = 0;
    int got = RunInMemory(stream.data(), stream.size(), &produced);
    Check(got == expect, "result differs from the model (in memory)");
    Check(memcmp(gEngine.slide, gModel.window, kSlideSize) == 0, "window differs from the model (in memory)");
    if (got == 0) {
        size_t n = gModel.out.size() < produced ? gModel.out.size() : produced;
        Check(n == 0 || memcmp(gMemoryOut.data(), gModel.out.data(), n) == 0,
              "bytes differ from the model (in memory)");
    }

    memcpy(gEngine.slide, gWindowBefore, kSlideSize);
    std::vector<uint8_t> filed;
    got = RunThroughArchiveReads(stream.data(), stream.size(), &filed);
    Check(got == expect, "result differs from the model (archive reads)");
    Check(memcmp(gEngine.slide, gModel.window, kSlideSize) == 0, "window differs from the model (archive reads)");
    size_t n = filed.size() < gModel.out.size() ? filed.size() : gModel.out.size();
    Check(n == 0 || memcmp(filed.data(), gModel.out.data(), n) == 0, "bytes differ from the model (archive reads)");
    Check(gProgressFlushes.size() == modelNonEmpty, "flush count differs from the model");

    std::vector<uint8_t> reference;
    const char* message;
    int z = ZlibDecode(stream.data(), stream.size(), &reference, &message);
    if (z == Z_STREAM_END && reference.size() < kOutputCap) {
        if (expect == 0) {
            Check(gModel.out == reference, "zlib decodes other bytes");
        } else {
            // Only the decoder's own stricter rule may refuse what zlib decodes; never the number of bits
            // left after the last code.
            Check(gModel.noDistanceCodes, "refuses a stream zlib decodes");
        }
    } else if (expect == 0 && gModel.produced < kOutputCap && reference.size() < kOutputCap) {
        // zlib found an error, or wants bytes beyond the end of a stream ours has finished.
        Check(z == Z_DATA_ERROR && gModel.tolerated, message);
    }
    return 0;
}
