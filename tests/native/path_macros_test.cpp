// The text rules of path macros and registry references, with fake folders and a fake registry
// whose values and sizes are chosen per case.
#include "shell/path_macro_text.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <tuple>

namespace {

bool gDocumentsMissing = false;
std::map<std::tuple<int, std::string, std::string>, std::string> gRegistry;

int FakeFolder(int which, char* out, unsigned size) {
    const char* folder = "";
    switch (which) {
        case kFolderTemp:
            folder = "C:\\Temp\\";
            break;
        case kFolderWindows:
            folder = "C:\\Windows";
            break;
        case kFolderSystem:
            folder = "C:\\Windows\\System32";
            break;
        case kFolderDocuments:
            if (gDocumentsMissing) {
                return 0;
            }
            folder = "C:\\Users\\Me\\Documents";
            break;
    }
    EXPECT_LT(strlen(folder), size);
    strcpy(out, folder);
    return 1;
}

int FakeCurrentDirectory(char* out, unsigned size) {
    EXPECT_GE(size, 256u);
    strcpy(out, "C:\\Cwd");
    return 1;
}

// Like RegQueryValueExA into size - 1 bytes: data that does not fit is a failure.
int FakeRegistryValue(int root, const char* key, const char* name, char* out, unsigned size) {
    auto it = gRegistry.find({root, key, name});
    if (it == gRegistry.end() || it->second.size() > size - 1) {
        return 0;
    }
    memcpy(out, it->second.c_str(), it->second.size() + 1);
    return 1;
}

std::map<std::string, std::string> gEnvironment;  // names as Windows compares them: upper-cased

int FakeEnvironmentVariable(const char* name, char* out, unsigned size) {
    std::string upper = name;
    for (char& c : upper) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    auto it = gEnvironment.find(upper);
    if (it == gEnvironment.end() || it->second.empty() || it->second.size() >= size) {
        return 0;
    }
    strcpy(out, it->second.c_str());
    return 1;
}

const PathMacroLookups kFakes = {FakeFolder, FakeCurrentDirectory, FakeRegistryValue, FakeEnvironmentVariable};

int gResolved;  // what the last Expand answered

std::string Expand(const std::string& input) {
    char text[kPathTextSize];
    memset(text, 'Z', sizeof text);
    strcpy(text, input.c_str());
    gResolved = ExpandPathMacroText(text, &kFakes);
    EXPECT_NE(memchr(text, 0, sizeof text), nullptr);
    return text;
}

const char kProgKey[] = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION";

class PathMacrosTest : public testing::Test {
  protected:
    void SetUp() override {
        gDocumentsMissing = false;
        gRegistry.clear();
        gRegistry[{kRootLocalMachine, kProgKey, "PROGRAMFILESDIR"}] = "C:\\Program Files";
        gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "DIR"}] = "D:\\Val";
        gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "SLASHED"}] = "D:\\Slashed\\";
        gRegistry[{kRootLocalMachine, "SOFTWARE\\ZAVVO", "DIR"}] = "E:\\Machine";
        gRegistry[{kRootUsers, "SOFTWARE\\ZAVVO", "DIR"}] = "F:\\Users";
        gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "EMPTY"}] = "";
        gEnvironment = {{"APPDATA", "C:\\Users\\Me\\AppData\\Roaming"},
                        {"PROGRAMFILES", "C:\\Program Files (x86)"},
                        {"PROGRAMFILES(X86)", "C:\\Program Files (x86)"},
                        {"TEMP", "C:\\EnvTemp"},
                        {"WIN", "C:\\NotTheMacro"},
                        {"LONG", std::string(240, 'l')}};
    }
};

struct Row {
    const char* input;
    const char* expect;
};

void CheckRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(rows[i].input);
        EXPECT_EQ(Expand(rows[i].input), rows[i].expect);
    }
}

