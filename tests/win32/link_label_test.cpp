// The link label window class under Wine: its font, what it paints where (read back from the window),
// and what a click opens (batch files that leave a marker file behind).
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>

// The label is not in a library of its own: compiled into the test.
#include "shell/link_label.cpp"

namespace {

// The handle of the test program itself. The class is registered, looked up and unregistered under
// this one handle, and the three must agree.
HINSTANCE Instance() {
    return GetModuleHandleA(NULL);
}

std::string TempFolder() {
    char buffer[MAX_PATH];
    GetTempPathA(sizeof buffer, buffer);
    return buffer;
}

// Horizontal extent of the label colour's pixels in the window: [first, last], or first = -1.
struct InkSpan {
    // Both ends are inclusive, so the width is last - first + 1.
    int first = -1;
    int last = -1;
};

// Thresholds instead of one exact colour, so pixels slightly off at the edges of letters still
// count. Pure blue (0, 0, 255) passes; white and grey (192, 192, 192) fail on their red part.
bool IsLinkBlue(COLORREF c) {
    return GetBValue(c) > 150 && GetRValue(c) < 110 && GetGValue(c) < 110;
}

// Goes through the columns from left to right and leaves a column at its first blue pixel, so
// `last` ends on the rightmost column with ink. It reads the window itself, which must be visible
// and painted already. Where GetPixel fails it gives CLR_INVALID, whose red part is 255, and that
// counts as no ink.
InkSpan FindInk(HWND window) {
    RECT rect;
    GetClientRect(window, &rect);
    HDC dc = GetDC(window);
    InkSpan span;
    for (int x = 0; x < rect.right; x++) {
        for (int y = 0; y < rect.bottom; y++) {
            if (IsLinkBlue(GetPixel(dc, x, y))) {
                if (span.first < 0) {
                    span.first = x;
                }
                span.last = x;
                break;
            }
        }
    }
    ReleaseDC(window, dc);
    return span;
}

// Measures with the font the label uses, so the class must be registered first, as SetUp does. The
// previous font goes back into the device context before the release.
int CaptionWidth(const char* caption) {
    HDC dc = GetDC(NULL);
    HGDIOBJ previous = SelectObject(dc, sLabelFont);
    SIZE size;
    GetTextExtentPoint32A(dc, caption, static_cast<int>(strlen(caption)), &size);
    SelectObject(dc, previous);
    ReleaseDC(NULL, dc);
    return size.cx;
}

// Handles what is queued now and returns; it does not wait for new messages.
void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

// Each test gets the registered class and a frameless host window of 400 by 72 pixels, room for
// three labels of 24 pixels one below the other.
class LinkLabelTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(RegisterLinkLabelClass(Instance()), 0);
        host_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, 3 * kRow, NULL, NULL, Instance(),
                                NULL);
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override {
        // Destroying the host also destroys its child labels. That has to come first: Windows
        // refuses to unregister a class while a window of it exists.
        DestroyWindow(host_);
        EXPECT_EQ(UnregisterLinkLabelClass(Instance()), 1);
    }
    HWND AddLabel(const char* text, DWORD style, int row) {
        HWND label = CreateWindowExA(0, kLinkLabelClass, text, WS_CHILD | WS_VISIBLE | style, 0, row * kRow, kWidth,
                                     kRow, host_, NULL, Instance(), NULL);
        EXPECT_NE(label, nullptr);
        return label;
    }
    void Paint() {
        // RDW_UPDATENOW paints the host and its labels before the call returns, so the pixels can
        // be read right after.
        RedrawWindow(host_, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessages();
    }
    static constexpr int kWidth = 400;
    static constexpr int kRow = 24;
    HWND host_ = NULL;
};

TEST_F(LinkLabelTest, ClassAndFont) {
    WNDCLASSA type;
    ASSERT_TRUE(GetClassInfoA(Instance(), kLinkLabelClass, &type));
    EXPECT_EQ(type.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_NE(type.hbrBackground, nullptr);
    EXPECT_EQ(type.cbClsExtra, 0);
    EXPECT_EQ(type.cbWndExtra, 0);

    HDC dc = GetDC(NULL);
    int pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(NULL, dc);
    LOGFONTA font;
    ASSERT_EQ(GetObjectA(sLabelFont, sizeof font, &font), static_cast<int>(sizeof font));
    // 8 points at 96 pixels per inch are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11. The minus
    // sign asks for the height of the characters without the internal leading.
    EXPECT_EQ(font.lfHeight, -MulDiv(8, pixelsPerInch, 72));  // -11 at 96 pixels per inch
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfStrikeOut, 0);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
}

