// Unattended runs as a deployment script makes them: exact command lines, the exit code, the /LOG=
// file's lines, and never a window of the stub. Lines that are refused (a word at fault wherever it
// stands, a form meant as /S, /? under /S, a switch after /D=, a file without its configuration
// block) exit with their own codes and say why in the log; /D= in the quotings launchers write; the
// after-extraction program waited for and its code returned, or 94 when it cannot be started; a file
// held open by another program named in the log with the system's reason and number.
#include <gtest/gtest.h>

#include <string>

#include "run_ui_support.h"
#include "ui_driver.h"
#include "zavvo_version.h"

namespace {

using run::Folder;
using run::ReadAll;

const std::string kLog = Folder("registro.txt");

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
        if (!ui::Start(target, ui::FixturePath(fixture), arguments)) {
            return 98;
        }
        DWORD code = 99;
        int windows = -1;
        EXPECT_TRUE(ui::WatchUntilExit(target, ui::kWait, &code, &windows)) << fixture << " " << arguments;
        EXPECT_EQ(windows, 0) << fixture << " " << arguments << " showed a window";
        return code;
    }
};

TEST_F(UnattendedTest, RefusedLinesExitWithTheirCodeAndSayWhyWithoutAWindow) {
    struct Row {
        const char* fixture;
        const char* arguments;  // after /LOG=
        DWORD code;
    } rows[] = {
        {"run_plain.exe", "/S /X", 90},                             // an unknown word after /S
        {"run_plain.exe", "/X /S", 90},                             // and before it
        {"run_plain.exe", "/S -s", 90},                             // a dash is no slash
        {"run_plain.exe", "-S", 90},                                // meant as /S, so silent all the same
        {"run_plain.exe", "/S/NORUN", 90},                          // glued switches
        {"run_plain.exe", "/SILENT", 90},                           // an installer's habit
        {"run_plain.exe", "/S /?", 90},                             // nobody to show the list to
        {"run_plain.exe", "/S /NORUN /s", 90},                      // a switch given twice
        {"run_plain.exe", "/S /LOG=C:\\zavvo-run\\altro.txt", 90},  // a second log
        {"run_plain.exe", "/S /LOG=", 90},                          // a log without its file
        {"run_plain.exe", "/S /D=C:\\zavvo-run\\x /NORUN", 91},     // /D= not written last
        {"run_plain.exe", "/D=C:\\zavvo-run\\A B /S", 91},          // and /S after it: silent all the same
        {"run_plain.exe", "/D=C:\\zavvo-run\\x /S /NORUN", 91},     // /S among the words after it
        {"run_plain.exe", "/D=C:\\zavvo-run\\x\t/S", 91},           // after a tab
        {"too_short.exe", "/S", 95},                                // no configuration block the stub can read
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(Run(row.fixture, "/LOG=" + kLog + " " + row.arguments), row.code);
        EXPECT_FALSE(run::Exists(Folder("run_plain"))) << "extracted all the same";
        EXPECT_FALSE(run::Exists(Folder("x"))) << "extracted all the same";
        const std::string log = ReadAll(kLog);
        const char* why = row.code == 95 ? "\r\nerror: no configuration block\r\n" : "\r\nerror: bad switch: ";
        EXPECT_TRUE(Has(log, why)) << log;
        EXPECT_TRUE(Has(log, "\r\nexit: " + std::to_string(row.code) + "\r\n")) << log;
    }
    EXPECT_FALSE(run::Exists(Folder("altro.txt")));
}

// Nothing happens when the log cannot be created: in a folder that is not there, or the folder itself.
TEST_F(UnattendedTest, LogThatCannotBeCreatedStopsTheRunBeforeAnything) {
    const std::string paths[] = {Folder("nessuna\\cartella\\registro.txt"), run::kRoot};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run("run_plain.exe", "/S /LOG=" + path), 92u);
        EXPECT_FALSE(run::Exists(Folder("run_plain")));
        EXPECT_FALSE(run::Exists(Folder("nessuna")));
    }
}

// The log of a whole run, in UTF-8: version, command line, destination, each member, exit code.
TEST_F(UnattendedTest, LogTellsTheWholeRunInUtf8) {
    const std::string folder = Folder("citt\xE0");  // code page 1252: a grave
    EXPECT_EQ(Run("run_plain.exe", "/S \"/LOG=" + kLog + "\" /D=" + folder), 0u);
    const std::string utf8Folder = Folder("citt\xC3\xA0");
    EXPECT_EQ(ReadAll(kLog), "version: Zavvo SFX " ZAVVO_VERSION "\r\ncommand: \"" + ui::FixturePath("run_plain.exe") +
                                 "\" /S \"/LOG=" + kLog + "\" /D=" + utf8Folder + "\r\ndestination: " + utf8Folder +
                                 "\\\r\nextracted: Leggimi.txt\r\nextracted: cartella/dati.txt\r\nexit: 0\r\n");
}

