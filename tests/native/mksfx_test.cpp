// The builder: its block writer against the stub's own parser, and the zavvo-mksfx program run as a
// user runs it, on folders and on .zip files written by Python's zipfile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "resources/sfx_layout.h"
#include "shell/config_block.h"
#include "test_stub.h"
#include "tool_process.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/output_file.h"
#include "tools/common/zip_directory.h"

// Two macros are needed because # turns its argument into text before that argument is expanded.
// TEXT_OF(ZAVVO_SCAN_START) first replaces the name by its value and then hands it to
// TEXT_OF_NUMBER, while a direct call would give the name itself as text. The result is a string
// literal, so it can be joined to "exactly " in a table of expected messages. That match needs
// ZAVVO_SCAN_START to be spelt as the builder prints it.
#define TEXT_OF_NUMBER(n) #n
#define TEXT_OF(n) TEXT_OF_NUMBER(n)
#define ZAVVO_SCAN_START_TEXT TEXT_OF(ZAVVO_SCAN_START)

namespace {

// ZAVVO_BINARY_DIR is a string literal set when the test is compiled, so the tests run the program
// of the build tree, not an installed one, and it must be built before they start.
const std::string kBuilder = ZAVVO_BINARY_DIR "/zavvo-mksfx";

// Reads two bytes, low byte first, as the ZIP format stores its numbers. The casts through
// unsigned char matter where char is signed: 0xC8 would otherwise widen to a negative number and
// set the whole upper half. The bytes 0x55 0x54 give 0x5455. There is no bounds check, so at + 1
// must lie inside the string.
uint16_t U16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// The upper half is widened to uint32_t before the shift. A uint16_t would be promoted to int, and
// a value of 0x8000 or more shifted by 16 does not fit a signed 32-bit int.
uint32_t U32(const std::string& b, size_t at) {
    return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

// Gives a pointer and a length into s, not a copy, so s must outlive the BlockFields built from
// it. The length comes from the string and not from a terminator, which lets a text hold zero
// bytes.
BlockText Text(const std::string& s) {
    return {s.data(), static_cast<unsigned>(s.size())};
}
// Without this overload a literal would become a temporary std::string, gone at the end of the
// statement with the pointer still in the BlockFields. strlen stops at the first zero byte, so a
// text that holds one is spelt as a pointer and a length in the tables.
BlockText Text(const char* s) {
    return {s, static_cast<unsigned>(strlen(s))};
}  // literals outlive the call

// Writes the block, appends "PK" and parses it with the stub's parser.
int RoundTrip(const BlockFields& fields, ShellState* state, unsigned* length) {
    // Two bytes more than the writer is told about, so that "PK" fits behind a block of the
    // maximum size.
    unsigned char image[kBlockMaxSize + 2];
    int written = WriteConfigurationBlock(&fields, image, kBlockMaxSize, length);
    if (written != kWriteOk) {
        // A refusal by the writer returns before the parser runs, so state is then not filled in.
        // Subtracting the writer's code from -100 lets the failed assertion show that the writing
        // failed and why: code 3 comes back as -103.
        return -100 - written;
    }
    // The two bytes stand for the start of the archive that follows the block in a real file, so
    // the parser sees something behind the block and can report where the archive begins.
    image[*length] = 'P';
    image[*length + 1] = 'K';
    unsigned archiveStart = 0;
    int parsed = ParseConfigurationBlock(image, *length + 2, state, &archiveStart);
    // The parser must find the archive exactly where the writer stopped. After a failed parse
    // archiveStart is compared with itself, which passes, so a failure shows once, through the
    // return value.
    EXPECT_EQ(archiveStart, parsed == kBlockOk ? *length : archiveStart);
    return parsed;
}

// One row of the round trip: what goes into the writer, then what must come out of the parser. The
// destination, command and message have no expected field of their own because they must come back
// unchanged. The title has one because the parser replaces an empty title and cuts a long one. The
// texts are code page 1252 bytes, as in the block.
struct BlockCase {
    const char* what;
    uint8_t options1, options2;
    std::string title, destination, command, message;
    // -1 writes no style byte. 0 to 3 write one in front of the message, so style 0 differs from
    // no style in the block's length though the parser reports 0 for both.
    int style;
    // expected
    std::string shownTitle;
    uint8_t policy;
    // Not simply the option bit 0x01: the parser keeps the question only when there is a command
    // to ask about, so the same bit is expected as true in one row and false in another.
    bool askBeforeRun;
    int messageStyle;
};

// Sends each row through RoundTrip and compares the whole parsed state, so a change of the block
// format on one side alone shows up here. The writer and the parser are judged by what the stub
// ends up with, not by the bytes in between.
TEST(BlockWriterTest, RoundTripsThroughTheStubsParser) {
    // The lengths are chosen at limits: 255 is the longest text the writer takes, 60 is beyond the
    // 49 title characters the parser keeps, and 185 is the message length of the worked example.
    const std::string s185(185, 'm'), s255(255, 'z'), s60(60, 't');
    // The overwrite bits of options1 are read with a precedence: 0x08 gives kOverwriteAll, 0x10
    // alone gives kOverwriteSkip, both together (0x18) give kOverwriteAll, and neither gives
    // kOverwriteAsk. The worked example's 0xC8 contains 0x08 and so expects kOverwriteAll. The row
    // with 0xFF and 0x07 sets all bits at once along with the longest texts.
    const BlockCase cases[] = {
        // the worked example of the block format: 8 + 25 + 7 + 12 + 186 = 238
        {"worked example", 0xC8, 0x02, std::string(24, 'T'), "%TEMP%", "setup.exe|x", s185, -1, std::string(24, 'T'),
         kOverwriteAll, false, 0},
        {"empty title gets the default", 0, 0, "", "", "", "", -1, "Archivio Autoestraente", kOverwriteAsk, false, 0},
        {"both overwrite bits: all", 0x18, 0, "t", "", "", "", -1, "t", kOverwriteAll, false, 0},
        {"skip", 0x10, 0, "t", "", "", "", -1, "t", kOverwriteSkip, false, 0},
        {"ask before run kept with a command", 0x01, 0, "t", "", "><a.exe", "", -1, "t", kOverwriteAsk, true, 0},
        {"ask before run dropped without one", 0x01, 0, "t", "", "", "", -1, "t", kOverwriteAsk, false, 0},
        {"style 0 byte written", 0, 0, "t", "", "", "ciao", 0, "t", kOverwriteAsk, false, 0},
        {"style 1", 0, 0, "t", "", "", "ciao", 1, "t", kOverwriteAsk, false, 1},
        {"style 2", 0, 0, "t", "", "", "ciao", 2, "t", kOverwriteAsk, false, 2},
        {"style 3", 0, 0, "t", "", "", "ciao", 3, "t", kOverwriteAsk, false, 3},
        {"text starting with 0x02 behind a style", 0, 0, "t", "", "", "\x02x", 1, "t", kOverwriteAsk, false, 1},
        {"longest strings", 0xFF, 0x07, s255, s255, s255, s255, 2, s255.substr(0, 49), kOverwriteAll, true, 2},
        {"title cut to 49", 0, 0, s60, "", "", "", -1, s60.substr(0, 49), kOverwriteAsk, false, 0},
        {"code page 1252 bytes", 0, 0, "Perch\xE9 \x80", "C:\\Dati\\\xE0", "", "\xC8 qui", -1, "Perch\xE9 \x80",
         kOverwriteAsk, false, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The BlockText values point into the strings of c, which live as long as the table, so f
        // can be used throughout this pass of the loop.
        BlockFields f = {c.options1,      c.options2,      Text(c.title), Text(c.destination),
                         Text(c.command), Text(c.message), c.style};
        ShellState state;
        unsigned length = 0;
        // Fatal, because after a failed write or parse state holds nothing worth comparing and the
        // checks below would bury the real cause.
        ASSERT_EQ(RoundTrip(f, &state, &length), kBlockOk);
        // Eight fixed bytes, one byte more for each of the four texts, the texts themselves and
        // one style byte when a message has a style. Title "t" and message "ciao" with style 0
        // give 8 + 4 + 1 + 4 + 1 = 18. A title of 60 characters counts in full here although the
        // parser shows 49: the cut is made on reading, not on writing.
        unsigned expectedLength = 8 + 4 + c.title.size() + c.destination.size() + c.command.size() + c.message.size() +
                                  (c.style >= 0 && !c.message.empty() ? 1 : 0);
        EXPECT_EQ(length, expectedLength);
        EXPECT_EQ(std::string(state.title), c.shownTitle);
        EXPECT_EQ(std::string(state.destination), c.destination);
        EXPECT_EQ(std::string(state.runCommand), c.command);
        EXPECT_EQ(std::string(state.message), c.message);
        // The flags of ShellState are bytes, so they are compared through != 0 and any nonzero
        // value counts as set.
        EXPECT_EQ(state.hasMessage != 0, !c.message.empty());
        EXPECT_EQ(state.messageStyle, c.messageStyle);
        EXPECT_EQ(state.hasRunCommand != 0, !c.command.empty());
        EXPECT_EQ(state.overwritePolicy, c.policy);
        EXPECT_EQ(state.askBeforeRun != 0, c.askBeforeRun);
        EXPECT_EQ(state.selectMembers != 0, (c.options1 & kOptSelectMembers) != 0);
        EXPECT_EQ(state.showOverwriteChoice != 0, (c.options1 & kOptShowOverwriteChoice) != 0);
        EXPECT_EQ(state.extractAtOnce != 0, (c.options1 & kOptExtractAtOnce) != 0);
        // This option is inverted: the bit in the block switches the success message off, so a
        // block with no options set must leave reportSuccess at 1.
        EXPECT_EQ(state.reportSuccess, (c.options1 & kOptNoSuccessMessage) ? 0 : 1);
        EXPECT_EQ(state.messageInDialog != 0, (c.options2 & kOptMessageInDialog) != 0);
        EXPECT_EQ(state.hideArchiverButton != 0, (c.options2 & kOptHideArchiverButton) != 0);
        EXPECT_EQ(state.showArchiveComment != 0, (c.options2 & kOptShowArchiveComment) != 0);
    }
}

// The writer must refuse a block the parser could not give back as it was. A style is one byte in
// front of the message, so an unstyled message that itself begins with such a low byte would be
// read as a style followed by a shorter text.
TEST(BlockWriterTest, RefusesWhatTheParserWouldReadDifferently) {
    const std::string s256(256, 'a'), ok("ok");
    // The two messages with a control byte in front are spelt as a pointer and a length: Text() on
    // "\0x" would measure 0 bytes, and the row would test an empty message instead. Both use style
    // -1, while the same bytes are accepted behind an explicit style.
    struct {
        const char* what;
        BlockFields fields;
        int result;
    } cases[] = {
        {"title of 256 bytes", {0, 0, Text(s256), Text(ok), Text(ok), Text(ok), -1}, kWriteTextTooLong},
        {"destination of 256", {0, 0, Text(ok), Text(s256), Text(ok), Text(ok), -1}, kWriteTextTooLong},
        {"command of 256", {0, 0, Text(ok), Text(ok), Text(s256), Text(ok), -1}, kWriteTextTooLong},
        {"message of 256", {0, 0, Text(ok), Text(ok), Text(ok), Text(s256), 1}, kWriteTextTooLong},
        {"message starting with 0x03 unstyled",
         {0, 0, Text(ok), Text(ok), Text(ok), {"\x03x", 2}, -1},
         kWriteMessageNeedsStyle},
        {"message starting with a zero byte",
         {0, 0, Text(ok), Text(ok), Text(ok), {"\0x", 2}, -1},
         kWriteMessageNeedsStyle},
        {"style 4", {0, 0, Text(ok), Text(ok), Text(ok), Text(ok), 4}, kWriteBadStyle},
        {"style without message", {0, 0, Text(ok), Text(ok), Text(ok), Text(""), 2}, kWriteStyleWithoutMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char image[kBlockMaxSize];
        // Starts at a value no refusal should leave, so the check for 0 below proves that the
        // writer clears the length itself. A caller that ignores the result then has no stale
        // length to use.
        unsigned length = 99;
        EXPECT_EQ(WriteConfigurationBlock(&c.fields, image, sizeof image, &length), c.result);
        EXPECT_EQ(length, 0u);
    }
    BlockFields small = {0, 0, Text("title"), Text(""), Text(""), Text(""), -1};
    // The block needs 8 + 4 + 5 = 17 bytes for the title "title" and three empty texts. The buffer
    // holds 17 bytes in both calls, and only the size passed in changes, so the first call tests
    // the writer's limit without risking the memory behind the buffer.
    unsigned char image[17];
    unsigned length = 0;
    EXPECT_EQ(WriteConfigurationBlock(&small, image, 16, &length), kWriteNoRoom);  // needs 17
    EXPECT_EQ(WriteConfigurationBlock(&small, image, 17, &length), kWriteOk);
    EXPECT_EQ(length, 17u);
}

// --- The program ---------------------------------------------------------------------------------

class MksfxTest : public ::testing::Test {
  protected:
    // Prepares what the program tests share: a fresh folder, a stub of exactly ZAVVO_SCAN_START
    // bytes and a source folder with one small file. A fatal failure here makes GoogleTest skip
    // the test's body, so the tests can rely on all three being there.
    void SetUp() override {
        dir_ = MakeTempFolder("mksfx");
        ASSERT_FALSE(dir_.empty());
        stub_ = dir_ + "/stub.exe";
        std::string bytes = TestStubBytes();
        // The size must match exactly, because the block goes directly behind the stub and is
        // looked for at ZAVVO_SCAN_START. A missing stub file also ends here, with its path in the
        // message.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(ZAVVO_SCAN_START)) << "no stub at " << TestStubPath();
        bytes[ZAVVO_SCAN_START - 1] = 'S';  // the last stub byte, to see it is kept
        WriteFileBytes(stub_, bytes);
        ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
        WriteFileBytes(dir_ + "/src/leggimi.txt", "Benvenuti in Zavvo SFX.\n");
    }
    // Runs after failed tests too and removes everything below dir_. A test that makes files
    // elsewhere has to remove them itself.
    void TearDown() override { RemoveTree(dir_); }

    // Runs the builder with the test's own stub, empty standard input and dir_ as the working
    // folder, so relative names such as "src" and "out.exe" refer to files in dir_. The arguments
    // are taken by value because the program name and --stub are put in front of them.
    ToolRun Build(std::vector<std::string> args) {
        args.insert(args.begin(), {kBuilder, "--stub", stub_});
        return RunTool(args, "", dir_);
    }

    // Reads the output: stub unchanged, the block at the scan start parsed by the stub's parser.
    void ParseOutput(const std::string& path, ShellState* state, std::string* archive) {
        // The ASSERT macros return without a value, so this helper is void and hands its results
        // back through pointers. A fatal failure ends the helper and not the test that called it.
        std::string bytes = ReadFileBytes(path);
        ASSERT_GT(bytes.size(), static_cast<size_t>(ZAVVO_SCAN_START));
        // Compared with the stub file on disk and not with TestStubBytes(), because SetUp marked
        // the last byte of the file. A builder that lost or overwrote the byte just before the
        // block would fail here.
        EXPECT_EQ(StubPartWithoutChecksum(bytes), StubPartWithoutChecksum(ReadFileBytes(stub_)));
        const unsigned char* window = reinterpret_cast<const unsigned char*>(bytes.data()) + ZAVVO_SCAN_START;
        // The parser gets at most ZAVVO_SCAN_WINDOW bytes. A small output ends before that, and
        // without the minimum the window would reach past the end of the string.
        unsigned windowSize =
            static_cast<unsigned>(std::min<size_t>(bytes.size() - ZAVVO_SCAN_START, ZAVVO_SCAN_WINDOW));
        // 0 is the offset of the magic inside the window, so the block must start right at the
        // scan start and not merely somewhere within reach.
        ASSERT_EQ(FindBlockMagic(window, windowSize), 0);
        // Counted from the start of the window, not of the file, so ZAVVO_SCAN_START is added when
        // the archive is cut out. The archive handed back then begins with its own first byte, and
        // the offsets stored in it can index the string directly.
        unsigned archiveStart = 0;
        ASSERT_EQ(ParseConfigurationBlock(window, windowSize, state, &archiveStart), kBlockOk);
        *archive = bytes.substr(ZAVVO_SCAN_START + archiveStart);
    }

    // Working folder of the builder's runs and home of their inputs and outputs. It belongs to a
    // single test, so tests cannot see each other's files.
    std::string dir_;
    std::string stub_;
};

// Follows each option from the command line through the written file to the stub's parser. That
// covers the conversion from UTF-8 arguments to code page 1252, the defaults and the rule that a
// repeated option takes its last value.
TEST_F(MksfxTest, OptionsReachTheStubsParser) {
    // The arguments are UTF-8 and the expected texts code page 1252: "é" is two bytes on the
    // command line and the single byte 0xE9 in the block, and "€" becomes 0x80. The last row gives
    // --overwrite twice, all and then ask, and expects ask.
    struct {
        std::vector<std::string> args;
        std::string title, destination, command, message;
        int style;
        uint8_t policy;
        // Pointers to members name the flags that must be set. A flag that is in the list below
        // but not here must be zero, so an option that switches on something extra is caught too.
        std::vector<uint8_t ShellState::*> on;
    } cases[] = {
        {{}, "Archivio Autoestraente", "", "", "", 0, kOverwriteAsk, {&ShellState::reportSuccess}},
        {{"--title", "Perché no €", "--destination", "%TEMP%\\Zavvo", "--run", "><leggimi.txt", "--ask-before-run",
          "--overwrite", "skip"},
         "Perch\xE9 no \x80",
         "%TEMP%\\Zavvo",
         "><leggimi.txt",
         "",
         0,
         kOverwriteSkip,
         {&ShellState::askBeforeRun, &ShellState::hasRunCommand, &ShellState::reportSuccess}},
        {{"--message", "Città", "--message-style", "2", "--select-members", "--show-overwrite-choice",
          "--overwrite=all", "--extract-at-once", "--no-success-message", "--message-in-dialog",
          "--hide-archiver-button", "--show-comment"},
         "Archivio Autoestraente",
         "",
         "",
         "Citt\xE0",
         2,
         kOverwriteAll,
         {&ShellState::hasMessage, &ShellState::selectMembers, &ShellState::showOverwriteChoice,
          &ShellState::extractAtOnce, &ShellState::messageInDialog, &ShellState::hideArchiverButton,
          &ShellState::showArchiveComment}},
        {{"--message", "Senza stile", "--overwrite", "all", "--overwrite", "ask"},
         "Archivio Autoestraente",
         "",
         "",
         "Senza stile",
         0,
         kOverwriteAsk,
         {&ShellState::hasMessage, &ShellState::reportSuccess}},
    };
    // The flags checked for each row. A flag added to ShellState has to be added here as well, or
    // a row would pass whatever its value is.
    const std::vector<uint8_t ShellState::*> flags = {&ShellState::hasMessage,         &ShellState::hasRunCommand,
                                                      &ShellState::askBeforeRun,       &ShellState::showOverwriteChoice,
                                                      &ShellState::selectMembers,      &ShellState::extractAtOnce,
                                                      &ShellState::reportSuccess,      &ShellState::messageInDialog,
                                                      &ShellState::hideArchiverButton, &ShellState::showArchiveComment};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Each row gets its own output name, so a row cannot pass by reading the file of the row
        // before it.
        std::string out = "out" + std::to_string(n++) + ".exe";
        std::vector<std::string> args = c.args;
        args.push_back("src");
        args.push_back(out);
        ToolRun r = Build(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ShellState state;
        std::string archive;
        ParseOutput(dir_ + "/" + out, &state, &archive);
        // The signature of a local file header right behind the block shows that no padding or
        // leftover lies between the block and the first member.
        EXPECT_EQ(archive.substr(0, 4), std::string("PK\3\4"));
        EXPECT_EQ(std::string(state.title), c.title);
        EXPECT_EQ(std::string(state.destination), c.destination);
        EXPECT_EQ(std::string(state.runCommand), c.command);
        EXPECT_EQ(std::string(state.message), c.message);
        EXPECT_EQ(state.messageStyle, c.style);
        EXPECT_EQ(state.overwritePolicy, c.policy);
        for (auto field : flags) {
            bool expected = std::find(c.on.begin(), c.on.end(), field) != c.on.end();
            // A pointer to member has no name to print, so the message gives the field's distance
            // in bytes from hasMessage. Count from there in ShellState to find the flag.
            EXPECT_EQ(state.*field != 0, expected) << "flag " << (&(state.*field) - &state.hasMessage);
        }
    }
}

// Exit status 1 stands for input that cannot be built and 2 for wrong usage of the command line,
// and the table keeps the two apart. Each row also checks a piece of the message, so a run that
// fails for another reason does not count.
TEST_F(MksfxTest, BadInputGivesAnErrorAndNoOutput) {
    // "MZ" plus ZAVVO_SCAN_START - 1 zero bytes is one byte more than the scan start, the smallest
    // stub that is too large.
    WriteFileBytes(dir_ + "/big.exe", "MZ" + std::string(ZAVVO_SCAN_START - 1, '\0'));
    WriteFileBytes(dir_ + "/small.exe", "MZ" + std::string(1000, '\0'));
    WriteFileBytes(dir_ + "/text.zip", "This is not an archive at all.\n");
    // One character over the limit of 80, followed by the line end, which does not count.
    WriteFileBytes(dir_ + "/long.txt", std::string(81, 'p') + "\n");
    WriteFileBytes(dir_ + "/pw.txt", "segreto\n");
    // The end record alone: 4 bytes of signature and 18 zero bytes, with no entries and no
    // comment. It is a valid archive of 22 bytes, so the row that uses it fails because of
    // --comment and not because of the archive.
    WriteFileBytes(dir_ + "/empty.zip", std::string("PK\5\6") + std::string(18, '\0'));
    ASSERT_EQ(mkdir((dir_ + "/broken").c_str(), 0755), 0);
    // A link that leads nowhere cannot be read by anyone, while a file with no read permission
    // would still open when the tests run as root.
    ASSERT_EQ(symlink("/nonexistent/zavvo", (dir_ + "/broken/gone.txt").c_str()), 0);
    struct {
        const char* what;
        std::vector<std::string> args;  // SOURCE and OUTPUT are appended unless the case gives them
        int exitCode;
        const char* says;
    } cases[] = {
        {"text of 256 bytes", {"--destination", std::string(256, 'd')}, 1, "at most 255"},
        {"title of 256 bytes", {"--title", std::string(256, 'a')}, 1, "at most 255"},
        {"256 characters of two UTF-8 bytes each",
         {"--message",
          [] {
              // 256 times "è" is 512 bytes of UTF-8 but 256 bytes in code page 1252. The expected
              // "256 bytes long" shows that the limit of 255 applies to the converted text, the
              // form the block stores.
              std::string s;
              for (int i = 0; i < 256; i++) {
                  s += "\xC3\xA8";
              }
              return s;
          }()},
         1,
         "256 bytes long"},
        {"malformed UTF-8", {"--title", "caf\xE9"}, 1, "not UTF-8"},
        {"character outside code page 1252", {"--run", "\xE2\x98\x83.exe"}, 1, "U+2603"},
        {"message starting with byte 1, no style", {"--message", "\x01hi"}, 1, "--message-style"},
        {"style without message", {"--message-style", "1"}, 1, "needs a --message"},
        {"style out of range", {"--message", "x", "--message-style", "4"}, 2, "0, 1, 2 or 3"},
        {"unknown overwrite mode", {"--overwrite", "never"}, 2, "ask, all or skip"},
        {"unknown option", {"--verbosely"}, 2, "unknown option --verbosely"},
        {"an abbreviation of several options",
         {"--ex", "*.bak"},
         2,
         "--ex is ambiguous: --extract-at-once, --exclude, --exclude-vcs"},
        {"a value given to a switch's abbreviation", {"--forc=1"}, 2, "--force takes no value"},
        {"a value without a name", {"--=1"}, 2, "unknown option --\n"},
        {"value missing", {"src", "out.exe", "--title"}, 2, "needs a value"},
        {"one operand", {"src"}, 2, "SOURCE and OUTPUT"},
        {"stub larger than the scan start", {"--stub", "big.exe"}, 1, "larger than the scan start"},
        {"stub smaller than the scan start", {"--stub", "small.exe"}, 1, "exactly " ZAVVO_SCAN_START_TEXT},
        {"missing stub", {"--stub", "nothere.exe"}, 1, "nothere.exe"},
        {"SOURCE not a ZIP", {"text.zip", "out.exe"}, 1, "not a ZIP"},
        {"SOURCE missing", {"nothere", "out.exe"}, 1, "nothere"},
        {"unreadable file in the folder", {"broken", "out.exe"}, 1, "gone.txt"},
        {"comment on a .zip source", {"--comment", "c", "empty.zip", "out.exe"}, 1, "needs a folder"},
        {"password of 81 characters", {"--password-file", "long.txt"}, 1, "at most 80"},
        // "--password-file $FILE" with FILE unset would build the file without encryption.
        {"an empty password file name", {"--password-file", ""}, 2, "--password-file needs a FILE"},
        {"password prompt without a terminal", {"--password"}, 1, "no terminal"},
    };
    // Two inputs no Windows program meets: a command line of Windows is UTF-16, so malformed UTF-8
    // never reaches it, and Wine's folder search does not list a link that leads nowhere.
    const std::set<std::string> linuxOnly = {"malformed UTF-8", "unreadable file in the folder"};
    for (const auto& c : cases) {
        // The two rows are skipped only when the Windows program is under test. All other rows
        // apply to both programs.
        if (WindowsToolsUnderTest() && linuxOnly.count(c.what)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        // A row counts as giving its own operands as soon as one argument is "src" or "out.exe";
        // otherwise both are appended. The row with the single argument "src" therefore really
        // runs with one operand. A new row with other operand names needs "out.exe" among them, or
        // it would get two operands too many.
        bool hasOperands = false;
        for (const std::string& a : c.args) {
            hasOperands = hasOperands || a == "out.exe" || a == "src";
        }
        args = c.args;
        if (!hasOperands) {
            args.push_back("src");
            args.push_back("out.exe");
        }
        // Not run through Build, because that would put the good stub in front of a row that tests
        // a bad one. The default stub is added only when the row has no --stub of its own.
        std::vector<std::string> full = {kBuilder};
        if (std::find(args.begin(), args.end(), "--stub") == args.end()) {
            full.insert(full.end(), {"--stub", stub_});
        }
        full.insert(full.end(), args.begin(), args.end());
        ToolRun r = RunTool(full, "", dir_);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Wrong input must not leave an output behind, not even an empty or partial one. Since no
        // row creates out.exe, one that did would also make the rows after it fail.
        EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
    }
    // Nothing but the inputs is left behind: no temporary file either.
    ToolRun ls = RunTool({"/bin/ls", "-A", dir_});
    // An exact list of the inputs, so anything extra fails. The -A option matters: the builder's
    // temporary files have names that begin with a dot, which a plain ls would not show.
    EXPECT_EQ(ls.out, "big.exe\nbroken\nempty.zip\nlong.txt\npw.txt\nsmall.exe\nsrc\nstub.exe\ntext.zip\n");
}

// The messages of the usual mistakes say what each operand is and what to do: one message each.
TEST_F(MksfxTest, MisplacedOperandsAndImagesAreNamed) {
    // A real output of the builder, used below where a user gives a self-extracting file in place
    // of the source.
    ASSERT_EQ(Build({"-q", "src", "sfx.exe"}).exitCode, 0);
    WriteFileBytes(dir_ + "/plain.zip", std::string("PK\5\6") + std::string(18, '\0'));
    // The first 16 bytes of a PNG file: 8 of signature, 4 of chunk length and "IHDR". The explicit
    // length is needed because the text holds zero bytes, at which the string would otherwise end.
    // The .ico name is deliberate: the builder has to judge by the content.
    WriteFileBytes(dir_ + "/marchio.ico", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    const std::string p = "zavvo-mksfx: ";
    const std::string program =
        " is a Windows program (a self-extracting file?), not a ZIP archive or a folder; give the folder or the .zip "
        "it was made from (zavvo-unsfx -d FOLDER sfx.exe extracts a self-extracting file's members)\n";
    // Each expected text is the whole of standard error. A second message, or a general one beside
    // the specific one, makes the row fail. When the operands are swapped, the message repeats the
    // command with the two in the right order.
    struct {
        std::vector<std::string> args;
        std::string says;  // the whole of standard error
    } cases[] = {
        {{"sfx.exe", "nuovo.exe"}, p + "sfx.exe" + program},
        {{"nuovo.exe", "src"},
         p + "SOURCE comes first: src is a folder, so it is the SOURCE; give zavvo-mksfx [options] src nuovo.exe\n"},
        {{"sfx.exe", "src"},
         p + "SOURCE comes first: src is a folder, so it is the SOURCE; give zavvo-mksfx [options] src sfx.exe\n"},
        {{"nuovo.exe", "plain.zip"},
         p + "SOURCE comes first: plain.zip is a ZIP archive, so it is the SOURCE; give "
             "zavvo-mksfx [options] plain.zip nuovo.exe\n"},
        {{"--icon", "marchio.ico", "src", "nuovo.exe"},
         p + "marchio.ico is a PNG image, not an icon file (.ico); make one from it, with several sizes, for example "
             "with: convert marchio.ico -define icon:auto-resize=256,48,32,16 FILE.ico\n"},
    };
    // Kept from before the wrong runs. sfx.exe is an operand in some of them, and the check after
    // each run shows that it was not rewritten.
    std::string sfx = ReadFileBytes(dir_ + "/sfx.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ToolRun r = Build(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.says);
        EXPECT_FALSE(PathExists(dir_ + "/nuovo.exe"));
        EXPECT_EQ(ReadFileBytes(dir_ + "/sfx.exe"), sfx);
    }
    // From standard input the file is known only once it is read: still one message.
    ToolRun piped = RunTool({kBuilder, "--stub", stub_, "-", "nuovo.exe"}, sfx, dir_);
    EXPECT_EQ(piped.exitCode, 1);
    // The position must be 0: nothing may be printed ahead of this message.
    EXPECT_EQ(piped.err.find(p + "standard input holds "), 0u) << piped.err;
    EXPECT_NE(piped.err.find("(a self-extracting file?); give the plain archive\n"), std::string::npos) << piped.err;
    // One line end means one message, even though the builder learns what the data are only after
    // it has begun to read them.
    EXPECT_EQ(std::count(piped.err.begin(), piped.err.end(), '\n'), 1) << piped.err;
}

// Runs a copy of the builder without --stub in three states of its surroundings: a stub in the
// neighbouring win32 folder, a stub beside the program as well, and no stub at all. The bytes of
// the output tell which stub was used.
TEST_F(MksfxTest, DefaultStubBesideTheProgramOrInTheBuildTree) {
    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "the installed layouts of Linux; the Windows program finds the stub beside itself";
    }
    // A copy of the program runs from below the build folder: temporary folders may forbid programs.
    std::string pattern = ZAVVO_BINARY_DIR "/mksfx-default-stub-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    std::string home = name.data();
    // bin/zavvo-mksfx with win32/zavvo-sfx.exe: the build tree's layout.
    ASSERT_EQ(mkdir((home + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/win32").c_str(), 0755), 0);
    WriteFileBytes(home + "/bin/zavvo-mksfx", ReadFileBytes(kBuilder));
    // The copy was written as plain data, so it needs the execute permission before it can be run.
    ASSERT_EQ(chmod((home + "/bin/zavvo-mksfx").c_str(), 0755), 0);
    std::string stub = ReadFileBytes(stub_);
    WriteFileBytes(home + "/win32/zavvo-sfx.exe", stub);
    // The working folder is dir_, where no zavvo-sfx.exe exists, so the stub can only have been
    // found from the program's own location.
    ToolRun tree = RunTool({home + "/bin/zavvo-mksfx", "src", "tree.exe"}, "", dir_);
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_EQ(StubPartWithoutChecksum(ReadFileBytes(dir_ + "/tree.exe")), StubPartWithoutChecksum(stub));
    // Installed: zavvo-sfx.exe beside the program wins.
    stub[2] = 'I';
    // The stub in win32 is still there, and this one differs from it in byte 2. The comparison
    // below therefore fails if the builder takes the other one.
    WriteFileBytes(home + "/bin/zavvo-sfx.exe", stub);
    ToolRun beside = RunTool({home + "/bin/zavvo-mksfx", "src", "beside.exe"}, "", dir_);
    EXPECT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_EQ(StubPartWithoutChecksum(ReadFileBytes(dir_ + "/beside.exe")), StubPartWithoutChecksum(stub));
    // Neither: a clear error.
    unlink((home + "/bin/zavvo-sfx.exe").c_str());
    unlink((home + "/win32/zavvo-sfx.exe").c_str());
    ToolRun none = RunTool({home + "/bin/zavvo-mksfx", "src", "none.exe"}, "", dir_);
    // With no stub found the run must end with an error that names --stub, the option that helps
    // the user, and without an output file.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("--stub"), std::string::npos) << none.err;
    EXPECT_FALSE(PathExists(dir_ + "/none.exe"));
    // home lies in the build folder and not below dir_, so TearDown does not remove it.
    RemoveTree(home);
}

// The limit is tested from both sides: 49 characters pass silently, and 50 still give a file and
// exit status 0 but with a warning.
TEST_F(MksfxTest, WarnsAboutTitlesTheStubCuts) {
    ToolRun fits = Build({"--title", std::string(49, 'x'), "src", "a.exe"});
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_EQ(fits.err, "");
    ToolRun cut = Build({"--title", std::string(50, 'x'), "src", "b.exe"});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_NE(cut.err.find("first 49"), std::string::npos) << cut.err;
    ShellState state;
    std::string archive;
    // Shows that the warning tells the truth: reading the finished file, the stub's parser gives
    // exactly the first 49 characters.
    ParseOutput(dir_ + "/b.exe", &state, &archive);
    EXPECT_EQ(std::string(state.title), std::string(49, 'x'));
}

// A %NAME% in --destination that is neither a macro nor a variable Windows defines is named in a
// warning (the file is still written); a control character is refused with nothing written.
TEST_F(MksfxTest, DestinationTokensAndControlCharacters) {
    // Three outcomes are kept apart: accepted in silence, accepted with a warning and refused. The
    // positions in the messages count from 1: in "C:\Dati" followed by a tab, the seven characters
    // of the path come first and the tab is at position 8.
    const struct {
        std::string destination;
        int exitCode;
        const char* says;  // on standard error; "" for nothing at all
    } rows[] = {
        {"%APPDATA%\\Listino", 0, ""},
        {"%localappdata%\\Listino", 0, ""},  // any letter case
        {"%ProgramFiles(x86)%\\Listino", 0, ""},
        {"%PROG%\\%USERNAME%", 0, ""},
        {"%WinSys%\\Listino", 0, ""},
        {"C:\\100%\\sicuro%", 0, ""},  // no token: "%\\sicuro%" holds a separator
        {"%MYAPPHOME%\\Listino", 0, "warning: --destination: %MYAPPHOME% is neither a destination macro"},
        {"C:\\Dati\t2025", 1, "--destination holds a control character (byte 0x09 at position 8)"},
        {"C:\\Dati\x7F", 1, "(byte 0x7F at position 8)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.destination);
        // Removes the file of the row before, so that the check at the end of the loop speaks of
        // this row alone. On the first pass there is nothing to remove and the failure is ignored.
        unlink((dir_ + "/d.exe").c_str());
        ToolRun r = Build({"--destination", row.destination, "src", "d.exe"});
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (*row.says) {
            EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        } else {
            // An empty expectation is a demand for silence, not a row without a check: a needless
            // warning about a known variable fails here.
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(PathExists(dir_ + "/d.exe"), row.exitCode == 0);
    }
}

// Inflates a raw Deflate member with zlib, the reference decoder.
std::string InflateRaw(const std::string& data, size_t size) {
    // The size comes from the archive's directory and fixes the output buffer. If the data decode
    // to less, the rest stays zero bytes and the caller's comparison with the real content fails.
    std::string out(size, '\0');
    z_stream z = {};
    // A negative window size tells zlib to expect raw Deflate data without its own header and
    // checksum, which is the form in which a ZIP member is stored. The 15 allows the full window
    // of 32 KiB.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(size);
    // All input and room for all output are given at once, so a single call with Z_FINISH must
    // reach the end of the stream. Any other result means damaged or truncated data or a size that
    // is too small.
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // A failure is returned as a text that no member holds, so it shows in the caller's comparison
    // without a separate error path.
    return rc == Z_STREAM_END ? out : "<inflate failed>";
}

// Packs a time the way ZIP headers do: from the top, 7 bits of years since 1980, 4 of month, 5 of
// day, 5 of hour, 6 of minutes and 5 of seconds halved. 2001-09-09 01:46:40 gives 0x2B290DD4. UTC
// is used because the builder must not depend on the local time zone. The time must not be before
// 1980, where the year would be negative.
uint32_t UtcDosTime(time_t t) {
    struct tm tm;
    gmtime_r(&t, &tm);
    return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | ((tm.tm_mon + 1) << 21) | (tm.tm_mday << 16) |
           (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
}

void SetMtime(const std::string& path, time_t t) {
    // Access and modification time both get whole seconds, so the timestamp read back from the
    // archive can be compared without rounding.
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Builds from a folder with nested, empty, read-only, accented and very old entries, then reads
// the archive back through ReadZipDirectory and, for the local headers, directly from the bytes.
// Both are needed because a ZIP file stores names and sizes twice, and the two places must agree.
TEST_F(MksfxTest, FolderSourceKeepsNamesTimesAndAttributes) {
    std::string src = dir_ + "/src";
    ASSERT_EQ(mkdir((src + "/documenti").c_str(), 0755), 0);
    // The only folder with another mode than 0755. It must still be recorded as 0755, so the
    // private mode shows that modes are normalised and not copied.
    ASSERT_EQ(mkdir((src + "/vuota").c_str(), 0700), 0);
    ASSERT_EQ(chmod((src + "/documenti").c_str(), 0755), 0);  // whatever the umask
    ASSERT_EQ(chmod((src + "/vuota").c_str(), 0700), 0);
    // Long and repetitive enough that Deflate shrinks it clearly, while the other files are a few
    // words each. The two cases are told apart below by a content of more than 1000 bytes.
    std::string big;
    for (int i = 0; i < 2000; i++) {
        big += "riga " + std::to_string(i) + " del listino\n";
    }
    WriteFileBytes(src + "/documenti/listino.txt", big);
    WriteFileBytes(src + "/documenti/perché.txt", "accenti\n");
    WriteFileBytes(src + "/sola-lettura.txt", "non scrivere\n");
    ASSERT_EQ(chmod((src + "/sola-lettura.txt").c_str(), 0444), 0);
    for (const char* name : {"/leggimi.txt", "/documenti/listino.txt", "/documenti/perché.txt"}) {
        ASSERT_EQ(chmod((src + name).c_str(), 0644), 0);
    }
    const time_t t2001 = 1000000000;  // 2001-09-09 01:46:40 UTC
    SetMtime(src + "/documenti/listino.txt", t2001);
    SetMtime(src + "/leggimi.txt", t2001 + 1);  // odd second: the DOS time rounds it down, the timestamp keeps it
    // 315532800 is the start of 1980 in UTC, so 400 days earlier is 1978-11-27, a date the DOS
    // format cannot express.
    SetMtime(src + "/documenti/perché.txt", 315532800 - 86400 * 400);  // before 1980: DOS floor
    // Set last, because creating the files inside changed the folder's own modification time.
    SetMtime(src + "/documenti", t2001 + 60);

    ToolRun r = Build({"src", "out.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/out.exe", &state, &archive);
    std::string zipPath = dir_ + "/archive.zip";
    // The archive is written to a file of its own without the stub in front, so leadingBytes must
    // be 0 and the offsets in the directory can be used as positions in the string archive.
    WriteFileBytes(zipPath, archive);
    FILE* f = fopen(zipPath.c_str(), "rb");
    ZipDirectoryInfo info;
    std::string error;
    ASSERT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
    fclose(f);
    EXPECT_EQ(info.leadingBytes, 0);

    // The rows stand in the order in which the members must appear in the archive, since they are
    // compared by index. Folders have names that end in a slash and come before what they contain.
    struct Expected {
        std::string name;
        uint32_t dos;   // low byte of the external attributes
        uint32_t mode;  // high half
        time_t mtime;   // -1: not checked
        std::string content;
    } expected[] = {
        {"documenti/", 0x10, 040755, t2001 + 60, ""},
        {"documenti/listino.txt", 0x00, 0100644, t2001, big},
        {"documenti/perch\xC3\xA9.txt", 0x00, 0100644, -1, "accenti\n"},
        {"leggimi.txt", 0x00, 0100644, t2001 + 1, "Benvenuti in Zavvo SFX.\n"},
        {"sola-lettura.txt", 0x01, 0100444, -1, "non scrivere\n"},
        {"vuota/", 0x10, 040755, -1, ""},  // modes are normalised: 0755 for folders
    };
    // Fatal, because the loop indexes the table by the number of members found and would otherwise
    // run past its end.
    ASSERT_EQ(info.members.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < info.members.size(); i++) {
        const ZipMemberInfo& m = info.members[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(m.name, e.name);
        EXPECT_EQ(m.externalAttributes & 0xFF, e.dos);
        EXPECT_EQ(m.externalAttributes >> 16, e.mode);
        EXPECT_EQ(m.madeByHost, 3);  // Unix: the high half is a mode
        // 20 stands for version 2.0 of the format, the highest the stub extracts. The builder must
        // not mark its own members as needing more.
        EXPECT_LE(m.neededVersion, 20);
        EXPECT_EQ((m.flags & 0x0800) != 0, e.name.find('\xC3') != std::string::npos);  // UTF-8 flag only when needed
        EXPECT_EQ(m.flags & 1, 0);
        // The local header: same name, the extended timestamp with the exact modification time.
        size_t lh = m.localOffset;
        ASSERT_EQ(archive.substr(lh, 4), std::string("PK\3\4"));
        // A local file header has 30 fixed bytes, with the length of the name at offset 26 and
        // that of the extra field at 28. The name, the extra field and the data follow in that
        // order.
        size_t nameLength = U16(archive, lh + 26), extraLength = U16(archive, lh + 28);
        EXPECT_EQ(archive.substr(lh + 30, nameLength), e.name);
        std::string extra = archive.substr(lh + 30 + nameLength, extraLength);
        if (e.mtime >= 0) {
            EXPECT_EQ(m.dosDateTime, UtcDosTime(e.mtime));
            // The extended timestamp takes 9 bytes: a tag of 2, a size of 2, one byte of flags and
            // a time of 4. The size field says 5, counting only the flags and the time.
            ASSERT_GE(extra.size(), 9u);
            EXPECT_EQ(U16(extra, 0), 0x5455);
            EXPECT_EQ(U16(extra, 2), 5);
            EXPECT_EQ(extra[4], 1);
            // The exact second survives here. For leggimi.txt this is 1000000001, while its DOS
            // time holds second 40 and not 41, because DOS counts in steps of two seconds.
            EXPECT_EQ(U32(extra, 5), static_cast<uint32_t>(e.mtime));
        }
        if (e.name.back() != '/') {
            // Deflate where it shrinks the file (the large listing), stored where it would not (a few words).
            EXPECT_EQ(m.method, e.content.size() > 1000 ? 8 : 0);
            std::string data = archive.substr(lh + 30 + nameLength + extraLength, m.compressedSize);
            // The size, method and CRC-32 come from the central directory but the data from behind
            // the local header, so this also proves that the directory points at the right bytes.
            EXPECT_EQ(m.method == 8 ? InflateRaw(data, m.size) : data, e.content);
            EXPECT_EQ(m.crc, crc32(0, reinterpret_cast<const Bytef*>(e.content.data()), e.content.size()));
        }
    }
    // Member 2 is the file with the time from 1978. The value holds year 0, month 1, day 1 and
    // midnight. It is checked apart from the others because UtcDosTime cannot compute a time
    // before 1980.
    EXPECT_EQ(info.members[2].dosDateTime, (1u << 21) | (1u << 16));  // 1978 is held at the DOS floor, 1980-01-01
}

// An encrypted build from a folder: the file members are encrypted, folders are not, and the
// password must turn up neither in what the program prints nor in the archive.
TEST_F(MksfxTest, FolderSourceWithPasswordAndComment) {
    WriteFileBytes(dir_ + "/pw.txt", "segreto\r\nsecond line ignored\n");
    ASSERT_EQ(mkdir((dir_ + "/src/sub").c_str(), 0755), 0);
    ToolRun r = Build({"--password-file", "pw.txt", "--comment", "Commento è", "--show-comment", "src", "out.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("segreto"), std::string::npos);
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/out.exe", &state, &archive);
    EXPECT_EQ(archive.find("segreto"), std::string::npos);
    std::string zipPath = dir_ + "/archive.zip";
    WriteFileBytes(zipPath, archive);
    FILE* f = fopen(zipPath.c_str(), "rb");
    ZipDirectoryInfo info;
    std::string error;
    ASSERT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
    fclose(f);
    // The comment is stored in code page 1252, so "è" is the single byte 0xE8 and not the two
    // bytes of the command line.
    EXPECT_EQ(info.comment, "Commento \xE8");
    ASSERT_EQ(info.members.size(), 2u);
    EXPECT_EQ(info.members[0].name, "leggimi.txt");
    EXPECT_EQ(info.members[0].flags & 1, 1);         // encrypted
    EXPECT_GE(info.members[0].compressedSize, 12u);  // the encryption header comes first
    EXPECT_EQ(info.members[1].name, "sub/");
    EXPECT_EQ(info.members[1].flags & 1, 0);  // folders carry no data to encrypt
}

// Runs the builder on a terminal with a script of prompts and answers. The password is asked for
// twice, and two different answers must end the run before a file is written.
TEST_F(MksfxTest, PasswordPromptOnTheTerminal) {
    ToolRun same = RunToolOnTerminal({kBuilder, "--stub", stub_, "--password", "src", "a.exe"},
                                     {{"Password: ", "Citt\xC3\xA0\n"}, {"Password again: ", "Citt\xC3\xA0\n"}}, dir_);
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_EQ(same.out.find("Citt"), std::string::npos) << same.out;  // no echo
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/a.exe", &state, &archive);
    // The archive begins with the local header of its single member, and the flags are at offset 6
    // of that header. Bit 0 marks an encrypted member.
    EXPECT_EQ(U16(archive, 6) & 1, 1);  // the member is encrypted

    ToolRun differ = RunToolOnTerminal({kBuilder, "--stub", stub_, "--password", "src", "b.exe"},
                                       {{"Password: ", "uno\n"}, {"Password again: ", "due\n"}}, dir_);
    EXPECT_EQ(differ.exitCode, 1);
    EXPECT_NE(differ.err.find("differ"), std::string::npos) << differ.err;
    EXPECT_FALSE(PathExists(dir_ + "/b.exe"));
}

// An empty folder is not an error. The file is written with a warning, and the archive is the
// 22-byte end record that stands for an archive without entries.
TEST_F(MksfxTest, EmptyFolderMakesAnEmptyArchive) {
    ASSERT_EQ(mkdir((dir_ + "/empty").c_str(), 0755), 0);
    ToolRun r = Build({"empty", "out.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no members"), std::string::npos);
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/out.exe", &state, &archive);
    EXPECT_EQ(archive, std::string("PK\5\6") + std::string(18, '\0'));
}

// A good .zip source must reach the output unchanged, including its comment and the order of its
// members, so the whole archive is compared and not its contents. Archives whose bytes could not
// be copied as they are must be refused.
TEST_F(MksfxTest, ZipSourceIsCopiedByteForByte) {
    // prefixed.zip has the 16 bytes of "MZ junk in front" ahead of the archive, the number the
    // error message must give. trailing.zip has a second end signature with 30 zero bytes behind
    // the real end record.
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('a.txt', 'alfa ' * 100)\n"
                        "    z.writestr('cartella/', '')\n"
                        "    z.writestr('cartella/b.bin', bytes(range(256)), zipfile.ZIP_STORED)\n"
                        "    z.comment = b'commento dell archivio'\n"
                        "with zipfile.ZipFile('empty.zip', 'w') as z:\n"
                        "    pass\n"
                        "open('prefixed.zip', 'wb').write(b'MZ junk in front' + open('py.zip', 'rb').read())\n"
                        "open('trailing.zip', 'wb').write(open('py.zip', 'rb').read() + b'PK\\x05\\x06' + bytes(30))\n",
                        dir_),
              0);
    for (const char* name : {"py.zip", "empty.zip"}) {
        SCOPED_TRACE(name);
        ToolRun r = Build({"--title", "Da zip", name, "out.exe"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ShellState state;
        std::string archive;
        ParseOutput(dir_ + "/out.exe", &state, &archive);
        EXPECT_EQ(archive, ReadFileBytes(dir_ + "/" + name));
        EXPECT_EQ(std::string(state.title), "Da zip");
    }
    // Data in front shifts the offsets; a second end record after the archive would be taken as its end.
    for (const char* name : {"prefixed.zip", "trailing.zip"}) {
        SCOPED_TRACE(name);
        ToolRun r = Build({name, "bad.exe"});
        EXPECT_EQ(r.exitCode, 1);
        // The two files must be refused for different reasons, so each name has its own expected
        // phrase.
        EXPECT_NE(r.err.find(std::string(name) == "prefixed.zip" ? "16 bytes in front" : "end record"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(PathExists(dir_ + "/bad.exe"));
    }
}

// Needs a real FAT file system, because the hidden attribute has no counterpart in an ordinary
// Linux folder. The test is skipped, not failed, where root rights, the tools or the kernel's
// support are lacking.
TEST_F(MksfxTest, HiddenAttributeFromAFatFileSystem) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a FAT image needs root";
    }
    std::string image = dir_ + "/fat.img", mnt = dir_ + "/mnt";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    // mtools sets the attribute inside the image; the kernel's FAT driver then reports it.
    if (RunTool({"/usr/bin/truncate", "-s", "2M", image}).exitCode != 0 ||
        RunTool({"/usr/sbin/mkfs.vfat", image}).exitCode != 0 ||
        RunTool({"/usr/bin/mcopy", "-i", image, dir_ + "/src/leggimi.txt", "::nascosto.txt"}).exitCode != 0 ||
        RunTool({"/usr/bin/mattrib", "-i", image, "+h", "::nascosto.txt"}).exitCode != 0) {
        GTEST_SKIP() << "dosfstools and mtools are needed";
    }
    if (RunTool({"/usr/bin/mount", "-o", "loop,ro", image, mnt}).exitCode != 0) {
        GTEST_SKIP() << "this kernel cannot mount a FAT image";
    }
    ToolRun r = Build({mnt, "out.exe"});
    // Unmounted before any check that could end the test. After a failed assertion the image would
    // stay mounted below dir_, where TearDown has to remove the whole tree.
    RunTool({"/usr/bin/umount", mnt});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/out.exe", &state, &archive);
    WriteFileBytes(dir_ + "/a.zip", archive);
    FILE* f = fopen((dir_ + "/a.zip").c_str(), "rb");
    ZipDirectoryInfo info;
    std::string error;
    ASSERT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
    fclose(f);
    ASSERT_EQ(info.members.size(), 1u);
    EXPECT_EQ(info.members[0].name, "nascosto.txt");
    // 0x02 is the hidden bit of the DOS attributes in the low byte. The other bits are not
    // checked.
    EXPECT_EQ(info.members[0].externalAttributes & 0x02, 0x02u);
}

// --- Never clobbering ----------------------------------------------------------------------------

// Every file and folder in dir, one name a line, as ls -A lists them.
std::string ListFolder(const std::string& dir) {
    return RunTool({"/bin/ls", "-A", dir}).out;
}

// Tries outputs that would destroy something or cannot be replaced: links, devices, folders and
// the run's own inputs. Each must be refused with its own message and leave the folder as it was.
TEST_F(MksfxTest, RefusedOutputsStayAsTheyWere) {
    WriteFileBytes(dir_ + "/target.txt", "the link's target\n");
    ASSERT_EQ(symlink("target.txt", (dir_ + "/link.exe").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ + "/fifo.exe").c_str(), 0644), 0);
    WriteFileBytes(dir_ + "/readonly.exe", "old and read-only\n");
    ASSERT_EQ(chmod((dir_ + "/readonly.exe").c_str(), 0444), 0);
    WriteFileBytes(dir_ + "/pw.txt", "segreto\n");
    WriteFileBytes(dir_ + "/rilascio.toml", "title = \"Rilascio\"\n");
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('in.zip', 'w') as z:\n"
                        "    z.writestr('a.txt', 'alfa')\n",
                        dir_),
              0);
    ASSERT_EQ(link((dir_ + "/in.zip").c_str(), (dir_ + "/hard.exe").c_str()), 0);  // same inode, other name
    // Taken after all the inputs are made and compared after each row, so a leftover temporary
    // file fails in the row that made it.
    const std::string unchanged = ListFolder(dir_);
    // Some rows name the same file in a way a comparison of text would miss: a path that goes
    // through "..", and a second hard link to the source archive. They require the builder to
    // compare the places themselves.
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a symbolic link", {"src", "link.exe"}, "link.exe is a symbolic link"},
        {"a FIFO", {"src", "fifo.exe"}, "fifo.exe is not a regular file"},
        {"a device", {"src", "/dev/null"}, "/dev/null is not a regular file"},
        {"a folder", {"src", "src/"}, "is a folder"},
        {"the SOURCE folder itself", {"src", "src"}, "src is a folder"},
        {"inside the SOURCE folder", {"src", "src/out.exe"}, "lies inside the SOURCE folder"},
        {"inside it by another path", {"src", "./src/../src/deeper.exe"}, "lies inside the SOURCE folder"},
        {"read-only (by its mode, even for root)", {"src", "readonly.exe"}, "read-only; give --force"},
        {"the stub", {"src", "stub.exe"}, "is the stub"},
        {"the password file", {"--password-file", "pw.txt", "src", "pw.txt"}, "is the password file"},
        {"the project file", {"--project", "rilascio.toml", "src", "rilascio.toml"}, "is the project file"},
        {"the SOURCE archive", {"in.zip", "in.zip"}, "is the SOURCE archive"},
        {"the SOURCE archive under another name", {"in.zip", "hard.exe"}, "is the SOURCE archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = Build(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ListFolder(dir_), unchanged);
    }
    // The folder listing shows names only. Contents are compared separately, because a file that
    // was truncated or written through the link would still be listed.
    EXPECT_EQ(ReadFileBytes(dir_ + "/target.txt"), "the link's target\n");
    EXPECT_EQ(ReadFileBytes(dir_ + "/readonly.exe"), "old and read-only\n");
    // The listing of dir_ does not go into src, so the outputs aimed inside the source folder are
    // looked for here.
    EXPECT_EQ(ListFolder(dir_ + "/src"), "leggimi.txt\n");
    // --force replaces a read-only output (with a new file: the old one's mode goes with it).
    ToolRun forced = Build({"--force", "src", "readonly.exe"});
    // The target is the file that was refused above, so this shows that its mode was the only
    // obstacle.
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFileBytes(dir_ + "/readonly.exe").substr(0, 2), "MZ");
}

// OUTPUT checked, then made a symbolic link (or a FIFO) while the file is built: the rename would
// replace it, so the run fails instead, the link and its target untouched and no temporary file left.
TEST(OutputFileTest, AnOutputThatBecomesALinkWhileBuiltIsNotReplaced) {
    // Calls the output functions directly and not through the program, because the change has to
    // happen between two steps. The order is CheckOutputTarget, which accepts the name,
    // CreateOutputTemporary, which opens the file to write, and FinishOutput, which puts it in
    // place and must look at the name once more.
    std::string dir = MakeTempFolder("output-file");
    ASSERT_FALSE(dir.empty());
    WriteFileBytes(dir + "/target.txt", "the link's target\n");
    struct {
        const char* what;
        bool link;  // else a FIFO
    } cases[] = {{"a symbolic link", true}, {"a FIFO", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/out.exe";
        OutputTarget target;
        std::string error;
        // Nothing exists under the name yet, so the check passes. What is refused further down can
        // therefore only have been noticed later, by FinishOutput.
        ASSERT_TRUE(CheckOutputTarget(out, false, {}, "", &target, &error)) << error;
        int fd = CreateOutputTemporary(target, false, &error);
        ASSERT_GE(fd, 0) << error;
        ASSERT_EQ(write(fd, "MZ", 2), 2);
        // Stands in for another process that takes the name while the build is running.
        ASSERT_EQ(c.link ? symlink("target.txt", out.c_str()) : mkfifo(out.c_str(), 0644), 0);
        EXPECT_FALSE(FinishOutput(target, &error));
        EXPECT_NE(error.find("out.exe is no longer a regular file"), std::string::npos) << error;
        struct stat st;
        // lstat looks at the entry itself. stat would follow the link to target.txt and report a
        // regular file.
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_TRUE(c.link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
        // The exact listing shows that FinishOutput also removed its temporary file when it
        // refused.
        EXPECT_EQ(ListFolder(dir), "out.exe\ntarget.txt\n");
        // Clears the name for the next pass, where the check must find it free again and mkfifo
        // would fail on an existing entry.
        ASSERT_EQ(unlink(out.c_str()), 0);
    }
    EXPECT_EQ(ReadFileBytes(dir + "/target.txt"), "the link's target\n");
    // A regular file put there meanwhile is replaced as an existing output is.
    const std::string out = dir + "/out.exe";
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(CheckOutputTarget(out, false, {}, "", &target, &error)) << error;
    int fd = CreateOutputTemporary(target, false, &error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(write(fd, "MZ", 2), 2);
    // The name was free at the check and holds a regular file at the end. This change is allowed:
    // the result must be the new "MZ" and not the text written here.
    WriteFileBytes(out, "meanwhile");
    EXPECT_TRUE(FinishOutput(target, &error)) << error;
    EXPECT_EQ(ReadFileBytes(out), "MZ");
    RemoveTree(dir);
}

TEST_F(MksfxTest, StandardOutputIsRefusedOnATerminal) {
    // The script of answers is empty because no prompt is expected: the builder must refuse before
    // it sends binary data to the screen.
    ToolRun r = RunToolOnTerminal({kBuilder, "--stub", stub_, "src", "-"}, {}, dir_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("standard output is a terminal"), std::string::npos) << r.out << r.err;
}

// "-" must change only where the bytes come from and go to. The same source is built once with
// names and once through pipes, and the results must be identical.
TEST_F(MksfxTest, StandardInputAndOutputGiveTheSameFile) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('a.txt', 'alfa ' * 100)\n",
                        dir_),
              0);
    ASSERT_EQ(Build({"in.zip", "file.exe"}).exitCode, 0);
    // Standard input carries the archive and standard output the finished file, so neither can be
    // used for anything else in this run.
    ToolRun piped = RunTool({kBuilder, "--stub", stub_, "-", "-"}, ReadFileBytes(dir_ + "/in.zip"), dir_);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFileBytes(dir_ + "/file.exe"));
    // The report goes to standard error, since even one line of it on standard output would become
    // part of the file.
    EXPECT_NE(piped.err.find("wrote standard output"), std::string::npos) << piped.err;
    ToolRun folder = RunTool({kBuilder, "--stub", stub_, "src", "-"}, "", dir_);
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    ASSERT_EQ(Build({"src", "folder.exe"}).exitCode, 0);
    EXPECT_EQ(folder.out, ReadFileBytes(dir_ + "/folder.exe"));
}

// Started with standard output or input closed, "-" is refused: nothing else the builder opens takes
// the descriptor's number (the output copied onto itself and the run reported as written).
TEST_F(MksfxTest, ClosedStandardStreamsAreRefusedForDash) {
    struct {
        const char* what;
        // With sh -c the words after the command become $0 and $1, which avoids quoting the two
        // paths. exec replaces the shell by the builder, so the exit status is the builder's own.
        // The forms >&- and <&- close the stream instead of pointing it at an empty file.
        const char* command;  // run by sh with $0 the builder and $1 the stub
        const char* message;
    } cases[] = {
        {"stdout closed", "exec \"$0\" --stub \"$1\" src - >&-", "standard output is closed"},
        {"stdin closed", "exec \"$0\" --stub \"$1\" - out.exe <&-", "standard input is closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = RunTool({"/bin/sh", "-c", c.command, kBuilder, stub_}, "", dir_);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A run that could not deliver its output must not report that it did.
        EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
        EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
    }
    // A closed standard input does not matter for a named SOURCE and OUTPUT.
    ToolRun named = RunTool({"/bin/sh", "-c", "exec \"$0\" --stub \"$1\" src out.exe <&-", kBuilder, stub_}, "", dir_);
    // Only "-" needs the stream, so the same closed input is harmless when both operands are
    // names.
    EXPECT_EQ(named.exitCode, 0) << named.err;
}

// Covers three ways a build can end early: an error, a signal that can be handled and one that
// cannot. In each the earlier output must survive, which requires the builder to write to a
// temporary file and rename it at the end.
TEST_F(MksfxTest, AFailureLeavesTheOldOutputAndNoTemporaryFile) {
    WriteFileBytes(dir_ + "/out.exe", "the old output\n");
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z:\n"
                        "    z.writestr('b.txt', 'bzip2 ' * 20)\n",
                        dir_),
              0);
    // The state to return to: the inputs and the old output, with no temporary file among them.
    const std::string before = ListFolder(dir_);
    ToolRun bad = Build({"bz.zip", "out.exe"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(ReadFileBytes(dir_ + "/out.exe"), "the old output\n");
    EXPECT_EQ(ListFolder(dir_), before);

    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "signals and flock are POSIX's; Ctrl+C and a held temporary file of the Windows builder have "
                        "their own test";
    }
    // A signal while the builder waits for the rest of standard input, once the temporary file beside
    // the output exists. SIGTERM: the handler removes it. SIGKILL: it stays, and the next build of
    // the output removes it, and only it: not a temporary file another build holds (its lock), nor
    // the files of other outputs or of other names.
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        // The parent keeps the writing end open and sends only a few bytes. The builder then waits
        // for more input, which gives a steady moment in which to send the signal.
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        pid_t child = fork();
        if (child == 0) {
            dup2(input[0], STDIN_FILENO);
            // The child's own copy of the writing end must go, or the builder would itself hold
            // the far end of its standard input open.
            close(input[1]);
            if (chdir(dir_.c_str()) != 0) {
                // _exit and not exit, because the child is a copy of the test program and must not
                // run its cleanup or flush its buffers a second time. A child that ends this way
                // was not killed by a signal, so the status check below fails.
                _exit(127);
            }
            execl(kBuilder.c_str(), kBuilder.c_str(), "--stub", stub_.c_str(), "-", "out.exe", (char*)nullptr);
            _exit(127);
        }
        close(input[0]);
        // The signature is enough for the input to look like an archive, so the builder goes on
        // reading instead of refusing it.
        ASSERT_EQ(write(input[1], "PK\3\4", 4), 4);  // the start of an archive, and then nothing
        bool seen = false;
        // Waits for the temporary file instead of a fixed time: up to 500 rounds of 10 ms, about 5
        // seconds. A signal sent too early would find nothing to clean up, and the test would
        // prove nothing.
        for (int i = 0; i < 500 && !seen; i++) {
            seen = ListFolder(dir_).find(".out.exe.part-") != std::string::npos;
            if (!seen) {
                usleep(10000);
            }
        }
        // Not fatal, because the child is still running and must be killed and waited for below.
        EXPECT_TRUE(seen) << ListFolder(dir_);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Closed only after the child has ended. Closing it earlier would end the builder's input,
        // and it could fail by itself before the signal arrives.
        close(input[1]);
        // The builder must die of the signal even when it handles it first. A handler that cleaned
        // up and called exit would hide from a shell or script that the run was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadFileBytes(dir_ + "/out.exe"), "the old output\n");
        // SIGTERM must leave the folder as before. SIGKILL cannot be handled, so the folder must
        // differ by the temporary file that the next part of the test needs.
        EXPECT_EQ(ListFolder(dir_) == before, signal == SIGTERM) << ListFolder(dir_);
    }
    std::string left = ListFolder(dir_);
    size_t at = left.find(".out.exe.part-");
    ASSERT_NE(at, std::string::npos);
    // The end of the temporary file's name is not known in advance, so the name is cut out of the
    // listing, from the prefix to the end of its line.
    left = left.substr(at, left.find('\n', at) - at);
    // Four files that must not be taken for the leftover. The first has a matching name but is
    // locked below. The others belong to another output, have an ending of five characters instead
    // of six, or lack the leading dot.
    const char* const kept[] = {".out.exe.part-Tenuto", ".altro.exe.part-Altro1", ".out.exe.part-corto",
                                "out.exe.part-Senza1"};
    for (const char* name : kept) {
        WriteFileBytes(dir_ + "/" + name, "kept\n");
    }
    int held = open((dir_ + "/.out.exe.part-Tenuto").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a running build holds its temporary file
    ToolRun next = Build({"src", "out.exe"});
    close(held);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    // The whole of standard error is compared: one removal is reported and nothing is said about
    // the four files that stay.
    EXPECT_EQ(next.err,
              "zavvo-mksfx: warning: removed ./" + left + ", the temporary file of a build that did not end\n");
    EXPECT_FALSE(PathExists(dir_ + "/" + left));
    for (const char* name : kept) {
        EXPECT_EQ(ReadFileBytes(dir_ + "/" + name), "kept\n") << name;
    }
}

// Four links in the source: two lead outside it, one leads nowhere and one stays inside. Without
// the option the first three are errors, and the last is packed like an ordinary file in both
// runs.
TEST_F(MksfxTest, LinksOutsideTheSourceAreErrorsUnlessAllowed) {
    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "Wine names a link's target by its drive and lists no link that leads nowhere; the Windows "
                        "rules have their own test";
    }
    WriteFileBytes(dir_ + "/secret.txt", "outside\n");
    ASSERT_EQ(mkdir((dir_ + "/src/sotto").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../secret.txt", (dir_ + "/src/fuori.txt").c_str()), 0);
    ASSERT_EQ(symlink("../../secret.txt", (dir_ + "/src/sotto/fuori-anche.txt").c_str()), 0);
    ASSERT_EQ(symlink("nessuno.txt", (dir_ + "/src/rotto.txt").c_str()), 0);
    ASSERT_EQ(symlink("leggimi.txt", (dir_ + "/src/dentro.txt").c_str()), 0);
    // One run names every link it cannot pack, one a line, and writes nothing.
    ToolRun refused = Build({"src", "out.exe"});
    EXPECT_EQ(refused.exitCode, 1);
    // The messages come in the order of the names and cover all three links in one run, so the
    // user can deal with them together. The inside link is not mentioned.
    EXPECT_EQ(refused.err,
              "zavvo-mksfx: src/fuori.txt is a symbolic link to " + dir_ +
                  "/secret.txt, outside SOURCE; give --follow-outside-links to pack what it leads to\n"
                  "zavvo-mksfx: cannot read src/rotto.txt: a symbolic link that leads nowhere (No such file or "
                  "directory)\n"
                  "zavvo-mksfx: src/sotto/fuori-anche.txt is a symbolic link to " +
                  dir_ + "/secret.txt, outside SOURCE; give --follow-outside-links to pack what it leads to\n");
    EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
    // The link that leads nowhere is an error of its own, so it is taken away to leave only the
    // links the option is about.
    ASSERT_EQ(unlink((dir_ + "/src/rotto.txt").c_str()), 0);
    // --dry-run prints the members without writing a file, which is enough to see what the option
    // lets in.
    ToolRun allowed = Build({"--follow-outside-links", "--dry-run", "src", "out.exe"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
    // The inside link is followed as always.
    EXPECT_EQ(allowed.out, "dentro.txt\nfuori.txt\nleggimi.txt\nsotto/\nsotto/fuori-anche.txt\n");
    EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
}

// The length is checked while reading, not afterwards: /dev/zero has no end and no line break, so
// a reader that wanted the whole file or a whole line first would never return.
TEST_F(MksfxTest, PasswordFileIsReadUpToItsFirstLineOnly) {
    ToolRun zero = Build({"--password-file", "/dev/zero", "src", "out.exe"});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_NE(zero.err.find("longer than 1,024 bytes"), std::string::npos) << zero.err;
    WriteFileBytes(dir_ + "/long.txt", std::string(1025, 'p'));
    ToolRun longLine = Build({"--password-file", "long.txt", "src", "out.exe"});
    EXPECT_NE(longLine.err.find("longer than 1,024 bytes"), std::string::npos) << longLine.err;
    // A line of exactly 1,024 characters passes the reading limit and then fails at the limit of
    // 80 for passwords. The different message shows that the two limits are separate and tested in
    // this order.
    WriteFileBytes(dir_ + "/fits.txt", std::string(1024, 'p') + "\n");  // read, then too long for the stub
    ToolRun fits = Build({"--password-file", "fits.txt", "src", "out.exe"});
    EXPECT_NE(fits.err.find("at most 80"), std::string::npos) << fits.err;
    // The extractor has the same reading limit. The archive named here does not exist, so the
    // message also shows that the password file is read before the archive is opened.
    ToolRun unsfx = RunTool({ZAVVO_BINARY_DIR "/zavvo-unsfx", "--password-file", "/dev/zero", "-t", "nothere.zip"});
    EXPECT_EQ(unsfx.exitCode, 66);
    EXPECT_NE(unsfx.err.find("longer than 1,024 bytes"), std::string::npos) << unsfx.err;
}

// --- Never making a file the stub cannot extract ---------------------------------------------------

TEST_F(MksfxTest, ArchivesTheStubWouldNotExtractAreRefused) {
    // Python's zipfile writes the archives; the records of the kinds it cannot write are patched in.
    ASSERT_EQ(RunPython(R"(import struct, zipfile
def patched(name, source, local, central):
    d = bytearray(open(source, 'rb').read())
    lh = 0
    cd = d.rindex(b'PK\x01\x02')
    for offset, fmt, value in local:
        struct.pack_into(fmt, d, lh + offset, value)
    for offset, fmt, value in central:
        struct.pack_into(fmt, d, cd + offset, value)
    open(name, 'wb').write(bytes(d))
with zipfile.ZipFile('one.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('dati.txt', 'dati ' * 200)
with zipfile.ZipFile('stored.zip', 'w', zipfile.ZIP_STORED) as z:
    z.writestr('dati.txt', 'dati ' * 200)
with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z:
    z.writestr('b.txt', 'bzip2 ' * 20)
    z.writestr('ok.txt', 'fine')
patched('aes.zip', 'one.zip', [(8, '<H', 99)], [(10, '<H', 99)])
patched('strong.zip', 'one.zip', [(6, '<H', 0x41)], [(8, '<H', 0x41)])
patched('v45.zip', 'one.zip', [(4, '<H', 45)], [(6, '<H', 45)])
d = bytearray(open('stored.zip', 'rb').read())
d[d.index(b'dati dati') + 3] ^= 1
open('crc.zip', 'wb').write(bytes(d))
d = bytearray(open('one.zip', 'rb').read())
d[30 + len('dati.txt')] = 0x07   # block type 3, which Deflate reserves
open('deflate.zip', 'wb').write(bytes(d))
# 65,537 entries and a 16-bit count that wrapped to 1: no ZIP64 records, as some writers leave it
with zipfile.ZipFile('many.zip', 'w') as z:
    for i in range(65537):
        z.writestr('f%05d' % i, '')
d = open('many.zip', 'rb').read()
cd = d.index(b'PK\x01\x02')
end = d.index(b'PK\x06\x06')
open('wrapped.zip', 'wb').write(d[:end] + struct.pack('<4sHHHHIIH', b'PK\x05\x06', 0, 0, 1, 1, end - cd, cd, 0))
# a stored member whose ZIP64 extra field says 5 GiB
name = b'enorme.bin'
extra = struct.pack('<HHQQ', 1, 16, 5 << 30, 5 << 30)
local = struct.pack('<4sHHHHHIIIHH', b'PK\x03\x04', 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra
central = struct.pack('<4sHHHHHHIIIHHHHHII', b'PK\x01\x02', 45, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
open('huge.zip', 'wb').write(local + central + struct.pack('<4sHHHHIIH', b'PK\x05\x06', 0, 0, 1, 1, len(central), len(local), 0))
)",
                        dir_),
              0);
    // The script patches each changed field in both headers of a member. The method is at offset 8
    // of the local header and 10 of the central one, the flags at 6 and 8, the needed version at 4
    // and 6. Changing one copy alone would make the two disagree, and the archive could be refused
    // for that instead.
    struct {
        // Two archives are damaged in their data. In crc.zip one bit of a stored member is
        // flipped, so the data can be read but no longer match the checksum. In deflate.zip the
        // first byte becomes 0x07, a last block of the reserved type 3, which no decoder accepts.
        // Both can only be found by decoding the members, not by reading the directory.
        const char* source;
        // wrapped.zip holds 65,537 entries while its end record says 1, because 65,537 does not
        // fit in 16 bits: 65,537 - 65,536 = 1. The message must come from walking the directory,
        // not from that count. huge.zip declares 5 << 30 = 5,368,709,120 bytes in an extra field,
        // and the 32-bit size field holds only 0xFFFFFFFF.
        const char* says;
    } cases[] = {
        {"bz.zip", "member \"b.txt\": compression method 12; the stub extracts only stored and Deflate members"},
        {"aes.zip", "member \"dati.txt\": AES encryption"},
        {"strong.zip", "member \"dati.txt\": strong encryption"},
        {"v45.zip", "member \"dati.txt\": needs version 4.5 to extract; the stub extracts up to 2.0"},
        {"many.zip", "many.zip holds ZIP64 records"},
        {"wrapped.zip", "wrapped.zip holds more than 65,535 entries"},
        {"huge.zip", "member \"enorme.bin\": 5368709120 bytes; the stub extracts only members under 4 GiB"},
        {"crc.zip", "member \"dati.txt\": damaged: its data do not match their CRC-32"},
        {"deflate.zip", "member \"dati.txt\": damaged: the stub's engine cannot decode it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ToolRun r = Build({c.source, "out.exe"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The specific reason comes with this closing line, so the user learns both what is wrong
        // with the member and that no file was made.
        EXPECT_NE(r.err.find("refused: the stub would not extract this archive completely"), std::string::npos);
        EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
    }
    // Every refused member is named, not only the first.
    ToolRun bz = Build({"bz.zip", "out.exe"});
    // The archive has two members with an unsupported method. Naming both spares the user one run
    // per member.
    EXPECT_NE(bz.err.find("member \"ok.txt\": compression method 12"), std::string::npos) << bz.err;
    EXPECT_EQ(ListFolder(dir_).find(".part-"), std::string::npos);
}

// With a password at hand the builder tries it on the source's members, so a wrong one is found
// while building and not by the person who later opens the file.
TEST_F(MksfxTest, EncryptedZipSourcesAreCheckedWithThePassword) {
    WriteFileBytes(dir_ + "/pw.txt", "segreto\n");
    WriteFileBytes(dir_ + "/wrong.txt", "sbagliata\n");
    ASSERT_EQ(Build({"--password-file", "pw.txt", "src", "enc.exe"}).exitCode, 0);
    // Takes an encrypted archive out of an earlier output. Without any options the block has four
    // empty texts and is 8 + 4 = 12 bytes long, so the archive begins 12 bytes behind the scan
    // start.
    WriteFileBytes(dir_ + "/enc.zip", ReadFileBytes(dir_ + "/enc.exe").substr(ZAVVO_SCAN_START + 12));
    ToolRun right = Build({"--password-file", "pw.txt", "enc.zip", "a.exe"});
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(right.err, "");
    ToolRun wrong = Build({"--password-file", "wrong.txt", "enc.zip", "b.exe"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("member \"leggimi.txt\": the password does not open it"), std::string::npos) << wrong.err;
    ToolRun none = Build({"enc.zip", "c.exe"});  // the stub will ask its user: written, with a warning
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.err.find("member \"leggimi.txt\" is encrypted; give --password-file"), std::string::npos)
        << none.err;
}

// One wrong password in 256 passes the encryption header's check byte and shows only as a CRC-32
// mismatch: the refusal still names the password. The archive is written here with a fixed header,
// and the wrong password is one whose check byte passes.
TEST_F(MksfxTest, AWrongPasswordThatPassesTheCheckByteIsNamed) {
    // The script does the classic ZIP encryption itself, so that the 12-byte header is fixed and
    // not random. Its last byte is the top byte of the CRC-32, which a reader compares to test a
    // password. The script then tries "sbagliata0", "sbagliata1" and so on until one passes that
    // comparison. With a chance of 1 in 256 each, 100,000 tries are ample, and the fixed header
    // makes the result the same in each run.
    ASSERT_EQ(RunPython("import struct, zlib\n"
                        "M = 0xFFFFFFFF\n"
                        "def crc_byte(c, b):\n"
                        "    return ~zlib.crc32(bytes([b]), ~c & M) & M\n"
                        "class Keys:\n"
                        "    def __init__(self, pw):\n"
                        "        self.k = [0x12345678, 0x23456789, 0x34567890]\n"
                        "        for b in pw: self.update(b)\n"
                        "    def update(self, b):\n"
                        "        k = self.k\n"
                        "        k[0] = crc_byte(k[0], b)\n"
                        "        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & M\n"
                        "        k[2] = crc_byte(k[2], k[1] >> 24)\n"
                        "    def stream(self):\n"
                        "        t = (self.k[2] | 2) & 0xFFFF\n"
                        "        return ((t * (t ^ 1)) >> 8) & 0xFF\n"
                        "    def encrypt(self, data):\n"
                        "        out = bytearray()\n"
                        "        for b in data:\n"
                        "            out.append(b ^ self.stream()); self.update(b)\n"
                        "        return bytes(out)\n"
                        "    def decrypt(self, data):\n"
                        "        out = bytearray()\n"
                        "        for b in data:\n"
                        "            p = b ^ self.stream(); self.update(p); out.append(p)\n"
                        "        return bytes(out)\n"
                        "data = b'dati riservati\\n' * 4\n"
                        "crc = zlib.crc32(data)\n"
                        "body = Keys(b'segreto').encrypt(bytes(range(11)) + bytes([crc >> 24]) + data)\n"
                        "name = b'riservato.txt'\n"
                        "t, d = 0x6000, 0x5A21\n"
                        "local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 1, 0, t, d, crc, len(body), len(data),\n"
                        "                    len(name), 0) + name + body\n"
                        "central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 1, 0, t, d, crc, len(body),\n"
                        "                      len(data), len(name), 0, 0, 0, 0, 0x20, 0) + name\n"
                        "end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)\n"
                        "open('riservato.zip', 'wb').write(local + central + end)\n"
                        "for i in range(100000):\n"
                        "    wrong = b'sbagliata%d' % i\n"
                        "    if Keys(wrong).decrypt(body[:12])[11] == crc >> 24:\n"
                        "        open('wrong.txt', 'wb').write(wrong + b'\\n')\n"
                        "        break\n",
                        dir_),
              0);
    WriteFileBytes(dir_ + "/pw.txt", "segreto\n");
    ToolRun right = Build({"--password-file", "pw.txt", "riservato.zip", "a.exe"});
    // The right password must work first. It proves that the archive made by the script is sound,
    // so the failure below is due to the password alone.
    EXPECT_EQ(right.exitCode, 0) << right.err;
    // Guards the premise of the test: without a password found by the search the next run would
    // fail for another reason.
    ASSERT_FALSE(ReadFileBytes(dir_ + "/wrong.txt").empty());
    ToolRun wrong = Build({"--password-file", "wrong.txt", "riservato.zip", "b.exe"});
    EXPECT_EQ(wrong.exitCode, 1) << wrong.err;
    // At this point a wrong password and damaged data look the same, since both give a wrong
    // checksum, so the message has to name both.
    EXPECT_NE(wrong.err.find("member \"riservato.txt\": the password does not open it, or its data are damaged"),
              std::string::npos)
        << wrong.err;
    EXPECT_FALSE(PathExists(dir_ + "/b.exe"));
    // A NUL byte would end the password the stub compares: refused before anything is packed.
    WriteFileBytes(dir_ + "/zero.txt", std::string("seg\0reto\n", 9));  // nul.txt is a device on Windows
    ToolRun nul = Build({"--password-file", "zero.txt", "src", "c.exe"});
    EXPECT_EQ(nul.exitCode, 1) << nul.err;
    EXPECT_NE(nul.err.find("the password holds a NUL byte"), std::string::npos) << nul.err;
    EXPECT_FALSE(PathExists(dir_ + "/c.exe"));
}

// These names can be packed, but Windows or the stub cannot use them as they are. The build
// succeeds and says under which name each member will arrive, or which character it cannot keep.
TEST_F(MksfxTest, NamesTheStubChangesAreWarnings) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('names.zip', 'w') as z:\n"
                        "    z.writestr('CON.txt', 'device')\n"
                        "    z.writestr('aux', 'device')\n"
                        "    z.writestr('neve\\u2603.txt', 'outside 1252')\n"
                        "    z.writestr('a:b.txt', 'colon')\n"
                        "    z.writestr('csi\\x1b[2J\\u009b.txt', 'terminal commands')\n"
                        "    z.writestr('perch\\u00e9.txt', 'in 1252: no warning')\n",
                        dir_),
              0);
    ToolRun r = Build({"names.zip", "out.exe"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Device names get an underscore in front, with or without an extension, and a colon becomes
    // an underscore. Control characters are shown as "?", with the code given beside it so that
    // the user can still tell which one it was.
    for (const char* says : {"warning: member \"CON.txt\" is extracted as \"_CON.txt\"",
                             "warning: member \"aux\" is extracted as \"_aux\"",
                             "warning: member \"neve\xE2\x98\x83.txt\" holds \"\xE2\x98\x83\" (U+2603)",
                             "warning: member \"a:b.txt\" is extracted as \"a_b.txt\"",
                             "warning: member \"csi?[2J?.txt\" holds \"?\" (U+009B)"}) {
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
    }
    // The controls of a name (ESC, and CSI in its one-character form) never reach the terminal.
    EXPECT_EQ(r.err.find_first_of("\x1B\x9B"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("perch"), std::string::npos) << r.err;
    // None of the names above becomes equal to another one, so the warning about two members that
    // are one file must not appear.
    EXPECT_EQ(r.err.find("same file"), std::string::npos) << r.err;
    ToolRun quiet = Build({"-q", "names.zip", "quiet.exe"});
    EXPECT_EQ(quiet.exitCode, 0);
    // -q silences the warnings as well as the report.
    EXPECT_EQ(quiet.err + quiet.out, "");
}

// A case-sensitive folder can hold names that Windows takes for one file (case, accented capitals,
// dots and spaces that end a component): each pair is a warning; names that only look alike are not.
TEST_F(MksfxTest, NamesThatAreOneFileOnWindowsAreWarnings) {
    // One pair for each rule: letter case, the case of an accented letter (0xC3 0xA0 is "à" and
    // 0xC3 0x80 is "À"), a dot at the end of a name and a space at the end of a folder's name.
    const std::pair<const char*, const char*> pairs[] = {
        {"Nota-Bene.txt", "nota-bene.TXT"},
        {"dati/Citt\xC3\xA0.txt", "DATI/CITT\xC3\x80.txt"},
        {"nota.", "nota"},
        {"cartella /a.txt", "cartella/a.txt"},
    };
    // Two names that differ in one digit, the control: they must not be reported.
    std::vector<std::string> files = {"diversi-1.txt", "diversi-2.txt"};
    for (const auto& p : pairs) {
        files.insert(files.end(), {p.first, p.second});
    }
    for (const std::string& f : files) {
        std::string path = dir_ + "/src/" + f;
        // Makes the folders above the file. The search starts behind dir_ and the five characters
        // of "/src/", so for "dati/Città.txt" the first slash found is the one after "dati". The
        // result of mkdir is ignored because a folder may already exist.
        for (size_t slash = path.find('/', dir_.size() + 5); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir(path.substr(0, slash).c_str(), 0755);
        }
        WriteFileBytes(path, f);
    }
    ToolRun r = Build({"src", "out.exe"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    size_t warned = 0;
    for (size_t at = r.err.find("same file on Windows"); at != std::string::npos;
         at = r.err.find("same file on Windows", at + 1)) {
        warned++;
    }
    // One warning for each pair and no more. The folders "dati" and "DATI" collide as well, but a
    // separate warning for them would raise the count above 4.
    EXPECT_EQ(warned, 4u) << r.err;
    for (const auto& p : pairs) {
        std::string first = std::string("member \"") + p.first + "\"";
        std::string second = std::string("member \"") + p.second + "\"";
        // Either order is accepted, since the test is about the pair being found and not about
        // which member is named first.
        bool found = r.err.find(first + " and " + second + " are the same file on Windows") != std::string::npos ||
                     r.err.find(second + " and " + first + " are the same file on Windows") != std::string::npos;
        EXPECT_TRUE(found) << p.first << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("diversi"), std::string::npos) << r.err;
}

// Two limits of the ZIP format without its 64-bit extension: a member under 4 GiB and at most
// 65,535 entries. Both must be noticed from the folder's facts alone, before an output is begun.
TEST_F(MksfxTest, FolderLimitsAreCheckedBeforePacking) {
    // A sparse file of 4 GiB: the size alone is refused, nothing is read.
    std::string big = dir_ + "/src/enorme.bin";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 4294967296 is 2 to the power 32, one more than a 32-bit size field can hold. ftruncate sets
    // the size without writing data, so the file takes almost no room on disk.
    ASSERT_EQ(ftruncate(fd, 4294967296LL), 0);
    close(fd);
    ToolRun size = Build({"src", "out.exe"});
    EXPECT_EQ(size.exitCode, 1);
    EXPECT_NE(size.err.find("src/enorme.bin is 4294967296 bytes; the stub extracts only members under 4 GiB"),
              std::string::npos)
        << size.err;
    EXPECT_EQ(ListFolder(dir_), "src\nstub.exe\n");
    unlink(big.c_str());
    // 65,536 entries: the first beyond the limit is named. (Not with the Windows program under Wine,
    // which takes minutes over the facts of 65,536 files where Linux takes a second.)
    if (WindowsToolsUnderTest()) {
        return;
    }
    ASSERT_EQ(mkdir((dir_ + "/many").c_str(), 0755), 0);
    // The files run from f00000 to f65535, one more than the limit allows. The names have a fixed
    // width, so their order is the order of the numbers and f65535 is the one that must be named.
    ASSERT_EQ(RunPython("for i in range(65536):\n"
                        "    open('many/f%05d' % i, 'w').close()\n",
                        dir_),
              0);
    ToolRun count = Build({"many", "out.exe"});
    EXPECT_EQ(count.exitCode, 1);
    EXPECT_NE(count.err.find("more than 65,535 files and folders"), std::string::npos) << count.err;
    EXPECT_NE(count.err.find("the first beyond the limit is many/f65535"), std::string::npos) << count.err;
    EXPECT_EQ(count.err.find(".part-"), std::string::npos);
    EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
}

// --- Byte-identical output -----------------------------------------------------------------------

TEST_F(MksfxTest, SameFolderGivesTheSameBytesInAnyTimeZone) {
    // Two builds of the same content under different conditions must give the same bytes. The
    // things that usually vary are changed on purpose between the runs: the time zone, the
    // permissions left by a umask and the times of the files.
    std::string src = dir_ + "/src";
    ASSERT_EQ(mkdir((src + "/cartella").c_str(), 0700), 0);
    WriteFileBytes(src + "/cartella/dati.txt", "dati\n");
    WriteFileBytes(src + "/eseguibile.sh", "#!/bin/sh\n");
    // The modes are chosen to be normalised. 0775 must become 0755 and the group-writable 0664
    // must become 0644, so the executable bit is the part that survives.
    ASSERT_EQ(chmod((src + "/eseguibile.sh").c_str(), 0775), 0);
    ASSERT_EQ(chmod((src + "/leggimi.txt").c_str(), 0664), 0);  // a group-writable checkout
    const time_t epoch = 1700000000;                            // 2023-11-14 22:13:20 UTC
    SetMtime(src + "/leggimi.txt", epoch - 3600 * 24 * 365);    // older: kept
    SetMtime(src + "/cartella/dati.txt", epoch + 1000);         // newer: set back to the epoch
    const std::string env = "SOURCE_DATE_EPOCH=" + std::to_string(epoch);
    // Started through env, so the time zone and the epoch apply to this run alone and do not leak
    // into the test program or the next run.
    ToolRun rome =
        RunTool({"/usr/bin/env", "TZ=Europe/Rome", env, kBuilder, "--stub", stub_, "src", "rome.exe"}, "", dir_);
    ASSERT_EQ(rome.exitCode, 0) << rome.err;
    // The other machine: another time zone, another umask, the files' times touched again.
    ASSERT_EQ(chmod((src + "/leggimi.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod((src + "/cartella").c_str(), 0755), 0);
    // Still later than the epoch, so it must be set back to the same moment as the first time.
    // Without that limit the two files would differ in the DOS time and in the timestamp.
    SetMtime(src + "/cartella/dati.txt", epoch + 5000);
    ToolRun tokyo =
        RunTool({"/usr/bin/env", "TZ=Asia/Tokyo", env, kBuilder, "--stub", stub_, "src", "tokyo.exe"}, "", dir_);
    ASSERT_EQ(tokyo.exitCode, 0) << tokyo.err;
    EXPECT_EQ(RunTool({"/usr/bin/cmp", dir_ + "/rome.exe", dir_ + "/tokyo.exe"}).exitCode, 0);

    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/tokyo.exe", &state, &archive);
    WriteFileBytes(dir_ + "/a.zip", archive);
    FILE* f = fopen((dir_ + "/a.zip").c_str(), "rb");
    ZipDirectoryInfo info;
    std::string error;
    ASSERT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
    fclose(f);
    // Equal files could still be equally wrong, so the second one is read back. A time of -1 is
    // not checked: those entries kept the time of their creation.
    struct {
        const char* name;
        uint32_t mode;
        time_t mtime;
    } expected[] = {
        {"cartella/", 040755, -1},
        {"cartella/dati.txt", 0100644, epoch},  // clamped
        {"eseguibile.sh", 0100755, -1},
        {"leggimi.txt", 0100644, epoch - 3600 * 24 * 365},
    };
    ASSERT_EQ(info.members.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(info.members[i].name, expected[i].name);
        EXPECT_EQ(info.members[i].externalAttributes >> 16, expected[i].mode);
        if (expected[i].mtime >= 0) {
            EXPECT_EQ(info.members[i].dosDateTime, UtcDosTime(expected[i].mtime));
            size_t lh = info.members[i].localOffset;
            size_t nameLength = U16(archive, lh + 26);
            std::string extra = archive.substr(lh + 30 + nameLength, U16(archive, lh + 28));
            ASSERT_EQ(extra.size(), 9u);  // the extended timestamp alone: no owner ids
            // The exact second: the epoch for the file that was newer, and its own time for the
            // one that was older.
            EXPECT_EQ(U32(extra, 5), static_cast<uint32_t>(expected[i].mtime));
        }
    }
}

// Members and pieces of large files are compressed on several threads and written in the archive's
// order: the bytes are those of a build on one thread, for small files of every kind, a text larger
// than two pieces and incompressible bytes larger than one (stored after its pieces did not shrink).
TEST_F(MksfxTest, OneThreadAndEightWriteTheSameBytes) {
    std::string src = dir_ + "/src";
    // A fixed seed makes the generated files the same in each run, so a difference between the two
    // builds can be repeated and examined.
    std::mt19937 rng(11);
    for (int folder = 0; folder < 4; folder++) {
        std::string sub = src + "/cartella" + std::to_string(folder);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        for (int i = 0; i < 50; i++) {
            std::string bytes;
            // The target size is drawn once per file, from 0 to 19,999 bytes, so empty files can
            // occur too. Every third file consists of random bytes and the others of words, which
            // gives members that do not shrink beside members that do.
            for (size_t n = rng() % 20000; bytes.size() < n;) {
                bytes +=
                    i % 3 == 0 ? std::string(1, static_cast<char>(rng())) : "voce " + std::to_string(rng() % 500) + " ";
            }
            WriteFileBytes(sub + "/file" + std::to_string(i) + (i % 3 == 0 ? ".bin" : ".txt"), bytes);
        }
    }
    // 9 << 20 is 9 MiB of bytes that Deflate cannot shrink. The text grows to at least 20 MiB, so
    // both are large enough to be divided into pieces.
    std::string text, noise(9 << 20, '\0');
    while (text.size() < (20u << 20)) {
        text +=
            "riga " + std::to_string(rng() % 100000) + " del listino, prezzo " + std::to_string(rng() % 1000) + "\n";
    }
    for (char& c : noise) {
        c = static_cast<char>(rng());
    }
    WriteFileBytes(src + "/grande.txt", text);
    WriteFileBytes(src + "/casuale.bin", noise);
    ToolRun one = Build({"-j", "1", "src", "uno.exe"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ToolRun eight = Build({"-v", "-j", "8", "src", "otto.exe"});
    ASSERT_EQ(eight.exitCode, 0) << eight.err;
    // Confirms that the second build really used 8 threads. Had it fallen back to one, the
    // comparison would pass without testing anything.
    EXPECT_NE(eight.err.find("compressed on 8 threads"), std::string::npos) << eight.err;
    EXPECT_EQ(RunTool({"/usr/bin/cmp", dir_ + "/uno.exe", dir_ + "/otto.exe"}).exitCode, 0);
    // Two identical files could both be wrong, so one of them is extracted and the large members
    // are compared with what went in.
    ToolRun extract = RunTool({ZAVVO_BINARY_DIR "/zavvo-unsfx", "-o", "-d", dir_ + "/out", dir_ + "/otto.exe"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both strings, many megabytes
    // of them, when they differ.
    EXPECT_TRUE(ReadFileBytes(dir_ + "/out/grande.txt") == text);
    EXPECT_TRUE(ReadFileBytes(dir_ + "/out/casuale.bin") == noise);
}

// --- What a command-line user expects ------------------------------------------------------------

TEST_F(MksfxTest, ExcludesAndDryRun) {
    std::string src = dir_ + "/src";
    // Parents stand before their children in the list, since mkdir makes one level at a time.
    for (const char* d : {"/.git", "/.git/objects", "/docs", "/docs/tmp", "/CVS", "/build"}) {
        ASSERT_EQ(mkdir((src + d).c_str(), 0755), 0);
    }
    for (const char* f : {"/.git/HEAD", "/.git/objects/ab", "/.gitignore", "/docs/guida.txt", "/docs/log.log",
                          "/docs/tmp/x.txt", "/CVS/Root", "/build/out.o", "/errori.log"}) {
        WriteFileBytes(src + f, "x\n");
    }
    // The expected lists are in byte order, so names with a dot come first and "CVS" comes before
    // the lower-case names. In the last row "*.log" also removes docs/log.log, because "*" matches
    // across the slash, and "docs/tmp" takes docs/tmp/x.txt with it.
    struct {
        std::vector<std::string> options;
        const char* listed;
    } cases[] = {
        {{},
         ".git/\n.git/HEAD\n.git/objects/\n.git/objects/ab\n.gitignore\nCVS/\nCVS/Root\nbuild/\nbuild/out.o\ndocs/\n"
         "docs/guida.txt\ndocs/log.log\ndocs/tmp/\ndocs/tmp/x.txt\nerrori.log\nleggimi.txt\n"},
        {{"--exclude-vcs"},
         "build/\nbuild/out.o\ndocs/\ndocs/guida.txt\ndocs/log.log\ndocs/tmp/\ndocs/tmp/x.txt\nerrori.log\n"
         "leggimi.txt\n"},
        // "*" spans "/"; a folder matched goes with everything in it; patterns repeat
        {{"--exclude-vcs", "--exclude", "*.log", "--exclude=docs/tmp", "--exclude", "build"},
         "docs/\ndocs/guida.txt\nleggimi.txt\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "--dry-run");
        args.push_back("src");
        args.push_back("out.exe");
        ToolRun r = Build(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.listed);
        EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
    }
    // A real build after the dry runs, to show that the exclusions also hold for what is packed
    // and not only for what is listed.
    ToolRun built = Build({"--exclude-vcs", "--exclude", "*.log", "-v", "src", "out.exe"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.err.find("adding docs/guida.txt"), std::string::npos) << built.err;
    EXPECT_NE(built.err.find("checked member \"docs/guida.txt\""), std::string::npos) << built.err;
    EXPECT_EQ(built.err.find(".git"), std::string::npos) << built.err;
    ShellState state;
    std::string archive;
    ParseOutput(dir_ + "/out.exe", &state, &archive);
    // Names stand uncompressed in the headers of a ZIP archive, so a search of the raw bytes finds
    // an excluded member that slipped in.
    EXPECT_EQ(archive.find("errori.log"), std::string::npos);
    EXPECT_EQ(archive.find("HEAD"), std::string::npos);
    ToolRun quiet = Build({"-q", "src", "quiet.exe"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Both are answers the user asked for, so they go to standard output with exit status 0 and can be
// piped into a pager. The help is checked by key phrases, which leaves its wording free to change.
TEST_F(MksfxTest, HelpAndVersionOnStandardOutput) {
    ToolRun help = RunTool({kBuilder, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* says : {"Usage: zavvo-mksfx", "Exit status: 0 written", "2 wrong usage", "SOURCE_DATE_EPOCH",
                             "in UTC", "--exclude PATTERN", "--dry-run", "--force"}) {
        EXPECT_NE(help.out.find(says), std::string::npos) << says;
    }
    ToolRun version = RunTool({kBuilder, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Compares the 12 characters of the program's name and the space behind it. The number that
    // follows is left open, so a new version does not break the test.
    EXPECT_EQ(version.out.compare(0, 12, "zavvo-mksfx "), 0) << version.out;
}

}  // namespace
