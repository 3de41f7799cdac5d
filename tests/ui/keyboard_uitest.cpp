// The dialogs from the keyboard alone: Tab reaches every control of the main dialog that a user may
// change, in reading order (the left column from the top, then the buttons); the labels' letters put
// the focus on their boxes; a selective extraction is made with keys only. Keys are posted to the
// window that has the focus, as the keyboard delivers them, and each step waits for the focus to move.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

void PressKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

// Alt and a letter: the character the dialog manager matches against the "&" letters.
void PressAlt(HWND window, char letter) {
    PostMessageA(window, WM_SYSKEYDOWN, VK_MENU, 0x20000001);
    PostMessageA(window, WM_SYSCHAR, static_cast<unsigned char>(letter), 0x20000001);
    PostMessageA(window, WM_KEYUP, VK_MENU, 0xC0000001);
}

void Type(HWND window, const std::string& text) {
    for (char c : text) {
        PostMessageA(window, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
}

// Waits until the focus is on another window than from, and answers it (null when it never moves).
HWND WaitForFocusMove(const ui::Target& target, HWND from) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ui::kWait) {
        HWND now = run::FocusOf(target);
        if (now && now != from) {
            return now;
        }
        Sleep(10);
    }
    return nullptr;
}

// The ids that Tab gives the focus to, from the destination box on, until the focus comes back to it.
std::vector<int> TabRound(const ui::Target& target, HWND dialog) {
    std::vector<int> ids;
    HWND start = GetDlgItem(dialog, IDC_MAIN_DESTINATION);
    if (!run::WaitForFocus(target, start)) {
        return ids;
    }
    HWND at = start;
    for (int i = 0; i < 20; i++) {
        PressKey(at, VK_TAB);
        at = WaitForFocusMove(target, at);
        if (!at || at == start) {
            break;
        }
        ids.push_back(GetDlgCtrlID(at));
    }
    return ids;
}

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { run::RemoveTree(run::kRoot); }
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
    ui::Target target_;
};

struct TabCase {
    const char* fixture;
    std::vector<int> order;  // after the destination box
};

// Reading order: the folder and its browse button, the member list (or none when the message takes
// its place), the overwrite policy (the checked button stands for its group), the after-extraction
// check box, then the buttons from the top. Hidden and disabled controls are passed over.
const TabCase kTabCases[] = {
    {"run_select.exe",
     {IDC_MAIN_BROWSE, IDC_MAIN_MEMBERS_SELECTABLE, IDC_MAIN_EXTRACT, IDC_MAIN_CLOSE, IDC_MAIN_ABOUT, IDC_MAIN_HELP}},
    {"run_plain.exe",
     {IDC_MAIN_BROWSE, IDC_MAIN_MEMBERS_DISPLAY, IDC_MAIN_EXTRACT, IDC_MAIN_CLOSE, IDC_MAIN_ABOUT, IDC_MAIN_HELP}},
    {"combo_a1_o1_m0.exe",
     {IDC_MAIN_BROWSE, IDC_MAIN_MEMBERS_SELECTABLE, IDC_MAIN_OVERWRITE_ASK, IDC_MAIN_RUN_AFTER, IDC_MAIN_EXTRACT,
      IDC_MAIN_CLOSE, IDC_MAIN_ABOUT, IDC_MAIN_HELP}},
    {"combo_a0_o0_m1.exe", {IDC_MAIN_BROWSE, IDC_MAIN_EXTRACT, IDC_MAIN_CLOSE, IDC_MAIN_ABOUT, IDC_MAIN_HELP}},
};

TEST_F(KeyboardTest, TabVisitsEveryControlInReadingOrder) {
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(c.fixture);
        HWND dialog = Open(c.fixture);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(TabRound(target_, dialog), c.order);
        ui::Stop(target_);
    }
}

