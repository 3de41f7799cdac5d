// The version block of a PE image (the RT_VERSION resource): the fixed information with the numeric
// versions, and the texts of its string table. Read by the branding and by zavvo-unsfx --info, written
// by the branding.
#ifndef ZAVVO_TOOLS_COMMON_VERSION_BLOCK_H
#define ZAVVO_TOOLS_COMMON_VERSION_BLOCK_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

enum : unsigned {
    kFixedInfoSize = 52,        // VS_FIXEDFILEINFO
    kFixedFileVersion = 8,      // dwFileVersionMS, then dwFileVersionLS
    kFixedProductVersion = 16,  // dwProductVersionMS, then dwProductVersionLS
};

struct VersionBlock {
    std::vector<unsigned char> fixed;                              // kFixedInfoSize bytes
    std::u16string tableKey;                                       // "041004E4": language and code page
    std::vector<std::pair<std::u16string, std::u16string>> texts;  // of the first string table, in order
};

// Reads the block; false when it is not a sound VS_VERSION_INFO with the fixed information.
bool ReadVersionBlock(const std::vector<unsigned char>& bytes, VersionBlock* block);

// The block's bytes: the fixed information, one string table under tableKey, and the VarFileInfo
// translation that names the same language and code page.
std::vector<unsigned char> WriteVersionBlock(const VersionBlock& block);

// The numeric version at kFixedFileVersion or kFixedProductVersion as "a.b.c.d".
std::string FormatNumericVersion(const VersionBlock& block, unsigned at);
void SetNumericVersion(VersionBlock* block, unsigned at, const uint32_t parts[4]);

// "a.b.c.d", four numbers of at most 65,535 each, and nothing else.
bool ParseNumericVersion(const std::string& text, uint32_t parts[4]);

// UTF-8 and UTF-16 (with surrogate pairs). The first is false for malformed or overlong sequences;
// the second writes U+FFFD for a lone surrogate.
bool ConvertUtf8ToUtf16(const std::string& utf8, std::u16string* out);
std::string ConvertUtf16ToUtf8(const std::u16string& text);

#endif