TEST_F(PathMacrosTest, FolderTokens) {
    const Row rows[] = {
        {"", "C:\\Cwd"},
        {"%TEMP%", "C:\\Temp\\"},
        {"><", "C:\\Temp\\"},
        {"%temp%", "C:\\Temp\\"},
        {"%Temp%\\Sub\\", "C:\\Temp\\Sub\\"},  // no doubled closing backslash
        {"%TEMP%\\Sub", "C:\\Temp\\Sub\\"},
        {"%WIN%\\App", "C:\\Windows\\App\\"},
        {"%WIN%", "C:\\Windows\\"},
        {"d:\\Pre\\%WIN%", "d:\\Pre\\C:\\Windows\\"},  // text in front stays, letter case kept
        {"%WINSYS%", "C:\\Windows\\System32\\"},
        {"%WINSYS%\\Sub", "C:\\Windows\\System32\\Sub\\"},
        {"%DOCS%\\Archivio", "C:\\Users\\Me\\Documents\\Archivio\\"},
        {"%TEMP%\\%WIN%", "C:\\Temp\\%WIN%\\"},  // only the first token found is expanded
        {"%WIN%\\%TEMP%", "%WIN%\\C:\\Temp\\"},  // precedence, not position, picks the token
        {"%TEMP%\\><", "C:\\Temp\\><\\"},
        {"%WIN\\App", "%WIN\\App"},  // no token, not a registry reference: unchanged
        {"c:\\MiXeD\\Path", "c:\\MiXeD\\Path"},
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(PathMacrosTest, DocumentsFolderMissingGivesCurrentDirectory) {
    gDocumentsMissing = true;
    EXPECT_EQ(Expand("X\\%DOCS%\\Sub"), "C:\\Cwd");
}

TEST_F(PathMacrosTest, ProgramFiles) {
    const Row rows[] = {
        {"%PROG%", "C:\\Program Files"},  // as stored, no closing backslash
        {"%prog%\\App", "C:\\Program Files\\App"},
        {"%PROG%\\App\\", "C:\\Program Files\\App\\"},
        {"Lost\\%PROG%\\App", "C:\\Program Files\\App"},          // text in front is dropped
        {"%PROG%Lost\\App\\Sub", "C:\\Program Files\\App\\Sub"},  // so is text up to the backslash
        {"%PROG%\\%TEMP%", "C:\\Program Files\\%TEMP%"},          // resolved once: the suffix stays literal
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
    gRegistry[{kRootLocalMachine, kProgKey, "PROGRAMFILESDIR"}] = "C:\\Progs\\";
    EXPECT_EQ(Expand("%PROG%\\App"), "C:\\Progs\\App");
    gRegistry.clear();
    EXPECT_EQ(Expand("%PROG%\\App"), "C:\\Cwd");
}

TEST_F(PathMacrosTest, RegistryReferences) {
    const Row rows[] = {
        {"HKCU\\Software\\Zavvo\\Dir", "D:\\Val"},
        {"HKCU\\Software\\Zavvo\\Dir|Sub", "D:\\Val\\Sub"},
        {"hkcu\\software\\zavvo\\dir|MiXed\\Sub", "D:\\Val\\MiXed\\Sub"},  // suffix keeps its case
        {"HKCU\\Software\\Zavvo\\Dir|", "D:\\Val\\"},
        {"HKCU\\Software\\Zavvo\\Slashed|Sub", "D:\\Slashed\\Sub"},
        {"HKCU\\Software\\Zavvo\\Slashed", "D:\\Slashed\\"},
        {"HKEY_CURRENT_USER\\Software\\Zavvo\\Dir", "D:\\Val"},
        {"HKLM\\Software\\Zavvo\\Dir", "E:\\Machine"},
        {"HKEY_LOCAL_MACHINE\\Software\\Zavvo\\Dir", "E:\\Machine"},
        {"HKU\\Software\\Zavvo\\Dir", "F:\\Users"},
        {"HKEY_CLASSES_ROOT\\Software\\Zavvo\\Dir", "F:\\Users"},  // unknown roots read HKEY_USERS
        {"HKCR\\Software\\Zavvo\\Dir", "F:\\Users"},
        {"HKCU\\Dir", "C:\\Cwd"},  // no key path
        {"HKCU", "C:\\Cwd"},
        {"HKCU\\Software\\Missing\\Dir|Sub", "C:\\Cwd"},
        {"HKCU\\Software\\Zavvo\\Dir|a|b", "C:\\Cwd"},  // the last "|" starts the suffix
        {"hk_folder\\sub", "C:\\Cwd"},                  // a relative path beginning with "HK" is a reference
        {"HKCU\\Software\\Zavvo\\Dir|%TEMP%", "HKCU\\Software\\Zavvo\\Dir|C:\\Temp\\"},  // tokens first
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(PathMacrosTest, ResultsOver255CharactersLeaveTheText) {
    const std::string prefix(249, 'p');  // 255 characters with the token
    EXPECT_EQ(Expand(prefix + "%TEMP%"), prefix + "%TEMP%");
    EXPECT_EQ(Expand(std::string(245, 'q') + "%TEMP%"), std::string(245, 'q') + "C:\\Temp\\");  // 253 fit
    gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "LONG"}] = std::string(250, 'v');
    const std::string reference = "HKCU\\Software\\Zavvo\\Long|Sub\\Folder";
    EXPECT_EQ(Expand(reference), reference);
    EXPECT_EQ(Expand("HKCU\\Software\\Zavvo\\Long|"), std::string(250, 'v') + "\\");
    // 256 data bytes without a terminator fit the registry read but not the text.
    gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "LONG"}] = std::string(256, 'v');
    EXPECT_EQ(Expand("HKCU\\Software\\Zavvo\\Long"), "HKCU\\Software\\Zavvo\\Long");
    gRegistry[{kRootCurrentUser, "SOFTWARE\\ZAVVO", "LONG"}] = std::string(257, 'v');
    EXPECT_EQ(Expand("HKCU\\Software\\Zavvo\\Long"), "C:\\Cwd");  // more than 256 bytes: unreadable
    const std::string longProg = "%PROG%\\" + std::string(200, 's');
    EXPECT_EQ(Expand(longProg), longProg);
}

// %NAME% tokens that are no macro take the environment's value, before the macros are expanded; the
// macros keep their meaning even where a variable of the same name is set.
TEST_F(PathMacrosTest, EnvironmentVariables) {
    const Row rows[] = {
        {"%APPDATA%\\Listino", "C:\\Users\\Me\\AppData\\Roaming\\Listino"},
        {"%appdata%\\Listino", "C:\\Users\\Me\\AppData\\Roaming\\Listino"},  // names in any case
        {"%ProgramFiles%\\Zavvo", "C:\\Program Files (x86)\\Zavvo"},
        {"%ProgramFiles(x86)%\\Zavvo", "C:\\Program Files (x86)\\Zavvo"},
        // the macro is expanded after the variable, which is text in front of it
        {"%APPDATA%\\%TEMP%", "C:\\Users\\Me\\AppData\\Roaming\\C:\\Temp\\"},
        {"%TEMP%\\Sub", "C:\\Temp\\Sub\\"},  // a macro, not the variable TEMP
        {"%WIN%", "C:\\Windows\\"},
        {"%PROG%\\%APPDATA%", "C:\\Program Files\\C:\\Users\\Me\\AppData\\Roaming"},
        {"%NOSUCH%\\Listino", "%NOSUCH%\\Listino"},                            // not set: stays as it is
        {"C:\\100% sicuro", "C:\\100% sicuro"},                                // a lone "%" begins no token
        {"C:\\50%\\x%APPDATA%", "C:\\50%\\xC:\\Users\\Me\\AppData\\Roaming"},  // nor one with a separator
        {"%%APPDATA%", "%C:\\Users\\Me\\AppData\\Roaming"},
        {"C:\\%LONG%\\%LONG%", "C:\\%LONG%\\%LONG%"},  // too long together: left as it was
    };
    CheckRows(rows, sizeof rows / sizeof rows[0]);
}

// Whether the text named a folder: a run that nobody watches may not extract into a stand-in.
TEST_F(PathMacrosTest, ResolvedOrNot) {
    const struct {
        const char* input;
        int resolved;
    } rows[] = {
        {"C:\\Plain", 1},
        {"%TEMP%\\Sub", 1},
        {"%PROG%\\App", 1},
        {"%APPDATA%\\Listino", 1},
        {"HKCU\\Software\\Zavvo\\Dir|Sub", 1},
        {"", 0},                                  // the current directory stands in
        {"HKCU\\Software\\Missing\\Dir|Sub", 0},  // a missing value
        {"HKCU\\Software\\Zavvo\\Empty|Sub", 0},  // an empty value: "\\Sub" names the drive's root
        {"HKCU\\Dir", 0},                         // no key path
        {"%NOSUCH%\\Listino", 0},                 // a variable not set
        {"%APPDATA%\\%NOSUCH%", 0},
        {"%LONG%\\%LONG%", 0},  // did not fit
        {"%DOCS%", 0},          // documents folder missing (below)
        {"%WIN%\\%TEMP%", 1},   // the second macro stays literal, as ever
    };
    gDocumentsMissing = true;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        Expand(r.input);
        EXPECT_EQ(gResolved, r.resolved);
    }
    gRegistry.clear();
    Expand("%PROG%\\App");
    EXPECT_EQ(gResolved, 0);
}

TEST(FindTextNoCaseTest, Table) {
    struct {
        const char* text;
        const char* pattern;
        int expect;  // offset into text, -1: not found
    } rows[] = {
        {"Setup.INF", ".inf", 5},
        {"rundll32 setupapi", "SETUPAPI", 9},
        {"abc", "abcd", -1},
        {"abc", "", 0},
        {"", "a", -1},
        {"Citt\xE0 \xC8", "\xC0 \xE8", 4},  // accented letters of code page 1252
        {"x><y", "><", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const char* hit = FindTextNoCase(r.text, r.pattern);
        EXPECT_EQ(hit ? hit - r.text : -1, r.expect);
    }
}

}  // namespace
