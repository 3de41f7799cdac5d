// The Deflate decoder's view of its input, shared by its careful loop (inflate.cpp) and its fast loops
// (inflate_fast.cpp): the bit buffer and the member bytes left in the engine's input buffer. Deflate
// packs its fields least significant bit first (RFC 1951 3.1.1), so the buffer's low bits come next.
#ifndef ZAVVO_ENGINE_INFLATE_BITS_H
#define ZAVVO_ENGINE_INFLATE_BITS_H

#include <stdint.h>

#include "engine/engine_state.h"
#include "engine/internal.h"

// The bit buffer is a machine word (32 bits in the stub). ZAVVO_INFLATE_WORD32 gives a 64-bit host the
// stub's configuration, for a test build of the decoder there.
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

inline BitWord LowBits(BitWord word, unsigned n) {
    return word & (((BitWord)1 << n) - 1);
}

inline void DropBits(BitInput* in, unsigned n) {
    in->buffer >>= n;
    in->count -= n;
}

#endif
