// The security extra-field block: decoding one block into a descriptor and applying it.
#ifndef ZAVVO_ENGINE_SECURITY_H
#define ZAVVO_ENGINE_SECURITY_H

#include <stdint.h>

#include "engine/internal.h"
#include "engine/os_security.h"

// Restores the descriptor of the member's extra field on path, when the restore option asks for it.
int RestoreSecurity(const char* path, const uint8_t* extra, unsigned length);
// Applies the directory descriptors queued during the run.
void FlushDirectorySecurity(void);

// data: the block's data (size bytes, after tag and size). 0 refused or applied, 79 a descriptor
// length without data, 7 no memory, else ExtractMemoryBlock's result.
int DecodeSecurityBlock(const char* path, const SecurityRequest* request, const uint8_t* data, unsigned size);

#endif
