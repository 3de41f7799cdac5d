// Unattended use as an administrator's script meets it: /S extracts with no window at all and
// exits with the engine's result code; /D= names the folder (blanks and all, nothing expanded),
// also for the main dialog; "ask" counts as "overwrite"; encrypted members fail as with an empty
// password; /NORUN keeps the after-extraction command from running; without /S, /? and an unknown
// word list the switches (unattended_uitest.cpp has the lines refused under /S). Real
// self-extracting files from zavvo-mksfx, real files on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

using run::Folder;
using run::ReadAll;

// The x at which each line's text after its tabs starts, as a message box draws the text: its
// font is the message font, and DrawText puts a tab stop every eight average character widths.
std::vector<int> ColumnStarts(const std::string& text) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<int> starts;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(begin, end - begin);
        size_t tabs = line.find_last_of('\t');
        if (tabs != std::string::npos) {
            RECT r = {0, 0, 0, 0};
            DrawTextA(dc, line.c_str(), static_cast<int>(tabs + 1), &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
            starts.push_back(r.right);
        }
        begin = end + 1;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return starts;
}

class SilentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
    void TearDown() override { run::RemoveTree(run::kRoot); }

    // Runs fixture with arguments to its end: the exit code (run::kNoExitCode when it did not start
    // or end), and no visible top-level window of the program on the way.
    DWORD RunWithoutWindows(const char* fixture, const std::string& arguments) {
        if (!ui::Start(target_, ui::FixturePath(fixture), arguments)) {
            return run::kNoExitCode;
        }
        DWORD code = run::kNoExitCode;
        int windows = -1;
        EXPECT_TRUE(ui::WatchUntilExit(target_, ui::kWait, &code, &windows)) << fixture << " " << arguments;
        EXPECT_EQ(windows, 0) << fixture << " " << arguments << " showed a window";
        return code;
    }

    // The switches box (after "Opzione non valida: ..." for an unknown word), answered with OK.
    void ExpectSwitchesBox(const std::string& text, ui::Icon icon) {
        HWND box = ui::WaitForMessageBox(target_);
        ASSERT_TRUE(box);
        ui::MessageBoxView view = ui::ReadMessageBox(box);
        EXPECT_EQ(view.caption, kTextHelpCaption);
        EXPECT_EQ(view.text, text);
        EXPECT_STREQ(ui::IconName(view.icon), ui::IconName(icon));
        EXPECT_TRUE(view.ok);
        EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    }

    ui::Target target_;
};

TEST_F(SilentTest, ExtractsTheTreeWithoutAnyWindowAndExitsWithZero) {
    EXPECT_EQ(RunWithoutWindows("silent_tree.exe", "/S"), 0u);
    std::string binary;
    for (int i = 0; i < 600; ++i) {
        for (int b = 0; b < 256; ++b) {
            binary += static_cast<char>(b);
        }
    }
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "testo ";
    }
    EXPECT_EQ(ReadAll(Folder("silent_tree\\Leggimi.txt")), "Installazione silenziosa.\r\n");
    EXPECT_EQ(ReadAll(Folder("silent_tree\\bin\\dati.bin")), binary);
    EXPECT_EQ(ReadAll(Folder("silent_tree\\bin\\vuoto.dat")), "");
    EXPECT_EQ(ReadAll(Folder("silent_tree\\doc\\guide\\capitolo uno.txt")), text);
    EXPECT_EQ(ReadAll(Folder("silent_tree\\doc\\guide\\vuota\\.keep")), "x");
}

