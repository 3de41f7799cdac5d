// What the Windows tests need to reach the Linux side of Wine: the Unix path of a Windows path (so a
// test can make links or run a shell there), and a file's whole text.
#ifndef ZAVVO_TESTS_COMMON_WINE_PATHS_H
#define ZAVVO_TESTS_COMMON_WINE_PATHS_H

#include <string>

// The Linux path of a Windows path, through Wine's own export; empty outside Wine.
std::string UnixPath(const std::string& path);

// The file's bytes; empty when it cannot be read.
std::string ReadText(const std::string& path);

#endif
