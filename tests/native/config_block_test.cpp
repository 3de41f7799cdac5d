// The configuration block parser on blocks built field by field: the layout of each string, the
// option bits, the optional message style byte, the position of "PK" and every way a block is refused.
#include "shell/config_block.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int kNoStyle = -1;

struct BlockFields {
    uint8_t options1 = 0;
    uint8_t options2 = 0;
    uint8_t version = 2;
    std::string title = "Prova";
    std::string destination = "C:\\Dest";
    std::string command;
    std::string message;
    int style = kNoStyle;  // 0-3: a style byte precedes the message text
    int lengthDelta = 0;   // added to the true block length written in the header
};

// Header, the four length-prefixed strings, then "PK" and a few archive bytes.
std::vector<unsigned char> MakeBlock(const BlockFields& fields) {
    std::vector<unsigned char> b = {'M', 'P', 'V', fields.options1, fields.options2, fields.version, 0, 0};
    auto put = [&b](const std::string& s) {
        b.push_back(static_cast<unsigned char>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    put(fields.title);
    put(fields.destination);
    put(fields.command);
    b.push_back(static_cast<unsigned char>(fields.message.size()));
    if (!fields.message.empty()) {
        if (fields.style != kNoStyle) {
            b.push_back(static_cast<unsigned char>(fields.style));
        }
        b.insert(b.end(), fields.message.begin(), fields.message.end());
    }
    unsigned length = static_cast<unsigned>(b.size() + fields.lengthDelta);
    b[6] = length & 0xFF;
    b[7] = length >> 8;
    for (const char c : std::string("PK\x03\x04")) {
        b.push_back(static_cast<unsigned char>(c));
    }
    return b;
}

// The bytes the stub's reader hands over: block length + 2 (or all there is).
int Parse(const std::vector<unsigned char>& b, ShellState* state, unsigned* start) {
    unsigned length = b[6] | (b[7] << 8);
    unsigned size = length + 2 < b.size() ? length + 2 : static_cast<unsigned>(b.size());
    return ParseConfigurationBlock(b.data(), size, state, start);
}

TEST(ConfigBlockTest, WorkedExample) {
    BlockFields fields;
    fields.options1 = 0xC8;
    fields.options2 = 0x02;
    fields.title = std::string(24, 'T');
    fields.destination = "%TEMP%";
    fields.command = "setup.exe><";
    fields.message = std::string(185, 'm');
    std::vector<unsigned char> b = MakeBlock(fields);
    ASSERT_EQ(b[6] | (b[7] << 8), 238);
    ShellState s;
    unsigned start = 0;
    ASSERT_EQ(Parse(b, &s, &start), kBlockOk);
    EXPECT_EQ(start, 238u);
    EXPECT_EQ(std::string(s.title), fields.title);
    EXPECT_STREQ(s.destination, "%TEMP%");
    EXPECT_STREQ(s.runCommand, "setup.exe><");
    EXPECT_EQ(std::string(s.message), fields.message);
    EXPECT_EQ(s.overwritePolicy, kOverwriteAll);
    EXPECT_EQ(s.extractAtOnce, 0x40);
    EXPECT_EQ(s.reportSuccess, 0);
    EXPECT_EQ(s.hideArchiverButton, 0x02);
    EXPECT_EQ(s.messageInDialog, 0);
    EXPECT_EQ(s.showArchiveComment, 0);
    EXPECT_EQ(s.askBeforeRun, 0);
    EXPECT_EQ(s.selectMembers, 0);
    EXPECT_EQ(s.showOverwriteChoice, 0);
    EXPECT_NE(s.hasMessage, 0);
    EXPECT_NE(s.hasRunCommand, 0);
    EXPECT_EQ(s.messageStyle, 0);
}

// Each flag holds its masked bit; reportSuccess is the inverted bit 7 as 1 or 0.
TEST(ConfigBlockTest, OptionBits) {
    struct Row {
        uint8_t o1, o2;
        uint8_t ask, select, choice, policy, atOnce, success, inDialog, hide, comment;
    } rows[] = {
        {0x00, 0x00, 0, 0, 0, kOverwriteAsk, 0, 1, 0, 0, 0},
        {0xFF, 0xFF, 0x01, 0x02, 0x04, kOverwriteAll, 0x40, 0, 0x01, 0x02, 0x04},
        {0x18, 0x00, 0, 0, 0, kOverwriteAll, 0, 1, 0, 0, 0},  // both overwrite bits: overwrite all
        {0x10, 0x00, 0, 0, 0, kOverwriteSkip, 0, 1, 0, 0, 0},
        {0x08, 0x00, 0, 0, 0, kOverwriteAll, 0, 1, 0, 0, 0},
        {0x20, 0xF8, 0, 0, 0, kOverwriteAsk, 0, 1, 0, 0, 0},  // unused bits change nothing
        {0x07, 0x05, 0x01, 0x02, 0x04, kOverwriteAsk, 0, 1, 0x01, 0, 0x04},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "options " << int(r.o1) << "/" << int(r.o2));
        BlockFields fields;
        fields.options1 = r.o1;
        fields.options2 = r.o2;
        fields.command = "run.exe";
        ShellState s;
        unsigned start;
        ASSERT_EQ(Parse(MakeBlock(fields), &s, &start), kBlockOk);
        EXPECT_EQ(s.askBeforeRun, r.ask);
        EXPECT_EQ(s.selectMembers, r.select);
        EXPECT_EQ(s.showOverwriteChoice, r.choice);
        EXPECT_EQ(s.overwritePolicy, r.policy);
        EXPECT_EQ(s.extractAtOnce, r.atOnce);
        EXPECT_EQ(s.reportSuccess, r.success);
        EXPECT_EQ(s.messageInDialog, r.inDialog);
        EXPECT_EQ(s.hideArchiverButton, r.hide);
        EXPECT_EQ(s.showArchiveComment, r.comment);
    }
}

// Style byte 0-3 takes one byte of its own; a first byte above 3 is text and the style is 0.
TEST(ConfigBlockTest, MessageStyle) {
    struct Row {
        int style;
        std::string text;
        uint8_t expectStyle;
    } rows[] = {
        {0, "Ciao", 0}, {1, "Ciao", 1},        {2, "Ciao", 2},
        {3, "Ciao", 3}, {kNoStyle, "Ciao", 0}, {kNoStyle, "\x04quattro", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        BlockFields fields;
        fields.message = r.text;
        fields.style = r.style;
        std::vector<unsigned char> b = MakeBlock(fields);
        ShellState s;
        unsigned start = 0;
        ASSERT_EQ(Parse(b, &s, &start), kBlockOk);
        EXPECT_EQ(start, b.size() - 4);  // right behind the message field
        EXPECT_NE(s.hasMessage, 0);
        EXPECT_EQ(s.messageStyle, r.expectStyle);
        EXPECT_EQ(std::string(s.message), r.text);
    }
}

TEST(ConfigBlockTest, EmptyStrings) {
    BlockFields fields;
    fields.options1 = 0x01;  // ask before run, but there is nothing to run
    fields.title = "";
    fields.destination = "";
    ShellState s;
    unsigned start = 0;
    std::vector<unsigned char> b = MakeBlock(fields);
    ASSERT_EQ(Parse(b, &s, &start), kBlockOk);
    EXPECT_EQ(start, 12u);  // header and four empty length bytes
    EXPECT_STREQ(s.title, "Archivio Autoestraente");
    EXPECT_STREQ(s.destination, "");
    EXPECT_STREQ(s.runCommand, "");
    EXPECT_EQ(s.hasRunCommand, 0);
    EXPECT_EQ(s.askBeforeRun, 0);
    EXPECT_EQ(s.hasMessage, 0);
    EXPECT_STREQ(s.message, "");
}

TEST(ConfigBlockTest, LongTextsAreCutToTheirFields) {
    BlockFields fields;
    fields.title = std::string(60, 'a');
    fields.title[48] = 'Z';
    fields.destination = std::string(255, 'd');
    fields.command = std::string(255, 'c');
    fields.message = std::string(255, 'm');
    fields.style = 2;
    std::vector<unsigned char> b = MakeBlock(fields);
    ShellState s;
    unsigned start = 0;
    ASSERT_EQ(Parse(b, &s, &start), kBlockOk);
    EXPECT_EQ(start, 8u + 61 + 256 + 256 + 257);
    EXPECT_EQ(std::string(s.title), std::string(48, 'a') + "Z");
    EXPECT_EQ(strlen(s.destination), 255u);
    EXPECT_EQ(strlen(s.runCommand), 255u);
    EXPECT_EQ(strlen(s.message), 255u);
}

TEST(ConfigBlockTest, RefusedBlocks) {
    struct Row {
        const char* what;
        BlockFields fields;
        int expect;
        bool junk;  // a byte between the strings and "PK"
    };
    BlockFields longer;  // strings end before the block length: "PK" is not behind the message
    longer.lengthDelta = 1;
    BlockFields shorter;  // strings end after the block length: "PK" is outside the bytes read
    shorter.lengthDelta = -1;
    BlockFields version;
    version.version = 1;
    BlockFields tiny;  // a block length shorter than the header
    tiny.lengthDelta = -20;
    Row rows[] = {
        {"ends before the block length", longer, kBlockNoArchive, true},
        {"ends after the block length", shorter, kBlockNoArchive, false},
        {"format version 1", version, kBlockWrongVersion, false},
        {"block length below the header", tiny, kBlockWrongSize, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<unsigned char> b = MakeBlock(r.fields);
        if (r.junk) {
            b.insert(b.end() - 4, 'x');
        }
        ShellState s;
        unsigned start = 12345;
        EXPECT_EQ(Parse(b, &s, &start), r.expect);
        EXPECT_EQ(start, 12345u);
        if (r.expect == kBlockNoArchive) {
            EXPECT_STREQ(s.title, "Prova");  // the caption of the message
        }
    }
}

TEST(ConfigBlockTest, ImageSizeLimits) {
    std::vector<unsigned char> b = MakeBlock(BlockFields());
    unsigned length = b[6] | (b[7] << 8);
    ShellState s;
    unsigned start;
    EXPECT_EQ(ParseConfigurationBlock(b.data(), length + 1, &s, &start), kBlockWrongSize);
    EXPECT_EQ(ParseConfigurationBlock(b.data(), 7, &s, &start), kBlockWrongSize);
    // A larger image is read only up to block length + 2.
    EXPECT_EQ(ParseConfigurationBlock(b.data(), static_cast<unsigned>(b.size()), &s, &start), kBlockOk);
    std::vector<unsigned char> notMagic = b;
    notMagic[2] = 'X';
    EXPECT_EQ(ParseConfigurationBlock(notMagic.data(), length + 2, &s, &start), kBlockWrongSize);
    // Strings running past the image: never read beyond it, and refused.
    std::vector<unsigned char> cut(b.begin(), b.begin() + 10);
    cut[6] = 8;
    cut[7] = 0;
    cut[8] = 200;  // a title of 200 bytes in a 10-byte image
    EXPECT_EQ(ParseConfigurationBlock(cut.data(), 10, &s, &start), kBlockNoArchive);
}

TEST(ConfigBlockTest, FindBlockMagic) {
    struct Row {
        std::string window;
        int expect;
    } rows[] = {
        {"MPV", 0},
        {"xxMxMPxMPV..MPV", 7},  // stray "M" and "MP" before the block are skipped
        {std::string("\0\0MPV", 5), 2},
        {"xxMP", -1},  // "MP" at the very end is not a block
        {"", -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.window);
        EXPECT_EQ(FindBlockMagic(reinterpret_cast<const unsigned char*>(r.window.data()),
                                 static_cast<unsigned>(r.window.size())),
                  r.expect);
    }
}

}  // namespace
