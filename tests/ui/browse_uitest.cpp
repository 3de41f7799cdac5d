// The destination as a user chooses it: the "..." button's folder-browse dialog (Wine's own, with the
// stub's caption, button texts, status line and added "&Nuovo..." button), DLGNEW for a new folder's
// name, what ends up in the edit box, and that folders are created only when the extraction starts.
// The tree is walked from outside by item handles; the status line tells which folder is selected.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

using run::Folder;

const std::string kChosen = Folder("scelta");  // an existing folder to choose in the tree

// The edit box is set after the browse dialog (or DLGNEW) has gone: poll for the text expected.
std::string WaitForChildText(HWND dialog, int id, const std::string& expected) {
    DWORD start = GetTickCount();
    for (;;) {
        std::string text = ui::ChildText(dialog, id);
        if (text == expected || GetTickCount() - start >= ui::kWait) {
            return text;
        }
        Sleep(20);
    }
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// folder is path itself or one of the folders above it.
bool LeadsTo(const std::string& folder, const std::string& path) {
    if (folder.empty() || folder.size() > path.size() || !SameTextNoCase(folder, path.substr(0, folder.size()))) {
        return false;
    }
    return folder.size() == path.size() || folder.back() == '\\' || path[folder.size()] == '\\';
}

class BrowseTree {
  public:
    explicit BrowseTree(HWND browse) : browse_(browse) {}

    HTREEITEM Next(HTREEITEM item, WPARAM relation) const {
        return reinterpret_cast<HTREEITEM>(
            run::SendChild(browse_, run::kBrowseTree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    }

    // Selects item (the stub's callback then updates the status line) and returns the status text.
    std::string Select(HTREEITEM item) const {
        run::SendChild(browse_, run::kBrowseTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        return ui::ChildText(browse_, run::kBrowseStatus);
    }

    // Walks down from the root to the item of path: through items whose folder leads to it first,
    // then through virtual items (no path, such as My Computer). Returns that item, or null.
    HTREEITEM Find(const std::string& path) const { return Descend(Next(nullptr, TVGN_ROOT), path, 5, true); }

  private:
    HTREEITEM Descend(HTREEITEM item, const std::string& path, int depth, bool root) const {
        std::string shown = Select(item);
        if (SameTextNoCase(shown, path)) {
            return item;
        }
        if (depth == 0 || (!root && !shown.empty() && !LeadsTo(shown, path))) {
            return nullptr;
        }
        run::SendChild(browse_, run::kBrowseTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        for (int pass = 0; pass < 2; ++pass) {
            for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(child, TVGN_NEXT)) {
                bool virtualItem = Select(child).empty();
                if (virtualItem != (pass == 1)) {
                    continue;
                }
                if (HTREEITEM found = Descend(child, path, depth - 1, false)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    HWND browse_;
};

class BrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
        CreateDirectoryA(kChosen.c_str(), nullptr);
        CreateDirectoryA((kChosen + "\\esistente").c_str(), nullptr);
    }
    void TearDown() override {
        ui::Stop(target_);
        run::RemoveTree(run::kRoot);
    }

    HWND Open(const char* fixture) {
        if (!ui::Start(target_, ui::FixturePath(fixture))) {
            return nullptr;
        }
        return ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    }

    HWND OpenBrowse(HWND dialog) {
        ui::Click(dialog, IDC_MAIN_BROWSE);
        return ui::WaitForDialog(target_, run::kBrowseTree);
    }

    // Opens the browse dialog and selects kChosen in its tree.
    HWND BrowseToChosen(HWND dialog) {
        HWND browse = OpenBrowse(dialog);
        if (!browse || !BrowseTree(browse).Find(kChosen)) {
            return nullptr;
        }
        return browse;
    }

    ui::Target target_;
};

TEST_F(BrowseTest, BrowseDialogTextsButtonsAndStatusLine) {
    HWND dialog = Open("run_quiet.exe");
    ASSERT_TRUE(dialog);
    HWND browse = OpenBrowse(dialog);
    ASSERT_TRUE(browse);
    EXPECT_EQ(GetWindow(browse, GW_OWNER), dialog);
    EXPECT_EQ(ui::Text(browse), run::kTitle);
    EXPECT_EQ(ui::ChildText(browse, run::kBrowseTitle), kTextBrowseTitle);
    EXPECT_EQ(ui::ChildText(browse, IDC_BROWSE_OK), "&OK");
    EXPECT_EQ(ui::ChildText(browse, IDC_BROWSE_CANCEL), "&Annulla");
    ASSERT_TRUE(GetDlgItem(browse, IDC_BROWSE_NEW_FOLDER));
    EXPECT_EQ(ui::ChildText(browse, IDC_BROWSE_NEW_FOLDER), "&Nuovo...");
    EXPECT_TRUE(ui::ChildVisible(browse, IDC_BROWSE_NEW_FOLDER));

    // 80 pixels left of OK, on its line, 75 wide (both at 96 DPI, scaled to the screen's), as tall as
    // OK, in OK's font.
    RECT ok = ui::ChildRect(browse, IDC_BROWSE_OK);
    RECT added = ui::ChildRect(browse, IDC_BROWSE_NEW_FOLDER);
    EXPECT_EQ(added.left, ok.left - ui::ScaledPixels(80));
    EXPECT_EQ(added.top, ok.top);
    EXPECT_EQ(added.right - added.left, ui::ScaledPixels(75));
    EXPECT_EQ(added.bottom - added.top, ok.bottom - ok.top);
    LRESULT okFont = run::SendChild(browse, IDC_BROWSE_OK, WM_GETFONT, 0, 0);
    DWORD start = GetTickCount();
    while (run::SendChild(browse, IDC_BROWSE_NEW_FOLDER, WM_GETFONT, 0, 0) != okFont &&
           GetTickCount() - start < ui::kWait) {
        Sleep(20);
    }
    EXPECT_EQ(run::SendChild(browse, IDC_BROWSE_NEW_FOLDER, WM_GETFONT, 0, 0), okFont);

    // A folder with a path: shown in the status line, OK and "&Nuovo..." usable. Its parent in the
    // tree (My Computer above the drive) has no path: nothing shown, neither button usable.
    BrowseTree tree(browse);
    HTREEITEM chosen = tree.Find(kChosen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ui::ChildText(browse, run::kBrowseStatus), kChosen);
    EXPECT_TRUE(ui::ChildEnabled(browse, IDC_BROWSE_OK));
    EXPECT_TRUE(ui::ChildEnabled(browse, IDC_BROWSE_NEW_FOLDER));
    HTREEITEM computer = tree.Next(tree.Next(tree.Next(chosen, TVGN_PARENT), TVGN_PARENT), TVGN_PARENT);
    ASSERT_TRUE(computer);
    EXPECT_EQ(tree.Select(computer), "");
    EXPECT_FALSE(ui::ChildEnabled(browse, IDC_BROWSE_NEW_FOLDER));
    // The stub disables OK for it as well, but Wine's dialog enables OK again after the callback:
    // confirming the virtual folder there must leave the edit box as it was. The next click on "..."
    // is handled only once the first browse is over.
    if (ui::ChildEnabled(browse, IDC_BROWSE_OK)) {
        ui::Click(browse, IDC_BROWSE_OK);
        ASSERT_TRUE(ui::WaitUntilGone(browse));
        browse = OpenBrowse(dialog);
        ASSERT_TRUE(browse);
        EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), Folder("run_quiet"));
    }

    // Cancel: the edit box keeps its text, and no DLGNEW follows.
    ui::Click(browse, IDC_BROWSE_CANCEL);
    ASSERT_TRUE(ui::WaitUntilGone(browse));
    EXPECT_EQ(ui::WaitForDialog(target_, IDC_DLGNEW_NAME, 300), nullptr);
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), Folder("run_quiet"));

    // OK on an existing folder: its path, without closing backslash; a drive root keeps its own.
    for (const std::string& folder : {kChosen, std::string("C:\\")}) {
        browse = OpenBrowse(dialog);
        ASSERT_TRUE(browse);
        ASSERT_TRUE(BrowseTree(browse).Find(folder)) << folder;
        ui::Click(browse, IDC_BROWSE_OK);
        EXPECT_EQ(WaitForChildText(dialog, IDC_MAIN_DESTINATION, folder), folder);
        EXPECT_EQ(ui::WaitForDialog(target_, IDC_DLGNEW_NAME, 300), nullptr);
    }
    ui::Click(dialog, IDC_MAIN_CLOSE);
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);
}

// "&Nuovo..." closes the browse dialog as OK does and DLGNEW asks for the name. A new name gives the
// browse path, the name and a closing backslash; an existing folder's name, an empty name and Cancel
// give the folder chosen in the tree. The new folder (two levels here) is created by the extraction.
TEST_F(BrowseTest, NewFolderNameEndsInTheEditBoxAndIsCreatedByTheExtraction) {
    HWND dialog = Open("run_quiet.exe");
    ASSERT_TRUE(dialog);
    const std::string created = kChosen + "\\nuova\\interna\\";
    struct Row {
        const char* name;
        int button;
        std::string destination;
    } rows[] = {
        {"esistente", IDC_DLGNEW_OK, kChosen},
        {"", IDC_DLGNEW_OK, kChosen},
        {"altra", IDC_DLGNEW_CANCEL, kChosen},
        {"nuova\\interna", IDC_DLGNEW_OK, created},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.button == IDC_DLGNEW_OK ? " OK" : " Annulla"));
        run::SetChildText(dialog, IDC_MAIN_DESTINATION, "C:\\prima");
        HWND browse = BrowseToChosen(dialog);
        ASSERT_TRUE(browse);
        ui::Click(browse, IDC_BROWSE_NEW_FOLDER);
        HWND named = ui::WaitForDialog(target_, IDC_DLGNEW_NAME);
        ASSERT_TRUE(named);
        EXPECT_FALSE(IsWindow(browse) && IsWindowVisible(browse));
        EXPECT_EQ(GetWindow(named, GW_OWNER), dialog);
        EXPECT_EQ(ui::Text(named), "Crea una Nuova Cartella");  // a caption has no mnemonic
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_CURRENT_LABEL), "C&artella Corrente:");
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_CURRENT), kChosen);
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_NAME_LABEL), "&Nome Nuova Cartella:");
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_OK), "&OK");
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_CANCEL), "&Annulla");
        EXPECT_EQ(ui::ChildText(named, IDC_DLGNEW_NAME), "");
        run::SetChildText(named, IDC_DLGNEW_NAME, row.name);
        ui::Click(named, row.button);
        EXPECT_TRUE(ui::WaitUntilGone(named));
        EXPECT_EQ(WaitForChildText(dialog, IDC_MAIN_DESTINATION, row.destination), row.destination);
    }
    EXPECT_FALSE(run::Exists(kChosen + "\\nuova"));
    EXPECT_FALSE(run::Exists(kChosen + "\\altra"));

    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(run::ReadAll(created + "Leggimi.txt"), "Leggimi: prova di estrazione.\r\n");
}

