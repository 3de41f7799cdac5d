// The services of os.h that the C runtime gives alike on Windows (msvcrt) and Linux.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/os.h"

void OsFlushStd(int errorStream) {
    fflush(errorStream ? stderr : stdout);
}

int OsReadStdinLine(char* buffer, unsigned size) {
#if ZAVVO_LEAN
    // The stub asks no console questions: a windowed program has nobody at its standard input, and
    // a redirected one must not decide what a user was never shown. Every question finds no answer.
    (void)buffer;
    (void)size;
    return 0;
#else
    char line[256];
    if (size == 0 || !fgets(line, sizeof line, stdin))
        return 0;
    size_t n = strcspn(line, "\r\n");
    if (n >= size)
        n = size - 1;
    memcpy(buffer, line, n);
    buffer[n] = 0;
    return 1;
#endif
}

void OsExitProcess(int status) {
    exit(status);
}
