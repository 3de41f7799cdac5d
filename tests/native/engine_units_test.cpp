// Small engine routines on their own: the message output, the password query, wildcard and display
// names, the name patterns, the extra-field time scanner and the member-name conversion.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "engine/engine_state.h"
#include "engine/extra_times.h"
#include "engine/member_output.h"
#include "engine/messages.h"
#include "engine/name_charset.h"
#include "engine/name_match.h"
#include "engine/name_patterns.h"
#include "engine/zip_records.h"
#include "engine_run.h"
#include "test_host.h"
#include "zip_builder.h"

namespace {

// Captures what PrintMessage writes to one descriptor.
class StreamCapture {
  public:
    // Points the descriptor at a file in a fresh folder until Finish puts it back. It works on the
    // descriptor, not on a FILE, so output is caught whichever stdio call produced it.
    explicit StreamCapture(int fd) : fd_(fd) {
        // Text still buffered from before must reach the real stream now, or it would be flushed
        // into the capture file later and counted as the engine's output.
        fflush(nullptr);
        saved_ = dup(fd);
        path_ = enginetest::MakeFolder("capture") + "/out";
        FILE* f = fopen(path_.c_str(), "wb");
        // From here fd is a second handle on the open file, so closing f below leaves the
        // redirection in place.
        dup2(fileno(f), fd);
        fclose(f);
    }
    // Call this once per object: it is the only place that restores the descriptor, closes the
    // saved copy and removes the folder.
    std::string Finish() {
        // Pushes buffered output into the file while the descriptor still leads there; after the
        // dup2 it would land on the real stream.
        fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        std::string s = enginetest::ReadBytes(path_);
        enginetest::RemoveFolder(path_.substr(0, path_.rfind('/')));
        return s;
    }

