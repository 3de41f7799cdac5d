// The Deflate decoder on crafted streams: one row per behaviour (result code, bytes, and whether zlib's
// raw inflate decodes the same bytes), streams whose last codes end a few bits before the data's end,
// truncated streams, cancels, and stored blocks against the copy through the window. The same tests run
// in every build of the decoder (tests/native/extra.cmake): the engine's own (the widest loop the
// processor has), 9- and 6-bit first-level tables with the plain x86-64 loop, the shipped widths with
// the plain loop, a 32-bit bit buffer with the BMI2 loop, and the stub's build: results and bytes must
// not depend on the table widths, the buffer or the loop.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "engine/inflate_bits.h"
#include "engine/member_output.h"
#include "engine/zip_crypt.h"
#include "test_host.h"

// The decoder build under test, named by its CMake target.
#ifndef ZAVVO_DECODER_BUILD
#define ZAVVO_DECODER_BUILD "the engine's own"
#endif

namespace crafted {

typedef std::vector<uint8_t> Bytes;

// Bits in Deflate's order: fields least significant bit first, Huffman codes most significant first.
struct BitWriter {
    Bytes bytes;
    unsigned bits = 0;  // bits written
    void Put(unsigned value, unsigned n) {
        for (unsigned i = 0; i < n; i++, bits++) {
            if (bits % 8 == 0) {
                bytes.push_back(0);
            }
            bytes.back() |= (uint8_t)(((value >> i) & 1) << (bits % 8));
        }
    }
    void PutCode(unsigned code, unsigned length) {
        for (unsigned i = length; i-- > 0;) {
            Put((code >> i) & 1, 1);
        }
    }
    Bytes Finish(unsigned slack = 0) {  // pads to a byte, then slack more zero bits (whole bytes kept)
        Put(0, (8 - bits % 8) % 8);
        Put(0, slack / 8 * 8);
        return bytes;
    }
};

// Canonical codes of a set of lengths (RFC 1951 3.2.2).
std::vector<unsigned> CanonicalCodes(const std::vector<unsigned>& lengths) {
    unsigned count[16] = {0}, next[16] = {0};
    for (unsigned l : lengths) {
        count[l]++;
    }
    count[0] = 0;
    unsigned code = 0;
    for (unsigned k = 1; k < 16; k++) {
        code = (code + count[k - 1]) << 1;
        next[k] = code;
    }
    std::vector<unsigned> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); i++) {
        if (lengths[i]) {
            codes[i] = next[lengths[i]]++;
        }
    }
    return codes;
}

// A code set for writing: lengths by symbol.
struct Code {
    std::vector<unsigned> lengths, codes;
    explicit Code(std::vector<unsigned> l) : lengths(l), codes(CanonicalCodes(l)) {}
    void Write(BitWriter& w, unsigned symbol) const { w.PutCode(codes.at(symbol), lengths.at(symbol)); }
};

std::vector<unsigned> Lengths(unsigned n, std::initializer_list<std::pair<unsigned, unsigned>> set) {
    std::vector<unsigned> l(n, 0);
    for (auto& p : set) {
        l.at(p.first) = p.second;
    }
    return l;
}

