// Runs a command line on this console with the console's output code page set to a given one, and
// prints the page the console has once the command has ended, with the command's exit code: a tool
// that switches the console to UTF-8 must give the page back however it ends.
//
//     console_page_probe.exe PAGE "COMMAND LINE"
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

namespace {

// The probe outlives a Ctrl+C meant for the command, as a shell does.
BOOL WINAPI OutliveConsoleEvent(DWORD) {
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: console_page_probe.exe PAGE \"COMMAND LINE\"\n");
        return 2;
    }
    SetConsoleCtrlHandler(OutliveConsoleEvent, TRUE);
    if (!SetConsoleOutputCP(static_cast<UINT>(_wtoi(argv[1])))) {
        fprintf(stderr, "no console, or no such code page\n");
        return 2;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, argv[2], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "cannot run the command: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // No blanks: Wine draws a console's blank as a cursor movement on a terminal.
    printf("\nexit=0x%lx,page=%u\n", code, GetConsoleOutputCP());
    return 0;
}
