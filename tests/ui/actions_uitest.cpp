// What the self-extractor starts, watched from outside: the after-extraction command (the probe
// program records the arguments and the working folder it was given), the INF installation through
// the system's installer (checked in the registry it writes), and the archiver button with a fake
// Vellicor registered for the current user. Real self-extracting files from zavvo-mksfx.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

using run::Folder;

// Where these tests put the programs the stub starts, apart from the extraction root.
const char kOwnRoot[] = "C:\\zavvo-actions";
const char kInstalledKey[] = "Software\\ZavvoRunTest";

std::string ProbeProgram() {
    return ui::WindowsPath(std::string(ZAVVO_BINARY_DIR) + "/tests/ui/run_probe.exe");
}

std::string ReadUserValue(const char* key, const char* name, bool* found = nullptr) {
    char value[512] = "";
    DWORD size = sizeof value - 1;
    HKEY k;
    bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) == ERROR_SUCCESS;
    if (ok) {
        ok = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
        RegCloseKey(k);
    }
    if (found) {
        *found = ok;
    }
    return ok ? std::string(value) : std::string();
}

// Polls the registry: the installer runs in a process of its own, after the stub has gone.
std::string WaitForUserValue(const char* key, const char* name) {
    DWORD start = GetTickCount();
    for (;;) {
        bool found = false;
        std::string value = ReadUserValue(key, name, &found);
        if (found || GetTickCount() - start >= ui::kWait) {
            return value;
        }
        Sleep(20);
    }
}

// Running processes whose program file is named name (any letter case), but for process except.
// (The fixture run_probe.exe bears the probe's name.)
int CountProcesses(const char* name, DWORD except = 0) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name) == 0 && entry.th32ProcessID != except) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

// The working folder a target started by ui::Start runs in: the fixture folder.
std::string FixtureFolder() {
    std::string path = ui::FixturePath("x");
    return path.substr(0, path.size() - 2);
}

class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clear();
        CreateDirectoryA(run::kRoot, nullptr);
        CreateDirectoryA(kOwnRoot, nullptr);
    }
    void TearDown() override {
        ui::Stop(target_);
        Clear();
    }
    static void Clear() {
        run::RemoveTree(run::kRoot);
        run::RemoveTree(kOwnRoot);
        ui::DeleteUserKey(kInstalledKey);
    }

    HWND Open(const std::string& exePath) {
        if (!ui::Start(target_, exePath)) {
            return nullptr;
        }
        return ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    }

    // The command comes after the success box: while the box is up the probe neither runs nor has
    // run (the stub starts it synchronously, so one started earlier would show up either way).
    void AnswerSuccessBox(const std::string& record) {
        HWND box = ui::WaitForMessageBox(target_);
        ASSERT_TRUE(box);
        EXPECT_EQ(ui::ReadMessageBox(box).text, kTextSuccess);
        EXPECT_EQ(CountProcesses("run_probe.exe", target_.process.dwProcessId), 0);
        EXPECT_FALSE(run::Exists(record));
        EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    }

    ui::Target target_;
};

// "><run_probe.exe|uno \"due parole\" ><data.txt /d \"><.\"" in a folder with a blank: the placeholder
// without its backslash names the extracted program, and the text after "|" reaches it with the
// folder in place of each placeholder as plain text: unquoted, the blank splits it in two arguments;
// quoted by the configuration and ended with ".", it is one, whose "\" does not escape the quote.
// The program runs in the stub's own working folder.
TEST_F(ActionTest, ProbeGetsTheFolderAndTheArgumentsAfterTheSuccessBox) {
    HWND dialog = Open(ui::FixturePath("run_probe.exe"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(ui::ChildVisible(dialog, IDC_MAIN_RUN_AFTER));
    EXPECT_TRUE(ui::ChildEnabled(dialog, IDC_MAIN_RUN_AFTER));
    EXPECT_TRUE(ui::ChildChecked(dialog, IDC_MAIN_RUN_AFTER));
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_RUN_AFTER),
              "Dopo l'estrazione, esegui run_probe.exe|uno \"due parole\" ><data.txt /d \"><.\"");
    const std::string record = Folder("probe cartella\\probe.txt");
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    AnswerSuccessBox(record);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    ASSERT_TRUE(run::WaitForFile(record));
    std::vector<std::string> expected = {"cwd=" + FixtureFolder(),
                                         "arg=uno",
                                         "arg=due parole",
                                         "arg=C:/zavvo-run/probe",
                                         "arg=cartella\\data.txt",
                                         "arg=/d",
                                         "arg=C:/zavvo-run/probe cartella\\."};
    EXPECT_EQ(run::ProbeLines(record), expected);
}