// The libraries a program loads after its own image, each as the last component of its path, lower
// case; the exit code through *exitCode. The program runs under this test as its debugger.
std::vector<std::string> LibrariesLoadedBy(const std::string& exePath, const std::string& arguments, DWORD* exitCode) {
    std::vector<std::string> names;
    std::string line = "\"" + exePath + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    *exitCode = run::kNoExitCode;
    if (!CreateProcessA(exePath.c_str(), &line[0], NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup,
                        &process)) {
        return names;
    }
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, ui::kWait)) {
            break;
        }
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
            char path[MAX_PATH];
            DWORD n = GetFinalPathNameByHandleA(event.u.LoadDll.hFile, path, MAX_PATH, 0);
            if (n > 0 && n < MAX_PATH) {
                std::string name = path;
                name = name.substr(name.find_last_of('\\') + 1);
                CharLowerA(&name[0]);
                names.push_back(name);
            }
        }
        if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile) {
            CloseHandle(event.u.LoadDll.hFile);
        }
        if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile) {
            CloseHandle(event.u.CreateProcessInfo.hFile);
        }
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
            event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            status = DBG_EXCEPTION_NOT_HANDLED;
        }
        bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        if (exited) {
            *exitCode = event.u.ExitProcess.dwExitCode;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited) {
            break;
        }
    }
    WaitForSingleObject(process.hProcess, ui::kWait);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return names;
}

// A silent run loads nothing its windows alone would use: neither the common controls nor a rich-edit
// library (under Wine the common controls' start alone starts the desktop process). Without /S the
// stub still loads both, and the main dialog shows.
TEST_F(SilentTest, LoadsNoLibraryOfTheWindows) {
    const char* windowsOnly[] = {"comctl32.dll", "riched32.dll", "riched20.dll"};
    DWORD code = run::kNoExitCode;
    std::vector<std::string> silent = LibrariesLoadedBy(ui::FixturePath("silent_tree.exe"), "/S", &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadAll(Folder("silent_tree\\Leggimi.txt")), "Installazione silenziosa.\r\n");
    EXPECT_FALSE(silent.empty());
    for (const char* library : windowsOnly) {
        for (const std::string& name : silent) {
            EXPECT_NE(name, library) << "loaded under /S";
        }
    }

    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("silent_tree.exe")));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    char className[64] = "";
    GetClassNameA(GetDlgItem(dialog, IDC_MAIN_MESSAGE), className, sizeof className);
    EXPECT_STRCASEEQ(className, "RichEdit");
    ui::Click(dialog, IDC_MAIN_CLOSE);
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);
}

TEST_F(SilentTest, DamagedArchivesExitWithTheEngineCodeAndShowNothing) {
    struct Row {
        const char* fixture;
        DWORD code;
    } rows[] = {
        {"run_damaged.exe", 2},   // b.txt's data damaged: a data error, the run goes on
        {"run_method.exe", 220},  // a local header with a method that has no decoder
        {"too_short.exe", 95},    // no configuration block the stub can read
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RunWithoutWindows(row.fixture, "/S"), row.code) << row.fixture;
        ui::Stop(target_);
    }
    EXPECT_EQ(ReadAll(Folder("run_damaged\\a.txt")), "primo file\r\n");
}

