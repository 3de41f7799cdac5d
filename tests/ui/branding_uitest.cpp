// Branded self-extracting files under Wine: the main dialog keeps its texts and layout and shows the
// publisher's icon, the file extracts, and one with an icon of about 340 KB extracts at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

// Starts finished self-extracting programs and checks them from outside, through their windows,
// exit codes and extracted files. The branded dialog is compared with that of an unbranded file:
// ReadFace collects texts, positions and visibility, while ScreenPixels takes the icon as drawn.
// ResourceIconPixels reads the icon stored in the program, and both picture readers end in
// BitmapPixels, so images compare as plain byte strings. The programs extract below this folder,
// which is removed before and after each test, so a file found there comes from the test that
// looks for it.
const char kBrandRoot[] = "C:\\zavvo-brand";
// The position in this array is also the index into the vectors of DialogFace, and names the
// control when a rectangle differs. A control not listed here is not compared.
const int kMainControls[] = {IDC_MAIN_ICON,          IDC_MAIN_DESTINATION_LABEL,
                             IDC_MAIN_DESTINATION,   IDC_MAIN_BROWSE,
                             IDC_MAIN_MEMBERS_LABEL, IDC_MAIN_MEMBERS_DISPLAY,
                             IDC_MAIN_EXTRACT,       IDC_MAIN_CLOSE,
                             IDC_MAIN_ABOUT,         IDC_MAIN_HELP,
                             IDC_MAIN_LINK,          IDC_MAIN_SEPARATOR};

// texts, rects and visible run in parallel, with one entry for each of kMainControls; members
// holds the lines of the member list.
struct DialogFace {
    std::string caption;
    std::vector<std::string> texts;
    std::vector<RECT> rects;
    std::vector<bool> visible;
    std::vector<std::string> members;
};

DialogFace ReadFace(HWND dialog) {
    DialogFace face;
    face.caption = ui::Text(dialog);
    for (int id : kMainControls) {
        face.texts.push_back(ui::ChildText(dialog, id));
        face.rects.push_back(ui::ChildRect(dialog, id));
        face.visible.push_back(ui::ChildVisible(dialog, id));
    }
    face.members = ui::ListItems(dialog, IDC_MAIN_MEMBERS_DISPLAY);
    return face;
}

// The 32-bit pixels of bitmap, bottom row first; empty when they cannot be read.
std::string BitmapPixels(HBITMAP bitmap, int width, int height) {
    // Zeroed, so the compression field is BI_RGB, plain uncompressed pixels. The positive height
    // set below is what puts the bottom row first.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // Rows of 32-bit pixels need no padding: 32 x 32 gives 4096 bytes.
    std::string pixels(width * height * 4, '\0');
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, height, &pixels[0], &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return rows == height ? pixels : "";
}

// The 32 x 32 image of the icon group MNICON of a file, as Windows' own resource loader reads it.
std::string ResourceIconPixels(const std::string& path) {
    // Loaded as data, the program is only mapped for its resources and none of its code runs.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Loaded without LR_SHARED, so the icon belongs to this function and must be destroyed.
    HICON icon = module ? static_cast<HICON>(LoadImageA(module, "MNICON", IMAGE_ICON, 32, 32, 0)) : nullptr;
    ICONINFO info;
    std::string pixels;
    if (icon && GetIconInfo(icon, &info)) {
        // Only the colour bitmap is compared, not the mask. GetIconInfo hands out copies of both,
        // so both are deleted here.
        pixels = BitmapPixels(info.hbmColor, 32, 32);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    if (icon) {
        DestroyIcon(icon);
    }
    if (module) {
        FreeLibrary(module);
    }
    return pixels;
}

// What the screen shows of a control.
std::string ScreenPixels(HWND control) {
    RECT r;
    // Gives screen coordinates, which suit the copy from the screen's DC. A window lying over the
    // control would be copied in its place.
    GetWindowRect(control, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits needs a bitmap that is not selected into a DC, so it is taken out before
    // BitmapPixels reads it.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    std::string pixels = BitmapPixels(bitmap, width, height);
    DeleteObject(bitmap);
    return pixels;
}

class BrandingTest : public ::testing::Test {
  protected:
    void SetUp() override { run::RemoveTree(kBrandRoot); }
    void TearDown() override { run::RemoveTree(kBrandRoot); }

    ui::Target target_;
};

TEST_F(BrandingTest, ABrandedFileKeepsItsDialogShowsItsIconAndExtracts) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("unbranded.exe")));
    HWND plain = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(plain);
    DialogFace expected = ReadFace(plain);
    // Must be taken while the plain dialog is still open, as it comes from the screen.
    std::string plainIcon = ScreenPixels(GetDlgItem(plain, IDC_MAIN_ICON));
    ui::Click(plain, IDC_MAIN_CLOSE);
    // Closing without extracting ends with 1, a finished extraction with 0. The first program is
    // done before target_ is used for the second.
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);

    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("branded.exe")));
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    DialogFace face = ReadFace(dialog);
    // Checked against fixed text as well as the plain file, so two dialogs that are wrong in the
    // same way do not pass.
    EXPECT_EQ(face.caption, "Marchio Prova");
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), "C:\\zavvo-brand\\branded");
    EXPECT_EQ(face.caption, expected.caption);
    EXPECT_EQ(face.texts, expected.texts);
    EXPECT_EQ(face.visible, expected.visible);
    EXPECT_EQ(face.members, expected.members);
    for (size_t i = 0; i < face.rects.size(); ++i) {
        EXPECT_TRUE(EqualRect(&face.rects[i], &expected.rects[i])) << "control " << kMainControls[i];
    }
    // The icon the stub loads by its name is the publisher's 32 x 32 image, and the dialog shows
    // another picture than the plain file's.
    EXPECT_EQ(ResourceIconPixels(ui::FixturePath("branded.exe")), run::ReadAll(ui::FixturePath("branded_icon32.bin")));
    std::string shown = ScreenPixels(GetDlgItem(dialog, IDC_MAIN_ICON));
    // A failed read gives an empty string, which would also differ from the plain icon and pass
    // the next check.
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(shown, plainIcon);

    ui::Click(dialog, IDC_MAIN_EXTRACT);
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    ui::MessageBoxView view = ui::ReadMessageBox(box);
    EXPECT_EQ(view.text, kTextSuccess);
    EXPECT_EQ(view.caption, "Marchio Prova");
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(run::ReadAll("C:\\zavvo-brand\\branded\\Leggimi.txt"), "Leggimi del marchio.\r\n");
    EXPECT_EQ(run::ReadAll("C:\\zavvo-brand\\branded\\cartella\\dati.txt").size(), 15000u);
}

TEST_F(BrandingTest, AFileWithALargeIconExtractsAtOnce) {
    // This one is given no click on a dialog: the success box is the first window the test waits
    // for.
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("branded_big_icon.exe")));
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    EXPECT_EQ(ui::ReadMessageBox(box).text, kTextSuccess);
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(run::ReadAll("C:\\zavvo-brand\\grande\\Leggimi.txt"), "Leggimi del marchio.\r\n");
}

// Wine does not elevate: a file whose manifest asks for requireAdministrator starts and extracts.
TEST_F(BrandingTest, AFileThatAsksForAdministratorRightsStillRuns) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("branded_admin.exe")));
    // Nothing is clicked or answered here, so the program must get from start to exit code 0 by
    // itself.
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(run::ReadAll("C:\\zavvo-brand\\admin\\Leggimi.txt"), "Leggimi del marchio.\r\n");
}

}  // namespace
