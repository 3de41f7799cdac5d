// The separators of a path as the system writes them: "/" on Linux; "/" and "\" on Windows, where a
// drive's root ("C:\") is a folder of its own.
#ifndef ZAVVO_TOOLS_COMMON_PATH_TEXT_H
#define ZAVVO_TOOLS_COMMON_PATH_TEXT_H

#include <string>

// The separators of the system's paths.
extern const char kPathSeparators[];

// The folder that holds path: "." for a bare name, the root for a name in it, "C:." for a name
// relative to a drive's current folder ("C:NAME").
std::string FolderOfPath(const std::string& path);

// The last component of path.
std::string BaseNameOfPath(const std::string& path);

// A path that begins at a root ("/"; on Windows also "\", "C:\", and "C:", a drive's current
// folder), which no folder is put in front of.
bool IsRootedPath(const std::string& path);

// Whether the system reads path, opened by a program that takes it as it comes (the engine, which
// Windows gives no \\?\ form), as the file the tools reach by it: always on Linux; on Windows not when
// a name in it ends with a dot or a blank, or bears a device's name (con, nul.txt).
bool SystemReadsPathAsWritten(const std::string& path);

#endif
