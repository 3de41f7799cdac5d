// Unattended runs as a deployment script makes them: exact command lines, the exit code, and never a
// window of the stub. Lines that are refused (a word at fault wherever it stands, a form meant as /S,
// /? under /S, a switch after /D=, a file without its configuration block) exit with their own codes; /D= in the
// quotings launchers write; the after-extraction program waited for and its code returned, or 94 when it cannot be
// started.
#include <gtest/gtest.h>

#include <string>

#include "run_ui_support.h"
#include "ui_driver.h"

namespace {

using run::Folder;
using run::ReadAll;

class UnattendedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
    void TearDown() override { run::RemoveTree(run::kRoot); }

    // Runs fixture with arguments (verbatim after its quoted path) to its end: the exit code (99
    // when it did not end), and no visible top-level window of the program on the way.
    DWORD Run(const char* fixture, const std::string& arguments) {
        ui::Target target;
        if (!ui::Start(target, ui::FixturePath(fixture), arguments))
            return 98;
        DWORD code = 99;
        int windows = -1;
        EXPECT_TRUE(ui::WatchUntilExit(target, ui::kWait, &code, &windows)) << fixture << " " << arguments;
        EXPECT_EQ(windows, 0) << fixture << " " << arguments << " showed a window";
        return code;
    }
};

TEST_F(UnattendedTest, RefusedLinesExitWithTheirCodeWithoutAWindow) {
    struct Row {
        const char* fixture;
        const char* arguments;
        DWORD code;
    } rows[] = {
        {"run_plain.exe", "/S /X", 90},                                // an unknown word after /S
        {"run_plain.exe", "/X /S", 90},                                // and before it
        {"run_plain.exe", "/S -s", 90},                                // a dash is no slash
        {"run_plain.exe", "-S", 90},                                   // meant as /S, so silent all the same
        {"run_plain.exe", "/S/NORUN", 90},                             // glued switches
        {"run_plain.exe", "/SILENT", 90},                              // an installer's habit
        {"run_plain.exe", "/S /?", 90},                                // nobody to show the list to
        {"run_plain.exe", "/S /LOG=C:\\zavvo-run\\registro.txt", 90},  // no log in this stub
        {"run_plain.exe", "/S /D=C:\\zavvo-run\\x /NORUN", 91},        // /D= not written last
        {"run_plain.exe", "/D=C:\\zavvo-run\\A B /S", 91},             // and /S after it: silent all the same
        {"run_plain.exe", "/D=C:\\zavvo-run\\x /S /NORUN", 91},        // /S among the words after it
        {"run_plain.exe", "/D=C:\\zavvo-run\\x\t/S", 91},              // after a tab
        {"too_short.exe", "/S", 95},                                   // no configuration block the stub can read
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(Run(row.fixture, row.arguments), row.code);
        EXPECT_FALSE(run::Exists(Folder("run_plain"))) << "extracted all the same";
        EXPECT_FALSE(run::Exists(Folder("x"))) << "extracted all the same";
    }
    EXPECT_FALSE(run::Exists(Folder("registro.txt")));
}

// The quotings of /D= that launchers write, and the form administrators know.
TEST_F(UnattendedTest, QuotedFolderFormsAllNameTheSameFolder) {
    const std::string folder = Folder("A B");
    const std::string forms[] = {
        "/D=" + folder,                   // the rest of the line
        "\"/D=" + folder + "\"",          // the argument quoted whole
        "/D=\"" + folder + "\"",          // the folder quoted
        "\"/D=\\\"" + folder + "\\\"\"",  // as Python's subprocess quotes /D="C:\A B"
        "/D=\\\"" + folder + "\\\"",      // escaped quotes alone
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        run::RemoveTree(folder);
        EXPECT_EQ(Run("run_plain.exe", "/S " + form), 0u);
        EXPECT_EQ(ReadAll(folder + "\\Leggimi.txt"), "Leggimi: prova di estrazione.\r\n");
    }
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
}

TEST_F(UnattendedTest, WaitsForTheProgramAndExitsWithItsCode) {
    const std::string record = Folder("attesa\\probe.txt");
    EXPECT_EQ(Run("unattended_exit7.exe", "/S"), 7u);
    // The probe writes its record as it ends: there when the stub has ended.
    EXPECT_TRUE(run::Exists(record));
    EXPECT_EQ(run::ProbeLines(record)[1], "arg=wait=2500");

    run::RemoveTree(Folder("attesa"));
    EXPECT_EQ(Run("unattended_exit7.exe", "/S /NORUN"), 0u);
    EXPECT_TRUE(run::Exists(Folder("attesa\\dati.txt")));
    EXPECT_FALSE(run::Exists(record));
}

TEST_F(UnattendedTest, ProgramThatCannotBeStartedHasItsOwnCode) {
    EXPECT_EQ(Run("unattended_missing.exe", "/S"), 94u);
    EXPECT_TRUE(run::Exists(Folder("mancante\\dati.txt")));
}

}  // namespace
