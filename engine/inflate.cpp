// Deflate decoder (RFC 1951) for the member being extracted: input from the engine's input buffer,
// output through the 32,768-byte slide window, which is also the history window and goes to FlushOutput
// (WriteMemoryOutput in memory-target mode) each time it is full and once at the end of the stream.
// This file has the block kinds and the careful loop; the tables are built by inflate_tables.cpp and
// most symbols are decoded by the fast loops of inflate_fast.cpp.
// A code is looked up with the bits the member's data still holds (missing bits read as 0), and decoding
// fails only when the code found is longer than those bits; every other request (extra bits, header
// fields) fails exactly when the data holds fewer bits than it asks for. So the results depend on the
// stream alone: not on the table widths, the refill strategy or where the fast loop hands over.
#include "engine/inflate.h"

#include <stdlib.h>
#include <string.h>

#include "engine/engine_state.h"
#include "engine/inflate_bits.h"
#include "engine/inflate_fast.h"
#include "engine/inflate_tables.h"
#include "engine/member_output.h"
#include "engine/messages.h"

namespace {

// RFC 1951 3.2.5: the base lengths and extra bits of length symbols 257-285, then 286 and 287, which
// decode as invalid codes; the base distances and extra bits of distance symbols 0-29, then 30 and 31,
// which decode as invalid codes. RFC 1951 3.2.7: the order of the code-length code's lengths.
// clang-format off
const uint16_t kLengthBase[31] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0};
const uint8_t kLengthExtra[31] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kExtraInvalid, kExtraInvalid};
const uint16_t kDistanceBase[32] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
const uint8_t kDistanceExtra[32] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, kExtraInvalid, kExtraInvalid};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// clang-format on

const unsigned kMaxLiteralCodes = 288;  // HLIT's full range: 257 + 31
const unsigned kMaxDistanceCodes = 32;  // HDIST's full range: 1 + 31
const unsigned kCodeLengthCodes = 19;   // the code-length code's symbols; HCLEN gives 4 to 19 of them
const unsigned kWindowMask = kSlideSize - 1;

// ---- Bits ---------------------------------------------------------------------------------------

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
            if (c < 0) {
                return 1;
            }
            in->buffer |= (BitWord)c << in->count;
        }
        in->count += 8;
    }
    return 0;
}

// The next n bits (n at most 16, 0 allowed), consumed; -1 when the member's data ends first.
__attribute__((noinline)) int TakeBits(BitInput* in, unsigned n) {
    if (in->count < n && FillBits(in, n)) {
        return -1;
    }
    unsigned value = (unsigned)LowBits(in->buffer, n);
    DropBits(in, n);
    return (int)value;
}

// One code through a set's tables, its own bits consumed (not its extra bits). The lookup uses the bits
// there are: a code longer than them, or an invalid code, answers 1.
__attribute__((noinline)) int DecodeSymbol(BitInput* in, const DecodeEntry* t, unsigned width, DecodeEntry* entry) {
    if (in->count < width) {
        FillBits(in, width);  // fewer bits only at the data's end; the code's length decides below
    }
    DecodeEntry e = t[LowBits(in->buffer, width)];
    if (e & kEntryLink) {
        if (in->count < width) {
            return 1;  // every code behind a link is longer than the first level
        }
        DropBits(in, width);
        unsigned subBits = EntryCodeBits(e);
        if (in->count < subBits) {
            FillBits(in, subBits);
        }
        e = t[EntryValue(e) + LowBits(in->buffer, subBits)];
    }
    if ((e & kEntryInvalid) || in->count < EntryCodeBits(e)) {
        return 1;
    }
    DropBits(in, EntryCodeBits(e));
    *entry = e;
    return 0;
}

