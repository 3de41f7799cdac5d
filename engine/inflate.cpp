// Deflate decoder (RFC 1951) for the member being extracted: input from the engine's input buffer,
// output through the 32,768-byte slide window, which is also the history window and goes to FlushOutput
// (WriteMemoryOutput in memory-target mode) each time it is full and once at the end of the stream.
// Bits are pulled a machine word at a time while the input buffer holds that many member bytes, and a
// byte at a time through the engine's fetch otherwise, so "ensure n bits" fails exactly when the
// member's data holds fewer than n more bits: the result codes do not depend on the refill strategy.
#include <stdlib.h>
#include <string.h>

#include "engine/engine.h"
#include "engine/inflate.h"

namespace {

// clang-format off: the tables keep their columns
// RFC 1951 3.2.5: length symbols 257-285, then 286 and 287, which decode as invalid codes.
const uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,          2,         2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kOpInvalid, kOpInvalid};
// Distance symbols 0-29, then 30 and 31, which decode as invalid codes.
const uint16_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
const uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,          6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, kOpInvalid, kOpInvalid};
// RFC 1951 3.2.7: the order in which code-length code lengths are stored.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// clang-format on

const unsigned kMaxCodeBits = 15;       // longest Deflate code
const unsigned kLengthSlots = 16;       // code lengths 0..15 are counted; the builder allows no more
const unsigned kMaxLiteralCodes = 288;  // the 5-bit HLIT field's full range
const unsigned kMaxDistanceCodes = 32;  // the 5-bit HDIST field's full range
const unsigned kEntryValueLimit = 1u << (32 - kEntryValueShift);
const unsigned kWindowMask = kSlideSize - 1;

// First-level widths: 11 and 8 for dynamic literal/length and distance tables (wide enough that most
// symbols of binary data need no sub-table; the builder narrows them to the longest code and to the
// end-of-block code), 7 for the code-length code, 7 and 5 to start the fixed tables with (their
// shortest codes).
const unsigned kDynamicLiteralWidth = 11;
const unsigned kDynamicDistanceWidth = 8;
const unsigned kCodeLengthWidth = 7;
const unsigned kFixedLiteralWidth = 7;
const unsigned kFixedDistanceWidth = 5;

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

DecodeEntry MakeEntry(unsigned op, unsigned bits, unsigned value) {
    return (DecodeEntry)(bits | (op << 6) | (value << kEntryValueShift));
}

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
// 0, or 1 when the member's data ends first. Out of line: the stub has many call sites and little room.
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

// Ensures n bits in the buffer or leaves through the label input_end.
#define NEED_BITS(n)                                                  \
    do {                                                              \
        if (in.count < (unsigned)(n) && FillBits(&in, (unsigned)(n))) \
            goto input_end;                                           \
    } while (0)
#define PEEK_BITS(n) ((unsigned)(in.buffer & (((BitWord)1 << (n)) - 1)))
#define DROP_BITS(n)       \
    do {                   \
        in.buffer >>= (n); \
        in.count -= (n);   \
    } while (0)

// The next n bits (n at most 16, 0 allowed), consumed; -1 when the member's data ends first.
__attribute__((noinline)) int TakeBits(BitInput* in, unsigned n) {
    if (in->count < n && FillBits(in, n))
        return -1;
    unsigned value = (unsigned)(in->buffer & (((BitWord)1 << n) - 1));
    in->buffer >>= n;
    in->count -= n;
    return (int)value;
}

// One symbol through a code set's tables: ensure the first-level width, follow sub-table links (each
// asks for its own width), consume the entry's bits. 0, or 1 at an invalid code or the data's end.
__attribute__((noinline)) int DecodeSymbol(BitInput* in, const DecodeEntry* t, unsigned width, DecodeEntry* entry) {
    if (in->count < width && FillBits(in, width))
        return 1;
    DecodeEntry e = t[in->buffer & (((BitWord)1 << width) - 1)];
    unsigned op;
    while ((op = EntryOp(e)) > kOpLiteral) {
        if (op == kOpInvalid)
            return 1;
        in->buffer >>= EntryBits(e);
        in->count -= EntryBits(e);
        op -= kOpLiteral;
        if (in->count < op && FillBits(in, op))
            return 1;
        e = t[EntryValue(e) + (unsigned)(in->buffer & (((BitWord)1 << op) - 1))];
    }
    in->buffer >>= EntryBits(e);
    in->count -= EntryBits(e);
    *entry = e;
    return 0;
}

