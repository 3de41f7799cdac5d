// The switches of unattended use, parsed from whole command lines as Windows hands them over.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

struct Row {
    const char* comment;
    const char* line;
    int result;
    int silent;
    int noRun;
    const char* folder;   // null: no /D=
    const char* unknown;  // the word kept for "Opzione non valida"
};

const Row kRows[] = {
    {"no arguments change nothing", "setup.exe", kCommandLineOk, 0, 0, nullptr, ""},
    {"trailing blanks are no argument", "setup.exe  \t ", kCommandLineOk, 0, 0, nullptr, ""},
    {"quoted program name with blanks", "\"C:\\Download dir\\setup.exe\" /S", kCommandLineOk, 1, 0, nullptr, ""},
    {"a /S inside the quoted name is no switch", "\"C:\\a /S\\setup.exe\"", kCommandLineOk, 0, 0, nullptr, ""},
    {"letter case does not matter", "setup.exe /s /NoRun", kCommandLineOk, 1, 1, nullptr, ""},
    {"tabs separate words", "setup.exe\t/S\t/NORUN", kCommandLineOk, 1, 1, nullptr, ""},
    {"/D= takes the rest of the line, blanks and all", "setup.exe /S /D=C:\\Program Files\\My App", kCommandLineOk, 1,
     0, "C:\\Program Files\\My App", ""},
    {"lower-case /d=", "setup.exe /d=D:\\x", kCommandLineOk, 0, 0, "D:\\x", ""},
    {"a folder that ends in a switch: /D= was not written last", "setup.exe /D=C:\\x /NORUN",
     kCommandLineSwitchInFolder, 0, 0, "C:\\x /NORUN", "/NORUN"},
    {"/S after /D= is refused, silently", "setup.exe /D=C:\\A B /s", kCommandLineSwitchInFolder, 1, 0, "C:\\A B /s",
     "/s"},
    {"after the quoted folder", "setup.exe \"/D=C:\\A B\" /NORUN", kCommandLineSwitchInFolder, 0, 0, "C:\\A B /NORUN",
     "/NORUN"},
    {"/S before the switch that ends the folder: silent too", "setup.exe /D=C:\\x /S /NORUN",
     kCommandLineSwitchInFolder, 1, 0, "C:\\x /S /NORUN", "/NORUN"},
    {"a tab before the switch that ends the folder", "setup.exe /D=C:\\x\t/S", kCommandLineSwitchInFolder, 1, 0,
     "C:\\x\t/S", "/S"},
    {"a switch inside the folder is part of it", "setup.exe /D=C:\\my /S folder", kCommandLineOk, 0, 0,
     "C:\\my /S folder", ""},
    {"macros after /D= stay as they are", "setup.exe /D=%TEMP%\\x", kCommandLineOk, 0, 0, "%TEMP%\\x", ""},
    {"/D= with nothing after it is an empty folder", "setup.exe /S /D=", kCommandLineOk, 1, 0, "", ""},
    {"/S given twice: the second is at fault", "setup.exe /S /s", kCommandLineUnknown, 1, 0, nullptr, "/s"},
    {"/NORUN given twice", "setup.exe /NORUN /S \"/NORUN\"", kCommandLineUnknown, 1, 1, nullptr, "\"/NORUN\""},
    {"help, named as the word at fault under /S", "setup.exe /?", kCommandLineHelp, 0, 0, nullptr, "/?"},
    {"help decides after other switches", "setup.exe /S /?", kCommandLineHelp, 1, 0, nullptr, "/?"},
    {"an unknown switch is kept as typed", "setup.exe /S /Quiet", kCommandLineUnknown, 1, 0, nullptr, "/Quiet"},
    {"a word without a slash is unknown", "setup.exe C:\\dest", kCommandLineUnknown, 0, 0, nullptr, "C:\\dest"},
    {"/S with more letters is unknown, and meant silent", "setup.exe /SILENT", kCommandLineUnknown, 1, 0, nullptr,
     "/SILENT"},
    {"/D without = is unknown", "setup.exe /D C:\\x", kCommandLineUnknown, 0, 0, nullptr, "/D"},
    {"a dash is no slash, but meant silent", "setup.exe -S", kCommandLineUnknown, 1, 0, nullptr, "-S"},
    // Every word is read: a word at fault before /S, or one meant as /S, still makes the run silent.
    {"an unknown word before /S", "setup.exe /Quiet /S", kCommandLineUnknown, 1, 0, nullptr, "/Quiet"},
    {"a dash after /S", "setup.exe /S -s", kCommandLineUnknown, 1, 0, nullptr, "-s"},
    {"glued switches", "setup.exe /S/NORUN", kCommandLineUnknown, 1, 0, nullptr, "/S/NORUN"},
    {"the first unknown word is named", "setup.exe /A /S /B", kCommandLineUnknown, 1, 0, nullptr, "/A"},
    {"help before /S", "setup.exe /? /S", kCommandLineHelp, 1, 0, nullptr, "/?"},
    {"an unknown word after help decides", "setup.exe /? /X", kCommandLineUnknown, 0, 0, nullptr, "/X"},
    {"a quoted word with blanks is one word", "setup.exe \"/X y\" /S", kCommandLineUnknown, 1, 0, nullptr, "\"/X y\""},
    // Programs that start others quote each argument that holds a blank, some quote every one.
    {"quoted switches", "setup.exe \"/S\" \"/norun\"", kCommandLineOk, 1, 1, nullptr, ""},
    {"quoted help", "setup.exe \"/?\"", kCommandLineHelp, 0, 0, nullptr, "\"/?\""},
    {"a quoted unknown word is kept with its quotes", "setup.exe \"/Q\"", kCommandLineUnknown, 0, 0, nullptr, "\"/Q\""},
    {"the whole /D= argument quoted", "setup.exe /S \"/D=C:\\Program Files\\My App\"", kCommandLineOk, 1, 0,
     "C:\\Program Files\\My App", ""},
    {"the folder quoted after /D=", "setup.exe /S /D=\"C:\\Program Files\\My App\"", kCommandLineOk, 1, 0,
     "C:\\Program Files\\My App", ""},
    {"blanks at the end of a script's line are no part of the folder", "setup.exe /S /D=C:\\x y \t  ", kCommandLineOk,
     1, 0, "C:\\x y", ""},
    {"blanks after the closing quote", "setup.exe \"/D=C:\\x y\"  ", kCommandLineOk, 0, 0, "C:\\x y", ""},
    {"only quotes are an empty folder", "setup.exe /S /D=\"\"", kCommandLineOk, 1, 0, "", ""},
    {"\\\"-escaped quotes, as subprocess quotes /D=\"C:\\A B\"", "setup.exe /S \"/D=\\\"C:\\A B\\\"\"", kCommandLineOk,
     1, 0, "C:\\A B", ""},
    {"a trailing \\\" is a backslash and the closing quote", "setup.exe \"/D=C:\\\"", kCommandLineOk, 0, 0, "C:\\", ""},
};

