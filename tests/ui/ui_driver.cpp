// The UI driver's implementation: window search by process id, cross-process reads through
// SendMessageTimeout (Wine marshals WM_GETTEXT and the list box texts), posted clicks, and the
// icon classification by pixels.
#include "ui_driver.h"

#include <ctype.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

namespace ui {

namespace {

// Runs a program under test from outside: launches it, finds its windows, reads and operates them
// by messages, and ends it. Start fills the process record in Target; the window searches filter
// by its process id, and Stop closes its handles and empties it. Searches poll until a deadline,
// and texts and states are mostly read through Send, which gives up on a target that hangs. Clicks
// are posted instead, so a modal window they open cannot block the caller. Icons and saved
// pictures are copied from the screen itself, so a window must be uncovered and painted before its
// pixels are read.
constexpr UINT kSendTimeout = 5000;
constexpr DWORD kPoll = 20;

// The unsigned subtraction stays right when GetTickCount wraps: from 0xFFFFFFF0 to 0x10 it gives
// 32. A timeout of 0 has elapsed at once.
bool Elapsed(DWORD start, DWORD timeoutMs) {
    return GetTickCount() - start >= timeoutMs;
}

// Gives -1 when the window is gone, hangs or does not answer in time. The list box messages report
// their own errors as negative values too, so callers test for both at once.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeout, &result)) {
        return -1;
    }
    return (LRESULT)result;
}

// "#32770" is the system's window class for dialogs, which message boxes share.
bool IsDialogClass(HWND window) {
    char name[32];
    return GetClassNameA(window, name, sizeof name) && strcmp(name, "#32770") == 0;
}

// Travels through EnumWindows as its LPARAM: the first two fields are the question, found is the
// answer and stays null when nothing matches.
struct Search {
    DWORD processId;
    int childId;  // 0: a message box
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    Search* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // A dialog that is created but not yet shown does not count, so a caller gets one the user
    // could already see.
    if (pid != s->processId || !IsWindowVisible(window) || !IsDialogClass(window)) {
        return TRUE;
    }
    // A message box has no control id of its own to ask for, so it is known by holding both the
    // text and the icon static; one of the two is not enough.
    bool match = s->childId ? GetDlgItem(window, s->childId) != NULL
                            : GetDlgItem(window, kBoxText) && GetDlgItem(window, kBoxIcon);
    if (!match) {
        return TRUE;
    }
    s->found = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
}

// Looks before it checks the time, so a timeout of 0 still makes exactly one search. That is how a
// test asks whether a window is there right now.
HWND WaitForTopLevel(const Target& target, int childId, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        Search s{target.process.dwProcessId, childId, NULL};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            return s.found;
        }
        if (Elapsed(start, timeoutMs)) {
            return NULL;
        }
        Sleep(kPoll);
    }
}

// 32-bit pixels of a screen rectangle or of an icon drawn on a background.
std::vector<DWORD> ReadBits(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, so pixel (x, y) is bits[y * width + x]. Rows of
    // 32-bit pixels need no padding, and each value reads 0x00RRGGBB.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> bits(width * height);
    GetDIBits(dc, bitmap, 0, height, bits.data(), &info, DIB_RGB_COLORS);
    return bits;
}

// Copies from the screen, not from a window: whatever covers the rectangle ends up in the result.
// Callers raise their window first.
std::vector<DWORD> CaptureScreen(const RECT& r) {
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before ReadBits.
    SelectObject(dc, old);
    std::vector<DWORD> bits = ReadBits(dc, bitmap, w, h);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return bits;
}

std::vector<DWORD> DrawIconOn(HICON icon, int w, int h, DWORD background) {
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The background comes in ReadBits' order, 0x00RRGGBB, while a COLORREF holds red in the low
    // byte. The channels are therefore picked apart and passed to RGB one by one.
    HBRUSH brush = CreateSolidBrush(RGB((background >> 16) & 255, (background >> 8) & 255, background & 255));
    RECT all = {0, 0, w, h};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(dc, 0, 0, icon, w, h, 0, NULL, DI_NORMAL);
    SelectObject(dc, old);
    std::vector<DWORD> bits = ReadBits(dc, bitmap, w, h);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return bits;
}

// Counts the pixels whose three colour differences add up to more than 48. Off by 16 in each
// channel makes 48 and still passes as equal; 17 in each makes 51 and counts. The top byte is
// ignored.
int CountDifferent(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            d += abs((int)((a[i] >> shift) & 255) - (int)((b[i] >> shift) & 255));
        }
        n += d > 48;
    }
    return n;
}

