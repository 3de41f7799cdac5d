// UTF-8 paths and texts of the tools, and the UTF-16 ones of Windows.
#ifndef ZAVVO_TOOLS_WIN32_WIDE_TEXT_H
#define ZAVVO_TOOLS_WIN32_WIDE_TEXT_H

#include <string>

// The UTF-16 path Windows is given for a UTF-8 path: "/" made "\", made absolute, and given the prefix
// \\?\ (\\?\UNC\ for a share), which lifts the limit of 260 characters. The path is read as Windows
// reads one without that prefix, the names of devices ("NUL", "CON") and "/dev/null" devices and the
// dots and blanks that end a name dropped, unless the folder holds the name as written.
std::wstring WidePath(const std::string& utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8Text(const std::wstring& wide);

// The path a file is reached by, links resolved, in UTF-8 with "/" separators and without the prefix
// \\?\ ("C:/a/b", "//server/share/a"); false with the Windows error set.
bool FinalPathOf(const std::string& utf8, std::string* final);

// This program's own file, in UTF-8 with "/" separators.
std::string ProgramPath(void);

// Whether Windows reads an absolute path without the prefix \\?\ as the file it names: not when a
// name ends with a dot or a blank, which it drops, nor when the file bears a device's name. The
// engine opens its paths so.
bool ReadsAlikeWithoutPrefix(const std::wstring& plain);

// Whether the file a UTF-8 path names (as WidePath takes it) is the one Windows reads in the same
// path without the prefix \\?\.
bool ReadsAsWrittenWithoutPrefix(const std::string& utf8);

// A path the engine can open: the engine works in the ANSI code page, so a path that page cannot
// hold, or that Windows reads otherwise without the prefix \\?\, is given by its 8.3 short name (empty
// when the volume keeps none).
std::string AnsiPathOf(const std::string& utf8);

#endif