// ---- Memory-target mode ---------------------------------------------------------------------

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
    if (in->avail < 0) {
        return len;  // a fetch beyond the data failed: nothing left to copy
    }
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
    if (reach <= pos) {
        return len;
    }
    if (n > reach - pos) {
        n = reach - pos;
    }
    memcpy(gEngine.memoryTarget + pos, in->next, n);
    in->next += n;
    in->avail -= (int)n;
    len -= n;
    unsigned held = gEngine.inflate.heldInTarget;
    unsigned full = (pos + n) / kSlideSize;  // windows this copy fills
    if (full) {
        // Their flushes: the first one's leading part is the bytes the window holds, the rest is in place.
        if (pos > held) {
            memcpy(gEngine.memoryTarget, gEngine.slide, pos - held);
        }
        gEngine.memoryTarget += full * kSlideSize;
        gEngine.memoryRoom -= full * kSlideSize;
        gEngine.outputCount += full * kSlideSize;
    }
    held += n;
    if (held > kSlideSize) {
        held = kSlideSize;
    }
    *position = (pos + n) & kWindowMask;
    gEngine.inflate.heldInTarget = held;
    return len;
}

// Copies the bytes the window lacks from the target to the ring positions they were decoded to, the
// window position being pos: the window is then what passing every byte through it would have left
// (before the window is read or written, at the stream's end and when decoding stops).
void PutHeldBytesBack(unsigned pos) {
    unsigned held = gEngine.inflate.heldInTarget;
    if (!held) {
        return;
    }
    const uint8_t* end = gEngine.memoryTarget + pos;
    if (held <= pos) {
        memcpy(gEngine.slide + pos - held, end - held, held);
    } else {
        memcpy(gEngine.slide, end - pos, pos);
        memcpy(gEngine.slide + kSlideSize - (held - pos), end - held, held - pos);
    }
    gEngine.inflate.heldInTarget = 0;
}

void TakeHeldBytesBack(void) {
    PutHeldBytesBack(gEngine.inflate.windowPosition);
}

inline bool HoldsTargetBytes(void) {
    return gEngine.inflate.heldInTarget != 0;
}

// The stream's first byte goes to the target's present position.
inline void MarkTargetStart(void) {
    gEngine.inflate.targetStart = gEngine.memoryTarget;
}

// Memory-target mode: a fast pass straight into the target while the windows it writes are ones the
// target has room for whole (their flushes succeed, each at its place, so the bytes are where the copy
// through the window puts them), short of the end of the last of them by the room margin. The bytes of
// the present window that only the window has go to the target first; afterwards the flushes of the
// windows the pass filled are counted as done and the window lacks the last bytes decoded (at most its
// size), which heldInTarget counts. A distance before the stream's first byte reads the window's older
// content. false when no pass can run here.
bool DecodeIntoTarget(BitInput* in,
                      const DecodeEntry* tl,
                      const DecodeEntry* td,
                      unsigned bl,
                      unsigned bd,
                      unsigned* position,
                      FastStop* stop) {
    uint32_t reach = gEngine.memoryRoom & ~(uint32_t)kWindowMask;  // whole windows from memoryTarget on
    unsigned pos = *position;
    if (!gEngine.memoryMode || reach < pos + kTargetRoom + 1) {
        return false;
    }
    uint8_t* windowStart = gEngine.memoryTarget;
    unsigned held = gEngine.inflate.heldInTarget;
    if (held < pos) {
        memcpy(windowStart, gEngine.slide, pos - held);
        held = pos;
    }
    FastOutput o = {gEngine.inflate.targetStart, windowStart + pos, windowStart + reach};
    *stop = DecodeFastInTarget(in, tl, td, bl, bd, &o);
    unsigned made = (unsigned)(o.out - windowStart);
    unsigned full = made & ~kWindowMask;  // bytes of the windows filled, flushed where they are
    gEngine.memoryTarget += full;
    gEngine.memoryRoom -= full;
    gEngine.outputCount += full;
    held += made - pos;
    gEngine.inflate.heldInTarget = held < kSlideSize ? held : (unsigned)kSlideSize;
    *position = made & kWindowMask;
    return true;
}
#else
inline void PutHeldBytesBack(unsigned) {}
inline void TakeHeldBytesBack(void) {}
inline bool HoldsTargetBytes(void) {
    return false;
}
inline void MarkTargetStart(void) {}
inline bool
DecodeIntoTarget(BitInput*, const DecodeEntry*, const DecodeEntry*, unsigned, unsigned, unsigned*, FastStop*) {
    return false;
}
#endif