// The icon static's pixels against each system icon: the one that matches (almost) every pixel.
Icon ClassifyIcon(HWND box) {
    HWND iconStatic = GetDlgItem(box, kBoxIcon);
    if (!iconStatic || Send(iconStatic, STM_GETICON, 0, 0) == 0 || !IsWindowVisible(iconStatic)) {
        return Icon::None;
    }
    static const struct {
        LPCSTR id;
        Icon kind;
    } kIcons[] = {{IDI_HAND, Icon::Error},
                  {IDI_ASTERISK, Icon::Information},
                  {IDI_QUESTION, Icon::Question},
                  {IDI_EXCLAMATION, Icon::Warning}};
    // CaptureScreen would otherwise pick up any window lying over the icon.
    SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DWORD start = GetTickCount();
    // The target paints in its own time, so a capture that matches no icon is repeated for up to
    // three seconds before the answer is Unknown.
    while (!Elapsed(start, 3000)) {
        RedrawWindow(iconStatic, NULL, NULL, RDW_INVALIDATE | RDW_ERASE);
        // The answer to WM_NULL shows that the target's thread is handling messages again; the
        // sleep after it leaves time for the painting.
        Send(box, WM_NULL, 0, 0);
        Sleep(60);
        RECT r;
        GetWindowRect(iconStatic, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0) {
            return Icon::Unknown;
        }
        std::vector<DWORD> shown = CaptureScreen(r);
        for (const auto& candidate : kIcons) {
            // The top left pixel is taken as the dialog's background, since the icons are
            // transparent in that corner. Each candidate is drawn on the same colour, so only the
            // icon's shape and colours decide.
            std::vector<DWORD> drawn = DrawIconOn(LoadIconA(NULL, candidate.id), w, h, shown[0]);
            // Fewer than one pixel in 50 may differ. For a 32 by 32 icon, 1024 pixels, 20
            // differences pass (1000) and 21 do not (1050).
            if (CountDifferent(shown, drawn) * 50 < w * h) {
                return candidate.kind;
            }
        }
    }
    return Icon::Unknown;
}

// TRUE for WM_INITDIALOG accepts the default focus; FALSE leaves all other messages to the dialog
// manager.
INT_PTR CALLBACK MeasureDlgProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// A one-control-free dialog template with the font face at 8 points (MAINDIALOG's by default), to let
// Windows do the unit arithmetic and create the font exactly as for the stub's own templates.
HWND MeasuringDialog(const char* face = "MS Sans Serif") {
    // One dialog per face, kept for the life of the process. They are not destroyed, because
    // TemplateFont hands out fonts that belong to them.
    static std::vector<std::pair<std::string, HWND>> made;
    for (const auto& m : made) {
        if (m.first == face) {
            return m.second;
        }
    }
    // A dialog template must start on a DWORD boundary, which an array of WORD alone does not
    // promise.
    alignas(4) WORD tmpl[64];
    WORD* p = tmpl;
    // DS_SETFONT makes the point size and face name part of the template. WS_VISIBLE is left out,
    // so the dialog never shows.
    DWORD style = DS_SETFONT | WS_POPUP | WS_CAPTION;
    *p++ = LOWORD(style);
    *p++ = HIWORD(style);
    *p++ = 0;  // extended style
    *p++ = 0;
    *p++ = 0;  // no controls
    *p++ = 0;  // x, y, cx, cy
    *p++ = 0;
    *p++ = 263;
    *p++ = 142;
    *p++ = 0;  // no menu
    *p++ = 0;  // default class
    *p++ = 0;  // no caption
    *p++ = 8;  // point size
    // Thirteen words precede the face name, so up to 50 characters fit and the last word stays
    // free for the terminator. Each char is widened as it is, which suits ASCII names.
    for (const char* f = face; *f && p < tmpl + 63; f++) {
        *p++ = (WORD)*f;
    }
    *p++ = 0;
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(NULL), reinterpret_cast<LPCDLGTEMPLATEA>(tmpl), NULL,
                                             MeasureDlgProc, 0);
    made.emplace_back(face, dialog);
    return dialog;
}

}  // namespace

const char* IconName(Icon icon) {
    switch (icon) {
        case Icon::None:
            return "none";
        case Icon::Error:
            return "error";
        case Icon::Information:
            return "information";
        case Icon::Question:
            return "question";
        case Icon::Warning:
            return "warning";
        default:
            return "unknown";
    }
}

