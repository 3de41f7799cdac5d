// ExpandPathMacros against the real folders and registry of the Wine prefix. The values it reads are
// written by the test itself under HKCU (and HKU\.DEFAULT for the roots that fall back to HKEY_USERS)
// and removed afterwards.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>

// The Windows lookups are not in a library of their own: compiled into the test.
#include "shell/path_macros.cpp"
#include "shell/run_log.cpp"

namespace {

// Keys of this process alone: ctest runs every test as a process of its own, in parallel, and each
// process's suite tear-down deletes its keys.
std::string ProcessKey(const char* parent) {
    return parent + std::string("ZavvoPathMacrosTest") + std::to_string(GetCurrentProcessId());
}
const std::string kTestKey = ProcessKey("Software\\");
const std::string kUsersKey = ProcessKey(".DEFAULT\\Software\\");  // below HKEY_USERS

bool SetValue(HKEY root,
              const char* name,
              DWORD type,
              const void* data,
              DWORD size,
              const std::string& path = kTestKey) {
    HKEY key;
    if (RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS) {
        return false;
    }
    LONG status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SetText(HKEY root, const char* name, const std::string& text, const std::string& path = kTestKey) {
    return SetValue(root, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1), path);
}

std::string Folder(UINT(WINAPI* get)(char*, UINT)) {
    char buffer[MAX_PATH];
    get(buffer, sizeof buffer);
    return buffer;
}

UINT WINAPI TempPath(char* out, UINT size) {
    return GetTempPathA(size, out);
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

std::string WithoutClosingBackslash(std::string folder) {
    if (!folder.empty() && folder.back() == '\\') {
        folder.pop_back();
    }
    return folder;
}

// The destination buffer with a guard behind it: nothing may be written past its 256 bytes.
struct GuardedText {
    char text[kPathTextSize];
    char guard[64];
};

int gResolved;  // what the last Expand answered

std::string Expand(const std::string& input) {
    GuardedText buffer;
    memset(&buffer, 'G', sizeof buffer);
    strcpy(buffer.text, input.c_str());
    gResolved = ExpandPathMacros(buffer.text);
    for (char c : buffer.guard) {
        EXPECT_EQ(c, 'G');
    }
    EXPECT_NE(memchr(buffer.text, 0, sizeof buffer.text), nullptr);
    return buffer.text;
}

class PathMacrosWin32Test : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(SetText(HKEY_CURRENT_USER, "Dir", "C:\\Zavvo Dati"));
        ASSERT_TRUE(SetText(HKEY_CURRENT_USER, "Slashed", "C:\\Zavvo Dati\\"));
        ASSERT_TRUE(SetText(HKEY_CURRENT_USER, "TooLong", std::string(300, 'l')));
        std::string full(256, 'v');  // exactly the data size read, no terminator
        ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "Full", REG_BINARY, full.data(), 256));
        DWORD number = 0x00434241;  // "ABC" and a terminator, taken as text
        ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, "Number", REG_DWORD, &number, sizeof number));
        sUsersWritable = SetText(HKEY_USERS, "Dir", "C:\\Utenti", kUsersKey);
        // Comparisons with the current directory need one that is known.
        ASSERT_TRUE(SetCurrentDirectoryA(Folder(TempPath).c_str()));
    }
    static void TearDownTestSuite() {
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey.c_str());
        RegDeleteKeyA(HKEY_USERS, kUsersKey.c_str());
    }
    static bool sUsersWritable;
};

bool PathMacrosWin32Test::sUsersWritable = false;

// Whether this 32-bit process runs on 64-bit Windows.
bool UnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The folder the stub's writes to "%WINSYS%" land in: SysWOW64 under WOW64.
std::string SystemFolderWritten() {
    if (UnderWow64()) {
        return Folder(GetSystemWow64DirectoryA);
    }
    return Folder(GetSystemDirectoryA);
}