  private:
    int fd_;
    int saved_;
    std::string path_;
};

struct MessageCase {
    const char* text;
    int flags;
    int lineStartBefore;
    const char* written;  // on the stream named by flag 1
    // 1 when the output so far ends at the start of a line, 0 after an unfinished one: "abc" with
    // 0x40 gives 1 because of the added line feed, "abc" with 0x20 gives 0.
    int lineStartAfter;
};

TEST(PrintMessageTest, LineFlagsAndStreams) {
    const MessageCase cases[] = {
        {"", 0x40, 1, "", 1},  // empty at a line start: nothing, whatever the flags
        {"", 0x61, 1, "", 1},
        {"", 0x40, 0, "\n", 1},          // empty after an unfinished line: 0x40 ends it
        {"abc", 0x40, 1, "abc\n", 1},    // 0x40 appends a line feed
        {"abc\n", 0x40, 1, "abc\n", 1},  // but not a second one
        {"abc", 0x20, 0, "\nabc", 0},    // 0x20 after an unfinished line starts a new one first
        {"abc", 0x401, 1, "abc", 0},     // error stream; 0x400 ignored
        {"x", 0, 1, "x", 0},
    };
    for (const MessageCase& c : cases) {
        // The reset has to come first, because it sets lineStart to 1 and would wipe out the rows
        // that begin with 0.
        ResetEngine(&kTestHostCallbacks);
        gEngine.lineStart = c.lineStartBefore;
        char buffer[16];
        strcpy(buffer, c.text);
        // Bit 0 picks the stream: 0x61 and 0x401 have it set and go to descriptor 2, 0x40 and 0x20
        // go to 1.
        int fd = (c.flags & 1) ? 2 : 1;
        StreamCapture capture(fd);
        int r = PrintMessage(&gEngine, buffer, (unsigned)strlen(c.text), c.flags);
        // The stream is restored before the checks below, so that a failure report from the test
        // framework isn't swallowed by the capture of descriptor 1.
        std::string out = capture.Finish();
        EXPECT_EQ(r, 0) << c.text << " " << c.flags;
        EXPECT_EQ(out, c.written) << "text \"" << c.text << "\" flags " << c.flags;
        EXPECT_EQ(gEngine.lineStart, c.lineStartAfter) << c.text << " " << c.flags;
    }
}

TEST(ResetEngineTest, DefaultsAndCallbacks) {
    ResetEngine(&kTestHostCallbacks);
    EngineState* e = &gEngine;
    EXPECT_EQ(e, &gEngine);
    // The pointer is asserted, not just expected, since the next lines read through it. The
    // default lists end with a null entry: "*" alone includes every name, and the exclude list
    // starts with its terminator.
    ASSERT_NE(gEngine.options.includeList, nullptr);
    EXPECT_STREQ(gEngine.options.includeList[0], "*");
    EXPECT_EQ(gEngine.options.includeList[1], nullptr);
    EXPECT_EQ(gEngine.options.excludeList[0], nullptr);
    EXPECT_EQ(gEngine.member, &gEngine.members[0]);
    EXPECT_EQ(gEngine.lineStart, 1);
    EXPECT_EQ(gEngine.callbacks.message, &PrintMessage);
    EXPECT_EQ(gEngine.callbacks.input, &ReadInput);
    EXPECT_EQ(gEngine.callbacks.pause, &PauseOutput);
    EXPECT_EQ(gEngine.callbacks.password, &QueryPassword);
    // Starts nonzero so that the 0 checked afterwards must have been written by ReadInput.
    int count = 5;
    char line[4];
    EXPECT_EQ(ReadInput(&gEngine, line, &count, 0), 0);
    EXPECT_EQ(count, 0);
}

TEST(QueryPasswordTest, RetryCounterEmptyEntryAndCut) {
    ResetEngine(&kTestHostCallbacks);
    ResetTestHost();
    gTestHost.passwords = {"secret", "", std::string(100, 'p')};
    char buffer[kPasswordSize];
    // The same counter is passed to all three calls. 0 marks the first prompt, which sets it to 2;
    // the next call lowers it to 1.
    int retries = 0;
    EXPECT_EQ(QueryPassword(&gEngine, &retries, buffer, sizeof buffer, "a.zip", "m.txt"), 0);
    EXPECT_EQ(retries, 2);  // the first prompt of a member
    EXPECT_STREQ(buffer, "secret");
    // An empty entry returns -2 instead of 0, yet it still uses up a retry.
    EXPECT_EQ(QueryPassword(&gEngine, &retries, buffer, sizeof buffer, "a.zip", "m.txt"), -2);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(QueryPassword(&gEngine, &retries, buffer, sizeof buffer, "a.zip", "m.txt"), 0);
    EXPECT_EQ(strlen(buffer), 80u);  // cut to size - 1
    // Each call asks the host once, the empty entry included. Asserted because the next line
    // indexes the list.
    ASSERT_EQ(gTestHost.passwordAskedFor.size(), 3u);
    EXPECT_EQ(gTestHost.passwordAskedFor[0], "m.txt");
}

TEST(HasWildcardTest, Table) {
    struct {
        const char* name;
        int expected;
    } cases[] = {
        {"plain/name.txt", 0},
        {"a*b", 1},
        {"a?b", 1},
        {"a[b", 1},
        {"a\\*b", 0},  // an escaped star is no wildcard
        {"a\\", 0},
        {"a\\\\*", 1},  // the backslash escapes only the character right after it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasWildcard(c.name), c.expected) << c.name;
    }
}

// A pattern must cover the whole name: "a*b*c" fails on "axxbyybzz" because nothing is left for
// the final "c". A closed bracket pair stands for one character, so "setup[1].exe" matches
// "setup1.exe" but not its own spelling.
TEST(MatchNamePatternTest, Table) {
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } rows[] = {
        {"leggimi.txt", "leggimi.txt", true},
        {"leggimi.txt", "Leggimi.txt", false},  // letter case counts
        {"*.txt", "dati/sub/a.txt", true},      // "*" crosses "/"
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "axxbyybzzc", true},  // the last "*" goes back as far as needed
        {"a*b*c", "axxbyybzz", false},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
        {"d?ti/*", "dati/x", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[]]", "]", true},   // "]" first is a member
        {"[a-]", "-", true},  // "-" last is plain
        {"setup[1].exe", "setup1.exe", true},
        {"setup[1].exe", "setup[1].exe", false},
        {"setup\\[1].exe", "setup[1].exe", true},  // "\" makes "[" plain
        {"a\\*", "a*", true},
        {"a\\*", "ab", false},
        {"[ab", "[ab", true},                   // an unclosed "[" is a plain character
        {"perch\xE9*", "perch\xE9.txt", true},  // code page 1252 bytes above 0x7F
        {"[\xE0-\xFF]", "\xE9", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MatchNamePattern(row.pattern, row.name), row.matches) << row.pattern << " / " << row.name;
    }
}