// A test that leaves early on a failed assertion does not leave its program running. After an
// explicit Stop this does nothing.
Target::~Target() {
    Stop(*this);
}

// Wine maps drive Z: to the Unix root, so an absolute path "/build/a.exe" becomes
// "Z:\build\a.exe".
std::string WindowsPath(const std::string& posixPath) {
    std::string path = "Z:" + posixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::string FixturePath(const char* name) {
    return WindowsPath(std::string(ZAVVO_BINARY_DIR) + "/tests/ui/fixtures/" + name);
}

// Makes a name googletest accepts for a parameterised test, without underscores or dots:
// "no_pk_short.exe" gives "NoPkShort". Reading stops at the first dot. Names must stay distinct,
// so two fixtures may not differ only in extension or underscores.
std::string TestNameOf(const char* fixture) {
    std::string name;
    bool upper = true;
    for (const char* c = fixture; *c && *c != '.'; c++) {
        if (*c == '_') {
            upper = true;
            continue;
        }
        name += upper ? (char)toupper((unsigned char)*c) : *c;
        upper = false;
    }
    return name;
}

// Starts the program without arguments, in its own folder. The process record is overwritten, so a
// target used before must go through Stop first or its handles are lost.
bool Start(Target& target, const std::string& exePath) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string folder = exePath.substr(0, exePath.find_last_of('\\'));
    return CreateProcessA(exePath.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup,
                          &target.process) != 0;
}

bool Start(Target& target, const std::string& exePath, const std::string& arguments) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string folder = exePath.substr(0, exePath.find_last_of('\\'));
    // The path is quoted so that blanks in it do not split it. The arguments follow untouched, so
    // quotes and trailing blanks reach the program just as the test wrote them.
    std::string line = "\"" + exePath + "\" " + arguments;
    // CreateProcessA takes the command line as a writable buffer, hence the copy with its own
    // terminator.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back(0);
    return CreateProcessA(exePath.c_str(), writable.data(), NULL, NULL, FALSE, 0, NULL, folder.c_str(), &startup,
                          &target.process) != 0;
}

namespace {

struct VisibleWindows {
    DWORD processId;
    // Borrowed from WatchUntilExit; it outlives each single pass, so windows add up over the whole
    // run.
    std::vector<HWND>* seen;
};

// Unlike MatchWindow it accepts a window of any class, enters each handle only once, and returns
// TRUE so that the enumeration covers all windows.
BOOL CALLBACK CollectVisible(HWND window, LPARAM parameter) {
    VisibleWindows* search = reinterpret_cast<VisibleWindows*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->processId && IsWindowVisible(window) &&
        std::find(search->seen->begin(), search->seen->end(), window) == search->seen->end()) {
        search->seen->push_back(window);
    }
    return TRUE;
}

}  // namespace

// Counts the different visible top-level windows the program shows until it ends. It samples, so a
// window that comes and goes between two looks is not seen. On a timeout it returns false, leaves
// both results untouched and the program running.
bool WatchUntilExit(Target& target, DWORD timeoutMs, DWORD* exitCode, int* windowsSeen) {
    std::vector<HWND> seen;
    DWORD start = GetTickCount();
    for (;;) {
        VisibleWindows search{target.process.dwProcessId, &seen};
        EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&search));
        // The 5 ms wait both notices the exit and sets the pace of the sampling.
        if (WaitForSingleObject(target.process.hProcess, 5) == WAIT_OBJECT_0) {
            break;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
    }
    *windowsSeen = static_cast<int>(seen.size());
    return GetExitCodeProcess(target.process.hProcess, exitCode) != 0;
}