// The labels' letters: Alt+D ("Files &da Estrarre:") to the member list shown, Alt+R ("Est&rarre In:")
// back to the destination box, whose text it selects whole for typing over.
TEST_F(KeyboardTest, LabelLettersFocusTheirBoxes) {
    for (const char* fixture : {"run_select.exe", "run_plain.exe"}) {
        SCOPED_TRACE(fixture);
        HWND dialog = Open(fixture);
        ASSERT_TRUE(dialog);
        HWND destination = GetDlgItem(dialog, IDC_MAIN_DESTINATION);
        ASSERT_TRUE(run::WaitForFocus(target_, destination));
        int list = ui::ChildVisible(dialog, IDC_MAIN_MEMBERS_SELECTABLE) ? IDC_MAIN_MEMBERS_SELECTABLE
                                                                         : IDC_MAIN_MEMBERS_DISPLAY;
        PressAlt(destination, 'd');
        EXPECT_TRUE(run::WaitForFocus(target_, GetDlgItem(dialog, list)));
        PressAlt(GetDlgItem(dialog, list), 'r');
        EXPECT_TRUE(run::WaitForFocus(target_, destination));
        ui::Stop(target_);
    }
}

// A destination typed over the proposed one, "Sa&lta" chosen, one member of three picked in the list
// and "&Estrai" pressed, the success box answered with Enter: all from the keyboard.
TEST_F(KeyboardTest, SelectiveExtractionWithKeysOnly) {
    const std::string folder = run::Folder("tastiera");
    HWND dialog = Open("run_select_keys.exe");
    ASSERT_TRUE(dialog);
    HWND destination = GetDlgItem(dialog, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(run::WaitForFocus(target_, destination));
    PressKey(destination, VK_TAB);
    HWND browse = GetDlgItem(dialog, IDC_MAIN_BROWSE);
    ASSERT_TRUE(run::WaitForFocus(target_, browse));
    PressAlt(browse, 'r');  // back to the box, its text selected
    ASSERT_TRUE(run::WaitForFocus(target_, destination));
    Type(destination, folder);
    PressAlt(destination, 'l');  // "Sa&lta"
    HWND skip = GetDlgItem(dialog, IDC_MAIN_OVERWRITE_SKIP);
    ASSERT_TRUE(run::WaitForFocus(target_, skip));
    HWND list = GetDlgItem(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    PressAlt(skip, 'd');
    ASSERT_TRUE(run::WaitForFocus(target_, list));
    PressKey(list, VK_TAB);  // the group is reached at its checked button
    ASSERT_TRUE(run::WaitForFocus(target_, skip));
    PressAlt(skip, 'd');
    ASSERT_TRUE(run::WaitForFocus(target_, list));
    PressKey(list, VK_END);  // the last member alone
    DWORD start = GetTickCount();
    while (ui::ListSelectedCount(dialog, IDC_MAIN_MEMBERS_SELECTABLE) != 1 && GetTickCount() - start < ui::kWait) {
        Sleep(10);
    }
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), folder);
    EXPECT_TRUE(ui::ChildChecked(dialog, IDC_MAIN_OVERWRITE_SKIP));
    EXPECT_FALSE(ui::ChildChecked(dialog, IDC_MAIN_OVERWRITE_ASK));
    PressAlt(list, 'e');  // "&Estrai"
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    EXPECT_EQ(ui::ReadMessageBox(box).text, kTextSuccess);
    PressKey(run::FocusOf(target_), VK_RETURN);
    EXPECT_TRUE(ui::WaitUntilGone(box));
    DWORD code = 99;
    EXPECT_TRUE(ui::WaitForExit(target_, ui::kWait, &code));
    EXPECT_EQ(run::ReadAll(folder + "\\c.txt"), "terzo file\r\n");
    EXPECT_FALSE(run::Exists(folder + "\\a.txt"));
    EXPECT_FALSE(run::Exists(folder + "\\b.txt"));
}

// The ids that Tab gives the focus to in dialog, from first on, until the focus comes back to it.
std::vector<int> TabRoundFrom(const ui::Target& target, HWND first) {
    std::vector<int> ids;
    if (!run::WaitForFocus(target, first)) {
        return ids;
    }
    HWND at = first;
    for (int i = 0; i < 10; i++) {
        PressKey(at, VK_TAB);
        at = WaitForFocusMove(target, at);
        if (!at || at == first) {
            break;
        }
        ids.push_back(GetDlgCtrlID(at));
    }
    return ids;
}

