// The program's entry and the owner of the shell's global state: reads the command-line switches,
// prepares the process, reads the configuration block, expands the proposed destination, resets the
// engine and runs the main dialog. Once the main dialog has run, the exit code is the result code of
// its last extraction run (0 when it extracted every selected member), or 1 when none ran; a start-up
// failure gives the code of its kind, never 0. Under /S no window opens: the archive is extracted at
// once and the exit code is the engine's result code, or the after-extraction program's.
#include <windows.h>

#include <stdlib.h>

#include "engine/driver.h"
#include "resources/resource_ids.h"
#include "shell/config_reader.h"
#include "shell/exit_codes.h"
#include "shell/extraction_run.h"
#include "shell/link_label.h"
#include "shell/main_dialog.h"
#include "shell/password_prompt.h"
#include "shell/path_macros.h"
#include "shell/run_log.h"
#include "shell/shell_globals.h"
#include "shell/shell_host.h"
#include "shell/startup.h"
#include "shell/texts.h"

ZAVVO_ZERO_DATA ShellState* gShell;
ZAVVO_ZERO_DATA ShellGlobals gApp;

namespace {

enum : unsigned { kArchivePathSize = 256 };
// The /LOG= file cannot be created, the /PWFILE= file cannot be read: after the results of the
// parser, as a word at fault (the file's path).
enum { kLogFileFailed = kCommandLineSwitchInFolder + 1, kPasswordFileFailed };

// Every way out: the label class goes (with its font), the archive path buffer is freed and the log
// ends with the exit code. A silent run registered no class, and under Wine asking to remove one
// starts the desktop process.
int EndStartup(int exitCode) {
    if (!gApp.command.silent) {
        UnregisterLinkLabelClass(gApp.instance);
    }
    free(gApp.archivePath);
    gApp.archivePath = NULL;
    LogNumber(kLogExit, exitCode);
    CloseRunLog();
    return exitCode;
}

// A start-up failure: its box unless the run is silent; never the exit code 0.
int FailStartup(const char* text, int exitCode) {
    if (!gApp.command.silent) {
        MessageBoxA(NULL, text, kTextErrorCaption, MB_OK | MB_ICONSTOP);
    }
    return EndStartup(exitCode);
}

// /?, an unknown switch and a log file that cannot be created: the list of the switches, after the
// word at fault if there is one (with the error icon then). Under /S nothing shows, /? included: the
// script learns from the code.
int ShowSwitches(int parsed) {
    static const unsigned char kExitOf[] = {kExitOk,        kExitOk,          kExitBadSwitch, kExitSwitchInFolder,
                                            kExitLogFailed, kExitPasswordFile};
    const char* text = kTextSwitches;
    int unknown = parsed >= kCommandLineUnknown || gApp.command.silent;
    if (unknown) {
        LogLine(parsed == kPasswordFileFailed ? kLogPasswordFileFailed : kLogBadSwitch, gApp.command.unknown);
    }
    if (parsed >= kCommandLineUnknown) {
        wsprintfA(gHost.textBuffer, kFormatUnknownSwitch, gApp.command.unknown, kTextSwitches);
        text = gHost.textBuffer;
    }
    if (!gApp.command.silent) {
        MessageBoxA(NULL, text, kTextHelpCaption, MB_OK | (unknown ? MB_ICONERROR : MB_ICONINFORMATION));
    }
    int code = kExitOf[parsed];
    return EndStartup(code || !unknown ? code : kExitBadSwitch);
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
    int parsed = ParseCommandLine(GetCommandLineA(), &gApp.command);
    // The log comes first, so that it tells why a line was refused; one that cannot be created is an
    // error before anything else happens (the box names its path as the word at fault).
    const char* logFile = gApp.command.logFile;
    if (logFile && !OpenRunLog(logFile)) {
        lstrcpynA(gApp.command.unknown, logFile, kUnknownSwitchSize);
        parsed = kLogFileFailed;
    }
    LogLine(kLogVersion, kLogProduct);
    LogLine(kLogCommand, GetCommandLineA());  // a path of /PWFILE=, never the password
    const char* passwordFile = gApp.command.passwordFile;
    if (!parsed && passwordFile && !ReadPasswordFile(passwordFile)) {
        lstrcpynA(gApp.command.unknown, passwordFile, kUnknownSwitchSize);
        parsed = kPasswordFileFailed;
    }
    if (parsed != kCommandLineOk) {
        return ShowSwitches(parsed);
    }
    // What only the windows use is loaded for them alone: a silent run shows none. The common
    // controls are no import of the stub, since under Wine their library's start (system colours, a
    // cursor) starts the desktop process, as the screen's device context does: 50 to 100 ms.
    if (!gApp.command.silent) {
        HDC screen = GetDC(NULL);
        gApp.screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(NULL, screen);
        HMODULE controls = LoadLibraryA(kCommonControlsLibrary);
        // The progress bar of the EXTRACTING dialog. InitCommonControls by its ordinal, 17 in every
        // version of the library (Wine's too): its name would cost the stub 19 bytes.
        FARPROC initControls = controls ? GetProcAddress(controls, MAKEINTRESOURCEA(17)) : NULL;
        // The rich-edit library stays loaded: the main dialog's "RichEdit" class.
        if (!initControls || !LoadLibraryA(kRichEditLibrary)) {
            return FailStartup(kTextInternalError, kExitInternalError);
        }
        initControls();
        RegisterLinkLabelClass(instance);
    }
    gApp.archivePath = static_cast<char*>(malloc(kArchivePathSize));
    gShell = static_cast<ShellState*>(calloc(1, sizeof *gShell));
    if (!gApp.archivePath || !gShell) {
        return FailStartup(kTextOutOfMemory, kExitNoMemory);
    }
    if (!ReadConfigurationBlock()) {
        // Its own message has been shown (none under /S).
        LogLine(kLogNoConfigurationLine, nullptr);
        return EndStartup(kExitNoConfiguration);
    }
    gApp.destinationResolved = ExpandPathMacros(gShell->destination);
    ResetEngine(&kShellCallbacks);
    if (gApp.command.silent) {
        return EndStartup(ExtractSilently());
    }
    gApp.dialogExitCode = kExitNoRun;
    DialogBoxParamA(instance, RES_MAINDIALOG, NULL, MainDlgProc, 0);
    return EndStartup(gApp.dialogExitCode);
}