TEST_F(LinkLabelTest, CreateLabelFontStyleBits) {
    // The style is a set of bits: 1 bold, 2 italic, 8 strike-out. The row with 15 adds the
    // remaining bit, 4, and is the one that expects an underline.
    struct {
        int style;
        LONG weight;
        BYTE italic, underline, strikeOut;
    } rows[] = {
        {0, FW_NORMAL, 0, 0, 0}, {1, FW_BOLD, 0, 0, 0},  {2, FW_NORMAL, 1, 0, 0},
        {8, FW_NORMAL, 0, 0, 1}, {15, FW_BOLD, 1, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.style);
        HFONT handle = CreateLabelFont("Arial", 12, r.style);
        LOGFONTA font;
        ASSERT_EQ(GetObjectA(handle, sizeof font, &font), static_cast<int>(sizeof font));
        EXPECT_EQ(font.lfWeight, r.weight);
        EXPECT_EQ(font.lfItalic, r.italic);
        EXPECT_EQ(font.lfUnderline, r.underline);
        EXPECT_EQ(font.lfStrikeOut, r.strikeOut);
        EXPECT_STREQ(font.lfFaceName, "Arial");
        // The caller owns the font that CreateLabelFont returns.
        DeleteObject(handle);
    }
}

// Centred with SS_CENTER, otherwise from the left edge; only the text before "#" is painted.
TEST_F(LinkLabelTest, PaintsTheCaptionAligned) {
    const char caption[] = "Creato con Zavvo";
    HWND centred = AddLabel("Creato con Zavvo#https://zavvo.example/", SS_CENTER, 0);
    HWND left = AddLabel("Creato con Zavvo#https://zavvo.example/", 0, 1);
    HWND empty = AddLabel("#https://zavvo.example/", SS_CENTER, 2);
    Paint();
    int width = CaptionWidth(caption);
    // The checks below allow 4 pixels either way, which would prove little for a caption only a
    // few pixels wide.
    ASSERT_GT(width, 40);

    InkSpan l = FindInk(left);
    ASSERT_GE(l.first, 0) << "nothing painted in the link colour";
    EXPECT_LE(l.first, 3);
    EXPECT_NEAR(l.last - l.first + 1, width, 4);

    InkSpan c = FindInk(centred);
    ASSERT_GE(c.first, 0);
    // A caption 100 pixels wide, for example, should start near (400 - 100) / 2 = 150.
    EXPECT_NEAR(c.first, (kWidth - width) / 2, 4);
    EXPECT_NEAR(c.last - c.first + 1, width, 4);

    EXPECT_EQ(FindInk(empty).first, -1);
}

// A click anywhere opens the target; without "#" the whole text is the target.
TEST_F(LinkLabelTest, ClickOpensTheTarget) {
    // Names of this process alone: ctest may run the suite's tests side by side.
    const std::string folder = TempFolder() + "zavvo_label_" + std::to_string(GetCurrentProcessId());
    struct {
        std::string script;
        std::string marker;
        bool withCaption;
    } cases[] = {
        {folder + "_a.bat", folder + "_a.txt", true},
        {folder + "_b.bat", folder + "_b.txt", false},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A marker left from an earlier run would make the wait below succeed at once.
        DeleteFileA(c.marker.c_str());
        std::string body = "@echo off\r\necho aperto> \"" + c.marker + "\"\r\n";
        HANDLE file = CreateFileA(c.script.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written;
        WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, NULL);
        // Opened without sharing, so the script must be closed before the click lets another
        // process read it.
        CloseHandle(file);

        std::string text = c.withCaption ? "Apri#" + c.script : c.script;
        HWND label = AddLabel(text.c_str(), SS_CENTER, row++);
        // Only the button release is sent, at (398, 22), in the bottom right corner of the 400 by
        // 24 label.
        SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(kWidth - 2, kRow - 2));  // far from the caption
        bool opened = false;
        // The batch file runs in a process of its own, so its marker is polled: 300 rounds of 100
        // ms, with messages handled in between.
        for (int i = 0; i < 300 && !opened; i++) {  // up to 30 s
            opened = GetFileAttributesA(c.marker.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!opened) {
                PumpMessages();
                Sleep(100);
            }
        }
        EXPECT_TRUE(opened);
        DeleteFileA(c.marker.c_str());
        DeleteFileA(c.script.c_str());
    }
}

}  // namespace
