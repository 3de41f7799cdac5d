// The after-extraction command's text rules: placeholders as plain text, the "|" split, and the INF
// installer's command line on both platform families.
#include "shell/run_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expanded {
    int fits;
    std::string target;
    std::string parameters;
};

Expanded Expand(const std::string& command, const std::string& folder) {
    char target[kRunCommandSize] = "?";
    char parameters[kRunCommandSize] = "?";
    int fits = ExpandRunCommand(command.c_str(), folder.c_str(), target, parameters);
    return {fits, target, parameters};
}

TEST(ExpandRunCommandTest, Table) {
    struct Row {
        const char* command;
        const char* folder;
        const char* target;
        const char* parameters;
    } rows[] = {
        // With or without the backslash after the placeholder: the same path.
        {"><\\setup.exe", "C:/Dest", "C:/Dest\\setup.exe", ""},
        {"><setup.exe", "C:/Dest", "C:/Dest\\setup.exe", ""},
        // Only one backslash is absorbed.
        {"><\\\\setup.exe", "C:/Dest", "C:/Dest\\\\setup.exe", ""},
        // A folder already ending with a backslash gets no second one.
        {"><a.txt", "C:\\", "C:\\a.txt", ""},
        // Two placeholders, one in the parameters.
        {"><prog.exe|/in ><data.txt", "C:/D", "C:/D\\prog.exe", "/in C:/D\\data.txt"},
        // The first "|" splits; a second one is part of the parameters.
        {"notepad.exe|a|b", "C:/D", "notepad.exe", "a|b"},
        // No placeholder: the command stays as configured.
        {"readme.txt", "C:/D", "readme.txt", ""},
        // A folder with blanks goes in as plain text, in the target and in the parameters: no quote
        // is added and no backslash doubled, whoever reads the line.
        {"><p.exe|/x ><a b.txt -y", "C:/My Dir", "C:/My Dir\\p.exe", "/x C:/My Dir\\a b.txt -y"},
        {"p.exe|/out:><log.txt", "C:/My Dir", "p.exe", "/out:C:/My Dir\\log.txt"},
        {"setup.exe|/d ><", "C:/My Dir", "setup.exe", "/d C:/My Dir\\"},
        // Quotes the configuration wrote stay as written; the closing "." keeps the folder's "\"
        // from escaping the quote for a program that parses its arguments.
        {"setup.exe|/d \"><.\"", "C:/My Dir", "setup.exe", "/d \"C:/My Dir\\.\""},
        {"p.exe|\"><a.txt\"", "C:/My Dir", "p.exe", "\"C:/My Dir\\a.txt\""},
        // A folder text holding the placeholder characters or a bar cannot re-expand or move the split.
        {"><x|y", "C:/a><b|c", "C:/a><b|c\\x", "y"},
    };
    for (const Row& row : rows) {
        Expanded e = Expand(row.command, row.folder);
        EXPECT_EQ(e.fits, 1) << row.command;
        EXPECT_EQ(e.target, row.target) << row.command;
        EXPECT_EQ(e.parameters, row.parameters) << row.command;
    }
}

TEST(ExpandRunCommandTest, TooLongLeavesNothingToRun) {
    std::string folder(200, 'f');
    Expanded e = Expand("><a|><b", folder);
    EXPECT_EQ(e.fits, 1);
    e = Expand("><><a", folder);  // 402 characters
    EXPECT_EQ(e.fits, 0);
    EXPECT_EQ(e.target, "");
    EXPECT_EQ(e.parameters, "");
    e = Expand(std::string("x|") + "><><", folder);
    EXPECT_EQ(e.fits, 0);
}

TEST(IsInfCommandTest, AnyCaseAnywhere) {
    EXPECT_EQ(IsInfCommand("><setup.inf"), 1);
    EXPECT_EQ(IsInfCommand("><SETUP.INF|.ntx86"), 1);
    EXPECT_EQ(IsInfCommand("><doc.infx"), 1);  // merely contains ".INF"
    EXPECT_EQ(IsInfCommand("prog.exe|a.Inf"), 1);
    EXPECT_EQ(IsInfCommand("><readme.txt"), 0);
}

TEST(BuildInfCommandLineTest, Table) {
    struct Row {
        int platform;
        const char* folder;
        const char* parameters;
        int built;
        const char* line;
    } rows[] = {
        {kPlatformNt, "C:\\windows\\system32", "", 1,
         "\"C:\\windows\\system32\\rundll32.exe\" setupapi.dll,InstallHinfSection DefaultInstall 132 C:/D\\a.inf"},
        {kPlatformNt, "C:\\windows\\system32\\", ".NTX86", 1,
         "\"C:\\windows\\system32\\rundll32.exe\" setupapi.dll,InstallHinfSection DefaultInstall.ntx86 132 "
         "C:/D\\a.inf"},
        // Other parameter text is dropped.
        {kPlatformNt, "C:\\w", ".ntx86 extra", 1,
         "\"C:\\w\\rundll32.exe\" setupapi.dll,InstallHinfSection DefaultInstall 132 C:/D\\a.inf"},
        // No decoration on the Windows 95 family.
        {kPlatformWindows95, "C:\\WINDOWS", ".ntx86", 1,
         "\"C:\\WINDOWS\\rundll.exe\" setupx.dll,InstallHinfSection DefaultInstall 132 C:/D\\a.inf"},
        {3, "C:\\w", "", 0, ""},
    };
    for (const Row& row : rows) {
        char line[kInfCommandSize] = "?";
        EXPECT_EQ(BuildInfCommandLine(row.platform, row.folder, "C:/D\\a.inf", row.parameters, line, sizeof(line)),
                  row.built);
        EXPECT_STREQ(line, row.line) << row.platform << " " << row.parameters;
    }
    char small[40];
    EXPECT_EQ(BuildInfCommandLine(kPlatformNt, "C:\\w", "C:/D\\a.inf", "", small, sizeof(small)), 0);
}

}  // namespace
