// Member decoding and the output stream: the member's input bytes (decrypted), the stored copy and the
// decoder's output, the output file, and the in-memory decoding of extra-field blocks.
#ifndef ZAVVO_ENGINE_MEMBER_OUTPUT_H
#define ZAVVO_ENGINE_MEMBER_OUTPUT_H

#include <stdint.h>

#include "engine/engine_state.h"
#include "engine/internal.h"

int ExtractMember(void);
int FlushOutput(const uint8_t* bytes, uint32_t count);
int ReadInputByte(void);
// Outside memory-target mode, with the input buffer used up, room at least one archive block and the
// member holding one more: whole archive blocks of the member, at most room bytes, read straight to
// target (decrypted), the reader left as refills of the buffer would leave it. Answers the bytes read,
// or 0 (the archive's end) or -1 (a read error) where a refill would end. The stub does not use it.
int ReadStoredRun(uint8_t* target, unsigned room);
void LimitInputToMember(void);
void RestoreInputRemainder(void);
// Open the archive (kResultNotFound when it cannot be opened) or the member's output file, replacing
// an existing one (kResultCreateFailed when that fails).
ResultCode OpenArchiveFile(void);
ResultCode OpenOutputFile(void);
int HandleWriteFailure(void);
char* DisplayName(const char* name, char* buffer);
// True when name holds a "*" or "?", or a "[" (the start of a character class), that no "\" escapes.
bool HasWildcard(const char* name);
// HasWildcard for the archive and output names, where "[" is an ordinary character of a real file
// name: true when name holds a "*" or a "?", escaped or not, and HasWildcard answers true.
bool HasFileWildcard(const char* name);
int ExtractMemoryBlock(uint8_t* target, uint32_t targetSize, const uint8_t* block, uint32_t blockSize);
int WriteMemoryOutput(const uint8_t* bytes, uint32_t count);

// A test run (options.testOnly): members are decoded and checked, nothing is created. Only the
// tools test; in the stub (ZAVVO_LEAN) the answer is the constant 0 and the branches cost nothing.
inline int IsTestOnlyRun(void) {
#if defined(ZAVVO_LEAN)
    return 0;
#else
    return gEngine.options.testOnly;
#endif
}

// The inline fast path of the member byte input: bytes already in the buffer are taken (and were
// decrypted) once; an empty buffer calls ReadInputByte. Answers 0..255, or -1 at the member's end.
inline int NextInputByte(void) {
    if (--gEngine.inputCount >= 0) {
        return *gEngine.inputPointer++;
    }
    return ReadInputByte();
}

#endif