TEST(CommandLineTest, SwitchesFromWholeLines) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.comment);
        // Declared inside the loop, so no switch from one row can carry over into the next.
        CommandLine command;
        EXPECT_EQ(ParseCommandLine(row.line, &command), row.result);
        EXPECT_EQ(command.silent, row.silent);
        EXPECT_EQ(command.noRun, row.noRun);
        if (row.folder) {
            // A null folder ends the whole test here, so the rows after it are not tried.
            ASSERT_NE(command.folder, nullptr);
            EXPECT_STREQ(command.folder, row.folder);
        } else {
            EXPECT_EQ(command.folder, nullptr);
        }
        EXPECT_STREQ(command.unknown, row.unknown);
    }
}

// /LOG= and /PWFILE= take one argument each as launchers quote it; a second one, or one without a
// file, is at fault.
TEST(CommandLineTest, FilesFromTheirArguments) {
    struct LogRow {
        const char* line;
        int result;
        const char* logFile;  // null: none taken
        const char* unknown;
        const char* passwordFile = nullptr;
    } rows[] = {
        {"setup.exe /S /LOG=C:\\x.log", kCommandLineOk, "C:\\x.log", ""},
        {"setup.exe /log=x.log /S", kCommandLineOk, "x.log", ""},
        {"setup.exe \"/LOG=C:\\a b\\x.log\" /S", kCommandLineOk, "C:\\a b\\x.log", ""},
        {"setup.exe /LOG=\"C:\\a b\\x.log\" /NORUN", kCommandLineOk, "C:\\a b\\x.log", ""},
        {"setup.exe /LOG=x.log /D=C:\\a b", kCommandLineOk, "x.log", ""},
        {"setup.exe /S /LOG=", kCommandLineUnknown, nullptr, "/LOG="},
        {"setup.exe /S /LOG=\"\"", kCommandLineUnknown, nullptr, "/LOG=\"\""},
        {"setup.exe /LOG=a.log /LOG=b.log", kCommandLineUnknown, "a.log", "/LOG=b.log"},
        {"setup.exe /D=C:\\x /LOG=a.log", kCommandLineSwitchInFolder, nullptr, "/LOG=a.log"},
        {"setup.exe /S /pwfile=C:\\p.txt /LOG=x.log", kCommandLineOk, "x.log", "", "C:\\p.txt"},
        {"setup.exe \"/PWFILE=C:\\a b\\p.txt\"", kCommandLineOk, nullptr, "", "C:\\a b\\p.txt"},
        {"setup.exe /PWFILE=", kCommandLineUnknown, nullptr, "/PWFILE="},
        {"setup.exe /PWFILE=a /PWFILE=b", kCommandLineUnknown, nullptr, "/PWFILE=b", "a"},
    };
    for (const LogRow& row : rows) {
        SCOPED_TRACE(row.line);
        CommandLine command;
        EXPECT_EQ(ParseCommandLine(row.line, &command), row.result);
        if (row.logFile) {
            ASSERT_NE(command.logFile, nullptr);
            EXPECT_STREQ(command.logFile, row.logFile);
        } else {
            EXPECT_EQ(command.logFile, nullptr);
        }
        if (row.passwordFile) {
            ASSERT_NE(command.passwordFile, nullptr);
            EXPECT_STREQ(command.passwordFile, row.passwordFile);
        } else {
            EXPECT_EQ(command.passwordFile, nullptr);
        }
        EXPECT_STREQ(command.unknown, row.unknown);
    }
}

