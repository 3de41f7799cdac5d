// Configured destinations that name their folder indirectly, as a publisher writes them and as an
// administrator's script runs them: registry values (set and missing, in the 32-bit and the 64-bit
// view), environment variables, %PROG% and %WINSYS%; unattended (/S, exact exit codes, no window)
// and in the main dialog. Run in the 32-bit prefix and again in the 64-bit one, where the stub runs
// under WOW64: the expected folders are asked of the system by this (32-bit) program, so each run
// checks what that prefix gives.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "ui_driver.h"

namespace {

const char kRoot[] = "C:\\zavvo-dest";
const char kKey[] = "Software\\ZavvoDestinationTest";
const char kMachineKey[] = "SOFTWARE\\ZavvoDestinationTest";
const char kLeaf[] = "ZavvoDestinationTest";
const char kMember[] = "\\leggimi.txt";
const char kContent[] = "destinazione\r\n";

std::string Under(const std::string& name) {
    return std::string(kRoot) + "\\" + name;
}

std::string Variable(const char* name) {
    char value[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n < sizeof value ? value : "";
}

bool UnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The folder a 32-bit program's writes to the system folder land in.
std::string SystemFolderWritten() {
    char folder[MAX_PATH] = "";
    if (UnderWow64()) {
        GetSystemWow64DirectoryA(folder, sizeof folder);
    } else {
        GetSystemDirectoryA(folder, sizeof folder);
    }
    return folder;
}

// The program-files folder as the 32-bit view of the registry stores it.
std::string ProgramFilesOf32BitView() {
    char stored[MAX_PATH] = "";
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return "";
    }
    DWORD size = sizeof stored;
    RegQueryValueExA(key, "ProgramFilesDir", NULL, NULL, reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
    return stored;
}

// The value Dir under HKLM\kMachineKey in the 64-bit view only (a 64-bit installer's), or removed.
bool SetMachineValue(const char* value) {
    REGSAM view = UnderWow64() ? KEY_WOW64_64KEY : 0;
    if (!value) {
        return RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kMachineKey, view, 0) == ERROR_SUCCESS;
    }
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMachineKey, 0, NULL, 0, KEY_WRITE | view, NULL, &key, NULL) !=
        ERROR_SUCCESS) {
        return false;
    }
    LONG r = RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

class DestinationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clear();
        CreateDirectoryA(kRoot, nullptr);
    }
    void TearDown() override {
        ui::Stop(target_);
        Clear();
    }
    void Clear() {
        run::RemoveTree(kRoot);
        for (const std::string& folder :
             {ProgramFilesOf32BitView(), Variable("ProgramW6432"), SystemFolderWritten(), Variable("APPDATA")}) {
            if (!folder.empty()) {
                run::RemoveTree(folder + "\\" + kLeaf);
            }
        }
        ui::DeleteUserKey(kKey);
        SetMachineValue(nullptr);
        SetEnvironmentVariableA("ZavvoDestinazione", nullptr);
    }

    // Runs fixture with arguments to its end: its exit code, and no window of it on the way.
    DWORD RunSilently(const char* fixture, const std::string& arguments = "/S") {
        if (!ui::Start(target_, ui::FixturePath(fixture), arguments)) {
            return run::kNoExitCode;
        }
        DWORD code = run::kNoExitCode;
        int windows = -1;
        EXPECT_TRUE(ui::WatchUntilExit(target_, ui::kWait, &code, &windows)) << fixture;
        EXPECT_EQ(windows, 0) << fixture << " showed a window";
        ui::Stop(target_);
        return code;
    }

    // The stub starts in the fixtures' folder: a destination that resolves to nothing must never
    // put the files there.
    static std::string CurrentDirectory() {
        std::string folder = ui::FixturePath("x");
        return folder.substr(0, folder.size() - 2);
    }
    static bool CurrentDirectoryUntouched() { return !run::Exists(CurrentDirectory() + kMember); }

    ui::Target target_;
};

// A registry destination under /S: the value's folder while it is there; once it is gone, 96 with
// nothing written (not into the current directory either); /D= still names a folder of its own.
TEST_F(DestinationTest, RegistryValueUnderSilent) {
    ASSERT_TRUE(ui::SetUserValue(kKey, "Dir", Under("registro").c_str()));
    EXPECT_EQ(RunSilently("dest_hkcu.exe"), 0u);
    EXPECT_EQ(run::ReadAll(Under("registro\\Listino") + kMember), kContent);
    ui::DeleteUserKey(kKey);
    EXPECT_EQ(RunSilently("dest_hkcu.exe"), 96u);
    EXPECT_TRUE(CurrentDirectoryUntouched());
    EXPECT_EQ(RunSilently("dest_hkcu.exe", "/S /D=" + Under("scelta")), 0u);
    EXPECT_EQ(run::ReadAll(Under("scelta") + kMember), kContent);
    EXPECT_TRUE(CurrentDirectoryUntouched());
}

// A value that names no folder under /S, with or without a suffix: empty, or blanks alone (which the
// destination check drops) are 96; no folder is made from them and nothing lands in the current
// directory or in the root of its drive.
TEST_F(DestinationTest, RegistryValueOfBlanksUnderSilent) {
    for (const char* value : {"", "   ", " \t "}) {
        SCOPED_TRACE(std::string("[") + value + "]");
        ASSERT_TRUE(ui::SetUserValue(kKey, "Dir", value));
        EXPECT_EQ(RunSilently("dest_hkcu_value.exe"), 96u);
        EXPECT_TRUE(CurrentDirectoryUntouched());
        EXPECT_FALSE(run::Exists(CurrentDirectory().substr(0, 2) + kMember));
    }
}

