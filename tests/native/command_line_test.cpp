// The switches of unattended use, parsed from whole command lines as Windows hands them over.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char* comment;
    const char* line;
    int result;
    int silent;
    int noRun;
    const char* folder;   // null: no /D=
    const char* unknown;  // the word kept for "Opzione sconosciuta"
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
    {"what looks like a switch after /D= is part of the folder", "setup.exe /D=C:\\x /NORUN", kCommandLineOk, 0, 0,
     "C:\\x /NORUN", ""},
    {"macros after /D= stay as they are", "setup.exe /D=%TEMP%\\x", kCommandLineOk, 0, 0, "%TEMP%\\x", ""},
    {"/D= with nothing after it is an empty folder", "setup.exe /S /D=", kCommandLineOk, 1, 0, "", ""},
    {"help", "setup.exe /?", kCommandLineHelp, 0, 0, nullptr, ""},
    {"help decides after other switches", "setup.exe /S /?", kCommandLineHelp, 1, 0, nullptr, ""},
    {"an unknown switch is kept as typed", "setup.exe /S /Quiet", kCommandLineUnknown, 1, 0, nullptr, "/Quiet"},
    {"a word without a slash is unknown", "setup.exe C:\\dest", kCommandLineUnknown, 0, 0, nullptr, "C:\\dest"},
    {"/S with more letters is unknown", "setup.exe /SILENT", kCommandLineUnknown, 0, 0, nullptr, "/SILENT"},
    {"/D without = is unknown", "setup.exe /D C:\\x", kCommandLineUnknown, 0, 0, nullptr, "/D"},
    {"a dash is no slash", "setup.exe -S", kCommandLineUnknown, 0, 0, nullptr, "-S"},
};

TEST(CommandLineTest, SwitchesFromWholeLines) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.comment);
        CommandLine command;
        EXPECT_EQ(ParseCommandLine(row.line, &command), row.result);
        EXPECT_EQ(command.silent, row.silent);
        EXPECT_EQ(command.noRun, row.noRun);
        if (row.folder) {
            ASSERT_NE(command.folder, nullptr);
            EXPECT_STREQ(command.folder, row.folder);
        } else {
            EXPECT_EQ(command.folder, nullptr);
        }
        EXPECT_STREQ(command.unknown, row.unknown);
    }
}

TEST(CommandLineTest, LongUnknownSwitchIsCutToItsBuffer) {
    std::string word = "/" + std::string(200, 'x');
    std::string line = "setup.exe " + word;
    CommandLine command;
    EXPECT_EQ(ParseCommandLine(line.c_str(), &command), kCommandLineUnknown);
    EXPECT_EQ(std::string(command.unknown), word.substr(0, kUnknownSwitchSize - 1));
}

TEST(CommandLineTest, FolderPointsIntoTheLineWhateverItsLength) {
    std::string folder = "C:\\" + std::string(400, 'a');
    std::string line = "\"setup.exe\" /S /D=" + folder;
    CommandLine command;
    ASSERT_EQ(ParseCommandLine(line.c_str(), &command), kCommandLineOk);
    EXPECT_EQ(command.folder, line.c_str() + line.size() - folder.size());
}

TEST(CommandLineTest, NullOrUnclosedQuoteEndsQuietly) {
    CommandLine command;
    EXPECT_EQ(ParseCommandLine(nullptr, &command), kCommandLineOk);
    EXPECT_EQ(ParseCommandLine("\"C:\\setup.exe /S", &command), kCommandLineOk);
    EXPECT_EQ(command.silent, 0);
    EXPECT_STREQ(SkipProgramName("\"a b\"  /S"), "/S");
    EXPECT_STREQ(SkipProgramName("ab"), "");
}

}  // namespace