// The overwrite prompt from the keyboard: Tab goes round its three controls in reading order, Alt+N
// answers "&No", Alt+R ticks "Non &ripetere la domanda" and Alt+S answers "&Si" for every later file.
TEST_F(KeyboardTest, OverwritePromptFromTheKeyboard) {
    const std::string folder = run::Folder("run_overwrite");
    CreateDirectoryA(run::kRoot, nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int n = 1; n <= 3; n++) {
        run::WriteAll(folder + "\\f" + std::to_string(n) + ".txt", "vecchio");
    }
    HWND dialog = Open("run_overwrite.exe");
    ASSERT_TRUE(dialog);
    HWND destination = GetDlgItem(dialog, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(run::WaitForFocus(target_, destination));
    PressAlt(destination, 'e');
    HWND extracting = run::WaitForCaption(target_, std::string("f1.txt") + kTextExistsCaption);
    ASSERT_TRUE(extracting);
    HWND yes = GetDlgItem(extracting, IDC_EXTRACTING_YES);
    EXPECT_EQ(TabRoundFrom(target_, yes), (std::vector<int>{IDC_EXTRACTING_NO, IDC_EXTRACTING_DONT_ASK}));
    PressAlt(yes, 'n');
    ASSERT_TRUE(run::WaitForCaption(target_, std::string("f2.txt") + kTextExistsCaption));
    ASSERT_TRUE(run::WaitForFocus(target_, yes));
    PressAlt(yes, 'r');
    DWORD start = GetTickCount();
    while (!ui::ChildChecked(extracting, IDC_EXTRACTING_DONT_ASK) && GetTickCount() - start < ui::kWait) {
        Sleep(10);
    }
    PressAlt(run::FocusOf(target_), 's');
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    EXPECT_EQ(ui::ReadMessageBox(box).text, kTextSuccess);
    EXPECT_EQ(run::ReadAll(folder + "\\f1.txt"), "vecchio");
    EXPECT_EQ(run::ReadAll(folder + "\\f2.txt"), "nuovo 2\r\n");
    EXPECT_EQ(run::ReadAll(folder + "\\f3.txt"), "nuovo 3\r\n");  // no third question
}

// The new-folder dialog opens with the focus in the name box; Tab goes to "&OK", "&Annulla" and back;
// Enter confirms the typed name.
TEST_F(KeyboardTest, NewFolderDialogFromTheKeyboard) {
    HWND dialog = Open("run_quiet.exe");
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_BROWSE);
    HWND browse = ui::WaitForDialog(target_, run::kBrowseTree);
    ASSERT_TRUE(browse);
    ui::Click(browse, IDC_BROWSE_NEW_FOLDER);
    HWND named = ui::WaitForDialog(target_, IDC_DLGNEW_NAME);
    ASSERT_TRUE(named);
    HWND name = GetDlgItem(named, IDC_DLGNEW_NAME);
    EXPECT_EQ(TabRoundFrom(target_, name), (std::vector<int>{IDC_DLGNEW_OK, IDC_DLGNEW_CANCEL}));
    ASSERT_TRUE(run::WaitForFocus(target_, name));
    Type(name, "tastiera");
    DWORD start = GetTickCount();
    while (ui::ChildText(named, IDC_DLGNEW_NAME) != "tastiera" && GetTickCount() - start < ui::kWait) {
        Sleep(10);
    }
    PressKey(name, VK_RETURN);
    EXPECT_TRUE(ui::WaitUntilGone(named));
    start = GetTickCount();
    std::string text;
    while ((text = ui::ChildText(dialog, IDC_MAIN_DESTINATION)).find("tastiera") == std::string::npos &&
           GetTickCount() - start < ui::kWait) {
        Sleep(10);
    }
    EXPECT_NE(text.find("\\tastiera"), std::string::npos) << text;
}

}  // namespace
