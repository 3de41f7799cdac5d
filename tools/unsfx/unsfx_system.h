// What zavvo-unsfx does its own way on each system (unsfx_system_posix.cpp, unsfx_system_win32.cpp).
#ifndef ZAVVO_TOOLS_UNSFX_UNSFX_SYSTEM_H
#define ZAVVO_TOOLS_UNSFX_UNSFX_SYSTEM_H

#include <string>

// The errno and path (UTF-8, as the engine built it) of the last failed creation or write of the
// engine's file-system layer, 0 when nothing failed; on Windows the system's error as the errno a
// POSIX system gives for that failure.
int LastFailureOfWrite(const char** nativePath);
void ClearFailureOfWrite(void);

// A path the engine opens the archive by when its own name cannot serve (code page 1252 cannot hold
// it, or it is too long): the open descriptor on Linux, the 8.3 short name on Windows.
std::string ArchivePathForEngine(const std::string& file, int fd);

#endif
