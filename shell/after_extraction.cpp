// What the self-extractor starts: the configured after-extraction command (opened through the shell,
// or an INF file installed through rundll/rundll32) and the archiver Vellicor with the archive.
#include <windows.h>
#include <shellapi.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include "shell/after_extraction.h"
#include "shell/archiver_location.h"
#include "shell/exit_codes.h"
#include "shell/run_command.h"
#include "shell/run_log.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

enum : unsigned {
    kArchiverLocationSize = 256,
    kArchiverBlockSize = 514,  // the location, then the quoted archive path
};

// Opens file through the shell, which shows no error box of its own (as ShellExecuteA). With process
// (a silent run), *process is the started process, or null where Windows gives none (a document
// handed to a program already running). 0 when nothing was started.
int OpenTarget(HWND owner, const char* file, const char* parameters, HANDLE* process) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC : 0);
    info.hwnd = owner;
    info.lpVerb = kVerbOpen;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = kCurrentFolder;
    info.nShow = SW_SHOWDEFAULT;
    int started = ShellExecuteExA(&info) != FALSE;
    if (process) {
        *process = info.hProcess;
    }
    return started;
}

// INF installation through the platform's installer, started from the folder Windows keeps it in.
// The process handle as OpenTarget's.
int InstallInfFile(const char* infPath, const char* parameters, HANDLE* process) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    char folder[MAX_PATH] = "";
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        GetWindowsDirectoryA(folder, sizeof(folder));
    }
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        GetSystemDirectoryA(folder, sizeof(folder));
    }
    char line[kInfCommandSize];
    if (!BuildInfCommandLine(static_cast<int>(version.dwPlatformId), folder, infPath, parameters, line, sizeof(line))) {
        return 0;
    }
    LogLine(kLogRun, line);
    // The installer through the shell as any program: its quoted full path, then its arguments.
    char* arguments = strchr(line + 1, line[0] == '"' ? '"' : ' ');
    *arguments++ = 0;
    return OpenTarget(nullptr, line + (line[0] == '"'), arguments, process);
}

// Waits for a started process to end and closes its handle (the C runtime's _cwait does both);
// its exit code, 0 without a process.
int AwaitProcess(HANDLE process) {
    int code = 0;
    if (process) {
        _cwait(&code, reinterpret_cast<intptr_t>(process), 0);
    }
    return code;
}

}  // namespace

int RunAfterExtraction(const char* command) {
    char target[kRunCommandSize];
    char parameters[kRunCommandSize];
    HANDLE process = nullptr;
    HANDLE* wait = gApp.command.silent ? &process : nullptr;
    int inf = IsInfCommand(command);
    // A command that does not fit after the folder went in is not run: a cut one might name another file.
    int started = ExpandRunCommand(command, gApp.extractionFolder, target, parameters);
    if (started && inf) {
        started = InstallInfFile(target, parameters, wait);
    } else if (started) {
        LogLine(kLogRun, target);
        started = OpenTarget(gApp.mainDialog, target, parameters, wait);
    }
    if (!started) {
        LogSystemError(kLogRun, kLogNotStarted, GetLastError());
        return kExitProgramNotStarted;
    }
    int code = AwaitProcess(process);
    if (process) {
        LogNumber(kLogRunExit, code);
    }
    // An INF installer's code says nothing of the installation.
    return inf ? kExitOk : code;
}

void OpenWithArchiver(HWND dialog) {
    char* block = static_cast<char*>(calloc(1, kArchiverBlockSize));
    if (!block) {
        return;
    }
    char* parameters = block + kArchiverLocationSize;
    wsprintfA(parameters, kFormatQuoted, gApp.archivePath);
    if (ReadArchiverLocation(block, kArchiverLocationSize)) {
        if (OpenTarget(dialog, block, parameters, nullptr)) {
            EndDialog(dialog, 0);
        } else {
            MessageBoxA(dialog, kTextArchiverFailed, gShell->title, MB_ICONERROR);
        }
    }
    free(block);
}