// Without the question the check box is hidden and the command runs at once; "><\" is absorbed
// into one separator.
TEST_F(ActionTest, WithoutTheQuestionTheCommandAlwaysRuns) {
    HWND dialog = Open(ui::FixturePath("run_probe_direct.exe"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(ui::ChildVisible(dialog, IDC_MAIN_RUN_AFTER));
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    const std::string record = Folder("run_probe_direct\\probe.txt");
    ASSERT_TRUE(run::WaitForFile(record));
    std::vector<std::string> expected = {"cwd=" + FixtureFolder(), "arg=solo"};
    EXPECT_EQ(run::ProbeLines(record), expected);
}

// Extraction at once: the dialog is never seen, the success box and then the command still come;
// a second "|" belongs to the parameters.
TEST_F(ActionTest, ExtractAtOnceStillRunsTheCommand) {
    const std::string record = Folder("action_at_once\\probe.txt");
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("action_at_once.exe")));
    ASSERT_TRUE(ui::WaitForMessageBox(target_));
    EXPECT_FALSE(ui::WaitForDialog(target_, IDC_MAIN_DESTINATION, 0));
    AnswerSuccessBox(record);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    ASSERT_TRUE(run::WaitForFile(record));
    std::vector<std::string> expected = {"cwd=" + FixtureFolder(), "arg=primo|secondo"};
    EXPECT_EQ(run::ProbeLines(record), expected);
}

// The stub starts its command before it ends, so once it has gone the probe either still runs or has
// written its record: neither must be there.
TEST_F(ActionTest, UntickedCheckBoxRunsNothing) {
    HWND dialog = Open(ui::FixturePath("run_probe.exe"));
    ASSERT_TRUE(dialog);
    run::SendChild(dialog, IDC_MAIN_RUN_AFTER, BM_CLICK, 0, 0);
    EXPECT_FALSE(ui::ChildChecked(dialog, IDC_MAIN_RUN_AFTER));
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    AnswerSuccessBox(Folder("probe cartella\\probe.txt"));
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_TRUE(run::Exists(Folder("probe cartella\\run_probe.exe")));
    EXPECT_EQ(CountProcesses("run_probe.exe"), 0);
    EXPECT_FALSE(run::Exists(Folder("probe cartella\\probe.txt")));
}

// A file type whose "open" command is a copy of the probe, for documents. In the machine's classes:
// Wine's HKEY_CLASSES_ROOT does not take the current user's.
class DocumentType {
  public:
    explicit DocumentType(const std::string& program) {
        const std::string command = "\"" + program + "\" \"%1\"";
        ok_ = SetClassText(".zvt", kName) && SetClassText(".infx", kName) &&
              SetClassText("ZavvoProva\\shell\\open\\command", command.c_str());
    }
    ~DocumentType() {
        for (const char* key : {"ZavvoProva\\shell\\open\\command", "ZavvoProva\\shell\\open", "ZavvoProva\\shell",
                                "ZavvoProva", ".zvt", ".infx"}) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + key).c_str());
        }
    }
    bool registered() const { return ok_; }

  private:
    static constexpr char kClasses[] = "Software\\Classes\\";
    static constexpr char kName[] = "ZavvoProva";

    static bool SetClassText(const char* key, const char* text) {
        HKEY k;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + key).c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &k, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        LONG r = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
        RegCloseKey(k);
        return r == ERROR_SUCCESS;
    }
    bool ok_ = false;
};

