// The /LOG= file: every line goes to the file with one WriteFile when it is complete, so the system
// holds it even when the process is killed right after. Texts are cut to the line's buffers (a line
// holds at most kLineCharacters characters), never written past them.
#include <windows.h>

#include "shell/run_log.h"
#include "shell/texts.h"

namespace {

enum : int {
    kLineCharacters = 1024,            // UTF-16 units of one line, its end included
    kLineBytes = 3 * kLineCharacters,  // each unit is at most three bytes of UTF-8
    kReasonCharacters = 512,
};

HANDLE gLog = INVALID_HANDLE_VALUE;

// A line being composed in UTF-16: appends stop at its end.
struct WideLine {
    WCHAR text[kLineCharacters];
    int used;
};

void AppendWide(WideLine* line, const WCHAR* text, int length) {
    int room = kLineCharacters - 2 - line->used;  // two units kept for the line end
    if (length > room)
        length = room;
    for (int i = 0; i < length; ++i)
        line->text[line->used++] = text[i];
}

// text in the ANSI code page; a text longer than the line is cut before it is converted, since a
// conversion into a buffer too small converts nothing.
void AppendAnsi(WideLine* line, const char* text) {
    int length = lstrlenA(text);
    int room = kLineCharacters - 2 - line->used;
    if (length > room)
        length = room;
    if (length <= 0)
        return;
    line->used += MultiByteToWideChar(CP_ACP, 0, text, length, line->text + line->used, room);
}

void WriteLine(WideLine* line) {
    line->text[line->used++] = L'\r';
    line->text[line->used++] = L'\n';
    char bytes[kLineBytes];
    int count = WideCharToMultiByte(CP_UTF8, 0, line->text, line->used, bytes, sizeof(bytes), nullptr, nullptr);
    DWORD written;
    WriteFile(gLog, bytes, count, &written, nullptr);
}

void BeginLine(WideLine* line, const char* label, const char* text) {
    line->used = 0;
    AppendAnsi(line, label);
    if (text) {
        AppendAnsi(line, kLogSeparator);
        AppendAnsi(line, text);
    }
}

}  // namespace

int OpenRunLog(const char* path) {
    gLog = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return gLog != INVALID_HANDLE_VALUE;
}

int IsRunLogOpen(void) {
    return gLog != INVALID_HANDLE_VALUE;
}

void CloseRunLog(void) {
    if (gLog != INVALID_HANDLE_VALUE)
        CloseHandle(gLog);
    gLog = INVALID_HANDLE_VALUE;
}

void LogLine(const char* label, const char* text) {
    LogSystemError(label, text, 0);
}

void LogSystemError(const char* label, const char* text, unsigned long error) {
    if (gLog == INVALID_HANDLE_VALUE)
        return;
    DWORD saved = GetLastError();  // a log line changes nothing its caller reads afterwards
    WideLine line;
    BeginLine(&line, label, text);
    if (error) {
        WCHAR reason[kReasonCharacters];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      reason, kReasonCharacters, nullptr);
        // The system's texts end with a line end (and some with blanks): one line each here.
        while (length > 0 && (reason[length - 1] == L'\r' || reason[length - 1] == L'\n' || reason[length - 1] == L' '))
            --length;
        char number[32];
        wsprintfA(number, kLogErrorNumberFormat, error);
        if (length) {
            AppendAnsi(&line, kLogSeparator);
            AppendWide(&line, reason, static_cast<int>(length));
        }
        AppendAnsi(&line, number);
    }
    WriteLine(&line);
    SetLastError(saved);
}

void LogNumber(const char* label, long number) {
    char text[16];
    wsprintfA(text, "%ld", number);
    LogLine(label, text);
}
