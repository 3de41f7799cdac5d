// Decode tables of the Deflate decoder (inflate.cpp), shared with its tests and the differential fuzzer.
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
#ifndef ZAVVO_ENGINE_INFLATE_H
#define ZAVVO_ENGINE_INFLATE_H

#include <stdint.h>

#include "engine/codec_state.h"
#include "engine/internal.h"

enum : uint32_t {
    kEntryLiteral = 1u << 12,
    kEntryLink = 1u << 13,
    kEntryEnd = 1u << 14,
    kEntryInvalid = 1u << 15,
    kEntryValueShift = 16,
    kExtraInvalid = 99,  // in an extra-bits table: the symbol decodes as an invalid code
};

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

// Builds the tables of one code set from n code lengths (0-15); symbols below s are literal values
// (256 is end of block), the others take their base value and extra bits from base[] and extra[] at
// (symbol - s). width is the wanted first-level width on entry and the first-level table's width on
// return (lowered to the longest code). Answers 0 complete, 1 incomplete (tables built all the same),
// 2 over-subscribed (no tables), 3 out of memory (no tables). All lengths 0: answers 0 with no tables
// and width 0.
int BuildDecodeTables(const uint8_t* lengths,
                      unsigned n,
                      unsigned s,
                      const uint16_t* base,
                      const uint8_t* extra,
                      DecodeEntry** tables,
                      unsigned* width);
// Releases every table of a set; null is allowed.
void FreeDecodeTables(DecodeEntry* tables);

// Decodes the member's whole stream; ResultOfDecode gives the member's result code for each decoder
// result (0, 2, 6 or 80).
DecodeResult DecodeDeflate(void);
int ResultOfDecode(DecodeResult r);
// Frees the fixed code's tables of the run (built on first use).
int ReleaseFixedTables(void);

#endif
