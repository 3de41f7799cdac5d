// The Deflate decoder's fast loops and match copies (inflate_fast.cpp), called by its careful loop
// (inflate.cpp) while the input buffer and the window have room for a whole symbol and its match.
#ifndef ZAVVO_ENGINE_INFLATE_FAST_H
#define ZAVVO_ENGINE_INFLATE_FAST_H

#include <stdint.h>

#include "engine/codec_state.h"
#include "engine/internal.h"
#include "engine/inflate_bits.h"

// Fast-loop margins: every pass starts with kFastInput member bytes in the input buffer (two word
// refills of at most 7 bytes each, each loading 8), so inside a pass no bit request can fail, and room
// in the window: in the native loop for three literals and a whole match of up to 32 bytes, or the 16
// bytes a shorter copy touches; the stub's loop keeps 3 + 16 bytes (its one literal per pass needs
// less). A match that would come nearer the window's end is copied by CopyWindowMatch, which flushes
// the full window.
const int kFastInput = 16;
#ifdef ZAVVO_LEAN
const unsigned kFastRoom = 3 + 16;
#else
const unsigned kFastRoom = 3 + 32;
#endif

// The memory target's room margin: three literals and the longest match, so that every match of a pass
// in the target fits before the end it is given.
const unsigned kTargetRoom = 3 + 258;

// Where a native fast pass writes: from out on, below end less the room margin; distances reach back to
// begin (the window's start, or in the memory target the stream's first byte) and beyond it into the
// window's older content.
struct FastOutput {
    uint8_t* begin;
    uint8_t* out;
    uint8_t* end;
};

// Why a fast pass ended: a margin reached (the careful loop goes on), an invalid code, the end-of-block
// code, or a cancel in a flush.
enum FastStop { kFastMargin, kFastInvalid, kFastEndOfBlock, kFastCancelled };

// Decodes symbols with tables tl and td (first-level widths bl and bd) from the window position on
// while the margins hold; the pass must start with kFastInput + 8 member bytes in the input buffer and
// the position at most kSlideSize - kFastRoom. Natively it runs the widest build the processor has.
FastStop DecodeFast(BitInput* in,
                    const DecodeEntry* tl,
                    const DecodeEntry* td,
                    unsigned bl,
                    unsigned bd,
                    unsigned* position);

// The same straight into the memory target (not in the stub): from o->out on, where whole windows of
// the target have room, with the input margin of DecodeFast; o->out tells where the pass ended.
FastStop DecodeFastInTarget(BitInput* in,
                            const DecodeEntry* tl,
                            const DecodeEntry* td,
                            unsigned bl,
                            unsigned bd,
                            FastOutput* o);

// Hands count window bytes to the output; 1 when the user cancelled there (decoding stops at once).
// A failed write does not stop decoding: the CRC still covers every decoded byte.
int FlushWindow(unsigned count);

// Copies a match of len bytes from window offset src to the window position, wrapping at the window's
// end as a front-to-back byte copy would, and flushes the window each time it fills. 1 on a cancel.
int CopyWindowMatch(uint8_t* window, unsigned* position, unsigned src, unsigned len);

#endif