TEST_F(SilentTest, FolderAfterDIsTheRestOfTheLineBlanksAndAll) {
    // Lower-case switches, and a "%TEMP%" that stays a folder name.
    EXPECT_EQ(RunWithoutWindows("run_plain.exe", "/s /d=C:\\zavvo-run\\con spazi\\%TEMP% qui"), 0u);
    EXPECT_EQ(ReadAll(Folder("con spazi\\%TEMP% qui\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n");
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
}

// As scripts and the programs that start others write it: the /D= argument quoted whole or after
// "/D=", quoted switches, blanks at the end of the line.
TEST_F(SilentTest, QuotedArgumentsAndTrailingBlanksNameTheFolder) {
    struct Row {
        const char* arguments;
        const char* folder;
    } rows[] = {
        {"/S \"/D=C:\\zavvo-run\\tra virgolette\"", "tra virgolette"},
        {"\"/S\" /D=\"C:\\zavvo-run\\dopo l'uguale\"", "dopo l'uguale"},
        {"/S /D=C:\\zavvo-run\\spazi in coda   ", "spazi in coda"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RunWithoutWindows("run_plain.exe", row.arguments), 0u) << row.arguments;
        ui::Stop(target_);
        EXPECT_EQ(ReadAll(Folder(std::string(row.folder) + "\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n")
            << row.arguments;
    }
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
}

// An empty /D= names nothing (96), a /D= that names a file is no folder to extract into (98):
// nothing written.
TEST_F(SilentTest, EmptyFolderOrAFileIsRefusedWithItsOwnCode) {
    run::WriteAll(Folder("un file"), "resto");
    const struct {
        const char* arguments;
        DWORD code;
    } rows[] = {{"/S /D=", 96}, {"/S /D=\"\"", 96}, {"/S /D=C:\\zavvo-run\\un file", 98}};
    for (const auto& row : rows) {
        EXPECT_EQ(RunWithoutWindows("run_plain.exe", row.arguments), row.code) << row.arguments;
        ui::Stop(target_);
    }
    EXPECT_EQ(ReadAll(Folder("un file")), "resto");
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
    EXPECT_FALSE(run::Exists(ui::FixturePath("Leggimi.txt")));
}

TEST_F(SilentTest, AskCountsAsOverwrite) {
    run::WriteAll(Folder("run_overwrite\\f1.txt"), "vecchio");
    run::WriteAll(Folder("run_overwrite\\f4.txt"), "vecchio");
    EXPECT_EQ(RunWithoutWindows("run_overwrite.exe", "/S"), 0u);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(ReadAll(Folder("run_overwrite\\f" + std::to_string(i) + ".txt")),
                  "nuovo " + std::to_string(i) + "\r\n");
    }
}

// 82 with or without a folder entry beside the encrypted files: a folder opens nothing a password guards.
TEST_F(SilentTest, EncryptedMembersFailAsWithAnEmptyPassword) {
    EXPECT_EQ(RunWithoutWindows("run_password_flat.exe", "/S"), 82u);
    EXPECT_FALSE(run::Exists(Folder("run_password_flat\\a.txt")));
    EXPECT_FALSE(run::Exists(Folder("run_password_flat\\b.txt")));
    ui::Stop(target_);
    EXPECT_EQ(RunWithoutWindows("run_password.exe", "/S"), 82u);
    EXPECT_FALSE(run::Exists(Folder("run_password\\a.txt")));
    EXPECT_FALSE(run::Exists(Folder("run_password\\cartella\\b.txt")));
}

TEST_F(SilentTest, AfterExtractionCommandRunsUnlessNoRun) {
    const std::string record = Folder("run_probe_direct\\probe.txt");
    EXPECT_EQ(RunWithoutWindows("run_probe_direct.exe", "/S"), 0u);
    ASSERT_TRUE(run::WaitForFile(record));
    EXPECT_EQ(run::ProbeLines(record)[1], "arg=solo");
    ui::Stop(target_);
    run::RemoveTree(Folder("run_probe_direct"));

    EXPECT_EQ(RunWithoutWindows("run_probe_direct.exe", "/NORUN /S"), 0u);
    EXPECT_TRUE(run::Exists(Folder("run_probe_direct\\data.txt")));
    EXPECT_FALSE(run::WaitForFile(record, 2000)) << "the probe ran under /NORUN";
}

TEST_F(SilentTest, HelpListsTheSwitchesAndExitsWithZero) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_plain.exe"), "/?"));
    ExpectSwitchesBox(kTextSwitches, ui::Icon::Information);
    // Two columns: every switch's text starts at the same tab stop.
    std::vector<int> starts = ColumnStarts(kTextSwitches);
    ASSERT_EQ(starts.size(), 4u);
    for (int start : starts) {
        EXPECT_EQ(start, starts[0]);
    }
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
}

TEST_F(SilentTest, UnknownSwitchIsNamedBeforeTheListWithTheErrorIconAndExitsWithNinety) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_plain.exe"), "/Quiet"));
    ExpectSwitchesBox(std::string("Opzione non valida: /Quiet\n\n") + kTextSwitches, ui::Icon::Error);
    EXPECT_EQ(run::ExitCodeOf(target_), 90u);
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
}

TEST_F(SilentTest, FolderWithoutSilentFillsTheDestinationBox) {
    const std::string folder = "C:\\zavvo-run\\dal comando\\%TEMP%";
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_quiet.exe"), "/D=" + folder));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), folder);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(ReadAll(folder + "\\Leggimi.txt"), "Leggimi: prova di estrazione.\r\n");
}

}  // namespace
