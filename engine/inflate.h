// Deflate decoder (inflate.cpp): decodes the current member's whole stream from the engine's input
// buffer into the slide window, which goes to the output each time it is full and at the stream's end.
#ifndef ZAVVO_ENGINE_INFLATE_H
#define ZAVVO_ENGINE_INFLATE_H

#include "engine/codec_state.h"
#include "engine/internal.h"

// Decodes the member's whole stream (window position and bit buffer start at 0).
DecodeResult DecodeDeflate(void);
// The member's result code for a decoder result: 0, 2, 6 or 80.
int ResultOfDecode(DecodeResult r);
// Releases the fixed code's tables, which the first fixed block of a run builds; answers 0.
int ReleaseFixedTables(void);

#endif
