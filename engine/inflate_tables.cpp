// Decode tables of one Huffman code set (RFC 1951 3.2.2): the code lengths of a block's code are
// counted, checked against the code space, put in canonical order and spread over a first-level table
// and its sub-tables (the entry layout is in inflate_tables.h).
#include "engine/inflate_tables.h"

#include <stdlib.h>
#include <string.h>

namespace {

const unsigned kMaxCodes = 288 + 32;  // the most symbols of a set: HLIT's and HDIST's full ranges together
const unsigned kEntryValueLimit = 1u << (32 - kEntryValueShift);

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
            if (lengths[i] > c->longest) {
                c->longest = lengths[i];
            }
        }
    }
    int free = 1;  // free codes of the current length
    for (unsigned k = 1; k <= kMaxCodeBits; k++) {
        free = 2 * free - (int)c->count[k];
        if (free < 0) {
            return 2;
        }
    }
    return free > 0 && c->longest != 1 ? 1 : 0;
}

// RFC 1951 3.2.2: the codes of one length are consecutive values in symbol order, and the first code of
// length k is the first of length k - 1 plus their count, doubled. Lists the symbols in that canonical
// order and gives each its code.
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

// RFC 1951 3.1.1: a Huffman code is packed most significant bit first, while the bit buffer yields the
// least significant bit first, so a table index is the code's bits in reverse order.
unsigned ReverseBits(unsigned code, unsigned bits) {
    // The 16 low bits reversed (neighbouring bits, pairs, nibbles and bytes swapped), then the code's own.
    code = ((code >> 1) & 0x5555) | ((code & 0x5555) << 1);
    code = ((code >> 2) & 0x3333) | ((code & 0x3333) << 2);
    code = ((code >> 4) & 0x0F0F) | ((code & 0x0F0F) << 4);
    code = ((code >> 8) & 0x00FF) | ((code & 0x00FF) << 8);
    return code >> (16 - bits);
}

DecodeEntry SymbolEntry(const SymbolKinds* kinds, unsigned symbol, unsigned codeBits) {
    if (symbol < kinds->simple) {
        return MakeEntry(symbol == 256 ? kEntryEnd : kEntryLiteral, codeBits, 0, symbol);
    }
    unsigned extra = kinds->extra[symbol - kinds->simple];
    if (extra == kExtraInvalid) {
        return MakeEntry(kEntryInvalid, codeBits, 0, 0);
    }
    return MakeEntry(0, codeBits, extra, kinds->base[symbol - kinds->simple]);
}

// Writes entry e into every slot of a table of tableBits whose low codeBits bits are index.
void RepeatEntry(DecodeEntry* table, unsigned tableBits, unsigned index, unsigned codeBits, DecodeEntry e) {
    for (unsigned i = index; i < (1u << tableBits); i += 1u << codeBits) {
        table[i] = e;
    }
}

// Places the codes into a first-level table of width bits and its sub-tables, in block (null: only
// counts). Codes longer than width that share their first width bits are adjacent in canonical order
// and get one sub-table, as wide as the longest of them needs. Answers the entries used.
// The canonical order lists the codes by length: each code of the first level goes into a table as wide
// as its length, one entry, and the table is doubled (an entry stands for every index whose low bits
// match it) until it has the next length and at last the first level's width; slots no code reaches
// stay invalid. So the first level costs copies of whole runs of entries, not a store per slot and code.
unsigned FillDecodeTables(const CanonicalCodes* codes, const SymbolKinds* kinds, unsigned width, DecodeEntry* block) {
    const DecodeEntry invalid = MakeEntry(kEntryInvalid, 0, 0, 0);
    unsigned used = 1u << width;
    unsigned p = 0;
    if (block) {
        unsigned filled = 0;  // the table holds 2^filled entries
        block[0] = invalid;
        for (; p < codes->n && codes->length[p] <= width; p++) {
            unsigned bits = codes->length[p];
            for (; filled < bits; filled++) {
                memcpy(block + (1u << filled), block, sizeof *block << filled);
            }
            block[ReverseBits(codes->code[p], bits)] = SymbolEntry(kinds, codes->symbol[p], bits);
        }
        for (; filled < width; filled++) {
            memcpy(block + (1u << filled), block, sizeof *block << filled);
        }
    } else {
        while (p < codes->n && codes->length[p] <= width) {
            p++;
        }
    }
    while (p < codes->n) {
        unsigned bits = codes->length[p];
        unsigned prefix = codes->code[p] >> (bits - width);
        unsigned last = p;
        while (last + 1 < codes->n &&
               (unsigned)(codes->code[last + 1] >> (codes->length[last + 1] - width)) == prefix) {
            last++;
        }
        unsigned subBits = codes->length[last] - width;
        unsigned start = used;
        used += 1u << subBits;
        if (block) {
            DecodeEntry* sub = block + start;
            for (unsigned i = 0; i < (1u << subBits); i++) {
                sub[i] = invalid;
            }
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
    if (fit == 2) {
        return 2;
    }
    unsigned firstLevel = *width < counts.longest ? *width : counts.longest;

    CanonicalCodes codes;
    SortSymbols(lengths, n, &counts, &codes);
    SymbolKinds kinds = {s, base, extra};

    // Capacity: the first-level table and one sub-table per group of longer codes, counted by a first
    // pass; at most 2^width + n * 2^(15 - width) entries, and entry values must reach every offset.
    unsigned capacity = FillDecodeTables(&codes, &kinds, firstLevel, nullptr);
    if (capacity > kEntryValueLimit) {
        return 3;
    }
    DecodeEntry* block = (DecodeEntry*)malloc((1 + capacity) * sizeof(DecodeEntry));
    if (!block) {
        return 3;
    }
    block[0] = 0;  // chaining entry: the whole set is this one block
    FillDecodeTables(&codes, &kinds, firstLevel, block + 1);
    *width = firstLevel;
    *tables = block + 1;
    return fit;
}

void FreeDecodeTables(DecodeEntry* tables) {
    if (tables) {
        free(tables - 1);
    }
}