// Typed destinations as the destination check takes them, seen through the command "><\run_probe.exe"
// that runs from the folder extracted into: a drive root, "/" separators with a closing one, several
// missing levels made outermost first, a closing backslash.
TEST_F(BrowseTest, TypedDestinationsAreCreatedAndUsedByTheCommand) {
    struct Row {
        const char* typed;
        std::string folder;  // where the members and the probe's record land
    } rows[] = {
        {"C:\\", "C:"},
        {"C:/zavvo-run/barre/", Folder("barre")},
        {"C:\\zavvo-run\\uno\\due\\tre", Folder("uno\\due\\tre")},
        {"C:\\zavvo-run\\fine\\", Folder("fine")},
    };
    std::string fixtures = ui::FixturePath("x");
    fixtures.resize(fixtures.size() - 2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        HWND dialog = Open("run_probe_direct.exe");
        ASSERT_TRUE(dialog);
        run::SetChildText(dialog, IDC_MAIN_DESTINATION, row.typed);
        ui::Click(dialog, IDC_MAIN_EXTRACT);
        EXPECT_EQ(run::ExitCodeOf(target_), 0u);
        const std::string record = row.folder + "\\probe.txt";
        EXPECT_TRUE(run::WaitForFile(record));
        EXPECT_EQ(run::ReadAll(row.folder + "\\data.txt"), "dati\r\n");
        std::vector<std::string> expected = {"cwd=" + fixtures, "arg=solo"};
        EXPECT_EQ(run::ProbeLines(record), expected);
        for (const char* name : {"\\probe.txt", "\\data.txt", "\\run_probe.exe"}) {
            DeleteFileA((row.folder + name).c_str());
        }
        ui::Stop(target_);
    }
}

// "C:\" and 252 letters: the folder fits, but not with its closing separator and the names below it.
TEST_F(BrowseTest, LongDestinationIsRefusedAndNothingIsWritten) {
    const std::string destination = "C:\\" + std::string(252, 'd');
    run::RemoveTree(destination);
    HWND dialog = Open("run_long_destination.exe");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), destination);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    ui::MessageBoxView view = ui::ReadMessageBox(box);
    EXPECT_EQ(view.text, kTextDirectoryError);
    EXPECT_EQ(view.caption, run::kTitle);
    EXPECT_STREQ(ui::IconName(view.icon), ui::IconName(ui::Icon::Error));
    ASSERT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_FALSE(run::Exists(destination));
    ui::Click(dialog, IDC_MAIN_CLOSE);
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);
}

}  // namespace
