// Decryption state and Deflate decoder state: groups of the engine state record that belong to
// zip_crypt.cpp and inflate.cpp. Kept apart so those files and engine_state.h do not include each other.
#ifndef ZAVVO_ENGINE_CODEC_STATE_H
#define ZAVVO_ENGINE_CODEC_STATE_H

#include <stdint.h>

struct DecryptState {
    char* storedPassword;  // heap copy of the last password that worked; freed by ReleaseEngine
    int noMorePrompts;     // the user gave the empty answer: stop asking in this run
    uint32_t keys[3];      // the three keys of the traditional PKWARE cipher
};

struct InflateState {
    int placeholder;  // filled in by the decoder
};

#endif
