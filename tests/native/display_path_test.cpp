// The path text rules of the progress dialog and the destination: shortened display names, the
// parent-folder rule, the progress bar's scale and the messages of the engine's result codes.
#include "shell/display_path.h"
#include "shell/progress_scale.h"
#include "shell/result_message.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "shell/texts.h"

namespace {

std::string Shorten(const std::string& path) {
    char buffer[kDisplayPathSize] = {};
    strncpy(buffer, path.c_str(), sizeof(buffer) - 1);
    return ShortenPathForDisplay(buffer);
}

TEST(ShortenPathForDisplayTest, Table) {
    struct Row {
        const char* path;
        const char* shown;
    } rows[] = {
        // Four counted backslashes: every folder but the first component and the last is cut.
        {"C:\\Programmi\\Cartella\\Sotto\\Altro\\file.txt", "C:\\Pro...\\Car...\\Sot...\\Altro\\file.txt"},
        // Three counted backslashes stay whole.
        {"C:\\a\\b\\c.txt", "C:\\a\\b\\c.txt"},
        {"C:\\Uno\\Due\\Tre\\x.txt", "C:\\Uno\\Due\\Tre\\x.txt"},
        // Shorter than five characters.
        {"a\\b\\", "a\\b\\"},
        // Short folder names bring the following backslash and characters with them.
        {"C:\\a\\bb\\ccc\\dddd\\e.txt", "C:\\a\\b...\\bb\\...\\ccc...\\dddd\\e.txt"},
        // A relative path: its first backslash counts too, so only the file name stays whole.
        {"dir\\one\\two\\three\\f", "dir\\one...\\two...\\thr...\\f"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Shorten(row.path), row.shown) << row.path;
    }
}

TEST(ShortenPathForDisplayTest, ManyOneLetterFoldersStayWithinTheBuffer) {
    // Each "\x" folder grows to seven characters; the result must be cut, never overflow.
    std::string path = "C:";
    while (path.size() < 255) {
        path += "\\x";
    }
    std::string shown = Shorten(path);
    EXPECT_EQ(shown.size(), kDisplayPathSize - 1);
    EXPECT_EQ(shown.substr(0, 10), "C:\\x\\x...\\");
}

TEST(GetParentFolderTest, Table) {
    struct Row {
        const char* path;
        const char* parent;
    } rows[] = {
        {"C:\\a", "C:"},  // drive, colon, backslash, name: the two-character drive
        {"C:\\a\\b", "C:\\a"},
        {"C:\\abc\\def", "C:\\abc"},
        {"C:/abc/def", "C:/abc"},  // "/" separates too
        {"name", ""},              // no separator at all
        {"abc", "abc"},            // three characters without colon: itself
        {"abc\\d", "abc"},         // its three-character first component
        {"\\\\srv\\share\\dir", "\\\\srv\\share"},
    };
    for (const Row& row : rows) {
        char parent[kParentFolderSize] = {};
        GetParentFolder(row.path, parent);
        EXPECT_STREQ(parent, row.parent) << row.path;
    }
}

TEST(SeparatorConversionTest, WholeTextHoweverLong) {
    std::string path(700, '/');
    ToBackslashes(&path[0]);
    EXPECT_EQ(path, std::string(700, '\\'));
    ToForwardSlashes(&path[0]);
    EXPECT_EQ(path, std::string(700, '/'));
}

TEST(ProgressScaleTest, RangeFitsSixteenBitsAndPositionNeverPassesIt) {
    struct Row {
        uint32_t total;
        unsigned shift;
    } rows[] = {
        {0, 10},                                 // below a KiB: range 0 to 0
        {1023, 10},        {0xFFFFu << 10, 10},  // the largest total counted in KiB
        {64u << 20, 11},                         // 64 MiB no longer fits in KiB
        {0xFFFFFFFFu, 16},                       // 4 GiB
    };
    for (const Row& row : rows) {
        unsigned shift = ProgressShift(row.total);
        EXPECT_EQ(shift, row.shift) << row.total;
        EXPECT_LE(row.total >> shift, 0xFFFFu);
        EXPECT_EQ(ProgressPosition(row.total, row.total, shift), row.total >> shift);
        // A counter beyond the listed total (members listed smaller than written) stops at the end.
        EXPECT_EQ(ProgressPosition(0xFFFFFFFFu, row.total, shift), row.total >> shift);
    }
}

TEST(ComposeResultMessageTest, EveryFamily) {
    const std::string none = kTextNotExtracted;
    struct Row {
        int code;
        std::string text;
    } rows[] = {
        {2, std::string(kTextArchiveReadError) + "\r\n" + none},
        {3, std::string(kTextArchiveReadError) + "\r\n" + none},
        {9, std::string(kTextArchiveReadError) + "\r\n" + none},
        {51, std::string(kTextArchiveReadError) + "\r\n" + none},
        {4, std::string(kTextOutOfMemory) + "\r\n\r\n" + none},  // the blank line
        {8, std::string(kTextOutOfMemory) + "\r\n\r\n" + none},
        {10, std::string(kTextInternalError) + "\r\n" + none},
        {50, "Errore nella directory ..\r\n" + none},
        {82, "Password Errata\r\n" + none},
        {220, "Tipo di compressione sconosciuto (attualmente supportato solo ZIP 2.0)\r\n" + none},
        {1, none},
        {11, none},
        {80, none},
        {81, none},
        {7777, none},
    };
    for (const Row& row : rows) {
        char buffer[772];
        EXPECT_EQ(ComposeResultMessage(row.code, buffer, sizeof(buffer)), 1);
        EXPECT_EQ(std::string(buffer), row.text) << row.code;
    }
    char buffer[16] = "x";
    EXPECT_EQ(ComposeResultMessage(0, buffer, sizeof(buffer)), 0);
    // A small buffer is filled and terminated, never overrun.
    EXPECT_EQ(ComposeResultMessage(82, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "Password Errata");
}

TEST(TextsTest, CodePage1252Bytes) {
    EXPECT_EQ(static_cast<unsigned char>(kTextFileExists[21]), 0xE0u);  // the "à" of "già"
    EXPECT_STREQ(kTextExistsCaption, "...esiste gi\xE0, sovrascrivere?");
}

}  // namespace