// A control character becomes "^" and the character 0x40 above it: tab is 0x09, and 0x49 is "I".
// Each one takes two places, so the four characters of the first name need six plus the
// terminator.
TEST(DisplayNameTest, ControlCharactersAsCarets) {
    char buffer[64];
    EXPECT_STREQ(DisplayName("a\tb\x01", buffer), "a^Ib^A");
    EXPECT_STREQ(DisplayName("", buffer), "");
    // The printable copy is in the OEM code page (850 on this side): 1252 e-grave is 850's 0x8A.
    EXPECT_STREQ(DisplayName("\xE8", buffer), "\x8A");
}

// Builds one extra-field block: tag, then data size, then data. The size leaves out the four
// header bytes, so a flag byte and one 32-bit time give a size of 5 in a block of 9 bytes.
std::string Block(uint16_t tag, const std::string& data) {
    std::string b(4, 0);
    PutU16(&b, 0, tag);
    PutU16(&b, 2, (uint16_t)data.size());
    return b + data;
}

std::string U32(uint32_t v) {
    std::string s(4, 0);
    PutU32(&s, 0, v);
    return s;
}

std::string U16(uint16_t v) {
    std::string s(2, 0);
    PutU16(&s, 0, v);
    return s;
}

// Result bits are 1 for modification, 2 for access, 4 for creation and 0x100 for owner ids, so
// both times with ids give 0x103. The block stores modification before access, while UnixTimes
// lists access first: stored 100, 200, 300 is expected as {200, 100, 300}.
TEST(ScanExtraTimesTest, Table) {
    // 2024-06-15 12:00:00 in DOS form. Any date but 1980-01-01 makes a negative modification time
    // be refused.
    const uint32_t dos = 0x58CF6000;
    struct Case {
        const char* what;
        // Literals holding a NUL byte need an explicit length, or the string would end there. In
        // the overrunning row the header claims 9 data bytes but only 1 follows.
        std::string extra;
        int central;
        uint32_t dos;
        unsigned bits;
        UnixTimes times;
    } cases[] = {
        {"UT mod+access+create, local",
         Block(0x5455, "\x07" + U32(100) + U32(200) + U32(300)),
         0,
         dos,
         7,
         {200, 100, 300}},
        {"UT central carries mod only", Block(0x5455, "\x07" + U32(100)), 1, dos, 7, {0, 100, 0}},
        {"UT flags say access but block too short", Block(0x5455, "\x03" + U32(100)), 0, dos, 1, {0, 100, 0}},
        {"UT mod too short", Block(0x5455, std::string("\x01\x01", 2)), 0, dos, 0, {0, 0, 0}},
        {"UT negative mod refused", Block(0x5455, "\x01" + U32(0x80000000u)), 0, dos, 0, {0, INT32_MIN, 0}},
        {"UT negative mod allowed for 1980-01-01",
         Block(0x5455, "\x01" + U32(0x80000000u)),
         0,
         0x00210000,
         1,
         {0, INT32_MIN, 0}},
        {"Unix old form: access, mod", Block(0x5855, U32(10) + U32(20)), 0, dos, 3, {10, 20, 0}},
        {"old form ignored after UT",
         Block(0x5455, "\x01" + U32(5)) + Block(0x5855, U32(10) + U32(20)),
         0,
         dos,
         1,
         {0, 5, 0}},
        {"PKWARE Unix with ids", Block(0x000D, U32(10) + U32(20) + U16(7) + U16(8)), 0, dos, 0x103, {10, 20, 0}},
        {"ids block", Block(0x7855, U16(7) + U16(8)), 0, dos, 0x100, {0, 0, 0}},
        {"overrunning length stops the scan", std::string("\x55\x54\x09\x00\x01", 5), 0, dos, 0, {0, 0, 0}},
        {"unknown block passed over", Block(0x9999, "xyz") + Block(0x5455, "\x01" + U32(9)), 0, dos, 1, {0, 9, 0}},
    };
    for (const Case& c : cases) {
        // Zeroed for each row because the central case returns 7 with only the modification time
        // stored; the other two are then expected to be still 0.
        UnixTimes t = {0, 0, 0};
        OwnerIds ids = {0, 0};
        unsigned bits =
            ScanExtraTimes((const uint8_t*)c.extra.data(), (unsigned)c.extra.size(), c.central, c.dos, &t, &ids);
        EXPECT_EQ(bits, c.bits) << c.what;
        // A time is compared only when its bit is set, so the value listed in the refused row
        // plays no part.
        if (bits & kExtraModTime) {
            EXPECT_EQ(t.modification, c.times.modification) << c.what;
        }
        if (bits & kExtraAccessTime) {
            EXPECT_EQ(t.access, c.times.access) << c.what;
        }
        if (bits & kExtraCreateTime) {
            EXPECT_EQ(t.creation, c.times.creation) << c.what;
        }
        if (bits & kExtraIds) {
            EXPECT_EQ(ids.user, 7);
        }
    }
    // A null block yields 0 even with a nonzero length, and the null outputs are accepted with it.
    EXPECT_EQ(ScanExtraTimes(nullptr, 5, 0, dos, nullptr, nullptr), 0u);
}

