// What the self-extractor starts: the configured after-extraction command (opened through the shell,
// or an INF file installed through rundll/rundll32) and the archiver Vellicor with the archive.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "shell/after_extraction.h"
#include "shell/archiver_location.h"
#include "shell/run_command.h"
#include "shell/shell_globals.h"
#include "shell/texts.h"

namespace {

enum : unsigned {
    kArchiverLocationSize = 256,
    kArchiverBlockSize = 514,  // the location, then the quoted archive path
};

int OpenTarget(HWND owner, const char* file, const char* parameters) {
    return reinterpret_cast<INT_PTR>(
               ShellExecuteA(owner, kVerbOpen, file, parameters, kCurrentFolder, SW_SHOWDEFAULT)) > 32;
}

// INF installation through the platform's installer, started from the folder Windows keeps it in.
int InstallInfFile(const char* infPath, const char* parameters) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    char folder[MAX_PATH] = "";
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        GetWindowsDirectoryA(folder, sizeof(folder));
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        GetSystemDirectoryA(folder, sizeof(folder));
    char line[kInfCommandSize];
    if (!BuildInfCommandLine(static_cast<int>(version.dwPlatformId), folder, infPath, parameters, line, sizeof(line))) {
        return 0;
    }
    return WinExec(line, SW_SHOW) > 31;
}

}  // namespace

int RunAfterExtraction(const char* command) {
    char target[kRunCommandSize];
    char parameters[kRunCommandSize];
    // A command that does not fit after the folder went in is not run: a cut one might name another file.
    if (!ExpandRunCommand(command, gApp.extractionFolder, target, parameters))
        return 0;
    if (IsInfCommand(command))
        return InstallInfFile(target, parameters);
    return OpenTarget(gApp.mainDialog, target, parameters);
}

void OpenWithArchiver(HWND dialog) {
    char* block = static_cast<char*>(calloc(1, kArchiverBlockSize));
    if (!block)
        return;
    char* parameters = block + kArchiverLocationSize;
    wsprintfA(parameters, kFormatQuoted, gApp.archivePath);
    if (ReadArchiverLocation(block, kArchiverLocationSize)) {
        if (OpenTarget(dialog, block, parameters)) {
            EndDialog(dialog, 0);
        } else {
            MessageBoxA(dialog, kTextArchiverFailed, gShell->title, MB_ICONERROR);
        }
    }
    free(block);
}