// A document is opened through the shell with its file type's program. A name that merely contains
// ".INF" (".infx") goes to the INF installer instead, which fails on it silently: the document's
// program never runs, and the stub ends as after a successful action.
TEST_F(ActionTest, DocumentsOpenThroughTheirFileType) {
    const std::string folder = std::string(kOwnRoot) + "\\apri";
    const std::string program = folder + "\\apri.exe";
    const std::string record = folder + "\\probe.txt";
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(ProbeProgram().c_str(), program.c_str(), FALSE));
    DocumentType type(program);
    ASSERT_TRUE(type.registered());

    HWND dialog = Open(ui::FixturePath("action_document.exe"));
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    ASSERT_TRUE(run::WaitForFile(record));
    std::vector<std::string> expected = {"cwd=" + FixtureFolder(), "arg=C:\\zavvo-run\\action_document\\nota.zvt"};
    EXPECT_EQ(run::ProbeLines(record), expected);
    DeleteFileA(record.c_str());
    ui::Stop(target_);

    dialog = Open(ui::FixturePath("action_infx.exe"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_RUN_AFTER), "Dopo l'estrazione, installa dati.infx");
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_TRUE(run::Exists(Folder("action_infx\\dati.infx")));
    EXPECT_EQ(CountProcesses("apri.exe"), 0);
    EXPECT_FALSE(run::Exists(record));
}

// An INF command, in either letter case, goes to rundll32 and setupapi's InstallHinfSection, which
// writes the INF's value: it is installed, not opened. On NT the installer itself prefers the
// ".ntx86" section of DefaultInstall, so both give that value; whether the stub asks for the
// decorated section is checked on its command line in run_command_test.
TEST_F(ActionTest, InfFileIsInstalledThroughTheSystemInstaller) {
    for (const char* fixture : {"run_inf.exe", "run_inf_nt.exe"}) {  // "><setup.inf", "><SETUP.INF|.NTX86"
        SCOPED_TRACE(fixture);
        ui::DeleteUserKey(kInstalledKey);
        HWND dialog = Open(ui::FixturePath(fixture));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_RUN_AFTER).substr(0, 28), "Dopo l'estrazione, installa ");
        ui::Click(dialog, IDC_MAIN_EXTRACT);
        EXPECT_EQ(run::ExitCodeOf(target_), 0u);
        EXPECT_EQ(WaitForUserValue(kInstalledKey, "Installed"), "ntx86");
        ui::Stop(target_);
    }
}