TEST_F(PathMacrosWin32Test, FolderTokens) {
    const std::string temp = WithoutClosingBackslash(Folder(TempPath));
    const std::string windows = WithoutClosingBackslash(Folder(GetWindowsDirectoryA));
    const std::string system = WithoutClosingBackslash(SystemFolderWritten());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(Expand("%TEMP%"), temp + "\\");
    EXPECT_EQ(Expand("><"), temp + "\\");
    EXPECT_EQ(Expand("%temp%\\Sub\\"), temp + "\\Sub\\");
    EXPECT_EQ(Expand("%WIN%\\App"), windows + "\\App\\");
    EXPECT_EQ(Expand("%WIN%"), windows + "\\");
    EXPECT_EQ(Expand("%WINSYS%"), system + "\\");
    EXPECT_EQ(Expand("D:\\Pre\\%WinSys%"), "D:\\Pre\\" + system + "\\");
    EXPECT_EQ(Expand(""), CurrentDirectory());
    EXPECT_EQ(Expand("C:\\Senza\\Macro"), "C:\\Senza\\Macro");
}

TEST_F(PathMacrosWin32Test, DocumentsFolder) {
    char documents[MAX_PATH];
    LPITEMIDLIST list;
    if (SHGetSpecialFolderLocation(NULL, CSIDL_PERSONAL, &list) != S_OK) {
        EXPECT_EQ(Expand("%DOCS%\\Archivio"), CurrentDirectory());
        return;
    }
    ASSERT_TRUE(SHGetPathFromIDListA(list, documents));
    ILFree(list);
    EXPECT_EQ(Expand("%DOCS%\\Archivio"), WithoutClosingBackslash(documents) + "\\Archivio\\");
}

