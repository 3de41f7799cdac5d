// The program's entry and the owner of the shell's global state: prepares the process, reads the
// configuration block, expands the proposed destination, resets the engine and runs the main dialog.
// The exit code is 1 once the main dialog has run, whatever its outcome, and 0 after a start-up failure.
#include <windows.h>
#include <commctrl.h>

#include <stdlib.h>

#include "engine/engine.h"
#include "resources/resource_ids.h"
#include "shell/link_label.h"
#include "shell/main_dialog.h"
#include "shell/path_macros.h"
#include "shell/shell_globals.h"
#include "shell/startup.h"
#include "shell/texts.h"

// In .bss by name: with -fdata-sections MinGW's compiler gives zero-initialised globals sections of
// initialised data, which take their size in the file.
#define ZAVVO_ZERO_DATA __attribute__((section(".bss")))
ZAVVO_ZERO_DATA ShellState* gShell;
ZAVVO_ZERO_DATA ShellGlobals gApp;
ZAVVO_ZERO_DATA HostShared gHost;

namespace {

enum : unsigned { kArchivePathSize = 256 };

// Every way out: the label class goes (with its font) and the archive path buffer is freed.
int EndStartup(int exitCode) {
    UnregisterLinkLabelClass(gApp.instance);
    free(gApp.archivePath);
    gApp.archivePath = NULL;
    return exitCode;
}

int FailStartup(const char* text) {
    MessageBoxA(NULL, text, kTextErrorCaption, MB_OK | MB_ICONSTOP);
    return EndStartup(0);
}

}  // namespace

void CenterWindow(HWND window) {
    RECT own;
    RECT desktop;
    GetWindowRect(window, &own);
    GetWindowRect(GetDesktopWindow(), &desktop);
    // Signed division: a window wider than the desktop gets a negative edge, truncated toward zero.
    int left = ((desktop.right - desktop.left) - (own.right - own.left)) / 2;
    int top = ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2;
    SetWindowPos(window, NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

int ScalePixels(int pixels) {
    return MulDiv(pixels, gApp.screenDpi, USER_DEFAULT_SCREEN_DPI);
}

extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    gApp.instance = instance;
    HDC screen = GetDC(NULL);
    gApp.screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    InitCommonControls();  // the progress bar of the EXTRACTING dialog
    RegisterLinkLabelClass(instance);
    if (!LoadLibraryA(kRichEditLibrary)) {  // stays loaded: the main dialog's "RichEdit" class
        return FailStartup(kTextInternalError);
    }
    gApp.archivePath = static_cast<char*>(malloc(kArchivePathSize));
    gShell = static_cast<ShellState*>(calloc(1, sizeof *gShell));
    if (!gApp.archivePath || !gShell) {
        return FailStartup(kTextOutOfMemory);
    }
    if (!ReadConfigurationBlock()) {
        return EndStartup(0);  // its own message has been shown
    }
    ExpandPathMacros(gShell->destination);
    ResetEngine();
    DialogBoxParamA(instance, RES_MAINDIALOG, NULL, MainDlgProc, 0);
    return EndStartup(1);
}
