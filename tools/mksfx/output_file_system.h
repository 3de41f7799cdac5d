// What the output's temporary file does its own way on each system (output_file_posix.cpp,
// output_file_win32.cpp).
#ifndef ZAVVO_TOOLS_MKSFX_OUTPUT_FILE_SYSTEM_H
#define ZAVVO_TOOLS_MKSFX_OUTPUT_FILE_SYSTEM_H

#include <string>

// The mkostemp pattern of an anonymous temporary file (standard output, dry runs).
std::string AnonymousTemporaryPattern(void);

// True where an anonymous temporary file keeps its name until the run ends (Windows: an open file's
// name cannot go, and the engine reopens the file by it); false where it is removed from its folder
// at once and read through its descriptor.
bool KeepsAnonymousName(void);

// Makes a rename in folder reach the disk.
void SyncFolder(const std::string& folder);

// The path the engine opens the temporary file by (fd open, path its name or empty).
std::string PathOfTemporary(int fd, const char* path);

#endif
