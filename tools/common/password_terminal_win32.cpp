// The console's input without echo: the prompt and the line go through the console itself (CONIN$,
// CONOUT$), never through redirected standard streams; Ctrl+C or a closed window during the prompt
// gives the console its echo back before the process ends.
#include <windows.h>

#include "tools/common/password_input.h"
#include "tools/win32/wide_text.h"

namespace {

struct ConsoleEcho {
    HANDLE input;  // the console while echo is off, else INVALID_HANDLE_VALUE
    DWORD saved;   // its mode before
};
ConsoleEcho gEcho = {INVALID_HANDLE_VALUE, 0};

BOOL WINAPI RestoreEcho(DWORD) {
    if (gEcho.input != INVALID_HANDLE_VALUE) {
        SetConsoleMode(gEcho.input, gEcho.saved);
    }
    return FALSE;  // and the process ends as it would have
}

std::wstring WideText(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1u, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

bool ReadPasswordFromTerminal(const char* prompt, std::string* password) {
    password->clear();
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        if (input != INVALID_HANDLE_VALUE) {
            CloseHandle(input);
        }
        if (output != INVALID_HANDLE_VALUE) {
            CloseHandle(output);
        }
        return false;
    }
    gEcho.input = input;
    gEcho.saved = mode;
    SetConsoleCtrlHandler(RestoreEcho, TRUE);
    bool ok = SetConsoleMode(input, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) != 0;
    std::wstring shown = WideText(prompt);
    DWORD written = 0;
    ok = ok && WriteConsoleW(output, shown.c_str(), static_cast<DWORD>(shown.size()), &written, nullptr);
    std::wstring line;
    wchar_t buffer[256];
    for (bool ended = false; ok && !ended;) {
        DWORD got = 0;
        if (!ReadConsoleW(input, buffer, sizeof buffer / sizeof buffer[0], &got, nullptr) || got == 0) {
            ok = !line.empty();
            break;
        }
        for (DWORD i = 0; i < got; i++) {
            if (buffer[i] == L'\r' || buffer[i] == L'\n') {
                ended = true;
                break;
            }
            line.push_back(buffer[i]);
        }
    }
    SetConsoleMode(input, mode);
    WriteConsoleW(output, L"\n", 1, &written, nullptr);
    gEcho.input = INVALID_HANDLE_VALUE;
    SetConsoleCtrlHandler(RestoreEcho, FALSE);
    CloseHandle(input);
    CloseHandle(output);
    *password = Utf8Text(line);
    for (wchar_t& c : line) {
        c = 0;
    }
    if (!ok) {
        WipeText(password);
    }
    return ok;
}