// Returns false for a target that was not started or has not ended in time. *exitCode then keeps
// the caller's value, so callers preset one the program would not return.
bool WaitForExit(Target& target, DWORD timeoutMs, DWORD* exitCode) {
    if (!target.process.hProcess || WaitForSingleObject(target.process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    return GetExitCodeProcess(target.process.hProcess, exitCode) != 0;
}

void Stop(Target& target) {
    if (!target.process.hProcess) {
        return;
    }
    // A wait of 0 only asks whether the process still runs; one that has ended keeps its own exit
    // code.
    if (WaitForSingleObject(target.process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(target.process.hProcess, 99);
        // TerminateProcess returns before the process is gone. Waiting lets the caller delete or
        // reuse the files it held.
        WaitForSingleObject(target.process.hProcess, kWait);
    }
    CloseHandle(target.process.hThread);
    CloseHandle(target.process.hProcess);
    // The empty record makes a second Stop, or the destructor, return at once.
    target.process = PROCESS_INFORMATION{};
}

// Finds a dialog by a control that only it holds. childId must not be 0, which would search for a
// message box.
HWND WaitForDialog(const Target& target, int childId, DWORD timeoutMs) {
    return WaitForTopLevel(target, childId, timeoutMs);
}

HWND WaitForMessageBox(const Target& target, DWORD timeoutMs) {
    return WaitForTopLevel(target, 0, timeoutMs);
}

// A hidden window counts as gone, as does a null or destroyed handle.
bool WaitUntilGone(HWND window, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (Elapsed(start, timeoutMs)) {
            return false;
        }
        Sleep(kPoll);
    }
    return true;
}

// Failures come back as marked texts, not as an empty string, so a missing window cannot pass for
// an empty control.
std::string Text(HWND window) {
    if (!window) {
        return "<no window>";
    }
    LRESULT length = Send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length < 0) {
        return "<no answer>";
    }
    // WM_GETTEXT counts the terminator in its buffer size but not in its result: "abc" has length
    // 3, needs 4 and returns 3. The resize drops the rest, also when the text got shorter in
    // between.
    std::string text(length + 1, '\0');
    LRESULT got = Send(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 ? got : 0);
    return text;
}

std::string ChildText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}

// Reads the control's own style bit. IsWindowVisible would also demand that the parent dialog is
// visible.
bool ChildVisible(HWND dialog, int id) {
    HWND child = GetDlgItem(dialog, id);
    return child && (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE);
}

bool ChildEnabled(HWND dialog, int id) {
    HWND child = GetDlgItem(dialog, id);
    return child && IsWindowEnabled(child);
}

// A missing control makes Send return -1, and so counts as not checked.
bool ChildChecked(HWND dialog, int id) {
    return Send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RECT ChildRect(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // Turns both corners from screen coordinates into the dialog's client coordinates.
    MapWindowPoints(NULL, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Position and size are converted separately, as the dialog manager does when it creates controls.
RECT DialogUnits(int x, int y, int width, int height) {
    // Must come before the measuring dialog is created, so that the dialog has the font size of a
    // DPI-aware process.
    ScreenDpi();
    RECT position = {x, y, width, height};
    // MapDialogRect scales and rounds the four values one by one, so the size goes in as right and
    // bottom. With a base width of 6, x 7 and width 7 each give 10.5, rounded to 11, and the right
    // edge is 22; converting 14 at once would give 21.
    MapDialogRect(MeasuringDialog(), &position);
    return RECT{position.left, position.top, position.left + position.right, position.top + position.bottom};
}

// Asks once and keeps the answer. Awareness has to be declared before the first measurement, or
// Windows may report a scaled-down value.
int ScreenDpi() {
    static int dpi;
    if (!dpi) {
        SetProcessDPIAware();  // measure in the pixels a DPI-aware target sees
        HDC screen = GetDC(NULL);
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(NULL, screen);
    }
    return dpi;
}

// The option is looked up in the raw command line: "--zavvo-dpi=120" gives 120, and without it the
// default of 96 applies.
int ExpectedDpi() {
    const char* option = strstr(GetCommandLineA(), "--zavvo-dpi=");
    return option ? atoi(option + strlen("--zavvo-dpi=")) : USER_DEFAULT_SCREEN_DPI;
}

int ScaledPixels(int pixels) {
    // MulDiv rounds to the nearest pixel: 10 at 120 DPI is 12.5 and gives 13.
    return MulDiv(pixels, ScreenDpi(), USER_DEFAULT_SCREEN_DPI);
}

// The font belongs to the measuring dialog; callers must not delete it.
HFONT TemplateFont(const char* face) {
    ScreenDpi();
    return reinterpret_cast<HFONT>(SendMessageA(MeasuringDialog(face), WM_GETFONT, 0, 0));
}

SIZE DrawnTextSize(HFONT font, const std::string& text, int wrapWidth) {
    HDC screen = GetDC(NULL);
    HGDIOBJ old = SelectObject(screen, font);
    RECT r = {0, 0, wrapWidth > 0 ? wrapWidth : 1, 0};
    // DT_CALCRECT only measures. A positive wrapWidth breaks at words and lets the height grow;
    // otherwise the text is measured as one line and the starting width of 1 is replaced.
    UINT format = DT_CALCRECT | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(screen, text.c_str(), (int)text.size(), &r, format);
    SelectObject(screen, old);
    ReleaseDC(NULL, screen);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Direct children only, in Z order, judged by their own style bit as in ChildVisible.
std::vector<HWND> VisibleChildren(HWND window) {
    std::vector<HWND> children;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) {
            children.push_back(c);
        }
    }
    return children;
}

bool SaveWindowBitmap(HWND window, const std::string& path) {
    // The window stays topmost afterwards, so another topmost window over it has to be moved aside
    // before the next picture.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    Send(window, WM_NULL, 0, 0);
    Sleep(400);  // the target paints in its own time
    RECT r;
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) {
        return false;
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<DWORD> bits = CaptureScreen(r);
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as
    // 16.
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + stride * h;
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = -h;  // top-down
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        return false;
    }
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    std::vector<unsigned char> row(stride, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            DWORD p = bits[y * w + x];
            // The file wants blue, green, red; blue is the low byte of the captured value. The
            // padding bytes stay zero from the vector's start.
            row[x * 3] = p & 255;
            row[x * 3 + 1] = (p >> 8) & 255;
            row[x * 3 + 2] = (p >> 16) & 255;
        }
        fwrite(row.data(), 1, row.size(), out);
    }
    // fclose writes out what is still buffered, so a full disk may only show here.
    return fclose(out) == 0;
}