// A value that a 64-bit installer wrote under HKLM\SOFTWARE: the 32-bit stub's own view lacks it under
// WOW64, and the 64-bit view gives it.
TEST_F(DestinationTest, MachineValueOfThe64BitView) {
    if (!SetMachineValue(Under("macchina").c_str())) {
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
    }
    EXPECT_EQ(RunSilently("dest_hklm.exe"), 0u);
    EXPECT_EQ(run::ReadAll(Under("macchina\\Listino") + kMember), kContent);
    SetMachineValue(nullptr);
    EXPECT_EQ(RunSilently("dest_hklm.exe"), 96u);
    EXPECT_TRUE(CurrentDirectoryUntouched());
}

// %NAME% takes the variable from the environment the file is started with; one that is not set
// leaves a destination that names nothing.
TEST_F(DestinationTest, EnvironmentVariablesUnderSilent) {
    EXPECT_EQ(RunSilently("dest_variable.exe"), 96u);
    EXPECT_TRUE(CurrentDirectoryUntouched());
    ASSERT_TRUE(SetEnvironmentVariableA("ZavvoDestinazione", Under("variabile").c_str()));
    EXPECT_EQ(RunSilently("dest_variable.exe"), 0u);
    EXPECT_EQ(run::ReadAll(Under("variabile\\Listino") + kMember), kContent);
    const std::string appData = Variable("APPDATA");
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(RunSilently("dest_appdata.exe"), 0u);
    EXPECT_EQ(run::ReadAll(appData + "\\" + kLeaf + kMember), kContent);
}

// Where %PROG%, %WINSYS% and %ProgramW6432% put the files: the 32-bit program-files folder (under WOW64
// "... (x86)"), the 32-bit system folder (SysWOW64 under WOW64) and the 64-bit program-files folder,
// a variable that 32-bit Windows does not set.
TEST_F(DestinationTest, SystemFoldersUnderSilent) {
    EXPECT_EQ(RunSilently("dest_prog.exe"), 0u);
    EXPECT_EQ(run::ReadAll(ProgramFilesOf32BitView() + "\\" + kLeaf + kMember), kContent);
    EXPECT_EQ(RunSilently("dest_winsys.exe"), 0u);
    EXPECT_EQ(run::ReadAll(SystemFolderWritten() + "\\" + kLeaf + kMember), kContent);
    const std::string programs64 = Variable("ProgramW6432");
    if (UnderWow64()) {
        ASSERT_FALSE(programs64.empty());
        EXPECT_NE(programs64, ProgramFilesOf32BitView());
        EXPECT_EQ(RunSilently("dest_program_w6432.exe"), 0u);
        // A 32-bit process reaches the 64-bit program-files folder unredirected.
        EXPECT_EQ(run::ReadAll(programs64 + "\\" + kLeaf + kMember), kContent);
    } else if (programs64.empty()) {
        EXPECT_EQ(RunSilently("dest_program_w6432.exe"), 96u);
    }
}

// The main dialog shows every destination as resolved: the folder the files will land in, the
// current directory where the registry has no value (the user sees it and may change it).
TEST_F(DestinationTest, MainDialogShowsTheResolvedFolder) {
    ASSERT_TRUE(SetEnvironmentVariableA("ZavvoDestinazione", Under("variabile").c_str()));
    const struct {
        const char* fixture;
        std::string shown;
    } rows[] = {
        {"dest_variable.exe", Under("variabile\\Listino")},
        {"dest_winsys.exe", SystemFolderWritten() + "\\" + kLeaf + "\\"},
        {"dest_prog.exe", ProgramFilesOf32BitView() + "\\" + kLeaf},
        {"dest_hkcu.exe", CurrentDirectory()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        ASSERT_TRUE(ui::Start(target_, ui::FixturePath(row.fixture)));
        HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), row.shown);
        ui::Click(dialog, IDC_MAIN_CLOSE);
        EXPECT_NE(run::ExitCodeOf(target_), run::kNoExitCode);
        ui::Stop(target_);
    }
}

// Blanks typed after the folder in the destination box are dropped: the files land in the folder
// without them, and no error is shown.
TEST_F(DestinationTest, TrailingBlanksTypedInTheBoxAreDropped) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("dest_plain.exe")));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    run::SetChildText(dialog, IDC_MAIN_DESTINATION, (Under("spazi") + "   ").c_str());
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_NE(run::ExitCodeOf(target_), run::kNoExitCode);
    EXPECT_EQ(run::ReadAll(Under("spazi") + kMember), kContent);
}

// Two members that Windows takes for one file: the second is written over the first (under /S the
// policy "ask" replaces), and the run ends with the warning, 1, not a silent 0.
TEST_F(DestinationTest, MembersThatAreOneFileOnWindowsAreAWarning) {
    EXPECT_EQ(RunSilently("fold_names.exe"), 1u);
    EXPECT_EQ(run::ReadAll(Under("piegati\\Dati\\Nota.txt")), "secondo\r\n");
}

}  // namespace
