// Every dialog of the stub at the screen's DPI: ctest runs this program at 96 DPI in the shared prefix
// and at 144 DPI in a prefix of its own (--zavvo-dpi=144 names the DPI the run is set up for). In each
// dialog every visible control lies inside the client area, no two visible siblings overlap (a group
// box and the controls it frames aside), and the texts the stub sets are not cut in their controls'
// fonts; the added "&Nuovo..." button of the browse dialog keeps its place, scaled.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

// Wine's folder-browse template font; the "&Nuovo..." button takes the OK button's.
const char kBrowseFont[] = "MS Shell Dlg";

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string Describe(HWND window, const RECT& r) {
    return ClassOf(window) + " " + std::to_string(GetDlgCtrlID(window)) + " \"" + ui::Text(window) + "\" (" +
           std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

RECT RectInParent(HWND dialog, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(NULL, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool IsGroupBox(HWND window) {
    return lstrcmpiA(ClassOf(window).c_str(), "Button") == 0 &&
           (GetWindowLongA(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

struct IdPair {
    int a, b;
};

// Every visible control inside the dialog's client area; no two visible siblings overlapping except
// a group box over what lies inside it and the pairs allowed.
void ExpectTidyLayout(HWND dialog, const char* what, const std::vector<IdPair>& allowed = {}) {
    SCOPED_TRACE(what);
    RECT client;
    ASSERT_TRUE(GetClientRect(dialog, &client));
    std::vector<HWND> children = ui::VisibleChildren(dialog);
    ASSERT_FALSE(children.empty());
    for (size_t i = 0; i < children.size(); i++) {
        RECT r = RectInParent(dialog, children[i]);
        EXPECT_TRUE(Contains(client, r)) << Describe(children[i], r) << " outside the client area " << client.right
                                         << "x" << client.bottom;
        for (size_t j = i + 1; j < children.size(); j++) {
            RECT s = RectInParent(dialog, children[j]);
            RECT common;
            if (!IntersectRect(&common, &r, &s)) {
                continue;
            }
            if ((IsGroupBox(children[i]) && Contains(r, s)) || (IsGroupBox(children[j]) && Contains(s, r))) {
                continue;
            }
            int a = GetDlgCtrlID(children[i]), b = GetDlgCtrlID(children[j]);
            bool permitted = false;
            for (const IdPair& p : allowed) {
                permitted |=
                    ((p.a & 0xFFFF) == a && (p.b & 0xFFFF) == b) || ((p.a & 0xFFFF) == b && (p.b & 0xFFFF) == a);
            }
            EXPECT_TRUE(permitted) << Describe(children[i], r) << " overlaps " << Describe(children[j], s);
        }
    }
}

// The control's text drawn in font fits its client area, as the control lays it out: push buttons
// inside their edges (broken into lines when multi-line), check and radio boxes beside their mark,
// statics broken into lines within their width, group boxes on their top edge.
void ExpectTextFits(HWND dialog, int id, HFONT font) {
    HWND control = GetDlgItem(dialog, id);
    ASSERT_TRUE(control) << id;
    if (!(GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE)) {
        return;
    }
    const std::string text = ui::Text(control);
    ASSERT_FALSE(text.empty()) << id;
    RECT client;
    GetClientRect(control, &client);
    LONG style = GetWindowLongA(control, GWL_STYLE);
    int width = client.right, height = client.bottom;
    bool wrap = false;
    const std::string kind = ClassOf(control);
    if (lstrcmpiA(kind.c_str(), "Button") == 0) {
        switch (style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                width -= 2 * GetSystemMetrics(SM_CXEDGE);
                height -= 2 * GetSystemMetrics(SM_CYEDGE);
                wrap = (style & BS_MULTILINE) != 0;
                break;
            case BS_GROUPBOX:
                width -= 2 * ui::ScaledPixels(4);
                break;
            default:  // check and radio boxes: the mark and a gap on the left
                width -= GetSystemMetrics(SM_CXMENUCHECK) + ui::ScaledPixels(4);
                break;
        }
    } else {
        wrap = true;
    }
    SIZE drawn = ui::DrawnTextSize(font, text, wrap ? width : 0);
    EXPECT_TRUE(drawn.cx <= width && drawn.cy <= height)
        << kind << " " << id << " \"" << text << "\" needs " << drawn.cx << "x" << drawn.cy << ", has " << width << "x"
        << height;
}

void ExpectTextsFit(HWND dialog, const std::vector<int>& ids, HFONT font = ui::TemplateFont()) {
    for (int id : ids) {
        ExpectTextFits(dialog, id, font);
    }
}

// The link label's own font: bold, underlined, 8 points at the screen's DPI; its caption is the text
// before "#", on one line.
void ExpectLinkFits(HWND dialog) {
    HWND link = GetDlgItem(dialog, IDC_MAIN_LINK);
    std::string caption = ui::Text(link);
    caption = caption.substr(0, caption.find('#'));
    HFONT font = CreateFontA(-MulDiv(8, ui::ScreenDpi(), 72), 0, 0, 0, FW_BOLD, FALSE, TRUE, FALSE, DEFAULT_CHARSET, 0,
                             0, 0, 0, kLinkLabelFontFace);
    SIZE drawn = ui::DrawnTextSize(font, caption, 0);
    DeleteObject(font);
    RECT client;
    GetClientRect(link, &client);
    EXPECT_TRUE(drawn.cx <= client.right && drawn.cy <= client.bottom)
        << "link \"" << caption << "\" needs " << drawn.cx << "x" << drawn.cy << ", has " << client.right << "x"
        << client.bottom;
}

TEST(DpiTest, ScreenHasTheDpiOfTheRun) {
    EXPECT_EQ(ui::ScreenDpi(), ui::ExpectedDpi());
}

struct MainCase {
    const char* fixture;
    bool openingBox;  // an opening message to answer first
};

// The option combinations of main_dialog_uitest (run-after check box, overwrite group, message in the
// dialog), and the archiver button shown.
const MainCase kMainCases[] = {
    {"combo_a0_o0_m0.exe", false}, {"combo_a0_o0_m1.exe", false}, {"combo_a0_o1_m0.exe", false},
    {"combo_a0_o1_m1.exe", true},  {"combo_a1_o0_m0.exe", false}, {"combo_a1_o0_m1.exe", false},
    {"combo_a1_o1_m0.exe", false}, {"combo_a1_o1_m1.exe", true},  {"archiver.exe", false},
};

class MainDialogDpiTest : public ::testing::TestWithParam<MainCase> {};

TEST_P(MainDialogDpiTest, ControlsInsideApartAndTextsWhole) {
    const MainCase& c = GetParam();
    const char key[] = "Software\\Vellicor\\General";
    ui::DeleteUserKey(key);
    const bool archiver = c.fixture == std::string("archiver.exe");
    if (archiver) {
        ASSERT_TRUE(ui::SetUserValue(key, "Directory", "C:\\Vellicor\\vellicor.exe"));
    }
    ui::Target target;
    ASSERT_TRUE(ui::Start(target, ui::FixturePath(c.fixture)));
    if (c.openingBox) {
        HWND box = ui::WaitForMessageBox(target);
        ASSERT_NE(box, nullptr);
        // A box without icon: Wine keeps the empty icon static where the text now begins.
        ExpectTidyLayout(box, "opening message box", {{ui::kBoxIcon, ui::kBoxText}});
        ASSERT_TRUE(ui::AnswerMessageBox(box, IDOK));
    }
    HWND d = ui::WaitForDialog(target, IDC_MAIN_DESTINATION);
    ASSERT_NE(d, nullptr);
    ui::DeleteUserKey(key);
    EXPECT_EQ(ui::ChildVisible(d, IDC_MAIN_ARCHIVER), archiver);
    ExpectTidyLayout(d, "main dialog");
    ExpectTextsFit(d, {IDC_MAIN_DESTINATION_LABEL, IDC_MAIN_BROWSE, IDC_MAIN_MEMBERS_LABEL, IDC_MAIN_OVERWRITE_GROUP,
                       IDC_MAIN_OVERWRITE_ASK, IDC_MAIN_OVERWRITE_SKIP, IDC_MAIN_OVERWRITE_ALL, IDC_MAIN_RUN_AFTER,
                       IDC_MAIN_EXTRACT, IDC_MAIN_CLOSE, IDC_MAIN_ABOUT, IDC_MAIN_HELP, IDC_MAIN_ARCHIVER});
    ExpectLinkFits(d);
    ui::Click(d, IDC_MAIN_CLOSE);
    DWORD code = 99;
    EXPECT_TRUE(ui::WaitForExit(target, ui::kWait, &code));
}

INSTANTIATE_TEST_SUITE_P(Options,
                         MainDialogDpiTest,
                         ::testing::ValuesIn(kMainCases),
                         [](const ::testing::TestParamInfo<MainCase>& info) {
                             return ui::TestNameOf(info.param.fixture);
                         });

// The product name is drawn over the top line of the EXTRACTING dialog by design.
const std::vector<IdPair> kExtractingOverlaps = {{IDC_EXTRACTING_PRODUCT, IDC_STATIC_NONE}};

class RunDialogsDpiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
    void TearDown() override {
        ui::Stop(target_);
        run::RemoveTree(run::kRoot);
    }

    HWND StartAndExtract(const char* fixture) {
        if (!ui::Start(target_, ui::FixturePath(fixture))) {
            return nullptr;
        }
        HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
        if (dialog) {
            ui::Click(dialog, IDC_MAIN_EXTRACT);
        }
        return dialog;
    }

    ui::Target target_;
};

// While the PASSWD dialog waits, the EXTRACTING dialog shows its progress face.
TEST_F(RunDialogsDpiTest, PasswordPromptAndProgressFace) {
    ASSERT_TRUE(StartAndExtract("run_password.exe"));
    HWND password = run::WaitForPassword(target_);
    ASSERT_TRUE(password);
    ExpectTidyLayout(password, "password prompt");
    ExpectTextsFit(password, {IDC_PASSWD_OK});
    HWND extracting = run::WaitForExtracting(target_);
    ASSERT_TRUE(extracting);
    EXPECT_TRUE(ui::ChildVisible(extracting, IDC_EXTRACTING_CANCEL));
    ExpectTidyLayout(extracting, "progress face", kExtractingOverlaps);
    ExpectTextsFit(extracting, {IDC_EXTRACTING_HEADING, IDC_EXTRACTING_CANCEL, IDC_EXTRACTING_PRODUCT});
}

TEST_F(RunDialogsDpiTest, OverwritePromptFace) {
    const std::string folder = run::Folder("run_overwrite");
    CreateDirectoryA(folder.c_str(), nullptr);
    run::WriteAll(folder + "\\f1.txt", "vecchio 1\r\n");
    ASSERT_TRUE(StartAndExtract("run_overwrite.exe"));
    HWND extracting = nullptr;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ui::kWait) {
        extracting = run::WaitForExtracting(target_);
        if (extracting && ui::ChildVisible(extracting, IDC_EXTRACTING_YES)) {
            break;
        }
        Sleep(20);
    }
    ASSERT_TRUE(extracting && ui::ChildVisible(extracting, IDC_EXTRACTING_YES));
    ExpectTidyLayout(extracting, "overwrite prompt", kExtractingOverlaps);
    ExpectTextsFit(extracting, {IDC_EXTRACTING_HEADING, IDC_EXTRACTING_DONT_ASK, IDC_EXTRACTING_YES, IDC_EXTRACTING_NO,
                                IDC_EXTRACTING_PRODUCT});
}

// The success box and an error box (Wine's own layout around the stub's texts).
TEST_F(RunDialogsDpiTest, MessageBoxes) {
    for (const char* fixture : {"run_plain.exe", "run_bad_destination.exe"}) {
        SCOPED_TRACE(fixture);
        ASSERT_TRUE(StartAndExtract(fixture));
        HWND box = ui::WaitForMessageBox(target_);
        ASSERT_TRUE(box);
        ExpectTidyLayout(box, "message box");
        ui::Stop(target_);
    }
}

// "&Nuovo..." 80 pixels left of OK and 75 wide at 96 DPI, scaled; inside the dialog, clear of every
// other control, its text whole; DLGNEW, which it opens, tidy too.
TEST_F(RunDialogsDpiTest, BrowseDialogAndNewFolderDialog) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_quiet.exe")));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_BROWSE);
    HWND browse = ui::WaitForDialog(target_, run::kBrowseTree);
    ASSERT_TRUE(browse);
    RECT ok = ui::ChildRect(browse, IDC_BROWSE_OK);
    RECT added = ui::ChildRect(browse, IDC_BROWSE_NEW_FOLDER);
    EXPECT_EQ(added.left, ok.left - ui::ScaledPixels(80));
    EXPECT_EQ(added.top, ok.top);
    EXPECT_EQ(added.right - added.left, ui::ScaledPixels(75));
    EXPECT_EQ(added.bottom - added.top, ok.bottom - ok.top);
    RECT client;
    GetClientRect(browse, &client);
    EXPECT_TRUE(Contains(client, added));
    for (HWND other : ui::VisibleChildren(browse)) {
        RECT r = RectInParent(browse, other), common;
        if (GetDlgCtrlID(other) != IDC_BROWSE_NEW_FOLDER) {
            EXPECT_FALSE(IntersectRect(&common, &r, &added)) << Describe(other, r);
        }
    }
    ExpectTextsFit(browse, {IDC_BROWSE_NEW_FOLDER, IDC_BROWSE_OK, IDC_BROWSE_CANCEL}, ui::TemplateFont(kBrowseFont));

    // The button's command reaches the stub's subclass also while the button is disabled.
    ui::Click(browse, IDC_BROWSE_NEW_FOLDER);
    HWND named = ui::WaitForDialog(target_, IDC_DLGNEW_NAME);
    ASSERT_TRUE(named);
    ExpectTidyLayout(named, "new folder dialog");
    ExpectTextsFit(named, {IDC_DLGNEW_CURRENT_LABEL, IDC_DLGNEW_NAME_LABEL, IDC_DLGNEW_OK, IDC_DLGNEW_CANCEL});
}

}  // namespace