void FlushWindow(unsigned count) {
    if (gEngine.memoryMode)
        WriteMemoryOutput(gEngine.slide, count);
    else
        FlushOutput(gEngine.slide, count);
}

// Copies a match that lies inside the window without wrapping: the result is that of a front-to-back
// byte copy, so a distance shorter than the length repeats the last bytes. Never writes past dst + len.
inline void CopyMatch(uint8_t* dst, const uint8_t* src, unsigned len) {
    if (src > dst) {
        memmove(dst, src, len);  // source ahead (from the older part of the window): no feedback
        return;
    }
    size_t distance = (size_t)(dst - src);
    if (distance >= 8) {
        if (len >= 8) {
            // Each word reads bytes at least 8 behind what it writes, so they are final; the last word
            // ends exactly at len and rewrites overlapped bytes with the same values.
            unsigned i = 0;
            for (; i + 8 <= len; i += 8) {
                uint64_t w;
                memcpy(&w, src + i, 8);
                memcpy(dst + i, &w, 8);
            }
            if (i < len) {
                uint64_t w;
                memcpy(&w, src + len - 8, 8);
                memcpy(dst + len - 8, &w, 8);
            }
        } else if (len >= 4) {
            uint32_t a, b;
            memcpy(&a, src, 4);
            memcpy(&b, src + len - 4, 4);
            memcpy(dst, &a, 4);
            memcpy(dst + len - 4, &b, 4);
        } else {
            dst[0] = src[0];
            dst[1] = src[1];
            if (len > 2)
                dst[2] = src[2];
        }
    } else if (distance == 1) {
        memset(dst, src[0], len);
    } else if (distance) {
        for (unsigned i = 0; i < len; i++)
            dst[i] = src[i];
    }
}

// Copies a match of len bytes from window offset src to the window position, wrapping at the window's
// end as a front-to-back byte copy would, and flushes the window each time it fills.
inline void CopyWindowMatch(uint8_t* window, unsigned* position, unsigned src, unsigned len) {
    unsigned pos = *position;
    if (pos + len <= kSlideSize && (src < pos || src + len <= kSlideSize)) {
        CopyMatch(window + pos, window + src, len);
        pos += len;
    } else {
        // The match crosses the window's end at the source or the destination: chunks that stay below
        // the end, byte by byte (they may overlap).
        while (len) {
            unsigned chunk = kSlideSize - (src > pos ? src : pos);
            if (chunk > len)
                chunk = len;
            for (unsigned i = 0; i < chunk; i++)
                window[pos + i] = window[src + i];
            pos += chunk;
            src = (src + chunk) & kWindowMask;
            len -= chunk;
            if (pos == kSlideSize) {
                FlushWindow(kSlideSize);
                pos = 0;
            }
        }
    }
    if (pos == kSlideSize) {
        FlushWindow(kSlideSize);
        pos = 0;
    }
    *position = pos;
}

// Fast-loop margins: every pass starts with kFastInput member bytes in the input buffer (two word
// refills of at most 7 bytes each) and room in the window for three literals or one longest match, so
// inside a pass no bit request can fail, no refill can run dry and the window cannot fill.
const int kFastInput = 16;
const unsigned kFastRoom = 258 + 3;

#define REFILL_WORD()                              \
    do {                                           \
        uint64_t word_;                            \
        memcpy(&word_, in.next, 8);                \
        in.buffer |= (BitWord)(word_ << in.count); \
        in.next += (63 - in.count) >> 3;           \
        in.count |= 56;                            \
    } while (0)

enum FastStop { kFastMargin, kFastInvalid, kFastEndOfBlock };

