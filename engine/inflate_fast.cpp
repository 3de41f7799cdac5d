// The Deflate decoder's fast loops and match copies. A fast pass decodes literal/length and distance
// codes (RFC 1951 3.2.5) while the input buffer holds enough member bytes that no bit request can fail
// and the window has room for the symbol's bytes; the careful loop (inflate.cpp) does the rest. The
// stub (ZAVVO_LEAN) has the loop in its smallest form (DecodeLeanLoop: its 32-bit bit buffer, one
// symbol per refill, byte-wise match copies), which on 32-bit x86 is faster than the wide form (fewer
// registers to spill); the careful loop alone would be about a third slower on text under Wine. Native
// builds have DecodeWideLoop, one template built for the processor's instruction sets.
#include "engine/inflate_fast.h"

#include <string.h>

#include "engine/engine_state.h"
#include "engine/inflate_tables.h"
#include "engine/member_output.h"

// The widest build of the native fast loop that x86-64 processors may run (0 plain, 1 with BMI2, 2 with
// BMI2 and AVX-512's byte masks), each where the processor has it: a test build of the decoder takes a
// lower limit to run the others on any machine.
#ifndef ZAVVO_INFLATE_ISA
#define ZAVVO_INFLATE_ISA 2
#endif

namespace {

#ifdef ZAVVO_LEAN
const bool kWideFastLoop = false;
static_assert(kWordBits == 32, "the stub's fast loop keeps the stub's 32-bit bit buffer");
#else
const bool kWideFastLoop = true;
#endif
const unsigned kWindowMask = kSlideSize - 1;

// ---- Match copies -------------------------------------------------------------------------------

// Copies a match of len bytes from distance bytes back, as a front-to-back byte copy would (a distance
// below the length repeats the last bytes); source and destination lie inside the window. Writes
// exactly len bytes.
inline void CopyBackReference(uint8_t* dst, unsigned distance, unsigned len) {
    if (!kWideFastLoop) {
        const uint8_t* from = dst - distance;
        for (unsigned i = 0; i < len; i++) {
            dst[i] = from[i];
        }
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
        for (unsigned i = 0; i < n; i++) {
            dst[i] = from[i];
        }
        dst += n;
        len -= n;
        if (!len) {
            return;
        }
        distance *= 2;
    }
    const uint8_t* src = dst - distance;
    if (len >= 16 && distance >= 16) {
        // Each piece reads bytes at least 16 behind what it writes, so they are final; the last piece
        // ends exactly at len and rewrites overlapped bytes with the same values.
        unsigned i = 0;
        for (; i + 16 <= len; i += 16) {
            memcpy(dst + i, src + i, 16);
        }
        if (i < len) {
            memcpy(dst + len - 16, src + len - 16, 16);
        }
    } else if (len >= 8) {
        unsigned i = 0;
        for (; i + 8 <= len; i += 8) {
            memcpy(dst + i, src + i, 8);
        }
        if (i < len) {
            memcpy(dst + len - 8, src + len - 8, 8);
        }
    } else if (len >= 4) {
        uint32_t a, b;
        memcpy(&a, src, 4);
        memcpy(&b, src + len - 4, 4);
        memcpy(dst, &a, 4);
        memcpy(dst + len - 4, &b, 4);
    } else {
        for (unsigned i = 0; i < len; i++) {  // 1 to 3 bytes (a period pass may leave fewer than 3)
            dst[i] = src[i];
        }
    }
}

// A match whose destination stays below the window's end: from behind the position, from the older
// part ahead of it (no feedback: a move), or wrapping from the window's end to its start.
inline void CopyMatchInWindow(uint8_t* window, unsigned pos, unsigned src, unsigned len) {
    if (!kWideFastLoop) {
        for (unsigned i = 0; i < len; i++) {
            window[pos + i] = window[(src + i) & kWindowMask];
        }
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

// ---- Bit buffer steps -----------------------------------------------------------------------------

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
        if (back > (unsigned)(next - start)) {
            back = (unsigned)(next - start);
        }
        next -= back;
        count -= back << 3;
    }
    in->buffer = (BitWord)bits;
    in->count = count;
    in->next = next;
    in->avail = (int)(end - next);
}

// The bit buffer steps of the native loop, on its locals bits, count and next. A refill loads a whole
// word and leaves at least 56 bits.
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

// The stub's fast loop (ZAVVO_LEAN): decodes symbols while the margins hold, with the stub's 32-bit bit
// buffer refilled without branches at every symbol: a refill (four bytes loaded) leaves at least 24
// bits, enough for any literal/length code with its extra bits or any distance code; a distance's extra
// bits come after a refill of their own. A match that neither wraps nor reaches the window's end is
// copied in the loop, a byte a step (wider steps read bytes still on their way to memory: no faster on
// 32-bit x86), the others through CopyWindowMatch. On return the whole bytes of the bit buffer are given
// back (EndFastPass).
__attribute__((always_inline)) inline FastStop DecodeLeanLoop(BitInput* in,
                                                              const DecodeEntry* tl,
                                                              const DecodeEntry* td,
                                                              unsigned bl,
                                                              unsigned bd,
                                                              unsigned* position) {
    uint8_t* const window = gEngine.slide;
    const uint8_t* next = in->next;
    const uint8_t* const start = next;
    const uint8_t* const end = next + in->avail;
    uint32_t bits = (uint32_t)in->buffer;
    unsigned count = in->count;
    unsigned pos = *position;
    const uint32_t literalMask = ((uint32_t)1 << bl) - 1;
    const uint32_t distanceMask = ((uint32_t)1 << bd) - 1;
    FastStop stop = kFastMargin;
#define ZAVVO_REFILL32()           \
    do {                           \
        uint32_t word;             \
        memcpy(&word, next, 4);    \
        bits |= word << count;     \
        next += (31 - count) >> 3; \
        count |= 24;               \
    } while (0)
#define ZAVVO_DROP32(n) \
    do {                \
        bits >>= (n);   \
        count -= (n);   \
    } while (0)
    while (end - next >= kFastInput && pos <= kSlideSize - kFastRoom) {
        ZAVVO_REFILL32();
        DecodeEntry e = tl[bits & literalMask];
        if (e & kEntryLink) {
            ZAVVO_DROP32(bl);
            e = tl[EntryValue(e) + (bits & ((1u << EntryCodeBits(e)) - 1))];
        }
        if (e & kEntryLiteral) {
            ZAVVO_DROP32(EntryTotalBits(e));
            window[pos++] = (uint8_t)EntryValue(e);
            continue;
        }
        if (e & (kEntryEnd | kEntryInvalid)) {
            ZAVVO_DROP32(EntryTotalBits(e));
            stop = e & kEntryEnd ? kFastEndOfBlock : kFastInvalid;
            break;
        }
        unsigned len = EntryValue(e) + ((bits & ((1u << EntryTotalBits(e)) - 1)) >> EntryCodeBits(e));
        ZAVVO_DROP32(EntryTotalBits(e));
        ZAVVO_REFILL32();
        e = td[bits & distanceMask];
        if (e & kEntryLink) {
            ZAVVO_DROP32(bd);
            e = td[EntryValue(e) + (bits & ((1u << EntryCodeBits(e)) - 1))];
        }
        if (e & kEntryInvalid) {
            stop = kFastInvalid;
            break;
        }
        ZAVVO_DROP32(EntryCodeBits(e));
        ZAVVO_REFILL32();
        unsigned extra = EntryExtraBits(e);
        unsigned distance = EntryValue(e) + (bits & ((1u << extra) - 1));
        ZAVVO_DROP32(extra);
        // Distances are taken modulo the window: one reaching before the stream's first byte copies
        // whatever the window holds there.
        unsigned src = (pos - distance) & kWindowMask;
        if (src + len <= kSlideSize && pos + len < kSlideSize) {
            uint8_t* to = window + pos;
            const uint8_t* from = window + src;
            for (unsigned i = 0; i < len; i++) {
                to[i] = from[i];
            }
            pos += len;
            continue;
        }
        if (CopyWindowMatch(window, &pos, src, len)) {
            stop = kFastCancelled;
            break;
        }
    }
#undef ZAVVO_REFILL32
#undef ZAVVO_DROP32
    EndFastPass(in, bits, count, next, start, end);
    *position = pos;
    return stop;
}

// A match in the memory target whose source starts before the stream's first byte (pos bytes behind
// out): those bytes are the window's older content at the ring positions the copy through the window
// reads them from; the rest are the stream's own.
__attribute__((noinline)) inline void CopyFromBeforeTheStream(uint8_t* out,
                                                              unsigned pos,
                                                              unsigned distance,
                                                              unsigned len) {
    const uint8_t* window = gEngine.slide;
    for (unsigned i = 0; i < len; i++) {
        out[i] = pos + i < distance ? window[kSlideSize + pos + i - distance] : *(out + i - distance);
    }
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
        for (unsigned i = 0; i + 16 < len; i += 16) {
            CopyPiece16(dst + i, src + i);
        }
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
    for (unsigned i = 0; i < len; i++) {  // (the loop with masks is built for x86-64 alone)
        dst[i] = src[i];
    }
#endif
}

// The native loop's bit budget: after a refill (56 bits counted, all 64 of the word input bits), two
// first-level literals and a length code with its extra bits (at most 20 bits through a sub-table)
// leave the bits of the distance table's lookup above them.
static_assert(2 * kLiteralWidth + 20 + kDistanceWidth <= 64, "the distance lookup's bits must be there");

// Decodes symbols while the margins hold, as DecodeLeanLoop does, with a 64-bit bit buffer refilled
// without branches (after a refill at least 56 bits: a literal code, or a length with its extra bits;
// or a distance with its extra bits), up to three literals per refill, the next table entry always
// looked up before the refill that follows it, and match copies of whole pieces. The entry lookups use the bits the
// last word refill brought above count (64 in all after it): a lookup needs no refill of its own while those cover the
// table's width. Widths of 0 take the masks from bl and bd; the shipped widths have them as constants.
template <unsigned kLiteralMaskBits, unsigned kDistanceMaskBits, int kIsa, bool kTarget>
__attribute__((always_inline)) inline FastStop DecodeWideLoop(BitInput* in,
                                                              const DecodeEntry* tl,
                                                              const DecodeEntry* td,
                                                              unsigned bl,
                                                              unsigned bd,
                                                              FastOutput* o) {
    uint8_t* const window = gEngine.slide;
    uint8_t* const begin = o->begin;
    uint8_t* const windowEnd = o->end;
    uint8_t* const outLimit = windowEnd - (kTarget ? kTargetRoom : kFastRoom);
    uint8_t* out = o->out;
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
        size_t pos = (size_t)(out - begin);
        bool fits = kTarget || len <= 32 || len < (unsigned)(windowEnd - out);  // the target's margin holds any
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
            unsigned from = (unsigned)pos - distance + kSlideSize;  // ahead of the position in the window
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
        if (kTarget) {
            CopyFromBeforeTheStream(out, (unsigned)pos, distance, len);
            out += len;
            continue;
        }
        unsigned at = (unsigned)pos;  // apart from pos, whose address would keep it in memory
        int cancelled = CopyWindowMatch(window, &at, (at - distance) & kWindowMask, len);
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
    o->out = out;
    return stop;
}

// The shipped table widths with constant masks, any others with masks from the widths.
template <int kIsa, bool kTarget>
__attribute__((always_inline)) inline FastStop DecodeWide(BitInput* in,
                                                          const DecodeEntry* tl,
                                                          const DecodeEntry* td,
                                                          unsigned bl,
                                                          unsigned bd,
                                                          FastOutput* o) {
    if (bl == kLiteralWidth && bd == kDistanceWidth) {
        return DecodeWideLoop<kLiteralWidth, kDistanceWidth, kIsa, kTarget>(in, tl, td, bl, bd, o);
    }
    return DecodeWideLoop<0, 0, kIsa, kTarget>(in, tl, td, bl, bd, o);
}

// The native loop once for each instruction set: plain x86-64 (or another machine); with the shifts by
// a register count that BMI2 has (no flags, any source register: the critical path of every code is a
// table load, a shift and a mask); and with AVX-512's byte masks (AVX512BW, AVX512VL) as well. Each in
// the window and in the memory target.
template <bool kTarget>
__attribute__((noinline)) FastStop DecodeWideBase(BitInput* in,
                                                  const DecodeEntry* tl,
                                                  const DecodeEntry* td,
                                                  unsigned bl,
                                                  unsigned bd,
                                                  FastOutput* o) {
    return DecodeWide<kIsaBase, kTarget>(in, tl, td, bl, bd, o);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool kTarget>
__attribute__((noinline, target("bmi2"))) FastStop DecodeWideBmi2(BitInput* in,
                                                                  const DecodeEntry* tl,
                                                                  const DecodeEntry* td,
                                                                  unsigned bl,
                                                                  unsigned bd,
                                                                  FastOutput* o) {
    return DecodeWide<kIsaBmi2, kTarget>(in, tl, td, bl, bd, o);
}

template <bool kTarget>
__attribute__((noinline, target("bmi2,avx2,avx512bw,avx512vl"))) FastStop DecodeWideMasked(BitInput* in,
                                                                                           const DecodeEntry* tl,
                                                                                           const DecodeEntry* td,
                                                                                           unsigned bl,
                                                                                           unsigned bd,
                                                                                           FastOutput* o) {
    return DecodeWide<kIsaMasks, kTarget>(in, tl, td, bl, bd, o);
}

// The widest build of the loop this processor runs, at most ZAVVO_INFLATE_ISA.
int FastLoopIsa(void) {
    static int known = -1;
    if (known < 0) {
        known = kIsaBase;
        if (__builtin_cpu_supports("bmi2")) {
            known = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") ? kIsaMasks : kIsaBmi2;
        }
        if (known > ZAVVO_INFLATE_ISA) {
            known = ZAVVO_INFLATE_ISA;
        }
    }
    return known;
}
#endif

template <bool kTarget>
FastStop DecodeWideForIsa(BitInput* in,
                          const DecodeEntry* tl,
                          const DecodeEntry* td,
                          unsigned bl,
                          unsigned bd,
                          FastOutput* o) {
#if defined(__x86_64__) && defined(__GNUC__)
    int isa = FastLoopIsa();
    if (isa == kIsaMasks) {
        return DecodeWideMasked<kTarget>(in, tl, td, bl, bd, o);
    }
    if (isa == kIsaBmi2) {
        return DecodeWideBmi2<kTarget>(in, tl, td, bl, bd, o);
    }
#endif
    return DecodeWideBase<kTarget>(in, tl, td, bl, bd, o);
}

}  // namespace

FastStop DecodeFast(BitInput* in,
                    const DecodeEntry* tl,
                    const DecodeEntry* td,
                    unsigned bl,
                    unsigned bd,
                    unsigned* position) {
    if (!kWideFastLoop) {
        return DecodeLeanLoop(in, tl, td, bl, bd, position);
    }
    uint8_t* window = gEngine.slide;
    FastOutput o = {window, window + *position, window + kSlideSize};
    FastStop stop = DecodeWideForIsa<false>(in, tl, td, bl, bd, &o);
    *position = (unsigned)(o.out - window);
    return stop;
}

#ifndef ZAVVO_LEAN
FastStop DecodeFastInTarget(BitInput* in,
                            const DecodeEntry* tl,
                            const DecodeEntry* td,
                            unsigned bl,
                            unsigned bd,
                            FastOutput* o) {
    return DecodeWideForIsa<true>(in, tl, td, bl, bd, o);
}
#endif

// Hands count window bytes to the output; 1 when the user cancelled there (decoding stops at once).
// A failed write does not stop decoding: the CRC still covers every decoded byte.
int FlushWindow(unsigned count) {
    if (gEngine.memoryMode) {
        return WriteMemoryOutput(gEngine.slide, count) == kResultCancelled;
    }
    return FlushOutput(gEngine.slide, count) == kResultCancelled;
}

// Copies a match of len bytes from window offset src to the window position, wrapping at the window's
// end as a front-to-back byte copy would, and flushes the window each time it fills. 1 on a cancel.
int CopyWindowMatch(uint8_t* window, unsigned* position, unsigned src, unsigned len) {
    unsigned pos = *position;
    while (len) {
        unsigned chunk = kSlideSize - pos;
        if (chunk > len) {
            chunk = len;
        }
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