void FixedLiteral(BitWriter& w, unsigned symbol) {
    if (symbol < 144) {
        w.PutCode(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.PutCode(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        w.PutCode(symbol - 256, 7);
    } else {
        w.PutCode(0xC0 + symbol - 280, 8);
    }
}
void FixedDistance(BitWriter& w, unsigned symbol) {
    w.PutCode(symbol, 5);
}

// Block header of a dynamic block: the code-length code (given, or 0-15 at 4 bits each), then the
// literal/length and distance lengths as plain length symbols unless a sequence is given.
struct LengthSymbol {
    unsigned symbol, extra;
};
void DynamicHeader(BitWriter& w,
                   const std::vector<unsigned>& literal,
                   const std::vector<unsigned>& distance,
                   std::vector<unsigned> lengthCode = {},
                   std::vector<LengthSymbol> sequence = {}) {
    static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    if (lengthCode.empty()) {
        lengthCode.assign(19, 0);
        for (unsigned i = 0; i < 16; i++) {
            lengthCode[i] = 4;
        }
    }
    if (sequence.empty()) {
        for (unsigned l : literal) {
            sequence.push_back({l, 0});
        }
        for (unsigned l : distance) {
            sequence.push_back({l, 0});
        }
    }
    w.Put((unsigned)literal.size() - 257, 5);
    w.Put((unsigned)distance.size() - 1, 5);
    w.Put(19 - 4, 4);
    for (unsigned i = 0; i < 19; i++) {
        w.Put(lengthCode[kOrder[i]], 3);
    }
    Code c(lengthCode);
    for (const LengthSymbol& s : sequence) {
        c.Write(w, s.symbol);
        if (s.symbol >= 16) {
            w.Put(s.extra, s.symbol == 16 ? 2 : s.symbol == 17 ? 3 : 7);
        }
    }
}

// A match in a fixed block: its length and distance symbols with their extra bits.
void FixedMatch(BitWriter& w, unsigned length, unsigned distance) {
    static const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    unsigned l = 28;
    while (kLengthBase[l] > length) {
        l--;
    }
    unsigned lengthExtra = l < 8 || l == 28 ? 0 : (l - 4) / 4;
    FixedLiteral(w, 257 + l);
    w.Put(length - kLengthBase[l], lengthExtra);
    unsigned d = 29;
    while (kDistanceBase[d] > distance) {
        d--;
    }
    FixedDistance(w, d);
    w.Put(distance - kDistanceBase[d], d < 4 ? 0 : (d - 2) / 2);
}

// The output of a match as a byte-by-byte copy gives it.
void CopyMatch(Bytes& out, unsigned length, unsigned distance) {
    for (unsigned i = 0; i < length; i++) {
        uint8_t byte = out[out.size() - distance];  // read first: push_back may move the bytes
        out.push_back(byte);
    }
}

Bytes ZlibCompress(const Bytes& plain, int level) {
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, plain.size()));
    z.next_in = (Bytef*)plain.data();
    z.avail_in = (uInt)plain.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's raw inflate: true with its bytes when it reaches the stream's end.
bool ZlibInflate(const Bytes& stream, Bytes* out) {
    z_stream z = {};
    inflateInit2(&z, -15);
    Bytes buffer(1 << 20);
    z.next_in = (Bytef*)stream.data();
    z.avail_in = (uInt)stream.size();
    z.next_out = buffer.data();
    z.avail_out = (uInt)buffer.size();
    int r = inflate(&z, Z_FINISH);
    buffer.resize(z.total_out);
    inflateEnd(&z);
    *out = buffer;
    return r == Z_STREAM_END;
}

const uint8_t kWindowFill = 0xEE;  // what a distance before the stream's start finds in the window

struct Decoded {
    int result;
    Bytes bytes;
    size_t untouched;  // window bytes at the end that still hold kWindowFill
};

// One stream through one decoder in memory-target mode, the window filled with kWindowFill first.
Decoded DecodeWith(DecodeResult (*decode)(void), int (*release)(void), const Bytes& stream) {
    static uint8_t input[kInputAllocation];
    static Bytes target(1 << 20);
    release();  // the fixed tables are built again, with this decoder's widths
    ResetEngine(&kTestHostCallbacks);
    memset(gEngine.slide, kWindowFill, kSlideSize);
    gEngine.inputBuffer = input;
    gEngine.inputPointer = (uint8_t*)stream.data();
    gEngine.inputCount = (int)stream.size();
    gEngine.remainingCompressed = (int32_t)stream.size();
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = target.data();
    gEngine.memoryRoom = (uint32_t)target.size();
    gEngine.outputCount = 0;
    gEngine.options.quietLevel = 1;
    int r = decode();
    gEngine.memoryMode = 0;
    release();
    size_t untouched = 0;
    while (untouched < kSlideSize && gEngine.slide[kSlideSize - 1 - untouched] == kWindowFill) {
        untouched++;
    }
    return {r, Bytes(target.begin(), target.begin() + gEngine.outputCount), untouched};
}

struct Row {
    const char* behaviour;
    Bytes stream;
    int result;    // decoder result
    Bytes bytes;   // expected output of a stream that decodes (result 0)
    bool zlibToo;  // zlib decodes it to the same bytes (false: zlib refuses it)
};

Bytes Repeat(uint8_t byte, size_t n) {
    return Bytes(n, byte);
}

Bytes Text(size_t n, unsigned seed) {
    static const char* kWords[] = {"zavvo ", "archivio ", "estrai ", "cartella ", "file ", "\n", "vellicor ", "dati "};
    Bytes out;
    uint32_t x = seed;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        const char* word = kWords[(x >> 16) % 8];
        out.insert(out.end(), word, word + strlen(word));
        if ((x >> 8) % 5 == 0) {
            out.push_back((uint8_t)(x >> 24));  // some bytes of no word: literals among the matches
        }
    }
    out.resize(n);
    return out;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    {
        BitWriter w;
        w.Put(1, 1), w.Put(0, 2);
        w.Finish();
        w.Put(0, 16), w.Put(0xFFFF, 16);
        rows.push_back({"empty stored block (LEN 0)", w.Finish(), 0, {}, true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(0, 2);
        w.Finish();
        w.Put(3, 16), w.Put(0xFFFF, 16);  // NLEN should be 0xFFFC
        w.Put('a', 8), w.Put('b', 8), w.Put('c', 8);
        rows.push_back({"stored block whose NLEN is not the complement of LEN", w.Finish(), 1, {}, false});
    }
    {
        BitWriter w;
        w.Put(0, 1), w.Put(0, 2);
        w.Finish();
        w.Put(2, 16), w.Put(0xFFFD, 16);
        w.Put('o', 8), w.Put('k', 8);
        w.Put(1, 1), w.Put(1, 2);  // a fixed block after the stored one, using its bytes as history
        FixedLiteral(w, 257), FixedDistance(w, 1), FixedLiteral(w, 256);
        rows.push_back({"stored block, then a match into its bytes", w.Finish(), 0, {'o', 'k', 'o', 'k', 'o'}, true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(3, 2);
        rows.push_back({"block type 3", w.Finish(), 2, {}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        DynamicHeader(w, Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), Lengths(1, {}));
        rows.push_back({"over-subscribed literal/length code", w.Finish(), 2, {}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        DynamicHeader(w, Lengths(258, {{'a', 1}, {256, 2}, {257, 2}}), Lengths(3, {{0, 1}, {1, 1}, {2, 1}}));
        rows.push_back({"over-subscribed distance code", w.Finish(), 2, {}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        DynamicHeader(w, Lengths(257, {{'a', 2}, {256, 2}}), Lengths(1, {}));
        Code lit(Lengths(257, {{'a', 2}, {256, 2}}));
        lit.Write(w, 'a'), lit.Write(w, 256);
        rows.push_back({"incomplete literal/length code", w.Finish(), 1, {}, false});
    }
    {
        // Two distance codes of 2 bits leave half the code space free: accepted; zlib refuses it.
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        auto litLengths = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
        DynamicHeader(w, litLengths, Lengths(2, {{0, 2}, {1, 2}}));
        Code lit(litLengths), dist(Lengths(2, {{0, 2}, {1, 2}}));
        lit.Write(w, 'a'), lit.Write(w, 257), dist.Write(w, 0), lit.Write(w, 256);
        rows.push_back({"incomplete distance code, accepted", w.Finish(), 0, {'a', 'a', 'a', 'a'}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        auto litLengths = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
        DynamicHeader(w, litLengths, Lengths(1, {}));
        Code lit(litLengths);
        lit.Write(w, 'a'), lit.Write(w, 256);
        // zlib decodes it (to "a"): it refuses only a length code that actually occurs.
        rows.push_back({"length codes without any distance code", w.Finish(), 1, {'a'}, true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        auto litLengths = Lengths(257, {{'a', 1}, {256, 1}});
        DynamicHeader(w, litLengths, Lengths(1, {}));
        Code lit(litLengths);
        lit.Write(w, 'a'), lit.Write(w, 'a'), lit.Write(w, 256);
        rows.push_back({"literals only, no distance code (nl = 257)", w.Finish(), 0, {'a', 'a'}, true});
    }
    {
        // A code-length repeat 16 as the very first symbol repeats the length 0; zlib refuses it.
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        auto litLengths = Lengths(257, {{'a', 1}, {256, 1}});
        std::vector<unsigned> lengthCode(19, 0);
        lengthCode[16] = 2, lengthCode[18] = 2, lengthCode[0] = 2, lengthCode[1] = 2;
        std::vector<LengthSymbol> sequence = {
            {16, 3}, {18, 'a' - 6 - 11}, {1, 0}, {18, 127}, {18, 256 - 'a' - 1 - 138 - 11}, {1, 0}, {0, 0}};
        DynamicHeader(w, litLengths, Lengths(1, {}), lengthCode, sequence);
        Code lit(litLengths);
        lit.Write(w, 'a'), lit.Write(w, 256);
        rows.push_back({"repeat code 16 first", w.Finish(), 0, {'a'}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 258), FixedDistance(w, 1), FixedLiteral(w, 256);  // distance 2 at 1
        rows.push_back({"distance before the start of the output",
                        w.Finish(),
                        0,
                        {'a', kWindowFill, 'a', kWindowFill, 'a'},
                        false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 'b');
        rows.push_back({"missing end of block", w.Finish(), 1, {}, false});
    }
    {
        BitWriter w;
        w.Put(0, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 256);
        rows.push_back({"missing last block (the first one is not final)", w.Finish(), 1, {}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'z'), FixedLiteral(w, 285), FixedDistance(w, 0), FixedLiteral(w, 256);
        rows.push_back({"length 258 at distance 1", w.Finish(), 0, Repeat('z', 259), true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'x');
        for (int i = 0; i < 127; i++) {
            FixedLiteral(w, 285), FixedDistance(w, 0);
        }
        FixedLiteral(w, 'x'), FixedLiteral(w, 256);
        rows.push_back({"exactly 32,768 bytes of output", w.Finish(), 0, Repeat('x', 32768), true});
    }
    {
        // Every copy path: distances 1 to 40 (periods shorter than a word, pieces of 8 and 16 bytes)
        // with lengths 3 to 70 (short tails, one piece, several), each checked byte by byte.
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        Bytes out;
        for (unsigned i = 0; i < 64; i++) {
            FixedLiteral(w, 'A' + i % 50), out.push_back((uint8_t)('A' + i % 50));
        }
        for (unsigned distance = 1; distance <= 40; distance++) {
            for (unsigned length = 3; length <= 70; length += 1 + length / 8) {
                FixedMatch(w, length, distance), CopyMatch(out, length, distance);
                FixedLiteral(w, '0' + distance % 10), out.push_back((uint8_t)('0' + distance % 10));
            }
        }
        FixedLiteral(w, 256);
        rows.push_back({"matches of every short distance and length", w.Finish(), 0, out, true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 'b'), FixedLiteral(w, 'c');
        FixedMatch(w, 5, 3), FixedLiteral(w, 256);
        rows.push_back({"length 5 at distance 3: a period pass leaves 2 bytes",
                        w.Finish(),
                        0,
                        {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'},
                        true});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 286);
        rows.push_back({"literal/length symbol 286", w.Finish(), 1, {}, false});
    }
    {
        BitWriter w;
        w.Put(1, 1), w.Put(1, 2);
        FixedLiteral(w, 'a'), FixedLiteral(w, 257), FixedDistance(w, 30), FixedLiteral(w, 256);
        rows.push_back({"distance symbol 30", w.Finish(), 1, {}, false});
    }
    {
        // The fast loop hands over to the careful one near the end of every window, at the end of the
        // input, and back; matches cross the window's end at their source and their destination.
        Bytes plain = Text(200000, 7);
        rows.push_back({"fast/careful boundary: 200,000 bytes of text", ZlibCompress(plain, 6), 0, plain, true});
        Bytes periodic;
        for (size_t i = 0; i < 100000; i++) {
            periodic.push_back((uint8_t)(i % 1000 * 7 / 3));
        }
        rows.push_back(
            {"fast/careful boundary: matches across the window's end", ZlibCompress(periodic, 9), 0, periodic, true});
        Bytes cut = ZlibCompress(plain, 6);
        cut.resize(cut.size() - 1);
        rows.push_back({"fast/careful boundary: the same stream one byte short", cut, 1, {}, false});
    }
    return rows;
}

// A dynamic block whose last code ends slack bits before the end of the data: with kind 'l' the last
// code is the end-of-block code (1 bit); with 'd' it is a distance code (1 bit), followed by the 1-bit
// end-of-block code. Literals of 2 and 3 bits come first so that the codes end at every bit position.
// Both codes also have codes of up to 15 bits, so their first-level tables are as wide as the decoder
// builds them (11 and 8, or 9 and 6), far more than the bits left after the last code.
Bytes LateEndStream(char kind, unsigned slack, Bytes* plain) {
    auto litLengths = Lengths(258, {{256, 1}, {'a', 2}, {'b', 3}, {257, 4}});
    for (unsigned k = 5; k <= 15; k++) {
        litLengths['c' + k - 5] = k;
    }
    litLengths['c' + 11] = 15;  // 1/32 + 1/64 + ... + 2/2^15 fills the last 1/16
    std::vector<unsigned> distLengths(16);
    distLengths[1] = 1;
    distLengths[0] = 2;
    for (unsigned d = 2; d < 15; d++) {
        distLengths[d] = d + 1;
    }
    distLengths[15] = 15;
    Code lit(litLengths), dist(distLengths);
    unsigned padding = kind == 'd' ? slack - 1 : slack;  // bits after the end-of-block code
    for (unsigned a = 1; a <= 5; a++) {
        for (unsigned b = 0; b < 2; b++) {
            BitWriter w;
            w.Put(1, 1), w.Put(2, 2);
            DynamicHeader(w, litLengths, distLengths);
            Bytes out;
            for (unsigned i = 0; i < a; i++) {
                lit.Write(w, 'a'), out.push_back('a');
            }
            for (unsigned i = 0; i < b; i++) {
                lit.Write(w, 'b'), out.push_back('b');
            }
            if (out.size() < 2) {
                continue;  // the match below must stay inside the output for zlib
            }
            lit.Write(w, 257);  // length 3
            dist.Write(w, 1);   // distance 2
            for (int i = 0; i < 3; i++) {
                out.push_back(out[out.size() - 2]);
            }
            if ((w.bits + 1 + padding) % 8) {
                continue;
            }
            lit.Write(w, 256);
            *plain = out;
            return w.Finish(padding);
        }
    }
    return {};
}

struct Decoder {
    const char* name;
    DecodeResult (*decode)(void);
    int (*release)(void);
};
const Decoder kDecoders[] = {
    {ZAVVO_DECODER_BUILD, DecodeDeflate, ReleaseFixedTables},
};

}  // namespace crafted

using namespace crafted;

TEST(InflateTest, CraftedStreamsGiveTheirResultThroughEveryBuild) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.behaviour);
        for (const Decoder& decoder : kDecoders) {
            SCOPED_TRACE(decoder.name);
            Decoded got = DecodeWith(decoder.decode, decoder.release, row.stream);
            EXPECT_EQ(got.result, row.result);
            if (row.result == 0) {
                EXPECT_EQ(got.bytes, row.bytes);
                // Nothing is written past the output: the window beyond it keeps its earlier bytes.
                if (row.bytes.size() < kSlideSize) {
                    EXPECT_EQ(got.untouched, kSlideSize - row.bytes.size());
                }
            }
        }
        Bytes reference;
        bool zlibDecodes = ZlibInflate(row.stream, &reference);
        EXPECT_EQ(zlibDecodes && reference == row.bytes, row.zlibToo);
    }
}

TEST(InflateTest, LastCodesEndingJustBeforeTheDataEndDecodeExactly) {
    for (char kind : {'l', 'd'}) {
        for (unsigned slack = 1; slack <= 10; slack++) {
            SCOPED_TRACE(std::string(1, kind) + " code ending " + std::to_string(slack) + " bits before the end");
            Bytes plain;
            Bytes stream = LateEndStream(kind, slack, &plain);
            ASSERT_FALSE(stream.empty());
            Bytes reference;
            ASSERT_TRUE(ZlibInflate(stream, &reference));
            ASSERT_EQ(reference, plain);
            // One byte fewer cuts into the codes, unless only padding goes.
            Bytes cut(stream.begin(), stream.end() - 1);
            bool cutIntoCodes = (kind == 'd' ? slack - 1 : slack) < 8;
            for (const Decoder& decoder : kDecoders) {
                SCOPED_TRACE(decoder.name);
                Decoded got = DecodeWith(decoder.decode, decoder.release, stream);
                EXPECT_EQ(got.result, 0);
                EXPECT_EQ(got.bytes, plain);
                if (cutIntoCodes) {
                    EXPECT_EQ(DecodeWith(decoder.decode, decoder.release, cut).result, 1);
                }
            }
        }
    }
}

TEST(InflateTest, TruncatedStreamsFailAlikeAtEveryLength) {
    // Every prefix of a compressed text fails (or, at full length, decodes) the same way through every
    // build: where decoding stops never depends on the tables or the buffer.
    Bytes plain = Text(3000, 11);
    Bytes stream = ZlibCompress(plain, 9);
    for (size_t n = 0; n <= stream.size(); n++) {
        Bytes prefix(stream.begin(), stream.begin() + n);
        for (const Decoder& decoder : kDecoders) {
            ASSERT_EQ(DecodeWith(decoder.decode, decoder.release, prefix).result, n == stream.size() ? 0 : 1)
                << n << " bytes, " << decoder.name;
        }
    }
}

TEST(InflateTest, ACancelStopsDecodingAtOnce) {
    // A stream of about 1 MB read through the engine's archive reads and written to a file; the user
    // cancels at the second window. Decoding stops there: the first window is on disk, the second is
    // not, and most of the stream is never read.
    Bytes stream = ZlibCompress(Text(4000000, 5), 1);
    ASSERT_GT(stream.size(), 300000u);
    for (const Decoder& decoder : kDecoders) {
        SCOPED_TRACE(decoder.name);
        FILE* archive = tmpfile();
        FILE* output = tmpfile();
        ASSERT_TRUE(archive && output);
        ASSERT_EQ(fwrite(stream.data(), 1, stream.size(), archive), stream.size());
        fflush(archive);
        lseek(fileno(archive), 0, SEEK_SET);
        static uint8_t input[kInputAllocation];
        decoder.release();
        ResetEngine(&kTestHostCallbacks);
        ResetTestHost();
        gTestHost.cancelAtProgress = 2;
        gEngine.archiveFd = fileno(archive);
        gEngine.blockStart = 0;
        gEngine.inputBuffer = input;
        gEngine.inputPointer = input;
        gEngine.inputCount = 0;
        gEngine.remainingCompressed = (int32_t)stream.size();
        gEngine.member = &gEngine.members[0];
        gEngine.member->encrypted = 0;
        gEngine.outputFile = output;
        gEngine.diskFull = 0;
        EXPECT_EQ(decoder.decode(), kDecodeCancelled);
        decoder.release();
        EXPECT_EQ(gTestHost.progressCalls, 2);
        EXPECT_GT(gEngine.remainingCompressed, (int32_t)stream.size() / 2);  // never read
        fflush(output);
        EXPECT_EQ(ftell(output), (long)kSlideSize);
        gEngine.outputFile = nullptr;
        gEngine.archiveFd = -1;
        fclose(output);
        fclose(archive);
        ResetTestHost();
    }
}

TEST(InflateTest, ResultCodesOfTheMember) {
    EXPECT_EQ(ResultOfDecode(kDecodeOk), kResultOk);
    EXPECT_EQ(ResultOfDecode(kDecodeCorrupt), kResultError);
    EXPECT_EQ(ResultOfDecode(kDecodeBadBlock), kResultError);
    EXPECT_EQ(ResultOfDecode(kDecodeNoMemory), kResultInflateMemory);
    EXPECT_EQ(ResultOfDecode(kDecodeCancelled), kResultCancelled);
}

namespace crafted {

// A stored block of the given bytes (not the last one).
void StoredBlock(BitWriter& w, const Bytes& bytes, bool last = false) {
    w.Put(last, 1), w.Put(0, 2);
    w.Finish();
    w.Put((unsigned)bytes.size(), 16), w.Put(~(unsigned)bytes.size() & 0xFFFF, 16);
    for (uint8_t b : bytes) {
        w.Put(b, 8);
    }
}

// One stream through one decoder reading it from a file in archive blocks, as a member is read.
Decoded DecodeFromFile(DecodeResult (*decode)(void), int (*release)(void), const Bytes& stream, size_t lead) {
    static uint8_t input[kInputAllocation];
    FILE* archive = tmpfile();
    Bytes file(lead, 0x55);
    file.insert(file.end(), stream.begin(), stream.end());
    fwrite(file.data(), 1, file.size(), archive);
    fflush(archive);
    lseek(fileno(archive), 0, SEEK_SET);
    static Bytes target(1 << 20);
    release();
    ResetEngine(&kTestHostCallbacks);
    ResetTestHost();
    memset(gEngine.slide, kWindowFill, kSlideSize);
    gEngine.archiveFd = fileno(archive);
    gEngine.inputBuffer = input;
    int got = (int)read(fileno(archive), input, kInputSize);
    gEngine.blockStart = 0;
    gEngine.inputPointer = input + lead;
    gEngine.inputCount = got - (int)lead;
    gEngine.remainingCompressed = (int32_t)stream.size();
    gEngine.member = &gEngine.members[0];
    gEngine.member->encrypted = 0;
    gEngine.options.quietLevel = 1;
    LimitInputToMember();
    // Output to a file, as a member is written.
    gEngine.memoryMode = 0;
    FILE* output = tmpfile();
    gEngine.outputFile = output;
    gEngine.diskFull = 0;
    int r = decode();
    release();
    fflush(output);
    Bytes bytes;
    fseek(output, 0, SEEK_SET);
    int c;
    while ((c = fgetc(output)) != EOF) {
        bytes.push_back((uint8_t)c);
    }
    gEngine.outputFile = nullptr;
    gEngine.archiveFd = -1;
    fclose(output);
    fclose(archive);
    return {r, bytes, 0};
}

std::vector<Row> EdgeRows() {
    std::vector<Row> rows;
    Bytes history = Text(40000, 3);
    for (unsigned k : {0u, 1u, 16u, 19u, 20u, 258u, 300u}) {
        for (unsigned d : {1u, 3u, 8u, 16u, 17u, 33u, 20000u, 32768u}) {
            for (unsigned len : {3u, 16u, 17u, 33u, 258u}) {
                if (d > 32768 - k) {
                    continue;
                }
                // History up to k bytes before the window's end, then matches that cross it: the fast
                // loop's and the careful loop's copies at every distance kind and at the wrap.
                BitWriter w;
                Bytes out(history.begin(), history.begin() + 32768 - k);
                Bytes part1(out.begin(), out.begin() + out.size() / 2), part2(out.begin() + out.size() / 2, out.end());
                StoredBlock(w, part1);
                StoredBlock(w, part2);
                w.Put(1, 1), w.Put(1, 2);
                for (int m = 0; m < 3; m++) {
                    FixedMatch(w, len, d);
                    CopyMatch(out, len, d);
                }
                for (int i = 0; i < 40; i++) {
                    FixedLiteral(w, 'q'), out.push_back('q');
                }
                FixedMatch(w, len, d);
                CopyMatch(out, len, d);
                FixedLiteral(w, 256);
                static std::vector<std::string> names;
                names.push_back("window wrap k=" + std::to_string(k) + " d=" + std::to_string(d) +
                                " len=" + std::to_string(len));
                rows.push_back({names.back().c_str(), w.Finish(), 0, out, true});
            }
        }
    }
    {
        // A 65,535-byte stored block, then a match 32,768 back.
        BitWriter w;
        Bytes out = Text(65535, 9);
        StoredBlock(w, out);
        w.Put(1, 1), w.Put(1, 2);
        FixedMatch(w, 258, 32768);
        CopyMatch(out, 258, 32768);
        FixedLiteral(w, 256);
        rows.push_back({"65,535 stored, then distance 32,768", w.Finish(), 0, out, true});
    }
    {
        // A full window of history, then matches reaching back nearly the window's whole size (their
        // source just ahead of the position, where the bytes must still be the history: no copy may
        // write beyond its match), and matches at about their own length as distance, of lengths
        // around one and two pieces.
        BitWriter w;
        Bytes out = Text(40000, 5);
        StoredBlock(w, out);
        w.Put(1, 1), w.Put(1, 2);
        for (unsigned gap = 0; gap <= 40; gap++) {
            for (unsigned len : {3u, 4u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 258u}) {
                FixedMatch(w, len, 32768 - gap), CopyMatch(out, len, 32768 - gap);
                FixedMatch(w, 20, 32768), CopyMatch(out, 20, 32768);  // the bytes right after the match
                FixedLiteral(w, 'a' + gap % 26), out.push_back((uint8_t)('a' + gap % 26));
            }
        }
        for (unsigned len = 3; len <= 40; len++) {
            for (unsigned d = len - 2; d <= len + 1; d++) {
                FixedMatch(w, len, d), CopyMatch(out, len, d);
                FixedMatch(w, 3, 32768), CopyMatch(out, 3, 32768);
                FixedLiteral(w, '0' + len % 10), out.push_back((uint8_t)('0' + len % 10));
            }
        }
        FixedLiteral(w, 256);
        rows.push_back({"matches from just ahead of the position and at about their length", w.Finish(), 0, out, true});
    }
    {
        // Literals of 15-bit codes only, many in a row: the fast loop takes three per refill.
        auto litLengths = Lengths(258, {{256, 1}, {'a', 2}, {'b', 3}, {257, 4}});
        for (unsigned k = 5; k <= 15; k++) {
            litLengths['c' + k - 5] = k;
        }
        litLengths['c' + 11] = 15;
        std::vector<unsigned> distLengths = {1, 1};
        Code lit(litLengths);
        BitWriter w;
        w.Put(1, 1), w.Put(2, 2);
        DynamicHeader(w, litLengths, distLengths);
        Bytes out;
        for (unsigned i = 0; i < 400; i++) {
            unsigned symbol = 'c' + 10 + (i * 7 / 3 + i / 5) % 2;
            lit.Write(w, symbol);
            out.push_back((uint8_t)symbol);
        }
        lit.Write(w, 256);
        rows.push_back({"400 literals of 15-bit codes", w.Finish(), 0, out, true});
    }
    {
        // Dynamic block with HLIT 288, HDIST 32: 286, 287, 30, 31 have lengths, unused.
        BitWriter w;
        std::vector<unsigned> lit(288, 0), dist(32, 0);
        lit['a'] = 2, lit[256] = 2, lit[257] = 3, lit[286] = 3, lit[287] = 2;
        dist[0] = 2, dist[1] = 2, dist[30] = 2, dist[31] = 2;
        w.Put(1, 1), w.Put(2, 2);
        DynamicHeader(w, lit, dist);
        Code l(lit), d(dist);
        l.Write(w, 'a'), l.Write(w, 257), d.Write(w, 0), l.Write(w, 256);
        rows.push_back({"HLIT 288, HDIST 32, unused 286/287/30/31", w.Finish(), 0, {'a', 'a', 'a', 'a'}, false});
        BitWriter w2;
        w2.Put(1, 1), w2.Put(2, 2);
        DynamicHeader(w2, lit, dist);
        l.Write(w2, 'a'), l.Write(w2, 287), l.Write(w2, 256);
        rows.push_back({"length symbol 287 used", w2.Finish(), 1, {}, false});
        BitWriter w3;
        w3.Put(1, 1), w3.Put(2, 2);
        DynamicHeader(w3, lit, dist);
        l.Write(w3, 'a'), l.Write(w3, 257), d.Write(w3, 31), l.Write(w3, 256);
        rows.push_back({"distance symbol 31 used", w3.Finish(), 1, {}, false});
    }
    return rows;
}

}  // namespace crafted

// Edge streams through every build, in memory and read from a file in archive blocks with the stream
// starting at several offsets of the first block (refills land at every point of the codes).
TEST(InflateTest, EdgeStreamsInMemoryAndThroughArchiveReads) {
    for (const Row& row : EdgeRows()) {
        SCOPED_TRACE(row.behaviour);
        for (const Decoder& decoder : kDecoders) {
            SCOPED_TRACE(decoder.name);
            Decoded got = DecodeWith(decoder.decode, decoder.release, row.stream);
            ASSERT_EQ(got.result, row.result);
            if (row.result == 0) {
                ASSERT_TRUE(got.bytes == row.bytes);
            }
            for (size_t lead : {0, 7, 8191}) {
                SCOPED_TRACE(lead);
                Decoded fromFile = DecodeFromFile(decoder.decode, decoder.release, row.stream, lead);
                ASSERT_EQ(fromFile.result, row.result);
                if (row.result == 0) {
                    ASSERT_TRUE(fromFile.bytes == row.bytes);
                }
            }
        }
        Bytes reference;
        bool zlibDecodes = ZlibInflate(row.stream, &reference);
        ASSERT_EQ(zlibDecodes && reference == row.bytes, row.zlibToo);
    }
}

namespace crafted {

// Streams that mix stored blocks with compressed ones, for the stored copies of the native decoder
// (straight to the memory target, whole archive blocks straight into the window) against the stub's
// build, which copies every stored byte through the window.
struct MixStream {
    const char* name;
    Bytes stream;
};

void FixedLiterals(BitWriter& w, const Bytes& text, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        FixedLiteral(w, text[i]);
    }
}

std::vector<MixStream> StoredMixStreams() {
    std::vector<MixStream> streams;
    Bytes text = Text(120000, 21);
    {
        // Literals, 5,000 stored bytes, then matches into them, into the literals before them and
        // before the stream's start (the window's earlier content).
        BitWriter w;
        w.Put(0, 1), w.Put(1, 2);
        FixedLiterals(w, text, 0, 100);
        FixedLiteral(w, 256);
        StoredBlock(w, Bytes(text.begin() + 100, text.begin() + 5100));
        w.Put(1, 1), w.Put(1, 2);
        FixedMatch(w, 258, 1000), FixedMatch(w, 258, 5050), FixedMatch(w, 100, 30000), FixedMatch(w, 258, 1);
        FixedLiteral(w, 256);
        streams.push_back({"a short stored block among matches", w.Finish()});
    }
    // Literals, stored blocks of 65,535, 0, 40,000 and 7 bytes (several windows, ending at odd
    // positions), then matches back across them, from one byte to a whole window back.
    BitWriter w;
    w.Put(0, 1), w.Put(1, 2);
    FixedLiterals(w, text, 0, 1000);
    FixedLiteral(w, 256);
    StoredBlock(w, Bytes(text.begin() + 1000, text.begin() + 66535));
    StoredBlock(w, Bytes());
    StoredBlock(w, Bytes(text.begin() + 66535, text.begin() + 106535));
    StoredBlock(w, Bytes(text.begin() + 106535, text.begin() + 106542));
    Bytes stored = w.bytes;
    w.Put(1, 1), w.Put(1, 2);
    FixedMatch(w, 258, 32768), FixedMatch(w, 258, 32000), FixedMatch(w, 200, 7), FixedMatch(w, 30, 1);
    FixedLiteral(w, 256);
    Bytes long_ = w.Finish();
    streams.push_back({"long stored blocks, then matches across them", long_});
    streams.push_back({"the same cut inside the 40,000-byte block", Bytes(long_.begin(), long_.begin() + 90000)});
    streams.push_back({"the same ending after its stored blocks", stored});
    Bytes damaged = long_;
    const uint8_t kLengths[4] = {0x40, 0x9C, 0xBF, 0x63};  // LEN 40,000 and its NLEN
    auto at = std::search(damaged.begin(), damaged.end(), kLengths, kLengths + 4);
    at[3] ^= 1;
    streams.push_back({"the same with a damaged length", damaged});
    streams.push_back({"level 0: stored blocks back to back", ZlibCompress(Text(200000, 4), 0)});
    return streams;
}

// What a decoder leaves: result, output, window, CRC and the reader's state, and the flushes the host saw.
struct Outcome {
    int result;
    Bytes bytes;
    Bytes window;
    uint32_t crc;
    int progressCalls;
    int diskFull;
    long reader[4];  // buffer's file offset, offset in the buffer, bytes in it, member bytes left
};

// In memory-target mode with room for the given bytes: flushes that do not fit write nothing.
Outcome DecodeInMemory(const Decoder& decoder, const Bytes& stream, uint32_t room) {
    static uint8_t input[kInputAllocation];
    static Bytes target(1 << 18);
    decoder.release();
    ResetEngine(&kTestHostCallbacks);
    for (unsigned i = 0; i < kSlideSize; i++) {
        gEngine.slide[i] = (uint8_t)(i * 7);
    }
    std::fill(target.begin(), target.end(), 0);
    gEngine.inputBuffer = input;
    gEngine.inputPointer = (uint8_t*)stream.data();
    gEngine.inputCount = (int)stream.size();
    gEngine.remainingCompressed = (int32_t)stream.size();
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = target.data();
    gEngine.memoryRoom = room;
    gEngine.outputCount = 0;
    gEngine.options.quietLevel = 1;
    int r = decoder.decode();
    gEngine.memoryMode = 0;
    decoder.release();
    // A stream that decodes leaves nothing in the target past its output either.
    return {r,
            Bytes(target.begin(), target.begin() + (r == 0 ? target.size() : gEngine.outputCount)),
            Bytes(gEngine.slide, gEngine.slide + kSlideSize),
            (uint32_t)(gEngine.memoryTarget - target.data()),
            0,
            0,
            {0, 0, 0, (long)gEngine.memoryRoom}};
}

// Read from a file in archive blocks (the stream lead bytes into the first one, encrypted or not) and
// written to an output that holds at most outputRoom bytes; the host cancels at the given progress call.
Outcome DecodeThroughFiles(const Decoder& decoder,
                           const Bytes& stream,
                           size_t lead,
                           bool encrypted,
                           int cancelAt,
                           size_t outputRoom) {
    static uint8_t input[kInputAllocation];
    Bytes file(lead, 0x55);
    SeedKeys("zavvo");
    for (uint8_t b : stream) {
        file.push_back(encrypted ? (uint8_t)(b ^ KeystreamByte()) : b), encrypted&& StepKeys(b);
    }
    FILE* archive = tmpfile();
    fwrite(file.data(), 1, file.size(), archive);
    fflush(archive);
    lseek(fileno(archive), 0, SEEK_SET);
    decoder.release();
    ResetEngine(&kTestHostCallbacks);
    ResetTestHost();
    gTestHost.cancelAtProgress = cancelAt;
    for (unsigned i = 0; i < kSlideSize; i++) {
        gEngine.slide[i] = (uint8_t)(i * 7);
    }
    gEngine.archiveFd = fileno(archive);
    gEngine.inputBuffer = input;
    int got = (int)read(fileno(archive), input, kInputSize);
    SeedKeys("zavvo");
    for (int i = (int)lead; encrypted && i < got; i++) {
        input[i] = (uint8_t)StepKeys(input[i] ^ KeystreamByte());
    }
    gEngine.blockStart = 0;
    gEngine.inputPointer = input + lead;
    gEngine.inputCount = got - (int)lead;
    gEngine.remainingCompressed = (int32_t)stream.size();
    gEngine.member = &gEngine.members[0];
    gEngine.member->encrypted = encrypted;
    gEngine.options.quietLevel = 1;
    LimitInputToMember();
    gEngine.memoryMode = 0;
    static Bytes sink(1 << 18);
    FILE* output = fmemopen(sink.data(), outputRoom, "w");
    setvbuf(output, nullptr, _IONBF, 0);
    gEngine.outputFile = output;
    gEngine.diskFull = 0;
    gEngine.runningCrc = 0;
    int r = decoder.decode();
    decoder.release();
    Outcome o = {r,
                 Bytes(sink.begin(), sink.begin() + ftell(output)),
                 Bytes(gEngine.slide, gEngine.slide + kSlideSize),
                 gEngine.runningCrc,
                 gTestHost.progressCalls,
                 gEngine.diskFull,
                 {(long)gEngine.blockStart, (long)(gEngine.inputPointer - gEngine.inputBuffer),
                  (long)gEngine.inputCount, (long)gEngine.remainingCompressed}};
    gEngine.outputFile = nullptr;
    gEngine.archiveFd = -1;
    fclose(output);
    fclose(archive);
    ResetTestHost();
    return o;
}

}  // namespace crafted

namespace crafted {

uint64_t HashOf(const Bytes& bytes) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (uint8_t b : bytes) {
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

// One decoding of the stored-block cases: its name, what it left (all but the reader's state), and the
// reader's state.
struct StoredCase {
    std::string name, left, reader;
};

StoredCase Describe(const std::string& name, const Outcome& o) {
    char left[160], reader[96];
    snprintf(left, sizeof left, "result %d, bytes %zu/%016llx, window %016llx, crc %08x, progress %d, disk full %d",
             o.result, o.bytes.size(), (unsigned long long)HashOf(o.bytes), (unsigned long long)HashOf(o.window),
             (unsigned)o.crc, o.progressCalls, o.diskFull);
    snprintf(reader, sizeof reader, "reader %ld %ld %ld %ld", o.reader[0], o.reader[1], o.reader[2], o.reader[3]);
    return {name, left, reader};
}

// Every stream of StoredMixStreams in memory, with room for none, some or all of its flushes, and read
// from a file in archive blocks, encrypted or not, with cancels and a write that fails.
std::vector<StoredCase> StoredCases(const Decoder& decoder) {
    std::vector<StoredCase> cases;
    for (const MixStream& mix : StoredMixStreams()) {
        for (uint32_t room : {0u, 5000u, 32767u, 32768u, 65535u, 65536u, 100000u, 1u << 18}) {
            cases.push_back(Describe(std::string(mix.name) + ", in memory, room " + std::to_string(room),
                                     DecodeInMemory(decoder, mix.stream, room)));
        }
        for (size_t lead : {0, 7, 8191}) {
            for (bool encrypted : {false, true}) {
                for (int cancelAt : {0, 1, 3}) {
                    for (size_t outputRoom : {1u << 18, 70000u}) {
                        cases.push_back(
                            Describe(std::string(mix.name) + ", " + std::to_string(lead) + " lead, " +
                                         (encrypted ? "encrypted, " : "") + "cancel at " + std::to_string(cancelAt) +
                                         ", output room " + std::to_string(outputRoom),
                                     DecodeThroughFiles(decoder, mix.stream, lead, encrypted, cancelAt, outputRoom)));
                    }
                }
            }
        }
    }
    return cases;
}

// The cases as the stub's build decodes them, which copies every stored byte through the window: its
// test program run with --stored-cases, one case a line ("name|left|reader").
std::vector<StoredCase> ReferenceStoredCases() {
    std::vector<StoredCase> cases;
    FILE* p = popen(ZAVVO_REFERENCE_DECODER " --stored-cases", "r");
    if (!p) {
        return cases;
    }
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        size_t a = text.find('|'), b = text.rfind('|');
        if (a != std::string::npos && b > a) {
            cases.push_back({text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1)});
        }
    }
    pclose(p);
    return cases;
}

int PrintStoredCases() {
    for (const StoredCase& c : StoredCases(kDecoders[0])) {
        printf("%s|%s|%s\n", c.name.c_str(), c.left.c_str(), c.reader.c_str());
    }
    return 0;
}

}  // namespace crafted

// Stored blocks that skip the window leave everything as the copy through it: the same flushes (in
// memory, with room for none, some or all of them), the same window for the matches that follow and
// for the next stream, the same CRC, reader state and host calls, also when the user cancels or a
// write fails in the middle.
TEST(InflateTest, StoredBlocksLeaveWhatTheCopyThroughTheWindowLeaves) {
    std::vector<StoredCase> expected = ReferenceStoredCases();
    std::vector<StoredCase> got = StoredCases(kDecoders[0]);
    ASSERT_EQ(got.size(), expected.size()) << "the stub's build gave no cases: " ZAVVO_REFERENCE_DECODER;
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(got[i].name);
        ASSERT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].left, expected[i].left);
        // Where decoding fails, a wider bit buffer than the stub's has read a few bytes further.
        bool sameBuffer = kWordBits == 32;
        if (expected[i].left.rfind("result 0,", 0) == 0 || sameBuffer) {
            EXPECT_EQ(got[i].reader, expected[i].reader);
        }
    }
    // The long stream decodes to its text followed by the matches' bytes.
    Bytes text = Text(120000, 21);
    Bytes plain(text.begin(), text.begin() + 106542);
    CopyMatch(plain, 258, 32768), CopyMatch(plain, 258, 32000), CopyMatch(plain, 200, 7), CopyMatch(plain, 30, 1);
    Outcome decoded = DecodeInMemory(kDecoders[0], StoredMixStreams()[1].stream, 1u << 18);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_TRUE(Bytes(decoded.bytes.begin(), decoded.bytes.begin() + plain.size()) == plain);
}

// With --stored-cases the program prints the stored-block cases as its build decodes them (the stub's
// build is the reference of the others); otherwise it runs the tests.
int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--stored-cases") == 0) {
        return PrintStoredCases();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