// The unchecked loop: runs while the margins hold and answers where it stopped. Its own function, with
// the bit input passed by value, so that the bit buffer stays in registers.
BitInput DecodeFast(BitInput in,
                    const DecodeEntry* tl,
                    const DecodeEntry* td,
                    BitWord literalMask,
                    BitWord distanceMask,
                    unsigned* position,
                    FastStop* stop) {
    uint8_t* const window = gEngine.slide;
    unsigned pos = *position;
    const uint8_t* end = in.next + in.avail;
    DecodeEntry e;
    unsigned op, len, src;
    *stop = kFastMargin;
    // A word refill leaves 56 or more bits: three literals (15 bits each), or one length code, its
    // extra bits, a distance code and its extra bits (15 + 5 + 15 + 13).
    while (end - in.next >= kFastInput && pos <= kSlideSize - kFastRoom) {
        REFILL_WORD();
        e = tl[in.buffer & literalMask];
        if (EntryOp(e) == kOpLiteral) {
            DROP_BITS(EntryBits(e));
            window[pos++] = (uint8_t)EntryValue(e);
            e = tl[in.buffer & literalMask];
            if (EntryOp(e) == kOpLiteral) {
                DROP_BITS(EntryBits(e));
                window[pos++] = (uint8_t)EntryValue(e);
                e = tl[in.buffer & literalMask];
                if (EntryOp(e) == kOpLiteral) {
                    DROP_BITS(EntryBits(e));
                    window[pos++] = (uint8_t)EntryValue(e);
                    continue;
                }
            }
            REFILL_WORD();
        }
        op = EntryOp(e);
        while (op > kOpLiteral) {
            if (op == kOpInvalid) {
                *stop = kFastInvalid;
                goto out;
            }
            DROP_BITS(EntryBits(e));
            op -= kOpLiteral;
            e = tl[EntryValue(e) + PEEK_BITS(op)];
            op = EntryOp(e);
        }
        DROP_BITS(EntryBits(e));
        if (op == kOpLiteral) {
            window[pos++] = (uint8_t)EntryValue(e);
            continue;
        }
        if (op == kOpEndOfBlock) {
            *stop = kFastEndOfBlock;
            goto out;
        }
        len = EntryValue(e) + PEEK_BITS(op);
        DROP_BITS(op);
        e = td[in.buffer & distanceMask];
        op = EntryOp(e);
        while (op > kOpLiteral) {
            if (op == kOpInvalid) {
                *stop = kFastInvalid;
                goto out;
            }
            DROP_BITS(EntryBits(e));
            op -= kOpLiteral;
            e = td[EntryValue(e) + PEEK_BITS(op)];
            op = EntryOp(e);
        }
        DROP_BITS(EntryBits(e));
        src = (pos - EntryValue(e) - PEEK_BITS(op)) & kWindowMask;
        DROP_BITS(op);
        if (src < pos || src + len <= kSlideSize) {
            CopyMatch(window + pos, window + src, len);
            pos += len;
        } else {
            CopyWindowMatch(window, &pos, src, len);  // the source wraps; the destination cannot
        }
    }
out:
    in.avail = (int)(end - in.next);
    *position = pos;
    return in;
}