TEST(CommandLineTest, LongUnknownSwitchIsCutToItsBuffer) {
    std::string word = "/" + std::string(200, 'x');
    std::string line = "setup.exe " + word;
    CommandLine command;
    EXPECT_EQ(ParseCommandLine(line.c_str(), &command), kCommandLineUnknown);
    // The word has 201 characters; what remains is its beginning, one short of the buffer size to
    // leave room for the terminating NUL.
    EXPECT_EQ(std::string(command.unknown), word.substr(0, kUnknownSwitchSize - 1));
}

// A folder that does not fit the buffer is cut, and stays longer than the 259 characters that the
// destination checks accept, also when the cut falls on blanks: it is refused, never shortened into
// another folder that would pass.
TEST(CommandLineTest, LongFolderStaysTooLongWhenCut) {
    const std::string blanks(300, ' ');
    // The lengths without quotes are 403, 559 and 262 characters. In the second, the final "b"
    // makes the 300 blanks part of the folder; trimming them after the cut would leave 258
    // characters, which would pass as another folder. In the third, counting the four quotes
    // towards the limit could leave just the 259 characters in front of them.
    const std::string folders[] = {
        "C:\\" + std::string(400, 'a'),
        "C:\\" + std::string(255, 'a') + blanks + "b",        // the cut at 260 falls among the blanks
        "C:\\" + std::string(256, 'a') + "\"\"\"\"" + "bcd",  // quotes do not count
    };
    for (const std::string& folder : folders) {
        std::string line = "\"setup.exe\" /S /D=" + folder;
        CommandLine command;
        ASSERT_EQ(ParseCommandLine(line.c_str(), &command), kCommandLineOk);
        // Must stop the test on null, because strlen and the string constructor below read through
        // the pointer.
        ASSERT_NE(command.folder, nullptr);
        EXPECT_EQ(strlen(command.folder), kCommandFolderSize - 1u) << folder;
        EXPECT_EQ(std::string(command.folder, 3), "C:\\");
    }
    CommandLine command;
    // The counterpart of the second folder above: nothing follows these blanks, so they are
    // dropped before the length matters, and 559 characters come down to 259 with no cut.
    std::string fits = "C:\\" + std::string(256, 'a');  // 259 characters and blanks after them
    // The joined line is a temporary that is gone after this statement, so the folder read next
    // must not point into it.
    ASSERT_EQ(ParseCommandLine(("setup.exe /D=" + fits + blanks).c_str(), &command), kCommandLineOk);
    EXPECT_EQ(std::string(command.folder), fits);
}

TEST(CommandLineTest, NullOrUnclosedQuoteEndsQuietly) {
    CommandLine command;
    // A null line counts as one without arguments.
    EXPECT_EQ(ParseCommandLine(nullptr, &command), kCommandLineOk);
    // Without a closing quote the program name runs to the end of the line and takes "/S" with it,
    // so silent stays 0.
    EXPECT_EQ(ParseCommandLine("\"C:\\setup.exe /S", &command), kCommandLineOk);
    EXPECT_EQ(command.silent, 0);
    EXPECT_STREQ(SkipProgramName("\"a b\"  /S"), "/S");
    // With nothing after the name the result is an empty string, not null.
    EXPECT_STREQ(SkipProgramName("ab"), "");
}

}  // namespace