struct NameCase {
    const char* what;
    // The emoji literal is split before "b" because a hex escape takes in every hex digit that
    // follows.
    const char* stored;
    // 0x800 marks the name as UTF-8 and outranks the host: with host 0 such a name is still
    // decoded as UTF-8, not as OEM.
    unsigned flags;
    // Either a bare host number or, with kNameMadeByField, the whole field: host in the high byte,
    // version in the low one. (11 << 8) | 50 is host 11 at version 5.0, and a plain 20 is host 0
    // at version 2.0.
    unsigned host;
    const char* expected;
};

// Each invalid byte turns into its own "_", so the overlong pair C0 80 gives two, while a
// well-formed character outside code page 1252 gives one whatever its length. After a broken lead
// byte, decoding resumes at the very next byte, which is why "(" survives.
TEST(ConvertArchiveNameTest, Utf8AndOemTable) {
    const NameCase cases[] = {
        {"UTF-8 Latin-1 letters", "caff\xC3\xA8/na\xC3\xAFve.txt", 0x800, 3, "caff\xE8/na\xEFve.txt"},
        {"UTF-8 euro sign is 1252's 0x80", "\xE2\x82\xAC.txt", 0x800, 3, "\x80.txt"},
        {"UTF-8 CJK becomes _", "\xE6\x97\xA5\xE6\x9C\xAC.txt", 0x800, 0, "__.txt"},
        {"UTF-8 emoji (4 bytes) becomes one _",
         "a\xF0\x9F\x98\x80"
         "b",
         0x800, 0, "a_b"},
        {"invalid UTF-8 bytes become _", "a\xC3(b\xFF", 0x800, 0, "a_(b_"},
        {"overlong NUL is refused", "a\xC0\x80z", 0x800, 0, "a__z"},
        {"MS-DOS name from OEM 850", "caff\x8A.txt", 0, 0, "caff\xE8.txt"},
        {"VFAT name from OEM 850", "\x81", 0, 6, "\xFC"},
        {"Unix name untouched", "caff\x8A.txt", 0, 3, "caff\x8A.txt"},
        {"NTFS version 5.0 is OEM", "\x8A", 0, kNameMadeByField | (11u << 8) | 50, "\xE8"},
        {"NTFS other versions are not", "\x8A", 0, kNameMadeByField | (11u << 8) | 20, "\x8A"},
        {"MS-DOS through the whole field", "\x8A", 0, kNameMadeByField | 20, "\xE8"},
    };
    for (const NameCase& c : cases) {
        // The conversion overwrites its input, so every row works on a fresh writable copy.
        char name[kNameSize];
        strcpy(name, c.stored);
        ConvertArchiveName(name, sizeof name, c.flags, c.host);
        EXPECT_STREQ(name, c.expected) << c.what;
    }
}

}  // namespace