// A file another program holds open cannot be replaced: the log names it, with the system's reason
// and the Windows error number (32, a sharing violation), and goes on with the next member.
TEST_F(UnattendedTest, LockedFileIsNamedWithTheSystemsReasonAndNumber) {
    const std::string folder = Folder("bloccato");
    CreateDirectoryA(folder.c_str(), nullptr);
    run::WriteAll(folder + "\\Leggimi.txt", "vecchio");
    HANDLE held = CreateFileA((folder + "\\Leggimi.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Run("run_plain.exe", "/S /LOG=" + kLog + " /D=" + folder), 50u);
    CloseHandle(held);
    const std::string log = ReadAll(kLog);
    size_t at = log.find("\r\nfailed: Leggimi.txt: ");
    ASSERT_NE(at, std::string::npos) << log;
    size_t end = log.find("\r\n", at + 2);
    EXPECT_TRUE(Has(log.substr(at, end - at), " (error 32)")) << log;
    EXPECT_GT(end - at, std::string("\r\nfailed: Leggimi.txt:  (error 32)").size()) << "no reason text";
    EXPECT_TRUE(Has(log, "\r\nextracted: cartella/dati.txt\r\nexit: 50\r\n")) << log;
    EXPECT_EQ(ReadAll(folder + "\\Leggimi.txt"), "vecchio");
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

// /PWFILE= reads the password from the file's first line, in either encoding, with or without a
// byte-order mark and whatever its line end; the log never holds it.
TEST_F(UnattendedTest, PasswordFileOpensEncryptedMembers) {
    const std::string file = Folder("parola.txt");
    struct Row {
        const char* fixture;
        std::string content;  // of the password file
        DWORD code;
        const char* member;  // extracted when the code is 0
    } rows[] = {
        {"unattended_password.exe", "citt\xC3\xA0\r\naltro\r\n", 0, "cifrato\\cifrato.txt"},  // UTF-8
        {"unattended_password.exe",
         "\xEF\xBB\xBF"
         "citt\xC3\xA0\n",
         0, "cifrato\\cifrato.txt"},                                         // with its mark
        {"unattended_password.exe", "citt\xE0", 0, "cifrato\\cifrato.txt"},  // code page 1252
        {"run_password_flat.exe", "segreto\n", 0, "run_password_flat\\b.txt"},
        {"run_password_flat.exe", "sbagliata\r\n", 82, nullptr},
        {"run_password_long.exe", "", 0, "run_password_long\\lungo.txt"},  // below
    };
    for (int i = 0; i < 10; ++i) {
        rows[5].content += "segreto-";
    }
    rows[5].content += "oltre\n";  // the first 80 characters are the password, as the prompt takes them
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        run::RemoveTree(Folder("cifrato"));
        run::WriteAll(file, row.content);
        EXPECT_EQ(Run(row.fixture, "/S /LOG=" + kLog + " /PWFILE=" + file), row.code);
        if (row.member) {
            EXPECT_TRUE(run::Exists(Folder(row.member)));
        }
        const std::string log = ReadAll(kLog);
        EXPECT_FALSE(Has(log, "citt")) << log;
        EXPECT_FALSE(Has(log, "segreto\r") || Has(log, "sbagliata")) << log;
    }
}

TEST_F(UnattendedTest, PasswordFileThatCannotBeReadStopsTheRunBeforeAnything) {
    EXPECT_EQ(Run("unattended_password.exe", "/S /LOG=" + kLog + " /PWFILE=" + Folder("nessuna.txt")), 93u);
    EXPECT_FALSE(run::Exists(Folder("cifrato")));
    const std::string log = ReadAll(kLog);
    EXPECT_TRUE(Has(log, "\r\nerror: cannot read the /PWFILE= file: " + Folder("nessuna.txt") + "\r\nexit: 93\r\n"))
        << log;
}

TEST_F(UnattendedTest, WaitsForTheProgramAndExitsWithItsCode) {
    const std::string record = Folder("attesa\\probe.txt");
    EXPECT_EQ(Run("unattended_exit7.exe", "/S /LOG=" + kLog), 7u);
    // The probe writes its record as it ends: there when the stub has ended.
    EXPECT_TRUE(run::Exists(record));
    EXPECT_EQ(run::ProbeLines(record)[1], "arg=wait=2500");
    std::string log = ReadAll(kLog);
    EXPECT_TRUE(Has(log, "\r\nrun: C:/zavvo-run/attesa\\run_probe.exe\r\nrun exit: 7\r\nexit: 7\r\n")) << log;

    run::RemoveTree(Folder("attesa"));
    EXPECT_EQ(Run("unattended_exit7.exe", "/S /NORUN /LOG=" + kLog), 0u);
    EXPECT_TRUE(run::Exists(Folder("attesa\\dati.txt")));
    EXPECT_FALSE(run::Exists(record));
    EXPECT_FALSE(Has(ReadAll(kLog), "run:"));
}

TEST_F(UnattendedTest, ProgramThatCannotBeStartedHasItsOwnCode) {
    EXPECT_EQ(Run("unattended_missing.exe", "/S /LOG=" + kLog), 94u);
    EXPECT_TRUE(run::Exists(Folder("mancante\\dati.txt")));
    const std::string log = ReadAll(kLog);
    EXPECT_TRUE(Has(log, "\r\nrun: not started: ")) << log;
    EXPECT_TRUE(Has(log, " (error 2)\r\nexit: 94\r\n")) << log;
}

}  // namespace