// Replaces a file for one test and puts the original back.
class FileStandIn {
  public:
    FileStandIn(const std::string& path, const std::string& standIn) : path_(path), saved_(path + ".zavvo-saved") {
        moved_ = MoveFileExA(path_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        placed_ = CopyFileA(standIn.c_str(), path_.c_str(), FALSE) != 0;
    }
    ~FileStandIn() {
        DeleteFileA(path_.c_str());
        if (moved_) {
            MoveFileExA(saved_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    bool placed() const { return placed_; }

  private:
    std::string path_, saved_;
    bool moved_ = false, placed_ = false;
};

// The platform as Wine reports it to this one program. Windows 98: the stub takes rundll.exe and
// setupx.dll from the Windows folder, with the undecorated section although ".NTX86" was asked for;
// the probe stands in for rundll.exe (Wine has no 16-bit INF installer) and records its line.
// Win32s, neither family: nothing is started, neither installer runs and the INF stays uninstalled.
TEST_F(ActionTest, InstallerOfEachPlatformFamily) {
    const std::string archive = std::string(kOwnRoot) + "\\installa.exe";
    ASSERT_TRUE(CopyFileA(ui::FixturePath("run_inf_nt.exe").c_str(), archive.c_str(), FALSE));
    const char versionKey[] = "Software\\Wine\\AppDefaults\\installa.exe";
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string record = std::string(windows) + "\\probe.txt";
    for (const char* version : {"win98", "win31"}) {
        SCOPED_TRACE(version);
        const bool win98 = version == std::string("win98");
        ASSERT_TRUE(ui::SetUserValue(versionKey, "Version", version));
        DeleteFileA(record.c_str());
        {
            FileStandIn rundll(std::string(windows) + "\\rundll.exe", ProbeProgram());
            ASSERT_TRUE(rundll.placed());
            HWND dialog = Open(archive);
            EXPECT_TRUE(dialog);
            if (dialog) {
                ui::Click(dialog, IDC_MAIN_EXTRACT);
                EXPECT_EQ(run::ExitCodeOf(target_), 0u);
                if (win98) {
                    EXPECT_TRUE(run::WaitForFile(record));
                }
            }
            EXPECT_EQ(CountProcesses("rundll.exe") + CountProcesses("rundll32.exe"), 0);
            ui::Stop(target_);
        }
        ui::DeleteUserKey(versionKey);
        std::vector<std::string> expected = {"<missing>"};
        if (win98) {
            expected = {"cwd=" + std::string(kOwnRoot), "arg=setupx.dll,InstallHinfSection", "arg=DefaultInstall",
                        "arg=132", "arg=C:/zavvo-run/run_inf_nt\\SETUP.INF"};
        }
        EXPECT_EQ(run::ProbeLines(record), expected);
        DeleteFileA(record.c_str());
        EXPECT_EQ(ReadUserValue(kInstalledKey, "Installed"), "");
        run::RemoveTree(run::kRoot);
    }
}

// The registry value of the archiver location, put back as it was found.
class ArchiverRegistration {
  public:
    ArchiverRegistration() { saved_ = ReadUserValue(kTextArchiverKey, kTextArchiverValue, &existed_); }
    ~ArchiverRegistration() {
        ui::DeleteUserKey(kTextArchiverKey);
        if (existed_) {
            ui::SetUserValue(kTextArchiverKey, kTextArchiverValue, saved_.c_str());
        }
    }
    bool Register(const std::string& location) {
        return ui::SetUserValue(kTextArchiverKey, kTextArchiverValue, location.c_str());
    }

  private:
    bool existed_ = false;
    std::string saved_;
};

// The registered location is the program itself; it gets the archive, quoted, as its one argument
// (the archive lies in a folder with a blank here), and the stub ends without extracting.
TEST_F(ActionTest, ArchiverButtonStartsTheArchiverWithTheArchive) {
    ArchiverRegistration registration;
    const std::string folder = std::string(kOwnRoot) + "\\Vellicor";
    const std::string archiver = folder + "\\vellicor.exe";
    const std::string archive = std::string(kOwnRoot) + "\\con spazio\\archivio.exe";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((std::string(kOwnRoot) + "\\con spazio").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(ProbeProgram().c_str(), archiver.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ui::FixturePath("run_plain.exe").c_str(), archive.c_str(), FALSE));
    ASSERT_TRUE(registration.Register(archiver));

    HWND dialog = Open(archive);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ui::ChildVisible(dialog, IDC_MAIN_ARCHIVER));
    ui::Click(dialog, IDC_MAIN_ARCHIVER);
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);
    const std::string record = folder + "\\probe.txt";
    ASSERT_TRUE(run::WaitForFile(record));
    std::vector<std::string> expected = {"cwd=" + std::string(kOwnRoot) + "\\con spazio", "arg=" + archive};
    EXPECT_EQ(run::ProbeLines(record), expected);
    EXPECT_FALSE(run::Exists(Folder("run_plain")));
    // It runs in the archive's folder: let it end before the folders are cleared.
    for (DWORD start = GetTickCount(); CountProcesses("vellicor.exe") && GetTickCount() - start < ui::kWait;) {
        Sleep(20);
    }
}

// A location that names no program: the failure box, and the dialog stays usable. A value that has
// gone since the dialog opened: the click does nothing.
TEST_F(ActionTest, MissingArchiverShowsTheFailureAndTheDialogStays) {
    ArchiverRegistration registration;
    const std::string missing = std::string(kOwnRoot) + "\\manca\\vellicor.exe";
    ASSERT_TRUE(registration.Register(missing));
    HWND dialog = Open(ui::FixturePath("run_quiet.exe"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ui::ChildVisible(dialog, IDC_MAIN_ARCHIVER));
    ui::DeleteUserKey(kTextArchiverKey);
    ui::Click(dialog, IDC_MAIN_ARCHIVER);
    EXPECT_FALSE(ui::WaitForMessageBox(target_, 500));
    EXPECT_TRUE(IsWindowVisible(dialog));
    ASSERT_TRUE(registration.Register(missing));
    ui::Click(dialog, IDC_MAIN_ARCHIVER);
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    ui::MessageBoxView view = ui::ReadMessageBox(box);
    EXPECT_EQ(view.text, kTextArchiverFailed);
    EXPECT_EQ(view.caption, run::kTitle);
    EXPECT_STREQ(ui::IconName(view.icon), ui::IconName(ui::Icon::Error));
    EXPECT_EQ(GetWindow(box, GW_OWNER), dialog);
    ASSERT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(ui::ChildEnabled(dialog, IDC_MAIN_EXTRACT));
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(run::ReadAll(Folder("run_quiet\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n");
}

}  // namespace
