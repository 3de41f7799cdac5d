// The separators of a path as the system writes them: "/" on Linux; "/" and "\" on Windows, where a
// drive's root ("C:\") is a folder of its own.
#ifndef ZAVVO_TOOLS_COMMON_PATH_TEXT_H
#define ZAVVO_TOOLS_COMMON_PATH_TEXT_H

#include <string>

// The separators of the system's paths.
extern const char kPathSeparators[];

// The folder that holds path: "." for a bare name, the root for a name in it.
std::string FolderOfPath(const std::string& path);

// The last component of path.
std::string BaseNameOfPath(const std::string& path);

#endif