TEST_F(PathMacrosWin32Test, ProgramFiles) {
    char stored[MAX_PATH] = "";
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = sizeof stored;
    ASSERT_EQ(RegQueryValueExA(key, "ProgramFilesDir", NULL, NULL, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string programs = stored;
    EXPECT_EQ(Expand("%PROG%"), programs);
    EXPECT_EQ(Expand("Lost\\%prog%\\Zavvo\\Dati"), WithoutClosingBackslash(programs) + "\\Zavvo\\Dati");
}

TEST_F(PathMacrosWin32Test, RegistryReferences) {
    const std::string cwd = CurrentDirectory();
    const std::string ref = std::string("HKCU\\") + kTestKey + "\\";
    EXPECT_EQ(Expand(ref + "Dir"), "C:\\Zavvo Dati");
    EXPECT_EQ(Expand(ref + "Dir|Sotto Cartella"), "C:\\Zavvo Dati\\Sotto Cartella");
    std::string lower = "hkcu\\" + kTestKey + "\\dir";  // key and value names in any letter case
    CharLowerA(&lower[0]);
    EXPECT_EQ(Expand(lower + "|Sub"), "C:\\Zavvo Dati\\Sub");
    EXPECT_EQ(Expand(std::string("HKEY_CURRENT_USER\\") + kTestKey + "\\Slashed|"), "C:\\Zavvo Dati\\");
    EXPECT_EQ(Expand(ref + "Slashed|Sub"), "C:\\Zavvo Dati\\Sub");
    EXPECT_EQ(Expand(ref + "Number"), "ABC");       // the data type is not checked
    EXPECT_EQ(Expand(ref + "Full"), ref + "Full");  // 256 bytes unterminated: too long for the text
    EXPECT_EQ(Expand(ref + "TooLong"), cwd);        // more than 256 bytes: unreadable
    EXPECT_EQ(Expand(ref + "Missing|Sub"), cwd);
    EXPECT_EQ(Expand("HKCU\\Software\\ZavvoNoSuchKey\\Dir"), cwd);
    EXPECT_EQ(Expand("HKCU\\Dir"), cwd);
}

std::string Variable(const char* name) {
    char value[MAX_PATH] = "";
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n < sizeof value ? value : "";
}

// The environment of this process: its own variables are set here, and no other test sees them.
TEST_F(PathMacrosWin32Test, EnvironmentVariables) {
    const std::string appData = Variable("APPDATA");
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(Expand("%APPDATA%\\Listino"), appData + "\\Listino");
    EXPECT_EQ(gResolved, 1);
    EXPECT_EQ(Expand("%ProgramFiles%\\Zavvo"), Variable("ProgramFiles") + "\\Zavvo");
    ASSERT_TRUE(SetEnvironmentVariableA("ZavvoDestinazione", "C:\\Dati Zavvo"));
    EXPECT_EQ(Expand("%zavvodestinazione%\\Sub"), "C:\\Dati Zavvo\\Sub");
    ASSERT_TRUE(SetEnvironmentVariableA("TEMP", "C:\\NonLaMacro"));  // the macro keeps its meaning
    EXPECT_EQ(Expand("%TEMP%"), WithoutClosingBackslash(Folder(TempPath)) + "\\");
    ASSERT_TRUE(SetEnvironmentVariableA("ZavvoDestinazione", NULL));
    EXPECT_EQ(Expand("%ZavvoDestinazione%\\Sub"), "%ZavvoDestinazione%\\Sub");
    EXPECT_EQ(gResolved, 0);
}

// A destination that resolved to nothing is told apart from one that named a folder.
TEST_F(PathMacrosWin32Test, ResolvedOrNot) {
    const std::string ref = std::string("HKCU\\") + kTestKey + "\\";
    const struct {
        std::string input;
        int resolved;
    } rows[] = {
        {ref + "Dir|Sub", 1},
        {"%WIN%\\App", 1},
        {"%PROG%\\App", 1},
        {ref + "Missing|Sub", 0},
        {"HKCU\\Software\\ZavvoNoSuchKey\\Dir", 0},
        {"", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        Expand(r.input);
        EXPECT_EQ(gResolved, r.resolved);
    }
}

// Under WOW64 the stub sees the 32-bit views: %WINSYS% is the 32-bit system folder, %PROG% the
// 32-bit program-files folder, and a value that only a 64-bit installer wrote under HKLM\SOFTWARE is
// read from the 64-bit view. In a 32-bit prefix the same references read the one view there is.
TEST_F(PathMacrosWin32Test, ViewsOf64BitWindows) {
    const std::string key = ProcessKey("SOFTWARE\\") + "Machine";
    const std::string ref = "HKLM\\" + key + "\\";
    HKEY handle;
    REGSAM view = UnderWow64() ? KEY_WOW64_64KEY : 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, NULL, 0, KEY_WRITE | view, NULL, &handle, NULL) !=
        ERROR_SUCCESS) {
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
    }
    const char dir[] = "C:\\Dati 64";
    RegSetValueExA(handle, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
    RegCloseKey(handle);
    EXPECT_EQ(Expand(ref + "Dir|Sub"), "C:\\Dati 64\\Sub");
    EXPECT_EQ(gResolved, 1);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
    if (UnderWow64()) {
        EXPECT_EQ(Expand("%WINSYS%"), WithoutClosingBackslash(Folder(GetSystemWow64DirectoryA)) + "\\");
        EXPECT_NE(Expand("%WINSYS%"), WithoutClosingBackslash(Folder(GetSystemDirectoryA)) + "\\");
        EXPECT_EQ(Expand("%PROG%"), Variable("ProgramFiles"));  // the 32-bit folder, "... (x86)"
        EXPECT_NE(Expand("%ProgramW6432%"), Expand("%PROG%"));
    }
}

TEST_F(PathMacrosWin32Test, UnknownRootsReadHkeyUsers) {
    if (!sUsersWritable) {
        GTEST_SKIP() << "HKEY_USERS is not writable here";
    }
    EXPECT_EQ(Expand(std::string("HKCR\\") + kUsersKey + "\\Dir"), "C:\\Utenti");
    EXPECT_EQ(Expand(std::string("HKEY_CLASSES_ROOT\\") + kUsersKey + "\\Dir|x"), "C:\\Utenti\\x");
    EXPECT_EQ(Expand(std::string("HKU\\") + kUsersKey + "\\Dir"), "C:\\Utenti");
}

}  // namespace