// Decodes symbols with tables tl and td (first-level widths bl and bd) until the end-of-block code.
// Answers 0, or 1 on an invalid code or the end of the member's data (nothing flushed then).
int DecodeCompressedData(const DecodeEntry* tl, const DecodeEntry* td, unsigned bl, unsigned bd) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    uint8_t* const window = gEngine.slide;
    const BitWord literalMask = ((BitWord)1 << bl) - 1;
    const BitWord distanceMask = ((BitWord)1 << bd) - 1;
    int result = 1;
    DecodeEntry e;
    unsigned op, len, src;

    for (;;) {
        if (kWordBits == 64 && in.avail >= kFastInput && pos <= kSlideSize - kFastRoom) {
            FastStop stop;
            in = DecodeFast(in, tl, td, literalMask, distanceMask, &pos, &stop);
            if (stop == kFastInvalid)
                goto done;
            if (stop == kFastEndOfBlock)
                break;
            continue;
        }

        // Near the end of the input buffer or of the window: one symbol, every bit request checked.
        if (DecodeSymbol(&in, tl, bl, &e))
            goto done;
        op = EntryOp(e);
        if (op == kOpLiteral) {
            window[pos++] = (uint8_t)EntryValue(e);
            if (pos == kSlideSize) {
                FlushWindow(kSlideSize);
                pos = 0;
            }
            continue;
        }
        if (op == kOpEndOfBlock)
            break;

        // A length: base plus op extra bits, then a distance code and its extra bits.
        int extra = TakeBits(&in, op);
        if (extra < 0)
            goto done;
        len = EntryValue(e) + (unsigned)extra;
        if (DecodeSymbol(&in, td, bd, &e))
            goto done;
        extra = TakeBits(&in, EntryOp(e));
        if (extra < 0)
            goto done;
        // Distances are taken modulo the window: one reaching before the stream's first byte copies
        // whatever the window holds there.
        src = (pos - EntryValue(e) - (unsigned)extra) & kWindowMask;
        CopyWindowMatch(window, &pos, src, len);
    }
    result = 0;
done:
    StoreBits(in);
    gEngine.inflate.windowPosition = pos;
    return result;
}

// A stored block: LEN and its one's complement NLEN after the byte boundary, then LEN bytes.
int CopyStoredBlock(void) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    unsigned len;
    int result = 1;

    int field;
    DROP_BITS(in.count & 7);
    if ((field = TakeBits(&in, 16)) < 0)
        goto done;
    len = (unsigned)field;
    if ((field = TakeBits(&in, 16)) < 0 || (unsigned)field != (~len & 0xFFFF))
        goto done;

    while (len) {
        if (in.count >= 8) {
            // Whole bytes the bit buffer already holds come first.
            gEngine.slide[pos++] = (uint8_t)in.buffer;
            DROP_BITS(8);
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
        } else {
            NEED_BITS(8);
            continue;
        }
        if (pos == kSlideSize) {
            FlushWindow(kSlideSize);
            pos = 0;
        }
    }
    result = 0;
done:
input_end:
    StoreBits(in);
    gEngine.inflate.windowPosition = pos;
    return result;
}

