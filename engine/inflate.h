// Decode tables of the Deflate decoder (inflate.cpp), shared with its tests.
// A code set is one heap block of 32-bit entries: a leading chaining entry, then the first-level table
// (2^width entries, indexed by the next width input bits), then its sub-tables. One entry:
//   bits 0-5   input bits the entry consumes (for a link: the parent table's width)
//   bits 6-12  operation: 0-13 length/distance with that many extra bits, 15 end of block,
//              16 literal (or a code-length symbol), 17-32 link to a sub-table of (operation - 16) bits,
//              99 invalid code
//   bits 13-31 value: literal, symbol or base value; for a link the sub-table's offset in entries from
//              the first-level table (every set fits: at most 15 levels of at most 2^15 entries)
#ifndef ZAVVO_ENGINE_INFLATE_H
#define ZAVVO_ENGINE_INFLATE_H

#include <stdint.h>

#include "engine/codec_state.h"

enum {
    kOpEndOfBlock = 15,
    kOpLiteral = 16,  // also the base of link operations
    kOpInvalid = 99,
    kEntryValueShift = 13,
};

inline unsigned EntryBits(DecodeEntry e) {
    return e & 63;
}
inline unsigned EntryOp(DecodeEntry e) {
    return (e >> 6) & 127;
}
inline unsigned EntryValue(DecodeEntry e) {
    return e >> kEntryValueShift;
}

// Builds the tables of one code set from n code lengths (0-15); symbols below s are literal values
// (256 is end of block), the others take operation and value from extra[] and base[] at (symbol - s).
// width is the wanted first-level width on entry and the first-level table's width on return.
// Answers 0 complete, 1 incomplete (tables built all the same), 2 over-subscribed (no tables),
// 3 out of memory (no tables). All lengths 0: answers 0 with no tables and width 0.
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
