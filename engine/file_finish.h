// Output file finishing (times, attributes) and the existing-file checks.
#ifndef ZAVVO_ENGINE_FILE_FINISH_H
#define ZAVVO_ENGINE_FILE_FINISH_H

#include <stdint.h>

#include "engine/internal.h"
#include "engine/names_state.h"

// The current member's times from its local extra field or its DOS time, for the output path in the
// name buffer. Answers which were filled: 1 modification, 2 access, 4 creation.
unsigned GetMemberFileTimes(uint64_t* modification, uint64_t* access, uint64_t* creation);
void CloseOutputFile(void);
int GetFileInfo(const char* path, FileStatus* status);
int CheckExistingFile(const char* name);

#endif
