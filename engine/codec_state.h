// Decryption state and Deflate decoder state: groups of the engine state record that belong to
// zip_crypt.cpp and inflate.cpp. Kept apart so those files and engine_state.h do not include each other.
#ifndef ZAVVO_ENGINE_CODEC_STATE_H
#define ZAVVO_ENGINE_CODEC_STATE_H

#include <stdint.h>

#include "engine/internal.h"

struct DecryptState {
    char* storedPassword;  // heap, kPasswordSize bytes: the password of this run, or null; freed by ReleaseEngine
    int noMorePrompts;     // the user gave the empty answer: a stored password that fails skips without asking
    uint32_t keys[3];      // the three keys of the traditional PKWARE cipher
};

// A decode table entry is one 32-bit word (see inflate_tables.h): a code set is one heap block of such words.
typedef uint32_t DecodeEntry;

// What the Deflate decoder answers; ResultOfDecode (inflate.cpp) turns it into the member's result code.
enum DecodeResult {
    kDecodeOk = 0,         // stream decoded and all output flushed
    kDecodeCorrupt = 1,    // invalid code or field, incomplete code set, or the member's data ended early
    kDecodeBadBlock = 2,   // block type 3 or an over-subscribed code set
    kDecodeNoMemory = 3,   // no memory for decode tables
    kDecodeCancelled = 4,  // the user cancelled during a flush: decoding stopped there
};

struct InflateState {
    DecodeEntry* fixedLiteral;    // tables of the fixed literal/length code, built on first use in a run, or null
    DecodeEntry* fixedDistance;   // tables of the fixed distance code, built together with the above
    uint32_t fixedLiteralWidth;   // first-level lookup width of fixedLiteral
    uint32_t fixedDistanceWidth;  // first-level lookup width of fixedDistance
    uint32_t windowPosition;      // decoded bytes now in the slide window (0..32767 between symbols)
    uint32_t heldInTarget;        // memory-target mode: the last bytes decoded (at most the window's size) that
                                  // went straight into the target and the window lacks (not in the stub)
    uint8_t* targetStart;         // memory-target mode: where the stream's first byte goes (not in the stub)
    uintptr_t bitBuffer;          // bits fetched but not yet used, least significant next; a machine word
    uint32_t bitCount;            // valid bits in bitBuffer
};

#endif
