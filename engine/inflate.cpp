// Deflate decoder (RFC 1951) for the member being extracted: input from the engine's input buffer,
// output through the 32,768-byte slide window, which is also the history window and goes to FlushOutput
// (WriteMemoryOutput in memory-target mode) each time it is full and once at the end of the stream.
// A code is looked up with the bits the member's data still holds (missing bits read as 0), and decoding
// fails only when the code found is longer than those bits; every other request (extra bits, header
// fields) fails exactly when the data holds fewer bits than it asks for. So the results depend on the
// stream alone: not on the table widths, the refill strategy or where the fast loop hands over.
#include <stdlib.h>
#include <string.h>

#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "engine/member_output.h"
#include "engine/messages.h"

// First-level table widths of the literal/length and distance codes: compile-time parameters so that a
// test can build the decoder with other widths and compare. 11 and 8 are the fastest on text and
// binary data (most codes need no sub-table, the tables still fit the first-level cache).
#ifndef ZAVVO_INFLATE_LITERAL_BITS
#define ZAVVO_INFLATE_LITERAL_BITS 11
#endif
#ifndef ZAVVO_INFLATE_DISTANCE_BITS
#define ZAVVO_INFLATE_DISTANCE_BITS 8
#endif
// The widest build of the native fast loop that x86-64 processors may run (0 plain, 1 with BMI2, 2 with
// BMI2 and AVX-512's byte masks), each where the processor has it: a test builds the decoder with a
// lower limit to run the others on any machine.
#ifndef ZAVVO_INFLATE_ISA
#define ZAVVO_INFLATE_ISA 2
#endif

