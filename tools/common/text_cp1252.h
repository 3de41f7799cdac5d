// Conversions between UTF-8 (the command line, the terminal, Linux file names) and code page 1252
// (every text inside a self-extracting file and inside the engine).
#ifndef ZAVVO_TOOLS_TEXT_CP1252_H
#define ZAVVO_TOOLS_TEXT_CP1252_H

#include <string>

// Converts UTF-8 text to code page 1252. Returns false for malformed UTF-8 or a character that code
// page 1252 cannot hold; *bad then names the offending character (as UTF-8, or its byte in hex).
bool ConvertUtf8ToCp1252(const std::string& utf8, std::string* cp1252, std::string* bad);

// Converts code page 1252 text to UTF-8. The five bytes that code page 1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control characters of the same value, as Windows does.
std::string ConvertCp1252ToUtf8(const std::string& cp1252);

// UTF-8 text as a message shows it on a terminal: the control characters (C0, DEL, and C1, U+0080
// to U+009F, which terminals also take for commands) of a name or a text from a file become "?".
std::string ShowableText(const std::string& utf8);

#endif
