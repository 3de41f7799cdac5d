// The link label window class. The font is one handle for the whole module, alive exactly as long as
// the class is registered; the background is erased by the default processing with the class brush.
#include <windows.h>

#include "resources/resource_ids.h"
#include "shell/link_label.h"

namespace {

enum : int {
    kLabelFontPoints = 8,
    kLabelFontStyle = 5,  // bold, underlined
};

enum : int {
    kStyleBold = 1,
    kStyleItalic = 2,
    kStyleUnderline = 4,
    kStyleStrikeOut = 8,
};

constexpr COLORREF kLinkColour = 0xFF0000;  // COLORREF is 0x00BBGGRR: pure blue

HFONT sLabelFont;  // the label font while the class is registered

void PaintLinkLabel(HWND window) {
    char text[kLabelTextSize];
    GetWindowTextA(window, text, sizeof text);
    CutLabelCaption(text);
    RECT rect;
    GetClientRect(window, &rect);
    UINT format = (GetWindowLongA(window, GWL_STYLE) & SS_CENTER) ? DT_CENTER : DT_LEFT;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetTextColor(dc, kLinkColour);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previous = SelectObject(dc, sLabelFont);
    DrawTextA(dc, text, -1, &rect, format);
    SelectObject(dc, previous);
    EndPaint(window, &paint);
}

// The whole client area is the link, not only the painted caption.
void OpenLinkTarget(HWND window) {
    char text[kLabelTargetSize];
    GetWindowTextA(window, text, kLabelTextSize);
    ShellExecuteA(window, NULL, FindLabelTarget(text), NULL, NULL, SW_SHOW);
}

}  // namespace

HFONT CreateLabelFont(const char* face, int points, int style) {
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    LOGFONTA font;
    ZeroMemory(&font, sizeof font);
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(desktop, dc);
    font.lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style & kStyleItalic) != 0;
    font.lfUnderline = (style & kStyleUnderline) != 0;
    font.lfStrikeOut = (style & kStyleStrikeOut) != 0;
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectA(&font);
}

ATOM RegisterLinkLabelClass(HINSTANCE instance) {
    sLabelFont = CreateLabelFont(kLinkLabelFontFace, kLabelFontPoints, kLabelFontStyle);
    WNDCLASSA type;
    ZeroMemory(&type, sizeof type);
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = LinkLabelWndProc;
    type.hInstance = instance;
    type.hCursor = LoadCursorA(instance, RES_URLHAND);
    type.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    type.lpszClassName = kLinkLabelClass;
    return RegisterClassA(&type);
}

int UnregisterLinkLabelClass(HINSTANCE instance) {
    DeleteObject(sLabelFont);
    sLabelFont = NULL;
    UnregisterClassA(kLinkLabelClass, instance);
    return 1;
}

LRESULT CALLBACK LinkLabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintLinkLabel(window);
            DefWindowProcA(window, message, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
            OpenLinkTarget(window);
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