// ---- The careful loop -----------------------------------------------------------------------

// RFC 1951 3.2.5: the data of a compressed block. Each literal/length code is a literal byte (0-255),
// the end of block (256), or a length (257-285: a base and 0-5 extra bits, 3 to 258 bytes) followed by
// a distance code (0-29: a base and 0-13 extra bits, 1 to 32,768 bytes back); extra bits are read least
// significant first, right after their code. Decodes symbols with tables tl and td (first-level widths
// bl and bd) until the end-of-block code: through the fast loop while its margins hold, one symbol at a
// time with every bit request checked near the end of the input buffer or of the window.
DecodeResult DecodeCompressedData(const DecodeEntry* tl, const DecodeEntry* td, unsigned bl, unsigned bd) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    uint8_t* const window = gEngine.slide;
    DecodeResult result = kDecodeCorrupt;
    DecodeEntry e;

    for (;;) {
        // One refill ahead of the loop's own margin: its first pass always runs.
        FastStop stop;
        if (in.avail >= kFastInput + 8 && DecodeIntoTarget(&in, tl, td, bl, bd, &pos, &stop)) {
            if (stop == kFastInvalid) {
                goto done;
            }
            if (stop == kFastEndOfBlock) {
                break;
            }
            continue;
        }
        // The window from here on: the bytes only the target has go back to it first.
        if (HoldsTargetBytes()) {
            PutHeldBytesBack(pos);
        }
        if (in.avail >= kFastInput + 8 && pos <= kSlideSize - kFastRoom) {
            stop = DecodeFast(&in, tl, td, bl, bd, &pos);
            if (stop == kFastInvalid) {
                goto done;
            }
            if (stop == kFastCancelled) {
                result = kDecodeCancelled;
                goto done;
            }
            if (stop == kFastEndOfBlock) {
                break;
            }
            continue;
        }

        // Near the end of the input buffer or of the window: one symbol, every bit request checked.
        if (DecodeSymbol(&in, tl, bl, &e)) {
            goto done;
        }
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
        if (e & kEntryEnd) {
            break;
        }

        // A length: base plus extra bits, then a distance code and its extra bits.
        int extra = TakeBits(&in, EntryExtraBits(e));
        if (extra < 0) {
            goto done;
        }
        unsigned len = EntryValue(e) + (unsigned)extra;
        if (DecodeSymbol(&in, td, bd, &e)) {
            goto done;
        }
        extra = TakeBits(&in, EntryExtraBits(e));
        if (extra < 0) {
            goto done;
        }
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

// RFC 1951 3.2.4: a stored block. The rest of the current byte is skipped; LEN (16 bits) and NLEN, its
// one's complement (16 bits), then LEN bytes as they are, copied in runs from the input buffer into the
// window. Natively, whole archive blocks are read straight into the
// window, and in memory-target mode the bytes go straight to the target (CopyStoredToTarget). Either
// way the output's flushes and the window afterwards are those of the copy through the window.
DecodeResult CopyStoredBlock(void) {
    BitInput in = LoadBits();
    unsigned pos = gEngine.inflate.windowPosition;
    unsigned len;
    DecodeResult result = kDecodeCorrupt;

    int field;
    DropBits(&in, in.count & 7);
    if ((field = TakeBits(&in, 16)) < 0) {
        goto done;
    }
    len = (unsigned)field;
    if ((field = TakeBits(&in, 16)) < 0 || (unsigned)field != (~len & 0xFFFF)) {
        goto done;
    }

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
            if (n > (unsigned)in.avail) {
                n = (unsigned)in.avail;
            }
            if (n > kSlideSize - pos) {
                n = kSlideSize - pos;
            }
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
            if (got <= 0) {
                goto done;
            }
            pos += (unsigned)got;
            len -= (unsigned)got;
#endif
        } else {
            if (in.count < 8 && FillBits(&in, 8)) {
                goto done;
            }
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

// RFC 1951 3.2.6: a block with the fixed codes. Literal/length symbols 0-143 have 8-bit codes, 144-255
// 9 bits, 256-279 7 bits and 280-287 8 bits; the 30 distance symbols have 5-bit codes (32 patterns, so
// the distance code is incomplete, which is accepted). The tables are built on the first fixed block of
// a run and kept for the run.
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

// The diagnostic of a dynamic block refused for its code set, unless the engine runs quietly.
void SendTreeMessage(const char* text) {
    if (gEngine.options.quietLevel) {
        return;
    }
    char buffer[24];  // the 21 characters, room for one appended character and the terminator
    unsigned length = (unsigned)strlen(text);
    memcpy(buffer, text, length + 1);
    SendMessageText(buffer, length, kMsgError | kMsgDiagnostic);
}

// RFC 1951 3.2.7: the code-length code. HCLEN + 4 lengths of 3 bits each, for the code-length symbols
// in kCodeLengthOrder; the symbols left out have length 0. Builds its tables (one level: its codes are
// at most 7 bits). A set with no code, or an incomplete one, is corrupt data; the tables exist only on
// success.
DecodeResult ReadCodeLengthCode(BitInput* in, unsigned hclen, DecodeEntry** tables, unsigned* width) {
    uint8_t lengths[kCodeLengthCodes] = {0};
    for (unsigned i = 0; i < hclen + 4; i++) {
        int field = TakeBits(in, 3);
        if (field < 0) {
            return kDecodeCorrupt;
        }
        lengths[kCodeLengthOrder[i]] = (uint8_t)field;
    }
    *width = kCodeLengthWidth;
    int r = BuildDecodeTables(lengths, kCodeLengthCodes, kCodeLengthCodes, nullptr, nullptr, tables, width);
    if (*width == 0) {
        r = 1;  // no code-length code at all
    }
    if (r == 1) {
        FreeDecodeTables(*tables);
        *tables = nullptr;
        return kDecodeCorrupt;
    }
    return (DecodeResult)r;  // over-subscribed or out of memory: no tables
}

// RFC 1951 3.2.7: the header of a dynamic-code block. HLIT (5 bits): 257 + HLIT literal/length code
// lengths; HDIST (5 bits): 1 + HDIST distance code lengths; HCLEN (4 bits): the code-length code, then
// the HLIT + 257 and HDIST + 1 lengths as one sequence of code-length symbols (a repeat may run from
// one code's lengths into the other's): 0-15 a length; 16 the previous length (0 when the repeat comes
// first) 3-6 times (2 extra bits); 17 3-10 zeros (3 extra bits); 18 11-138 zeros (7 extra bits). The
// fields' full ranges are read: 287 and 288 literal/length lengths and 31 and 32 distance lengths,
// whose symbols beyond RFC 1951's decode as invalid codes if they occur. A code the code-length set
// leaves unused (a single 1-bit code has one), or a repeat past the last length, is corrupt data.
DecodeResult ReadCodeLengths(BitInput* in, uint8_t* lengths, unsigned* literalCount, unsigned* distanceCount) {
    int hlit = TakeBits(in, 5);
    int hdist = hlit < 0 ? -1 : TakeBits(in, 5);
    int hclen = hdist < 0 ? -1 : TakeBits(in, 4);
    if (hclen < 0) {
        return kDecodeCorrupt;
    }
    *literalCount = 257 + (unsigned)hlit;
    *distanceCount = 1 + (unsigned)hdist;

    DecodeEntry* tables;
    unsigned width;
    DecodeResult r = ReadCodeLengthCode(in, (unsigned)hclen, &tables, &width);
    if (r != kDecodeOk) {
        return r;
    }
    unsigned n = *literalCount + *distanceCount;
    unsigned previous = 0;
    for (unsigned i = 0; i < n;) {
        DecodeEntry e;
        if (DecodeSymbol(in, tables, width, &e)) {
            r = kDecodeCorrupt;
            break;
        }
        unsigned symbol = EntryValue(e);
        if (symbol < 16) {
            lengths[i++] = (uint8_t)symbol;
            previous = symbol;
            continue;
        }
        unsigned value = symbol == 16 ? previous : 0;
        int extra = TakeBits(in, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
        unsigned repeat = (symbol == 18 ? 11 : 3) + (unsigned)extra;
        if (extra < 0 || i + repeat > n) {
            r = kDecodeCorrupt;
            break;
        }
        memset(lengths + i, (int)value, repeat);
        i += repeat;
        previous = value;
    }
    FreeDecodeTables(tables);
    return r;
}

// The first-level widths of a dynamic block's tables: the shipped ones, or natively narrower ones for a
// block within the last bytes of a short member, whose few codes would not pay for filling 2^11 entries
// (about one code per compressed byte: a first level of at most that many entries, 256 at least). The
// results never depend on the widths.
void ChooseTableWidths(const BitInput& in, unsigned* literalWidth, unsigned* distanceWidth) {
    *literalWidth = kLiteralWidth;
    *distanceWidth = kDistanceWidth;
#ifndef ZAVVO_LEAN
    int32_t left = in.avail + (gEngine.memoryMode || gEngine.remainingCompressed < 0 ? 0 : gEngine.remainingCompressed);
    while (*literalWidth > 8 && left < (int32_t)(1u << *literalWidth)) {
        --*literalWidth;
    }
    if (*literalWidth<kLiteralWidth&& * distanceWidth> * literalWidth - 3) {
        *distanceWidth = *literalWidth - 3;
    }
#else
    (void)in;
#endif
}

// A dynamic-code block: its code lengths (ReadCodeLengths), the tables of both codes, then the data.
// An incomplete literal/length code is corrupt data, and so are length codes without any distance
// code; an incomplete distance code is accepted (its unused codes decode as invalid).
DecodeResult DecodeDynamicBlock(void) {
    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes];
    unsigned literalCount, distanceCount;
    BitInput in = LoadBits();
    DecodeResult result = ReadCodeLengths(&in, lengths, &literalCount, &distanceCount);
    StoreBits(in);
    if (result != kDecodeOk) {
        return result;
    }

    DecodeEntry* literal;
    unsigned literalWidth, distanceWidth;
    ChooseTableWidths(in, &literalWidth, &distanceWidth);
    int r = BuildDecodeTables(lengths, literalCount, 257, kLengthBase, kLengthExtra, &literal, &literalWidth);
    if (literalWidth == 0) {
        r = 1;
    }
    if (r == 1) {
        SendTreeMessage("(incomplete l-tree)  ");
        FreeDecodeTables(literal);
        return kDecodeCorrupt;
    }
    if (r) {
        return (DecodeResult)r;
    }

    DecodeEntry* distance;
    r = BuildDecodeTables(lengths + literalCount, distanceCount, 0, kDistanceBase, kDistanceExtra, &distance,
                          &distanceWidth);
    if (distanceWidth == 0 && literalCount > 257) {
        SendTreeMessage("(incomplete d-tree)  ");
        FreeDecodeTables(literal);
        return kDecodeCorrupt;
    }
    if (r > 1) {
        FreeDecodeTables(literal);
        return (DecodeResult)r;
    }

    result = DecodeCompressedData(literal, distance, literalWidth, distanceWidth);
    FreeDecodeTables(literal);
    FreeDecodeTables(distance);
    return result;
}

// RFC 1951 3.2.3: one block. BFINAL (1 bit), the last-block flag; BTYPE (2 bits): 0 stored, 1 fixed
// codes, 2 dynamic codes; 3 is reserved and answered with 2. Then the block itself.
DecodeResult DecodeBlock(int* last) {
    BitInput in = LoadBits();
    int flag = TakeBits(&in, 1);
    int type = flag < 0 ? -1 : TakeBits(&in, 2);
    StoreBits(in);
    if (type < 0) {
        return kDecodeCorrupt;
    }
    *last = flag;
    if (type == 0) {
        return CopyStoredBlock();
    }
    if (type == 1) {
        return DecodeFixedBlock();
    }
    if (type == 2) {
        return DecodeDynamicBlock();
    }
    return kDecodeBadBlock;
}

}  // namespace

DecodeResult DecodeDeflate(void) {
    MarkTargetStart();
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