namespace {

// clang-format off: the tables keep their columns
// RFC 1951 3.2.5: length symbols 257-285, then 286 and 287, which decode as invalid codes.
const uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t kLengthExtra[31] = {0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  1,
                                  1,
                                  1,
                                  1,
                                  2,
                                  2,
                                  2,
                                  2,
                                  3,
                                  3,
                                  3,
                                  3,
                                  4,
                                  4,
                                  4,
                                  4,
                                  5,
                                  5,
                                  5,
                                  5,
                                  0,
                                  kExtraInvalid,
                                  kExtraInvalid};
// Distance symbols 0-29, then 30 and 31, which decode as invalid codes.
const uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
const uint8_t kDistanceExtra[32] = {0,
                                    0,
                                    0,
                                    0,
                                    1,
                                    1,
                                    2,
                                    2,
                                    3,
                                    3,
                                    4,
                                    4,
                                    5,
                                    5,
                                    6,
                                    6,
                                    7,
                                    7,
                                    8,
                                    8,
                                    9,
                                    9,
                                    10,
                                    10,
                                    11,
                                    11,
                                    12,
                                    12,
                                    13,
                                    13,
                                    kExtraInvalid,
                                    kExtraInvalid};
// RFC 1951 3.2.7: the order in which code-length code lengths are stored.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// clang-format on

const unsigned kMaxCodeBits = 15;       // longest Deflate code
const unsigned kMaxLiteralCodes = 288;  // the 5-bit HLIT field's full range
const unsigned kMaxDistanceCodes = 32;  // the 5-bit HDIST field's full range
const unsigned kMaxCodes = kMaxLiteralCodes + kMaxDistanceCodes;
const unsigned kEntryValueLimit = 1u << (32 - kEntryValueShift);
const unsigned kWindowMask = kSlideSize - 1;

// The stub (ZAVVO_LEAN) has the fast loop in its smallest form (DecodeFastLoop: one literal per refill,
// byte-wise match copies): 1,312 bytes of code instead of the wide form's (DecodeWideLoop), and on
// 32-bit x86 as fast (fewer registers to spill); the careful loop alone would be about a quarter slower
// on text under Wine.
#ifdef ZAVVO_LEAN
const bool kFastLoop = true;
const bool kWideFastLoop = false;
#else
const bool kFastLoop = true;
const bool kWideFastLoop = true;
#endif

const unsigned kLiteralWidth = ZAVVO_INFLATE_LITERAL_BITS;
const unsigned kDistanceWidth = ZAVVO_INFLATE_DISTANCE_BITS;
const unsigned kCodeLengthWidth = 7;  // the code-length code's longest code: one level
static_assert(kLiteralWidth >= 1 && kLiteralWidth <= kMaxCodeBits, "literal/length width out of range");
static_assert(kDistanceWidth >= 1 && kDistanceWidth <= kMaxCodeBits, "distance width out of range");

// The bit buffer is a machine word (32 bits in the stub). ZAVVO_INFLATE_WORD32 gives a 64-bit host the
// stub's configuration, for checking it there.
#ifdef ZAVVO_INFLATE_WORD32
typedef uint32_t BitWord;
#else
typedef uintptr_t BitWord;
#endif
const unsigned kWordBits = 8 * sizeof(BitWord);
// A word refill leaves at least kWordBits - 7 bits: enough for any single request (16 at most).
static_assert(8 * sizeof(BitWord) - 7 >= 16, "a word refill must satisfy every bit request");

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "the word refill assumes a little-endian host"
#endif

// ---- Decode tables ------------------------------------------------------------------------------

// A code set's lengths, counted: count[k] codes of k bits, the longest of them longest bits.
struct CodeLengthCounts {
    unsigned count[kMaxCodeBits + 1];
    unsigned longest;
    unsigned used;  // symbols with a non-zero length
};

// The codes of a set in canonical order (by length, then by symbol), with their code values.
struct CanonicalCodes {
    uint16_t symbol[kMaxCodes];
    uint8_t length[kMaxCodes];
    uint16_t code[kMaxCodes];  // most significant bit first, as RFC 1951 assigns them
    unsigned n;
};

// How the symbols of a set become entries.
struct SymbolKinds {
    unsigned simple;  // symbols below it are literals (256: end of block)
    const uint16_t* base;
    const uint8_t* extra;
};

DecodeEntry MakeEntry(unsigned kind, unsigned codeBits, unsigned extraBits, unsigned value) {
    return (DecodeEntry)((codeBits + extraBits) | (codeBits << 8) | kind | (value << kEntryValueShift));
}

// A first-level entry that sends the codes of its prefix to a sub-table of subBits at offset.
DecodeEntry MakeLink(unsigned width, unsigned subBits, unsigned offset) {
    return (DecodeEntry)(width | (subBits << 8) | kEntryLink | (offset << kEntryValueShift));
}

// Counts the codes of each length and checks that they fit the code space: 0 complete, 1 incomplete
// (free codes remain; a lone 1-bit code counts as complete), 2 over-subscribed.
int CountCodeLengths(const uint8_t* lengths, unsigned n, CodeLengthCounts* c) {
    memset(c, 0, sizeof *c);
    for (unsigned i = 0; i < n; i++) {
        if (lengths[i] && lengths[i] <= kMaxCodeBits) {
            c->count[lengths[i]]++;
            c->used++;
            if (lengths[i] > c->longest)
                c->longest = lengths[i];
        }
    }
    int free = 1;  // free codes of the current length
    for (unsigned k = 1; k <= kMaxCodeBits; k++) {
        free = 2 * free - (int)c->count[k];
        if (free < 0)
            return 2;
    }
    return free > 0 && c->longest != 1 ? 1 : 0;
}

// Lists the symbols in canonical order and gives each its code (RFC 1951 3.2.2).
void SortSymbols(const uint8_t* lengths, unsigned n, const CodeLengthCounts* c, CanonicalCodes* out) {
    unsigned offset[kMaxCodeBits + 2];
    unsigned nextCode[kMaxCodeBits + 1];
    offset[1] = 0;
    nextCode[0] = 0;
    unsigned code = 0;
    for (unsigned k = 1; k <= kMaxCodeBits; k++) {
        offset[k + 1] = offset[k] + c->count[k];
        code = (code + (k > 1 ? c->count[k - 1] : 0)) << 1;
        nextCode[k] = code;
    }
    for (unsigned i = 0; i < n; i++) {
        unsigned k = lengths[i];
        if (k && k <= kMaxCodeBits) {
            unsigned at = offset[k]++;
            out->symbol[at] = (uint16_t)i;
            out->length[at] = (uint8_t)k;
            out->code[at] = (uint16_t)nextCode[k]++;
        }
    }
    out->n = c->used;
}

// The code's bits in the order they are read (least significant first).
unsigned ReverseBits(unsigned code, unsigned bits) {
    unsigned reversed = 0;
    while (bits--) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

DecodeEntry SymbolEntry(const SymbolKinds* kinds, unsigned symbol, unsigned codeBits) {
    if (symbol < kinds->simple)
        return MakeEntry(symbol == 256 ? kEntryEnd : kEntryLiteral, codeBits, 0, symbol);
    unsigned extra = kinds->extra[symbol - kinds->simple];
    if (extra == kExtraInvalid)
        return MakeEntry(kEntryInvalid, codeBits, 0, 0);
    return MakeEntry(0, codeBits, extra, kinds->base[symbol - kinds->simple]);
}

// Writes entry e into every slot of a table of tableBits whose low codeBits bits are index.
void RepeatEntry(DecodeEntry* table, unsigned tableBits, unsigned index, unsigned codeBits, DecodeEntry e) {
    for (unsigned i = index; i < (1u << tableBits); i += 1u << codeBits)
        table[i] = e;
}

// Places the codes into a first-level table of width bits and its sub-tables, in block (null: only
// counts). Codes longer than width that share their first width bits are adjacent in canonical order
// and get one sub-table, as wide as the longest of them needs. Answers the entries used.
unsigned FillDecodeTables(const CanonicalCodes* codes, const SymbolKinds* kinds, unsigned width, DecodeEntry* block) {
    const DecodeEntry invalid = MakeEntry(kEntryInvalid, 0, 0, 0);
    unsigned used = 1u << width;
    if (block) {
        for (unsigned i = 0; i < used; i++)
            block[i] = invalid;
    }
    unsigned p = 0;
    while (p < codes->n) {
        unsigned bits = codes->length[p];
        if (bits <= width) {
            if (block)
                RepeatEntry(block, width, ReverseBits(codes->code[p], bits), bits,
                            SymbolEntry(kinds, codes->symbol[p], bits));
            p++;
            continue;
        }
        unsigned prefix = codes->code[p] >> (bits - width);
        unsigned last = p;
        while (last + 1 < codes->n && (unsigned)(codes->code[last + 1] >> (codes->length[last + 1] - width)) == prefix)
            last++;
        unsigned subBits = codes->length[last] - width;
        unsigned start = used;
        used += 1u << subBits;
        if (block) {
            DecodeEntry* sub = block + start;
            for (unsigned i = 0; i < (1u << subBits); i++)
                sub[i] = invalid;
            block[ReverseBits(prefix, width)] = MakeLink(width, subBits, start);
            for (unsigned q = p; q <= last; q++) {
                unsigned rest = codes->length[q] - width;
                RepeatEntry(sub, subBits, ReverseBits(codes->code[q], codes->length[q]) >> width, rest,
                            SymbolEntry(kinds, codes->symbol[q], rest));
            }
        }
        p = last + 1;
    }
    return used;
}

// ---- Bits ---------------------------------------------------------------------------------------

// The decoder's view of its input: the bit buffer and the unread member bytes of the input buffer.
// Bits of buffer above count are either 0 or the input's next bits, so a refill may OR them in again.
struct BitInput {
    BitWord buffer;
    unsigned count;
    int avail;  // member bytes left in the input buffer (the engine's byte count; may be below 0)
    const uint8_t* next;
};

inline BitInput LoadBits(void) {
    BitInput in;
    in.buffer = gEngine.inflate.bitBuffer;
    in.count = gEngine.inflate.bitCount;
    in.avail = gEngine.inputCount;
    in.next = gEngine.inputPointer;
    return in;
}

inline void StoreBits(const BitInput& in) {
    gEngine.inflate.bitBuffer = in.buffer;
    gEngine.inflate.bitCount = in.count;
    gEngine.inputCount = in.avail;
    gEngine.inputPointer = (uint8_t*)in.next;
}

// Makes in->count at least n (16 at most): a word from the input buffer while it holds that many member
// bytes, else single bytes, then the engine's fetch (which refills the buffer, decrypting it if needed).
// 0, or 1 when the member's data ends first; then every bit it had is in the buffer.
// Out of line: the stub has many call sites and little room.
__attribute__((noinline)) int FillBits(BitInput* in, unsigned n) {
    if (in->avail >= (int)sizeof(BitWord)) {
        BitWord word;
        memcpy(&word, in->next, sizeof word);
        in->buffer |= word << in->count;
        unsigned take = (kWordBits - 1 - in->count) >> 3;
        in->next += take;
        in->avail -= (int)take;
        in->count += take << 3;
        return 0;
    }
    while (in->count < n) {
        if (in->avail > 0) {
            in->buffer |= (BitWord)*in->next++ << in->count;
            in->avail--;
        } else {
            gEngine.inputPointer = (uint8_t*)in->next;
            gEngine.inputCount = in->avail;
            int c = NextInputByte();
            in->next = gEngine.inputPointer;
            in->avail = gEngine.inputCount;
            if (c < 0)
                return 1;
            in->buffer |= (BitWord)c << in->count;
        }
        in->count += 8;
    }
    return 0;
}

inline BitWord LowBits(BitWord word, unsigned n) {
    return word & (((BitWord)1 << n) - 1);
}

inline void DropBits(BitInput* in, unsigned n) {
    in->buffer >>= n;
    in->count -= n;
}

// The next n bits (n at most 16, 0 allowed), consumed; -1 when the member's data ends first.
__attribute__((noinline)) int TakeBits(BitInput* in, unsigned n) {
    if (in->count < n && FillBits(in, n))
        return -1;
    unsigned value = (unsigned)LowBits(in->buffer, n);
    DropBits(in, n);
    return (int)value;
}

// One code through a set's tables, its own bits consumed (not its extra bits). The lookup uses the bits
// there are: a code longer than them, or an invalid code, answers 1.
__attribute__((noinline)) int DecodeSymbol(BitInput* in, const DecodeEntry* t, unsigned width, DecodeEntry* entry) {
    if (in->count < width)
        FillBits(in, width);  // fewer bits only at the data's end; the code's length decides below
    DecodeEntry e = t[LowBits(in->buffer, width)];
    if (e & kEntryLink) {
        if (in->count < width)
            return 1;  // every code behind a link is longer than the first level
        DropBits(in, width);
        unsigned subBits = EntryCodeBits(e);
        if (in->count < subBits)
            FillBits(in, subBits);
        e = t[EntryValue(e) + LowBits(in->buffer, subBits)];
    }
    if ((e & kEntryInvalid) || in->count < EntryCodeBits(e))
        return 1;
    DropBits(in, EntryCodeBits(e));
    *entry = e;
    return 0;
}

// ---- Output -------------------------------------------------------------------------------------

// Hands count window bytes to the output; 1 when the user cancelled there (decoding stops at once).
// A failed write does not stop decoding: the CRC still covers every decoded byte.
int FlushWindow(unsigned count) {
    if (gEngine.memoryMode)
        return WriteMemoryOutput(gEngine.slide, count) == kResultCancelled;
    return FlushOutput(gEngine.slide, count) == kResultCancelled;
}

// Copies a match of len bytes from distance bytes back, as a front-to-back byte copy would (a distance
// below the length repeats the last bytes); source and destination lie inside the window. Writes
// exactly len bytes.
inline void CopyBackReference(uint8_t* dst, unsigned distance, unsigned len) {
    if (!kWideFastLoop) {
        const uint8_t* from = dst - distance;
        for (unsigned i = 0; i < len; i++)
            dst[i] = from[i];
        return;
    }
    if (distance == 1) {
        memset(dst, dst[-1], len);
        return;
    }
    // A period shorter than a word: one period at a time; the bytes copied extend the same period, so
    // each pass may reach twice as far back.
    while (distance < 8) {
        unsigned n = distance < len ? distance : len;
        const uint8_t* from = dst - distance;
        for (unsigned i = 0; i < n; i++)
            dst[i] = from[i];
        dst += n;
        len -= n;
        if (!len)
            return;
        distance *= 2;
    }
    const uint8_t* src = dst - distance;
    if (len >= 16 && distance >= 16) {
        // Each piece reads bytes at least 16 behind what it writes, so they are final; the last piece
        // ends exactly at len and rewrites overlapped bytes with the same values.
        unsigned i = 0;
        for (; i + 16 <= len; i += 16)
            memcpy(dst + i, src + i, 16);
        if (i < len)
            memcpy(dst + len - 16, src + len - 16, 16);
    } else if (len >= 8) {
        unsigned i = 0;
        for (; i + 8 <= len; i += 8)
            memcpy(dst + i, src + i, 8);
        if (i < len)
            memcpy(dst + len - 8, src + len - 8, 8);
    } else if (len >= 4) {
        uint32_t a, b;
        memcpy(&a, src, 4);
        memcpy(&b, src + len - 4, 4);
        memcpy(dst, &a, 4);
        memcpy(dst + len - 4, &b, 4);
    } else {
        for (unsigned i = 0; i < len; i++)  // 1 to 3 bytes (a period pass may leave fewer than 3)
            dst[i] = src[i];
    }
}

// A match whose destination stays below the window's end: from behind the position, from the older
// part ahead of it (no feedback: a move), or wrapping from the window's end to its start.
inline void CopyMatchInWindow(uint8_t* window, unsigned pos, unsigned src, unsigned len) {
    if (!kWideFastLoop) {
        for (unsigned i = 0; i < len; i++)
            window[pos + i] = window[(src + i) & kWindowMask];
        return;
    }
    if (src < pos) {
        CopyBackReference(window + pos, pos - src, len);
    } else if (src + len <= kSlideSize) {
        memmove(window + pos, window + src, len);
    } else {
        unsigned head = kSlideSize - src;  // the source's part before the window's end
        memmove(window + pos, window + src, head);
        CopyBackReference(window + pos + head, pos + head, len - head);
    }
}

const uint8_t kLeadingBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // then 16 zeros

// Writes the first len (1 to 16) of the 16 bytes s0, s1 at dst and keeps the bytes after them: one
// 16-byte read and write of the window instead of a copy loop.
inline void BlendBytes(uint8_t* dst, uint64_t s0, uint64_t s1, unsigned len) {
    uint64_t d0, d1, m0, m1;
    memcpy(&d0, dst, 8);
    memcpy(&d1, dst + 8, 8);
    memcpy(&m0, kLeadingBytes + 16 - len, 8);
    memcpy(&m1, kLeadingBytes + 24 - len, 8);
    d0 = (s0 & m0) | (d0 & ~m0);
    d1 = (s1 & m1) | (d1 & ~m1);
    memcpy(dst, &d0, 8);
    memcpy(dst + 8, &d1, 8);
}

// Copies a match of len bytes from window offset src to the window position, wrapping at the window's
// end as a front-to-back byte copy would, and flushes the window each time it fills. 1 on a cancel.
int CopyWindowMatch(uint8_t* window, unsigned* position, unsigned src, unsigned len) {
    unsigned pos = *position;
    while (len) {
        unsigned chunk = kSlideSize - pos;
        if (chunk > len)
            chunk = len;
        CopyMatchInWindow(window, pos, src, chunk);
        pos += chunk;
        src = (src + chunk) & kWindowMask;
        len -= chunk;
        if (pos == kSlideSize) {
            pos = 0;
            if (FlushWindow(kSlideSize)) {
                *position = pos;
                return 1;
            }
        }
    }
    *position = pos;
    return 0;
}

// ---- Blocks -------------------------------------------------------------------------------------

// Fast-loop margins: every pass starts with kFastInput member bytes in the input buffer (two word
// refills of at most 7 bytes each, each loading 8), so inside a pass no bit request can fail, and room
// in the window: in the native loop for three literals and a whole match of up to 32 bytes, or the 16
// bytes a shorter copy touches; the stub's loop keeps 3 + 16 bytes (its one literal per pass needs
// less). A match that would come nearer the window's end is copied by CopyWindowMatch, which flushes
// the full window.
const int kFastInput = 16;
const unsigned kFastRoom = kWideFastLoop ? 3 + 32 : 3 + 16;

enum FastStop { kFastMargin, kFastInvalid, kFastEndOfBlock, kFastCancelled };

inline uint64_t LoadWord64(const uint8_t* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

inline uint64_t LowBits64(uint64_t word, unsigned n) {
    return word & (((uint64_t)1 << n) - 1);
}

// Ends a pass of a fast loop (count kept modulo 64 in its low 6 bits): the bits it read ahead beyond
// a machine word go back as the bytes they came from (those read in the pass), and the input's view
// is stored.
inline void EndFastPass(BitInput* in,
                        uint64_t bits,
                        unsigned count,
                        const uint8_t* next,
                        const uint8_t* start,
                        const uint8_t* end) {
    count &= 63;
    if (kWordBits < 64) {
        unsigned back = count >> 3;
        if (back > (unsigned)(next - start))
            back = (unsigned)(next - start);
        next -= back;
        count -= back << 3;
    }
    in->buffer = (BitWord)bits;
    in->count = count;
    in->next = next;
    in->avail = (int)(end - next);
}

// The bit buffer steps of both fast loops, on their locals bits, count and next. A refill loads a
// whole word and leaves at least 56 bits.
#define ZAVVO_REFILL()                            \
    do {                                          \
        bits |= LoadWord64(next) << (count & 63); \
        next += (63 - (count & 63)) >> 3;         \
        count |= 56;                              \
    } while (0)
// An entry's bits: its low 6 bits are the count (the shift uses them alone), and count is kept modulo
// 64 in its low 6 bits, so the whole entry may be subtracted.
#define ZAVVO_DROP_ENTRY(e) \
    do {                    \
        bits >>= (e)&63;    \
        count -= (e);       \
    } while (0)
#define ZAVVO_DROP(n) \
    do {              \
        bits >>= (n); \
        count -= (n); \
    } while (0)

// The stub's fast loop (ZAVVO_LEAN): decodes symbols while the margins hold, with a 64-bit bit buffer
// refilled without branches (after a refill at least 56 bits: a literal code, or a length with its
// extra bits; or a distance with its extra bits), one literal per refill, every match through
// CopyWindowMatch. On return the bits it read ahead beyond a machine word are given back as whole bytes.
__attribute__((always_inline)) inline FastStop DecodeFastLoop(BitInput* in,
                                                              const DecodeEntry* tl,
                                                              const DecodeEntry* td,
                                                              unsigned bl,
                                                              unsigned bd,
                                                              unsigned* position) {
    uint8_t* const window = gEngine.slide;
    const uint8_t* next = in->next;
    const uint8_t* const start = next;
    const uint8_t* const end = next + in->avail;
    uint64_t bits = in->buffer;
    unsigned count = in->count;
    unsigned pos = *position;
    const uint64_t literalMask = ((uint64_t)1 << bl) - 1;
    const uint64_t distanceMask = ((uint64_t)1 << bd) - 1;
    FastStop stop = kFastMargin;

    // A refill loads a whole word, so after one the low 64 bits are all input bits: the next code's
    // entry is looked up before the refill that follows it, and the load and the refill overlap.
    ZAVVO_REFILL();
    DecodeEntry e = tl[bits & literalMask];
    while (end - next >= kFastInput && pos <= kSlideSize - kFastRoom) {
        // Here count >= 56 and e is the entry of the next literal/length code.
        if (e & kEntryLiteral) {
            ZAVVO_DROP_ENTRY(e);
            window[pos++] = (uint8_t)EntryValue(e);
            e = tl[bits & literalMask];
            ZAVVO_REFILL();
            continue;
        }
        // count >= 56: a length code and its extra bits.
        if (e & kEntryLink) {
            ZAVVO_DROP(bl);
            e = tl[EntryValue(e) + LowBits64(bits, EntryCodeBits(e))];
            if (e & kEntryLiteral) {
                ZAVVO_DROP_ENTRY(e);
                window[pos++] = (uint8_t)EntryValue(e);
                ZAVVO_REFILL();
                e = tl[bits & literalMask];
                continue;
            }
        }
        if (e & (kEntryEnd | kEntryInvalid)) {
            ZAVVO_DROP_ENTRY(e);
            stop = e & kEntryEnd ? kFastEndOfBlock : kFastInvalid;
            break;
        }
        uint64_t saved = bits;
        ZAVVO_DROP_ENTRY(e);
        unsigned len = EntryValue(e) + (unsigned)(LowBits64(saved, EntryTotalBits(e)) >> EntryCodeBits(e));

        ZAVVO_REFILL();
        e = td[bits & distanceMask];
        if (e & kEntryLink) {
            ZAVVO_DROP(bd);
            e = td[EntryValue(e) + LowBits64(bits, EntryCodeBits(e))];
        }
        if (e & kEntryInvalid) {
            stop = kFastInvalid;
            break;
        }
        saved = bits;
        ZAVVO_DROP_ENTRY(e);
        unsigned distance = EntryValue(e) + (unsigned)(LowBits64(saved, EntryTotalBits(e)) >> EntryCodeBits(e));
        e = tl[bits & literalMask];  // count >= 28
        ZAVVO_REFILL();
        // Distances are taken modulo the window: one reaching before the stream's first byte copies
        // whatever the window holds there.
        if (CopyWindowMatch(window, &pos, (pos - distance) & kWindowMask, len)) {
            stop = kFastCancelled;
            break;
        }
    }
    EndFastPass(in, bits, count, next, start, end);
    *position = pos;
    return stop;
}

// ---- The native fast loop -----------------------------------------------------------------------

// 16 bytes as one load and one store.
inline void CopyPiece16(uint8_t* dst, const uint8_t* src) {
    uint8_t piece[16];
    memcpy(piece, src, 16);
    memcpy(dst, piece, 16);
}

// A match copy from src at least 16 bytes before dst, or anywhere after it (older window bytes ahead of
// the position: a move, front to back), with dst + 16 and src + 16 inside the window as well as the
// match itself. Exact: the bytes after the match keep their values, as they are history at distances
// up to the window's size. A piece reads only bytes that are final (at least a piece behind what it
// writes) or not yet overwritten (ahead of everything written), so the pieces may overlap at the end.
inline void CopyApartMatch(uint8_t* dst, const uint8_t* src, unsigned len) {
    if (len <= 16) {
        uint64_t s0, s1;
        memcpy(&s0, src, 8);
        memcpy(&s1, src + 8, 8);
        BlendBytes(dst, s0, s1, len);
    } else if (len <= 32) {
        CopyPiece16(dst, src);
        CopyPiece16(dst + len - 16, src + len - 16);
    } else {
        for (unsigned i = 0; i + 16 < len; i += 16)
            CopyPiece16(dst + i, src + i);
        CopyPiece16(dst + len - 16, src + len - 16);
    }
}

// Builds of the native loop: plain x86-64 or another machine; BMI2; BMI2 and AVX-512 (byte masks).
enum { kIsaBase, kIsaBmi2, kIsaMasks };

// The extra bits of a length or distance entry e, from the bits as they were before e was consumed:
// bits 8-13 of such an entry are its code's length alone (no kind bit is set), the shift's count.
template <int kIsa>
inline unsigned ExtraValue(uint64_t saved, DecodeEntry e) {
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (kIsa != kIsaBase) {  // BZHI keeps as many bits as the entry's low byte (its total) says
        uint64_t low;
        __asm__("bzhi %2, %1, %0" : "=r"(low) : "r"(saved), "r"((uint64_t)e));
        return (unsigned)(low >> ((e >> 8) & 63));
    }
#endif
    return (unsigned)(LowBits64(saved, EntryTotalBits(e)) >> ((e >> 8) & 63));
}

// A match of up to 32 bytes as one load and one store of the first len bytes (AVX-512 byte masks: the
// bytes beyond them are neither read nor written), from src before dst at a distance of len or more,
// or after it (the load comes first: a move). Only in the loop built for processors that have them.
inline void CopyMaskedMatch(uint8_t* dst, const uint8_t* src, unsigned len) {
#if defined(__x86_64__) && defined(__GNUC__)
    uint32_t keep = (uint32_t)(((uint64_t)1 << len) - 1);
    __asm__ volatile(
        "kmovd %1, %%k1\n\t"
        "vmovdqu8 (%2), %%ymm16%{%%k1%}%{z%}\n\t"
        "vmovdqu8 %%ymm16, (%0)%{%%k1%}"
        :
        : "r"(dst), "r"(keep), "r"(src)
        : "k1", "xmm16", "memory");
#else
    for (unsigned i = 0; i < len; i++)  // (the loop with masks is built for x86-64 alone)
        dst[i] = src[i];
#endif
}

// The native loop's bit budget: after a refill (56 bits counted, all 64 of the word input bits), two
// first-level literals and a length code with its extra bits (at most 20 bits through a sub-table)
// leave the bits of the distance table's lookup above them.
static_assert(2 * kLiteralWidth + 20 + kDistanceWidth <= 64, "the distance lookup's bits must be there");

// Decodes symbols while the margins hold, as DecodeFastLoop does, with up to three literals per refill,
// the next table entry always looked up before the refill that follows it, and match copies of whole
// pieces. The entry lookups use the bits the last word refill brought above count (64 in all after
// it): a lookup needs no refill of its own while those cover the table's width. Widths of 0 take the
// masks from bl and bd; the shipped widths have them as constants.
template <unsigned kLiteralMaskBits, unsigned kDistanceMaskBits, int kIsa>
__attribute__((always_inline)) inline FastStop DecodeWideLoop(BitInput* in,
                                                              const DecodeEntry* tl,
                                                              const DecodeEntry* td,
                                                              unsigned bl,
                                                              unsigned bd,
                                                              unsigned* position) {
    uint8_t* const window = gEngine.slide;
    uint8_t* const windowEnd = window + kSlideSize;
    uint8_t* const outLimit = windowEnd - kFastRoom;
    uint8_t* out = window + *position;
    const uint8_t* next = in->next;
    const uint8_t* const start = next;
    const uint8_t* const end = next + in->avail;
    const uint8_t* const inLimit = end - kFastInput;
    uint64_t bits = in->buffer;
    unsigned count = in->count;
    const uint64_t literalMask = ((uint64_t)1 << (kLiteralMaskBits ? kLiteralMaskBits : bl)) - 1;
    const uint64_t distanceMask = ((uint64_t)1 << (kDistanceMaskBits ? kDistanceMaskBits : bd)) - 1;
    FastStop stop = kFastMargin;

    ZAVVO_REFILL();
    DecodeEntry e = tl[bits & literalMask];
    while (next <= inLimit && out <= outLimit) {
        // Here count >= 56 and e is the entry of the next literal/length code.
        if (e & kEntryLiteral) {
            ZAVVO_DROP_ENTRY(e);
            *out++ = (uint8_t)EntryValue(e);
            e = tl[bits & literalMask];
            if (e & kEntryLiteral) {
                ZAVVO_DROP_ENTRY(e);
                *out++ = (uint8_t)EntryValue(e);
                e = tl[bits & literalMask];
                if (e & kEntryLiteral) {
                    ZAVVO_DROP_ENTRY(e);  // at most 33 bits used: the lookup's bits are there
                    *out++ = (uint8_t)EntryValue(e);
                    e = tl[bits & literalMask];
                    ZAVVO_REFILL();
                    continue;
                }
            }
        }
        // At most two first-level literals (22 bits) used: count >= 34, a length code and its extra bits.
        if (__builtin_expect((e & (kEntryLink | kEntryEnd | kEntryInvalid)) != 0, 0)) {
            if (e & kEntryLink) {
                ZAVVO_DROP(bl);
                e = tl[EntryValue(e) + LowBits64(bits, EntryCodeBits(e))];
                if (e & kEntryLiteral) {
                    ZAVVO_DROP_ENTRY(e);
                    *out++ = (uint8_t)EntryValue(e);
                    ZAVVO_REFILL();
                    e = tl[bits & literalMask];
                    continue;
                }
            }
            if (e & (kEntryEnd | kEntryInvalid)) {
                ZAVVO_DROP_ENTRY(e);
                stop = e & kEntryEnd ? kFastEndOfBlock : kFastInvalid;
                break;
            }
        }
        uint64_t saved = bits;
        ZAVVO_DROP_ENTRY(e);
        unsigned len = EntryValue(e) + ExtraValue<kIsa>(saved, e);

        // At most 42 bits used since the refill: 22 input bits remain above, enough for the distance
        // table's lookup before the refill.
        e = td[bits & distanceMask];
        ZAVVO_REFILL();
        if (__builtin_expect((e & (kEntryLink | kEntryInvalid)) != 0, 0)) {
            if (e & kEntryLink) {
                ZAVVO_DROP(bd);
                e = td[EntryValue(e) + LowBits64(bits, EntryCodeBits(e))];
            }
            if (e & kEntryInvalid) {
                stop = kFastInvalid;
                break;
            }
        }
        saved = bits;
        ZAVVO_DROP_ENTRY(e);
        unsigned distance = EntryValue(e) + ExtraValue<kIsa>(saved, e);
        e = tl[bits & literalMask];  // count >= 28
        ZAVVO_REFILL();

        // Distances are taken modulo the window: one reaching before the stream's first byte copies
        // whatever the window holds there. A match of up to 32 bytes fits in the room the pass started
        // with; a longer one that would reach the window's end (which flushes it), or one whose source
        // wraps around the end, goes through CopyWindowMatch.
        unsigned pos = (unsigned)(out - window);
        bool fits = len <= 32 || len < (unsigned)(windowEnd - out);
        if (__builtin_expect(distance <= pos, 1)) {
            if (kIsa == kIsaMasks && len <= 32 && distance >= len) {
                CopyMaskedMatch(out, out - distance, len);
                out += len;
                continue;
            }
            if (distance >= 16 && fits) {
                CopyApartMatch(out, out - distance, len);
                out += len;
                continue;
            }
            if (distance == 1 && len <= 16) {
                uint64_t run = out[-1] * 0x0101010101010101ull;
                BlendBytes(out, run, run, len);
                out += len;
                continue;
            }
            if (fits) {
                CopyBackReference(out, distance, len);
                out += len;
                continue;
            }
        } else {
            unsigned from = pos - distance + kSlideSize;  // ahead of the position
            if (kIsa == kIsaMasks && len <= 32 && from + len <= kSlideSize) {
                CopyMaskedMatch(out, window + from, len);
                out += len;
                continue;
            }
            if (from + (len < 16 ? 16 : len) <= kSlideSize && fits && (len <= 16 || kSlideSize - distance >= 16)) {
                CopyApartMatch(out, window + from, len);
                out += len;
                continue;
            }
        }
        unsigned at = pos;  // apart from pos, whose address would keep it in memory
        int cancelled = CopyWindowMatch(window, &at, (pos - distance) & kWindowMask, len);
        out = window + at;
        if (cancelled) {
            stop = kFastCancelled;
            break;
        }
    }
#undef ZAVVO_REFILL
#undef ZAVVO_DROP_ENTRY
#undef ZAVVO_DROP
    EndFastPass(in, bits, count, next, start, end);
    *position = (unsigned)(out - window);
    return stop;
}

// The shipped table widths with constant masks, any others with masks from the widths.
template <int kIsa>
__attribute__((always_inline)) inline FastStop DecodeWide(BitInput* in,
                                                          const DecodeEntry* tl,
                                                          const DecodeEntry* td,
                                                          unsigned bl,
                                                          unsigned bd,
                                                          unsigned* position) {
    if (bl == kLiteralWidth && bd == kDistanceWidth)
        return DecodeWideLoop<kLiteralWidth, kDistanceWidth, kIsa>(in, tl, td, bl, bd, position);
    return DecodeWideLoop<0, 0, kIsa>(in, tl, td, bl, bd, position);
}

__attribute__((noinline)) FastStop DecodeFast(BitInput* in,
                                              const DecodeEntry* tl,
                                              const DecodeEntry* td,
                                              unsigned bl,
                                              unsigned bd,
                                              unsigned* position) {
    if (kWideFastLoop)
        return DecodeWide<kIsaBase>(in, tl, td, bl, bd, position);
    return DecodeFastLoop(in, tl, td, bl, bd, position);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop with the shifts by a register count that BMI2 has (no flags, any source register):
// the critical path of every code is a table load, a shift and a mask.
__attribute__((noinline, target("bmi2"))) FastStop DecodeFastBmi2(BitInput* in,
                                                                  const DecodeEntry* tl,
                                                                  const DecodeEntry* td,
                                                                  unsigned bl,
                                                                  unsigned bd,
                                                                  unsigned* position) {
    if (kWideFastLoop)
        return DecodeWide<kIsaBmi2>(in, tl, td, bl, bd, position);
    return DecodeFastLoop(in, tl, td, bl, bd, position);
}

// The native loop once more for processors with AVX-512's byte masks (AVX512BW, AVX512VL) as well.
__attribute__((noinline, target("bmi2,avx2,avx512bw,avx512vl"))) FastStop DecodeFastMasked(BitInput* in,
                                                                                           const DecodeEntry* tl,
                                                                                           const DecodeEntry* td,
                                                                                           unsigned bl,
                                                                                           unsigned bd,
                                                                                           unsigned* position) {
    if (kWideFastLoop)
        return DecodeWide<kIsaMasks>(in, tl, td, bl, bd, position);
    return DecodeFastLoop(in, tl, td, bl, bd, position);
}

// The widest build of the loop this processor runs, at most ZAVVO_INFLATE_ISA.
int FastLoopIsa(void) {
    static int known = -1;
    if (known < 0) {
        known = kIsaBase;
        if (__builtin_cpu_supports("bmi2"))
            known = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") ? kIsaMasks : kIsaBmi2;
        if (known > ZAVVO_INFLATE_ISA)
            known = ZAVVO_INFLATE_ISA;
    }
    return known;
}
#define ZAVVO_DECODE_FAST(...)                                   \
    (FastLoopIsa() == kIsaMasks  ? DecodeFastMasked(__VA_ARGS__) \
     : FastLoopIsa() == kIsaBmi2 ? DecodeFastBmi2(__VA_ARGS__)   \
                                 : DecodeFast(__VA_ARGS__))
#else
#define ZAVVO_DECODE_FAST(...) DecodeFast(__VA_ARGS__)
#endif

// Decodes symbols with tables tl and td (first-level widths bl and bd) until the end-of-block code.
DecodeResult DecodeCompressedData(const DecodeEntry* tl, const DecodeEntry* td, unsigned bl, unsigned bd) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    uint8_t* const window = gEngine.slide;
    DecodeResult result = kDecodeCorrupt;
    DecodeEntry e;

    for (;;) {
        // One refill ahead of the loop's own margin: its first pass always runs.
        if (kFastLoop && in.avail >= kFastInput + 8 && pos <= kSlideSize - kFastRoom) {
            FastStop stop = ZAVVO_DECODE_FAST(&in, tl, td, bl, bd, &pos);
            if (stop == kFastInvalid)
                goto done;
            if (stop == kFastCancelled) {
                result = kDecodeCancelled;
                goto done;
            }
            if (stop == kFastEndOfBlock)
                break;
            continue;
        }

        // Near the end of the input buffer or of the window: one symbol, every bit request checked.
        if (DecodeSymbol(&in, tl, bl, &e))
            goto done;
        if (e & kEntryLiteral) {
            window[pos++] = (uint8_t)EntryValue(e);
            if (pos == kSlideSize) {
                pos = 0;
                if (FlushWindow(kSlideSize)) {
                    result = kDecodeCancelled;
                    goto done;
                }
            }
            continue;
        }
        if (e & kEntryEnd)
            break;

        // A length: base plus extra bits, then a distance code and its extra bits.
        int extra = TakeBits(&in, EntryExtraBits(e));
        if (extra < 0)
            goto done;
        unsigned len = EntryValue(e) + (unsigned)extra;
        if (DecodeSymbol(&in, td, bd, &e))
            goto done;
        extra = TakeBits(&in, EntryExtraBits(e));
        if (extra < 0)
            goto done;
        unsigned src = (pos - EntryValue(e) - (unsigned)extra) & kWindowMask;
        if (CopyWindowMatch(window, &pos, src, len)) {
            result = kDecodeCancelled;
            goto done;
        }
    }
    result = kDecodeOk;
done:
    StoreBits(in);
    gEngine.inflate.windowPosition = pos;
    return result;
}

#ifndef ZAVVO_LEAN
// Memory-target mode: stored bytes go from the input straight to the target, where the flushes of
// their windows would have put them, instead of through the window. That place is sure for the windows
// of which the target has room for whole ones: each window's flush, of at most kSlideSize bytes, then
// succeeds and writes from the target's present position on (a flush that does not fit writes nothing,
// so beyond them the bytes go through the window as before). A window filled so is flushed by writing
// only the part of it the window holds. The bytes the window lacks are the last heldInTarget bytes
// decoded (at most a window's worth), contiguous in the target and ending at memoryTarget +
// windowPosition; TakeHeldBytesBack puts them into the window. A stream that fails leaves the bytes
// of its unflushed last window in the target past the output count (the copy through the window left
// that part of the target as it was); a stream that decodes leaves the whole target as that copy would.
// Answers the bytes of the block left.
unsigned CopyStoredToTarget(BitInput* in, unsigned* position, unsigned len) {
    if (in->avail < 0)
        return len;  // a fetch beyond the data failed: nothing left to copy
    // The bit buffer's whole bytes are the input bytes just before next (in memory the input is one
    // block and never refilled): taken again from there. Its other bits are 0 at the byte boundary.
    unsigned back = in->count >> 3;
    in->next -= back;
    in->avail += (int)back;
    in->buffer = 0;
    in->count = 0;
    // One copy reaches as far as the windows of which the target has room for whole ones.
    unsigned pos = *position;
    uint32_t reach = gEngine.memoryRoom & ~(uint32_t)kWindowMask;
    unsigned n = len < (unsigned)in->avail ? len : (unsigned)in->avail;
    if (reach <= pos)
        return len;
    if (n > reach - pos)
        n = reach - pos;
    memcpy(gEngine.memoryTarget + pos, in->next, n);
    in->next += n;
    in->avail -= (int)n;
    len -= n;
    unsigned held = gEngine.inflate.heldInTarget;
    unsigned full = (pos + n) / kSlideSize;  // windows this copy fills
    if (full) {
        // Their flushes: the first one's leading part is the bytes the window holds, the rest is in place.
        if (pos > held)
            memcpy(gEngine.memoryTarget, gEngine.slide, pos - held);
        gEngine.memoryTarget += full * kSlideSize;
        gEngine.memoryRoom -= full * kSlideSize;
        gEngine.outputCount += full * kSlideSize;
    }
    held += n;
    if (held > kSlideSize)
        held = kSlideSize;
    *position = (pos + n) & kWindowMask;
    gEngine.inflate.heldInTarget = held;
    return len;
}

// Copies the bytes the window lacks from the target to the ring positions they were decoded to: the
// window is then what passing every byte through it would have left (before a compressed block reads
// it, at the stream's end and when decoding stops).
void TakeHeldBytesBack(void) {
    unsigned held = gEngine.inflate.heldInTarget;
    if (!held)
        return;
    unsigned pos = gEngine.inflate.windowPosition;
    const uint8_t* end = gEngine.memoryTarget + pos;
    if (held <= pos) {
        memcpy(gEngine.slide + pos - held, end - held, held);
    } else {
        memcpy(gEngine.slide, end - pos, pos);
        memcpy(gEngine.slide + kSlideSize - (held - pos), end - held, held - pos);
    }
    gEngine.inflate.heldInTarget = 0;
}
#else
inline void TakeHeldBytesBack(void) {}
#endif

// A stored block: LEN and its one's complement NLEN after the byte boundary, then LEN bytes, copied in
// runs from the input buffer into the window. Natively, whole archive blocks are read straight into the
// window, and in memory-target mode the bytes go straight to the target (CopyStoredToTarget). Either
// way the output's flushes and the window afterwards are those of the copy through the window.
DecodeResult CopyStoredBlock(void) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    unsigned len;
    DecodeResult result = kDecodeCorrupt;

    int field;
    DropBits(&in, in.count & 7);
    if ((field = TakeBits(&in, 16)) < 0)
        goto done;
    len = (unsigned)field;
    if ((field = TakeBits(&in, 16)) < 0 || (unsigned)field != (~len & 0xFFFF))
        goto done;

#ifndef ZAVVO_LEAN
    if (gEngine.memoryMode) {
        len = CopyStoredToTarget(&in, &pos, len);
        if (len) {
            gEngine.inflate.windowPosition = pos;
            TakeHeldBytesBack();  // the rest goes through the window
        }
    }
#endif
    while (len) {
        if (in.count >= 8) {
            // Whole bytes the bit buffer already holds come first.
            gEngine.slide[pos++] = (uint8_t)in.buffer;
            DropBits(&in, 8);
            len--;
        } else if (in.avail > 0) {
            unsigned n = len;
            if (n > (unsigned)in.avail)
                n = (unsigned)in.avail;
            if (n > kSlideSize - pos)
                n = kSlideSize - pos;
            memcpy(gEngine.slide + pos, in.next, n);
            in.buffer = 0;  // its upper bits were the bytes just copied
            in.next += n;
            in.avail -= (int)n;
            pos += n;
            len -= n;
#ifndef ZAVVO_LEAN
        } else if (!gEngine.memoryMode && in.avail == 0 && len >= kInputSize && kSlideSize - pos >= kInputSize &&
                   gEngine.remainingCompressed >= kInputSize) {
            // The buffer used up (and no whole byte in the bit buffer): whole archive blocks straight into
            // the window.
            StoreBits(in);
            int got = ReadStoredRun(gEngine.slide + pos, len < kSlideSize - pos ? len : kSlideSize - pos);
            in = LoadBits();
            in.buffer = 0;
            if (got <= 0)
                goto done;
            pos += (unsigned)got;
            len -= (unsigned)got;
#endif
        } else {
            if (in.count < 8 && FillBits(&in, 8))
                goto done;
            continue;
        }
        if (pos == kSlideSize) {
            pos = 0;
            if (FlushWindow(kSlideSize)) {
                result = kDecodeCancelled;
                goto done;
            }
        }
    }
    result = kDecodeOk;
done:
    StoreBits(in);
    gEngine.inflate.windowPosition = pos;
    return result;
}

// Fixed-code blocks: the tables are built on the first fixed block of a run and kept for the run.
DecodeResult DecodeFixedBlock(void) {
    InflateState* s = &gEngine.inflate;
    if (!s->fixedLiteral) {
        uint8_t lengths[kMaxLiteralCodes];
        memset(lengths, 8, 144);
        memset(lengths + 144, 9, 112);
        memset(lengths + 256, 7, 24);
        memset(lengths + 280, 8, 8);
        unsigned width = kLiteralWidth;
        DecodeEntry* literal;
        int r = BuildDecodeTables(lengths, kMaxLiteralCodes, 257, kLengthBase, kLengthExtra, &literal, &width);
        if (r != 0) {
            FreeDecodeTables(literal);
            return (DecodeResult)r;
        }
        memset(lengths, 5, 30);
        unsigned distanceWidth = kDistanceWidth;
        DecodeEntry* distance;
        // The 30 distance codes of 5 bits leave 2 patterns unused: incomplete, accepted.
        r = BuildDecodeTables(lengths, 30, 0, kDistanceBase, kDistanceExtra, &distance, &distanceWidth);
        if (r > 1) {
            FreeDecodeTables(literal);
            return (DecodeResult)r;
        }
        s->fixedLiteral = literal;
        s->fixedDistance = distance;
        s->fixedLiteralWidth = width;
        s->fixedDistanceWidth = distanceWidth;
    }
    return DecodeCompressedData(s->fixedLiteral, s->fixedDistance, s->fixedLiteralWidth, s->fixedDistanceWidth);
}

void SendTreeMessage(const char* text) {
    if (gEngine.options.quietLevel)
        return;
    char buffer[24];  // the 21 characters, room for one appended character and the terminator
    unsigned length = (unsigned)strlen(text);
    memcpy(buffer, text, length + 1);
    SendMessageText(buffer, length, kMsgError | kMsgDiagnostic);
}

// A dynamic-code block: the code-length code, the literal/length and distance code lengths it
// encodes, then the data.
DecodeResult DecodeDynamicBlock(void) {
    BitInput in = LoadBits();
    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
    DecodeEntry* tables = nullptr;
    DecodeEntry* literal = nullptr;
    DecodeEntry* distance = nullptr;
    unsigned nl, nd, nb, n, i, previous, width, literalWidth, distanceWidth;
    int r;
    DecodeResult result;

    int field;
    if ((field = TakeBits(&in, 5)) < 0)
        goto fail;
    nl = 257 + (unsigned)field;
    if ((field = TakeBits(&in, 5)) < 0)
        goto fail;
    nd = 1 + (unsigned)field;
    if ((field = TakeBits(&in, 4)) < 0)
        goto fail;
    nb = 4 + (unsigned)field;
    // The fields' full ranges pass: 287 and 288 literal/length and 31 and 32 distance lengths are read;
    // the symbols beyond RFC 1951's decode as invalid codes if they occur.
    if (nl > kMaxLiteralCodes || nd > kMaxDistanceCodes)
        goto fail;

    for (i = 0; i < 19; i++)
        lengths[i] = 0;
    for (i = 0; i < nb; i++) {
        if ((field = TakeBits(&in, 3)) < 0)
            goto fail;
        lengths[kCodeLengthOrder[i]] = (uint8_t)field;
    }
    width = kCodeLengthWidth;
    r = BuildDecodeTables(lengths, 19, 19, nullptr, nullptr, &tables, &width);
    if (width == 0)
        r = 1;  // no code-length code at all
    if (r == 1)
        goto fail;
    if (r) {
        StoreBits(in);
        return (DecodeResult)r;
    }

    // The lengths of both codes as one sequence: a repeat may run from one into the other. A code the
    // code-length set leaves unused (a single 1-bit code has one) is corrupt data.
    n = nl + nd;
    previous = 0;
    for (i = 0; i < n;) {
        DecodeEntry e;
        if (DecodeSymbol(&in, tables, width, &e))
            goto fail;
        unsigned symbol = EntryValue(e);
        if (symbol < 16) {
            lengths[i++] = (uint8_t)symbol;
            previous = symbol;
            continue;
        }
        // 16: the previous length (0 when the repeat comes first) 3-6 times; 17: 3-10 zeros; 18: 11-138.
        unsigned value = symbol == 16 ? previous : 0;
        if ((field = TakeBits(&in, symbol == 16 ? 2 : symbol == 17 ? 3 : 7)) < 0)
            goto fail;
        unsigned repeat = (symbol == 18 ? 11 : 3) + (unsigned)field;
        if (i + repeat > n)
            goto fail;
        memset(lengths + i, (int)value, repeat);
        i += repeat;
        previous = value;
    }
    FreeDecodeTables(tables);
    tables = nullptr;
    StoreBits(in);

    literalWidth = kLiteralWidth;
    r = BuildDecodeTables(lengths, nl, 257, kLengthBase, kLengthExtra, &literal, &literalWidth);
    if (literalWidth == 0)
        r = 1;
    if (r == 1) {
        SendTreeMessage("(incomplete l-tree)  ");
        FreeDecodeTables(literal);
        return kDecodeCorrupt;
    }
    if (r)
        return (DecodeResult)r;

    distanceWidth = kDistanceWidth;
    r = BuildDecodeTables(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra, &distance, &distanceWidth);
    if (distanceWidth == 0 && nl > 257) {
        // Length codes exist but no distance code does.
        SendTreeMessage("(incomplete d-tree)  ");
        FreeDecodeTables(literal);
        return kDecodeCorrupt;
    }
    if (r > 1) {
        FreeDecodeTables(literal);
        return (DecodeResult)r;
    }
    // An incomplete distance code is accepted; its unused codes decode as invalid.

    result = DecodeCompressedData(literal, distance, literalWidth, distanceWidth);
    FreeDecodeTables(literal);
    FreeDecodeTables(distance);
    return result;

fail:
    FreeDecodeTables(tables);
    StoreBits(in);
    return kDecodeCorrupt;
}

// One block: the last-block flag, the type (0 stored, 1 fixed, 2 dynamic; 3 is answered with 2),
// then the block itself.
DecodeResult DecodeBlock(int* last) {
    BitInput in = LoadBits();
    int flag = TakeBits(&in, 1);
    int type = flag < 0 ? -1 : TakeBits(&in, 2);
    StoreBits(in);
    if (type < 0)
        return kDecodeCorrupt;
    *last = flag;
    if (type == 0)
        return CopyStoredBlock();
    TakeHeldBytesBack();  // compressed blocks read and write the window itself
    if (type == 1)
        return DecodeFixedBlock();
    if (type == 2)
        return DecodeDynamicBlock();
    return kDecodeBadBlock;
}

}  // namespace

int BuildDecodeTables(const uint8_t* lengths,
                      unsigned n,
                      unsigned s,
                      const uint16_t* base,
                      const uint8_t* extra,
                      DecodeEntry** tables,
                      unsigned* width) {
    *tables = nullptr;
    CodeLengthCounts counts;
    int fit = CountCodeLengths(lengths, n, &counts);
    if (counts.used == 0) {
        *width = 0;
        return 0;
    }
    if (fit == 2)
        return 2;
    unsigned firstLevel = *width < counts.longest ? *width : counts.longest;

    CanonicalCodes codes;
    SortSymbols(lengths, n, &counts, &codes);
    SymbolKinds kinds = {s, base, extra};

    // Capacity: the first-level table and one sub-table per group of longer codes, counted by a first
    // pass; at most 2^width + n * 2^(15 - width) entries, and entry values must reach every offset.
    unsigned capacity = FillDecodeTables(&codes, &kinds, firstLevel, nullptr);
    if (capacity > kEntryValueLimit)
        return 3;
    DecodeEntry* block = (DecodeEntry*)malloc((1 + capacity) * sizeof(DecodeEntry));
    if (!block)
        return 3;
    block[0] = 0;  // chaining entry: the whole set is this one block
    FillDecodeTables(&codes, &kinds, firstLevel, block + 1);
    *width = firstLevel;
    *tables = block + 1;
    return fit;
}

void FreeDecodeTables(DecodeEntry* tables) {
    if (tables)
        free(tables - 1);
}

DecodeResult DecodeDeflate(void) {
    gEngine.inflate.windowPosition = 0;
    gEngine.inflate.bitBuffer = 0;
    gEngine.inflate.bitCount = 0;
    int last = 0;
    do {
        DecodeResult r = DecodeBlock(&last);
        if (r != kDecodeOk) {
            TakeHeldBytesBack();
            return r;  // the partly filled window is not flushed
        }
    } while (!last);
    TakeHeldBytesBack();
    return FlushWindow(gEngine.inflate.windowPosition) ? kDecodeCancelled : kDecodeOk;
}

int ResultOfDecode(DecodeResult r) {
    switch (r) {
        case kDecodeOk:
            return kResultOk;
        case kDecodeNoMemory:
            return kResultInflateMemory;
        case kDecodeCancelled:
            return kResultCancelled;
        default:
            return kResultError;  // corrupt data, block type 3, over-subscribed code
    }
}

int ReleaseFixedTables(void) {
    FreeDecodeTables(gEngine.inflate.fixedLiteral);
    FreeDecodeTables(gEngine.inflate.fixedDistance);
    gEngine.inflate.fixedLiteral = nullptr;
    gEngine.inflate.fixedDistance = nullptr;
    return 0;
}
