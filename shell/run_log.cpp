// The /LOG= file: every line goes to the file with one write when it is complete (the C runtime's
// low-level file, unbuffered), so the system holds it even when the process is killed right after. A line is composed
// in the ANSI code page (the system's reason too, which FormatMessageA gives in that code page) and converted once to
// UTF-8.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "shell/run_log.h"
#include "shell/texts.h"

namespace {

enum : int {
    kLineSize = 1024,  // ANSI bytes of one line: wsprintfA's own limit
    kNumberRoom = 32,  // " (error 4294967295)" and the line end
};

int gLog = -1;

// The line's three forms, out of the stack (which would need probing page by page): one line at a time.
struct LogBuffers {
    char line[kLineSize];
    WCHAR wide[kLineSize];
    char bytes[3 * kLineSize];  // each UTF-16 unit is at most three bytes of UTF-8
};
__attribute__((section(".bss"))) LogBuffers gBuffers;

}  // namespace

int OpenRunLog(const char* path) {
    gLog = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    return gLog >= 0;
}

int IsRunLogOpen(void) {
    return gLog >= 0;
}

void CloseRunLog(void) {
    if (gLog >= 0) {
        _close(gLog);
    }
    gLog = -1;
}

void LogLine(const char* label, const char* text) {
    LogSystemError(label, text, 0);
}

void LogSystemError(const char* label, const char* text, unsigned long error) {
    if (gLog < 0) {
        return;
    }
    char* line = gBuffers.line;
    int length = wsprintfA(line, text ? kLogLineFormat : kLogLabelFormat, label, text);
    if (error) {
        line[length] = ':';
        line[length + 1] = ' ';
        int reason =
            static_cast<int>(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                            0, line + length + 2, kLineSize - kNumberRoom - length - 2, nullptr));
        // The system's texts end with a line end, some with a blank before it.
        while (reason > 0 && static_cast<unsigned char>(line[length + 1 + reason]) <= ' ') {
            --reason;
        }
        if (reason > 0) {
            length += 2 + reason;
        }
        length += wsprintfA(line + length, kLogErrorNumberFormat, error);
    }
    line[length++] = '\r';
    line[length++] = '\n';
    int units = MultiByteToWideChar(CP_ACP, 0, line, length, gBuffers.wide, kLineSize);
    int count =
        WideCharToMultiByte(CP_UTF8, 0, gBuffers.wide, units, gBuffers.bytes, sizeof(gBuffers.bytes), nullptr, nullptr);
    _write(gLog, gBuffers.bytes, count);
}

void LogNumber(const char* label, long number) {
    char text[16];
    wsprintfA(text, "%ld", number);
    LogSystemError(label, text, 0);
}
