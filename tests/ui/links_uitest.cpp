// Links in the destination of a self-extracting file, as a user meets them: the file is started, its
// dialog clicked, its overwrite prompt answered. The links are Unix symbolic links made from the
// Linux side (Wine's own "mklink /J" can report success and make nothing), each checked to be a link
// first; the Linux side compares the folder outside the destination before and after the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "tests/common/wine_paths.h"
#include "ui_driver.h"

namespace {

// Runs shell lines on the Linux side with $d (the destination) and $o (the folder outside) set;
// answers the exit status as text. A Linux process gives Wine no handle to wait on: the script
// signals through a done file.
std::string Shell(const std::string& destination, const std::string& outside, const std::string& lines) {
    const std::string done = std::string(run::kRoot) + "-links.done";
    DeleteFileA(done.c_str());
    const std::string script = std::string(run::kRoot) + "-links.sh";
    std::string text = "d='" + UnixPath(destination) + "'\no='" + UnixPath(outside) +
                       "'\nsnapshot() { (cd \"$o\" && find . -printf '%y %m %s %p\\n' | sort && "
                       "find . -type f -exec cat {} +); }\n{\n" +
                       lines + "\n} >\"$o.log\" 2>&1\necho $? >'" + UnixPath(done) + ".part'\nmv '" + UnixPath(done) +
                       ".part' '" + UnixPath(done) + "'\n";
    run::WriteAll(script, text);
    std::string command = "/bin/sh \"" + UnixPath(script) + "\"";  // Windows quoting
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA("/bin/sh", &command[0], 0, 0, FALSE, 0, 0, 0, &startup, &process)) {
        return "no shell";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (DWORD start = GetTickCount(); GetTickCount() - start < ui::kWait; Sleep(20)) {
        if (run::Exists(done)) {
            std::string status = run::ReadAll(done);
            DeleteFileA(done.c_str());
            DeleteFileA(script.c_str());
            return status.substr(0, status.find('\n'));
        }
    }
    return "timeout";
}

class LinksTest : public ::testing::Test {
  protected:
    // Links are removed from the Linux side: a removal through Wine reaches what they lead to.
    void SetUp() override { Clean(); }
    void TearDown() override {
        ui::Stop(target_);
        Clean();
    }
    void Clean() {
        CreateDirectoryA(run::kRoot, nullptr);
        CreateDirectoryA(outside_.c_str(), nullptr);
        Shell(destination_, outside_, "chmod -R u+w \"$o\"; rm -rf \"$d\" \"$o\"/* \"$o.before\"");
        run::RemoveTree(run::kRoot);
        run::RemoveTree(outside_);
        DeleteFileA((outside_ + ".log").c_str());
        // Both stay, empty: the Linux paths of what lies in them are asked for.
        CreateDirectoryA(run::kRoot, nullptr);
        CreateDirectoryA(outside_.c_str(), nullptr);
    }
    std::string Log() { return run::ReadAll(outside_ + ".log"); }

    const std::string destination_ = run::Folder("run_plain");
    const std::string outside_ = std::string(run::kRoot) + "-fuori";
    ui::Target target_;
};

// run_plain.exe holds Leggimi.txt and cartella/dati.txt. A link to a read-only file stands at
// Leggimi.txt and a link to a folder at cartella: the prompt asks about Leggimi.txt, "&Si" puts the
// member's own file in place of the link, cartella is not entered (the run fails with result 2),
// and nothing outside changes.
TEST_F(LinksTest, NothingIsWrittenThroughTheLinksOfTheDestination) {
    if (UnixPath(run::kRoot).empty()) {
        GTEST_SKIP() << "needs Wine: the links are made from the Linux side";
    }
    ASSERT_EQ(Shell(destination_, outside_,
                    "mkdir -p \"$d\" \"$o/cartella\" && printf vecchio >\"$o/Leggimi.txt\" && "
                    "chmod 444 \"$o/Leggimi.txt\" && ln -s \"$o/Leggimi.txt\" \"$d/Leggimi.txt\" && "
                    "ln -s \"$o/cartella\" \"$d/cartella\" && test -L \"$d/Leggimi.txt\" && test -L \"$d/cartella\" && "
                    "snapshot >\"$o.before\""),
              "0")
        << Log();
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_plain.exe")));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    HWND extracting = run::WaitForCaption(target_, std::string("Leggimi.txt") + kTextExistsCaption);
    ASSERT_TRUE(extracting);
    ui::Click(extracting, IDC_EXTRACTING_YES);
    run::ExpectRunBox(target_, std::string(kTextArchiveReadError) + "\r\n" + kTextNotExtracted, ui::Icon::Error);
    EXPECT_TRUE(run::WaitForFocus(target_, GetDlgItem(dialog, IDC_MAIN_CLOSE)));
    ui::Click(dialog, IDC_MAIN_CLOSE);
    DWORD code = 99;
    EXPECT_TRUE(ui::WaitForExit(target_, ui::kWait, &code));
    EXPECT_EQ(run::ReadAll(destination_ + "\\Leggimi.txt"), "Leggimi: prova di estrazione.\r\n");
    EXPECT_EQ(Shell(destination_, outside_,
                    "test ! -L \"$d/Leggimi.txt\" && test -L \"$d/cartella\" && snapshot | diff \"$o.before\" - && "
                    "rm \"$o.before\""),
              "0")
        << Log();
}

}  // namespace