// List box texts cross the process boundary as UTF-16 (Wine marshals the W form); they come back in
// the ANSI code page, the form the target added them in.
std::vector<std::string> ListItems(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> items;
    // A missing list gives -1, the loop does not run and the result is empty.
    LRESULT count = Send(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kSendTimeout, &length) ||
            (LRESULT)length < 0) {
            break;
        }
        std::vector<wchar_t> wide(length + 1);
        DWORD_PTR got = 0;
        SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()), SMTO_ABORTIFHUNG, kSendTimeout,
                            &got);
        // An error or a length beyond the buffer is treated as an empty text, so the conversion
        // never reads past wide.
        if ((LRESULT)got < 0 || got > length) {
            got = 0;
        }
        // Two bytes for each UTF-16 unit leave room for a double-byte code page. The extra one
        // keeps the buffer from being empty, since a size of 0 would only ask for the length
        // needed.
        std::string text(got * 2 + 1, '\0');
        int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)got, &text[0], (int)text.size(), NULL, NULL);
        text.resize(n > 0 ? n : 0);
        items.push_back(text);
    }
    return items;
}

int ListItemHeight(HWND dialog, int id) {
    return (int)Send(GetDlgItem(dialog, id), LB_GETITEMHEIGHT, 0, 0);
}

// LB_GETSELCOUNT answers -1 for a single-selection list, the same value a missing control gives.
int ListSelectedCount(HWND dialog, int id) {
    return (int)Send(GetDlgItem(dialog, id), LB_GETSELCOUNT, 0, 0);
}

// The box must still be open. Buttons are reported by their presence alone, and reading the icon
// raises the box to topmost and can take some seconds.
MessageBoxView ReadMessageBox(HWND box) {
    MessageBoxView view;
    char caption[512] = "";
    GetWindowTextA(box, caption, sizeof caption);
    view.caption = caption;
    view.text = ChildText(box, kBoxText);
    view.icon = ClassifyIcon(box);
    view.ok = GetDlgItem(box, IDOK) != NULL;
    view.cancel = GetDlgItem(box, IDCANCEL) != NULL;
    view.yes = GetDlgItem(box, IDYES) != NULL;
    view.no = GetDlgItem(box, IDNO) != NULL;
    return view;
}

// Sends the dialog the notification a pressed button would, without mouse or focus, and returns
// before it is handled. Whether the button is enabled is not checked.
void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PostSysCommand(HWND window, WPARAM command) {
    PostMessageA(window, WM_SYSCOMMAND, command, 0);
}

// True only when the box has really closed, so the next search cannot find the same one again.
bool AnswerMessageBox(HWND box, int buttonId) {
    Click(box, buttonId);
    return WaitUntilGone(box);
}

bool SetUserValue(const char* key, const char* name, const char* value) {
    HKEY k;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL) != ERROR_SUCCESS) {
        return false;
    }
    // The size of a REG_SZ value includes its terminator.
    LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), (DWORD)strlen(value) + 1);
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

// Removes only the last key of the path, with its values; parent keys that SetUserValue created
// remain.
void DeleteUserKey(const char* key) {
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

}  // namespace ui