// Fixed-code blocks: the tables are built on the first fixed block of a run and kept for the run.
int DecodeFixedBlock(void) {
    InflateState* s = &gEngine.inflate;
    if (!s->fixedLiteral) {
        uint8_t lengths[kMaxLiteralCodes];
        memset(lengths, 8, 144);
        memset(lengths + 144, 9, 112);
        memset(lengths + 256, 7, 24);
        memset(lengths + 280, 8, 8);
        unsigned width = kFixedLiteralWidth;
        DecodeEntry* literal;
        int r = BuildDecodeTables(lengths, kMaxLiteralCodes, 257, kLengthBase, kLengthExtra, &literal, &width);
        if (r != 0) {
            FreeDecodeTables(literal);
            return r;
        }
        memset(lengths, 5, 30);
        unsigned distanceWidth = kFixedDistanceWidth;
        DecodeEntry* distance;
        // The 30 distance codes of 5 bits leave 2 patterns unused: incomplete, accepted.
        r = BuildDecodeTables(lengths, 30, 0, kDistanceBase, kDistanceExtra, &distance, &distanceWidth);
        if (r > 1) {
            FreeDecodeTables(literal);
            return r;
        }
        s->fixedLiteral = literal;
        s->fixedDistance = distance;
        s->fixedLiteralWidth = width;
        s->fixedDistanceWidth = distanceWidth;
    }
    return DecodeCompressedData(s->fixedLiteral, s->fixedDistance, s->fixedLiteralWidth, s->fixedDistanceWidth) ? 1 : 0;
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
int DecodeDynamicBlock(void) {
    BitInput in = LoadBits();
    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
    DecodeEntry* tables = nullptr;
    DecodeEntry* literal = nullptr;
    DecodeEntry* distance = nullptr;
    unsigned nl, nd, nb, n, i, previous, width, literalWidth, distanceWidth;
    int r;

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
        return r;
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

    literalWidth = kDynamicLiteralWidth;
    r = BuildDecodeTables(lengths, nl, 257, kLengthBase, kLengthExtra, &literal, &literalWidth);
    if (literalWidth == 0)
        r = 1;
    if (r == 1) {
        SendTreeMessage("(incomplete l-tree)  ");
        FreeDecodeTables(literal);
        return 1;
    }
    if (r)
        return r;

    distanceWidth = kDynamicDistanceWidth;
    r = BuildDecodeTables(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra, &distance, &distanceWidth);
    if (distanceWidth == 0 && nl > 257) {
        // Length codes exist but no distance code does.
        SendTreeMessage("(incomplete d-tree)  ");
        FreeDecodeTables(literal);
        return 1;
    }
    if (r > 1) {
        FreeDecodeTables(literal);
        return r;
    }
    // An incomplete distance code is accepted; its unused codes decode as invalid.

    r = DecodeCompressedData(literal, distance, literalWidth, distanceWidth);
    FreeDecodeTables(literal);
    FreeDecodeTables(distance);
    return r ? 1 : 0;

fail:
    FreeDecodeTables(tables);
    StoreBits(in);
    return 1;
}

// One block: the last-block flag, the type (0 stored, 1 fixed, 2 dynamic; 3 is answered with 2),
// then the block itself.
int DecodeBlock(int* last) {
    BitInput in = LoadBits();
    int flag = TakeBits(&in, 1);
    int type = flag < 0 ? -1 : TakeBits(&in, 2);
    StoreBits(in);
    if (type < 0)
        return 1;
    *last = flag;
    if (type == 0)
        return CopyStoredBlock();
    if (type == 1)
        return DecodeFixedBlock();
    if (type == 2)
        return DecodeDynamicBlock();
    return 2;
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
    unsigned count[kLengthSlots + 1] = {0};
    for (unsigned i = 0; i < n; i++)
        count[lengths[i] <= kMaxCodeBits ? lengths[i] : 0]++;
    if (count[0] == n) {
        *width = 0;
        return 0;
    }
    unsigned kmin = 1, kmax = kMaxCodeBits;
    while (!count[kmin])
        kmin++;
    while (!count[kmax])
        kmax--;
    unsigned limit = *width;
    if (limit < kmin)
        limit = kmin;
    if (limit > kmax)
        limit = kmax;
    *width = limit;

    // Over-subscription test; the patterns left free at kmax become dummy codes (invalid entries).
    int left = 1 << kmin;
    for (unsigned k = kmin; k < kmax; k++) {
        left -= (int)count[k];
        if (left < 0)
            return 2;
        left <<= 1;
    }
    left -= (int)count[kmax];
    if (left < 0)
        return 2;
    unsigned dummies = (unsigned)left;
    count[kmax] += dummies;

    // Symbols in canonical order: by length, then by symbol.
    uint16_t sorted[kMaxLiteralCodes + kMaxDistanceCodes];
    unsigned offset[kLengthSlots + 2];
    offset[1] = 0;
    for (unsigned k = 1; k < kLengthSlots; k++)
        offset[k + 1] = offset[k] + (k < kmax ? count[k] : 0);
    unsigned real = 0;
    for (unsigned i = 0; i < n; i++) {
        if (lengths[i] && lengths[i] <= kMaxCodeBits) {
            sorted[offset[lengths[i]]++] = (uint16_t)i;
            real++;
        }
    }
    // End-of-block length: no table boundary may fall inside it, so decoding it never asks for
    // more bits than it has (16: no end-of-block symbol in this set).
    const unsigned el = n > 256 ? lengths[256] : 16;

    unsigned capacity = 1 + (1u << limit) + 512;
    DecodeEntry* block = (DecodeEntry*)malloc(capacity * sizeof(DecodeEntry));
    if (!block)
        return 3;
    block[0] = 0;  // chaining entry: the whole set is this one block
    unsigned used = 1;

    unsigned tableBits[kLengthSlots], tableStart[kLengthSlots], pattern[kLengthSlots];
    int h = -1;      // current table level
    unsigned w = 0;  // bits decoded before the current table
    unsigned code = 0, p = 0;
    for (unsigned k = kmin; k <= kmax; k++) {
        for (unsigned a = count[k]; a-- > 0;) {
            // a: codes of length k still to place after this one.
            while (k > w + (h >= 0 ? tableBits[h] : 0)) {
                if (h >= 0)
                    w += tableBits[h];
                h++;
                unsigned top = kmax - w < limit ? kmax - w : limit;
                unsigned j = k - w;
                unsigned f = 1u << j;
                if (f > a + 1) {
                    // Too few codes of length k for a j-bit table: widen it while the longer codes
                    // fill the extra patterns.
                    f -= a + 1;
                    unsigned xp = k;
                    while (++j < top) {
                        f <<= 1;
                        if (f <= count[++xp])
                            break;
                        f -= count[xp];
                    }
                }
                if (w + j > el && w < el)
                    j = el - w;
                unsigned z = 1u << j;
                if (used + z > capacity) {
                    unsigned grown = capacity * 2 > used + z ? capacity * 2 : used + z;
                    DecodeEntry* bigger =
                        grown <= kEntryValueLimit ? (DecodeEntry*)realloc(block, grown * sizeof(DecodeEntry)) : nullptr;
                    if (!bigger) {
                        free(block);
                        return 3;
                    }
                    block = bigger;
                    capacity = grown;
                }
                tableBits[h] = j;
                tableStart[h] = used;
                used += z;
                pattern[h] = code & ((1u << w) - 1);
                if (h > 0) {
                    unsigned index = (code & ((1u << w) - 1)) >> (w - tableBits[h - 1]);
                    block[tableStart[h - 1] + index] = MakeEntry(kOpLiteral + j, tableBits[h - 1], tableStart[h] - 1);
                }
            }

            unsigned bits = k - w;
            DecodeEntry e;
            if (p >= real) {
                e = MakeEntry(kOpInvalid, bits, 0);
            } else {
                unsigned symbol = sorted[p++];
                if (symbol < s)
                    e = MakeEntry(symbol < 256 ? kOpLiteral : kOpEndOfBlock, bits, symbol);
                else
                    e = MakeEntry(extra[symbol - s], bits, base[symbol - s]);
            }
            // Codes are read least significant bit first, so code holds the code bit-reversed: the
            // entry repeats every 2^bits slots of its table.
            for (unsigned index = code >> w; index < (1u << tableBits[h]); index += 1u << bits)
                block[tableStart[h] + index] = e;

            // Next code of length k, bit-reversed.
            unsigned bit = 1u << (k - 1);
            while (code & bit) {
                code ^= bit;
                bit >>= 1;
            }
            code ^= bit;
            // Leave the tables whose patterns are all placed.
            while ((code & ((1u << w) - 1)) != pattern[h]) {
                h--;
                w -= tableBits[h];
            }
        }
    }
    *width = tableBits[0];
    *tables = block + 1;
    return dummies && kmax != 1 ? 1 : 0;
}

void FreeDecodeTables(DecodeEntry* tables) {
    if (tables)
        free(tables - 1);
}

// Decodes the member's whole Deflate stream: 0 decoded and flushed, 1 corrupt data or early end of the
// member's data, 2 block type 3 or an over-subscribed code, 3 out of memory for tables.
int DecodeDeflate(void) {
    gEngine.inflate.windowPosition = 0;
    gEngine.inflate.bitBuffer = 0;
    gEngine.inflate.bitCount = 0;
    int last = 0;
    do {
        int r = DecodeBlock(&last);
        if (r)
            return r;  // the partly filled window is not flushed
    } while (!last);
    FlushWindow(gEngine.inflate.windowPosition);
    return 0;
}

int ReleaseFixedTables(void) {
    FreeDecodeTables(gEngine.inflate.fixedLiteral);
    FreeDecodeTables(gEngine.inflate.fixedDistance);
    gEngine.inflate.fixedLiteral = nullptr;
    gEngine.inflate.fixedDistance = nullptr;
    return 0;
}
