// Decode tables of the Deflate decoder (inflate_tables.cpp), shared with the decoder's loops, its tests
// and the differential fuzzer.
// A code set is one heap block of 32-bit entries: a leading chaining entry, then the first-level table
// (2^width entries, indexed by the next width input bits), then its sub-tables, one for each group of
// codes longer than width that share their first width bits, wide enough for the longest of them.
// One entry:
//   bits 0-7    input bits the entry consumes at once: the code's bits in its table plus the extra bits
//               that follow the code (a link: the first-level width); at most 28, so the low 6 bits
//               alone give the count
//   bits 8-11   the code's bits in its table alone (a link: the sub-table's width)
//   bits 12-15  kind: literal (also a code-length symbol), link, end of block, invalid code; an entry of
//               none of these kinds is a length or a distance
//   bits 16-31  literal or symbol, base value, or for a link the sub-table's offset in entries from the
//               first-level table
// Slots that no code reaches (an incomplete set) hold invalid entries.
#ifndef ZAVVO_ENGINE_INFLATE_TABLES_H
#define ZAVVO_ENGINE_INFLATE_TABLES_H

#include <stdint.h>

#include "engine/codec_state.h"
#include "engine/internal.h"

// First-level table widths of the literal/length and distance codes: compile-time parameters so that a
// test build of the decoder can take other widths and give the same results. 11 and 8 are the fastest
// on text and binary data (most codes need no sub-table, the tables still fit the first-level cache).
#ifndef ZAVVO_INFLATE_LITERAL_BITS
#define ZAVVO_INFLATE_LITERAL_BITS 11
#endif
#ifndef ZAVVO_INFLATE_DISTANCE_BITS
#define ZAVVO_INFLATE_DISTANCE_BITS 8
#endif

enum : uint32_t {
    kEntryLiteral = 1u << 12,
    kEntryLink = 1u << 13,
    kEntryEnd = 1u << 14,
    kEntryInvalid = 1u << 15,
    kEntryValueShift = 16,
    kExtraInvalid = 99,  // in an extra-bits table: the symbol decodes as an invalid code
};

const unsigned kMaxCodeBits = 15;  // longest Deflate code
const unsigned kLiteralWidth = ZAVVO_INFLATE_LITERAL_BITS;
const unsigned kDistanceWidth = ZAVVO_INFLATE_DISTANCE_BITS;
const unsigned kCodeLengthWidth = 7;  // the code-length code's longest code: one level
static_assert(kLiteralWidth >= 1 && kLiteralWidth <= kMaxCodeBits, "literal/length width out of range");
static_assert(kDistanceWidth >= 1 && kDistanceWidth <= kMaxCodeBits, "distance width out of range");

inline unsigned EntryTotalBits(DecodeEntry e) {
    return e & 63;
}
inline unsigned EntryCodeBits(DecodeEntry e) {
    return (e >> 8) & 15;
}
inline unsigned EntryExtraBits(DecodeEntry e) {
    return EntryTotalBits(e) - EntryCodeBits(e);
}
inline unsigned EntryValue(DecodeEntry e) {
    return e >> kEntryValueShift;
}

// RFC 1951 3.2.2: builds the tables of one code set from n (at most 320) code lengths (0-15); symbols
// below s are literal values (256 is end of block), the others take their base value and extra bits
// from base[] and extra[] at (symbol - s). width is the wanted first-level width on entry and the
// first-level table's width on return (lowered to the longest code). Answers 0 complete, 1 incomplete
// (tables built all the same), 2 over-subscribed (no tables), 3 out of memory (no tables). All lengths
// 0: answers 0 with no tables and width 0.
int BuildDecodeTables(const uint8_t* lengths,
                      unsigned n,
                      unsigned s,
                      const uint16_t* base,
                      const uint8_t* extra,
                      DecodeEntry** tables,
                      unsigned* width);
// Releases every table of a set; null is allowed.
void FreeDecodeTables(DecodeEntry* tables);

#endif
