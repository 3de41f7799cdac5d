// UI driver: drives a running self-extracting file from another process, the way a person would,
// for the Google Test programs tests/ui/*_uitest.cpp (run under Wine by ctest).
//
// Every call that talks to the target uses SendMessageTimeout or PostMessage, so the driver never
// blocks on the target's modal loops; every wait polls with a timeout (kWait by default).
//
//   Start-up and end
//     Target t; ASSERT_TRUE(Start(t, FixturePath("main.exe")));  CreateProcess, no command line
//     Start(t, path, "/S /D=C:\\x")                               with switches after the quoted path
//     WatchUntilExit(t, kWait, &code, &windows)                   the exit, and how many visible
//                                                                top-level windows the target showed
//     DWORD code; ASSERT_TRUE(WaitForExit(t, kWait, &code));     the target's exit code
//     Stop(t)                                                    kills a target still running (Target's
//                                                                destructor does it too) and closes handles
//   Finding windows (visible top-level "#32770" windows of the target's process)
//     HWND d = WaitForDialog(t, 101);     the first that has a child with this id (101: MAINDIALOG)
//     HWND b = WaitForMessageBox(t);      a message box: has the text static 65535 and the icon static 1088
//     WaitUntilGone(hwnd)                 the window was destroyed (or hidden)
//   Reading
//     Text(hwnd), ChildText(d, id)        window texts (WM_GETTEXT)
//     ChildVisible(d, id), ChildEnabled(d, id), ChildChecked(d, id)
//     ChildRect(d, id)                    rectangle in the dialog's client coordinates, in pixels
//     DialogUnits(x, y, w, h)             a rectangle of MAINDIALOG's template (MS Sans Serif 8) in pixels,
//                                         measured on a hidden dialog of the driver's own with that font
//     ListItems(d, id), ListSelectedCount(d, id), ListItemHeight(d, id)
//                                         (list boxes keep an integral height: a list set to a height
//                                         shows up to one item height shorter)
//     ReadMessageBox(b)                   caption, text, icon kind (None/Error/Information/Question/Warning),
//                                         and which of the buttons 1 (OK), 2 (Cancel), 6 (Yes), 7 (No) it has
//   Screen and layout (the driver is DPI-aware, like the stub)
//     ScreenDpi()                         the screen's logical pixels per inch
//     ExpectedDpi()                       the DPI the test run is set up for: --zavvo-dpi=N on the
//                                         command line (ctest's run in the 144-DPI prefix), else 96
//     ScaledPixels(px)                    a length at 96 DPI scaled to the screen, as the stub scales its own
//     TemplateFont(face)                  the font a dialog template gets for face at 8 points
//     DrawnTextSize(font, text, wrap)     the size DrawText gives text ("&" marks a prefix), on one line
//                                         when wrap is 0, else broken into lines of at most wrap pixels
//     VisibleChildren(window)             the direct children with WS_VISIBLE, in Z order
//     SaveWindowBitmap(w, path)           the window as it stands on the screen, frame included, into a
//                                         24-bit BMP file (raised to the top first)
//   Acting
//     Click(d, id)                        posts the button's command (WM_COMMAND id, BN_CLICKED)
//     PostSysCommand(d, cmd)              e.g. SC_CLOSE (the caption's close button) or a system-menu item
//     AnswerMessageBox(b, id)             clicks button id of a message box and waits until it is gone
//   Registry and paths
//     SetUserValue/DeleteUserKey          HKCU values for the target (same Wine prefix)
//     FixturePath(name)                   Windows path of a file written by make_fixtures.py
//     TestNameOf("too_short.exe")         "TooShort": a fixture name as a test parameter name
//
// The icon is classified by comparing the icon static's pixels on the screen with the system icons
// drawn by the driver, so UI tests hold the ctest resource lock "zavvo_display" and never overlap.
#ifndef ZAVVO_TESTS_UI_DRIVER_H
#define ZAVVO_TESTS_UI_DRIVER_H

#include <windows.h>

#include <string>
#include <vector>

namespace ui {

constexpr DWORD kWait = 15000;  // ms; generous, Wine is slow on a loaded machine

// Message box controls (Wine and Windows alike).
enum : int { kBoxText = 65535, kBoxIcon = 1088 };

enum class Icon { None, Error, Information, Question, Warning, Unknown };
const char* IconName(Icon icon);

struct Target {
    PROCESS_INFORMATION process{};
    ~Target();
};

struct MessageBoxView {
    std::string caption;
    std::string text;
    Icon icon = Icon::Unknown;
    bool ok = false, cancel = false, yes = false, no = false;
};

std::string WindowsPath(const std::string& posixPath);
std::string FixturePath(const char* name);
std::string TestNameOf(const char* fixture);

bool Start(Target& target, const std::string& exePath);
// Starts exePath with a command line of its quoted path, a blank and arguments.
bool Start(Target& target, const std::string& exePath, const std::string& arguments);
// Waits for the target's exit while watching its windows: the number of visible top-level windows
// it ever had (0 for a program that shows nothing). exitCode as WaitForExit; false on timeout.
bool WatchUntilExit(Target& target, DWORD timeoutMs, DWORD* exitCode, int* windowsSeen);
bool WaitForExit(Target& target, DWORD timeoutMs, DWORD* exitCode);
void Stop(Target& target);

HWND WaitForDialog(const Target& target, int childId, DWORD timeoutMs = kWait);
HWND WaitForMessageBox(const Target& target, DWORD timeoutMs = kWait);
bool WaitUntilGone(HWND window, DWORD timeoutMs = kWait);

std::string Text(HWND window);
std::string ChildText(HWND dialog, int id);
bool ChildVisible(HWND dialog, int id);
bool ChildEnabled(HWND dialog, int id);
bool ChildChecked(HWND dialog, int id);
RECT ChildRect(HWND dialog, int id);
RECT DialogUnits(int x, int y, int width, int height);
int ScreenDpi();
int ExpectedDpi();
int ScaledPixels(int pixels);
HFONT TemplateFont(const char* face = "MS Sans Serif");
SIZE DrawnTextSize(HFONT font, const std::string& text, int wrapWidth);
std::vector<HWND> VisibleChildren(HWND window);
bool SaveWindowBitmap(HWND window, const std::string& path);
std::vector<std::string> ListItems(HWND dialog, int id);
int ListSelectedCount(HWND dialog, int id);
int ListItemHeight(HWND dialog, int id);
MessageBoxView ReadMessageBox(HWND box);

void Click(HWND dialog, int id);
void PostSysCommand(HWND window, WPARAM command);
bool AnswerMessageBox(HWND box, int buttonId);

bool SetUserValue(const char* key, const char* name, const char* value);
void DeleteUserKey(const char* key);

}  // namespace ui

#endif
