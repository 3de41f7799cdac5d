// The services of os.h that the C runtime gives alike on Windows (msvcrt) and Linux.
#include <stdio.h>
#include <stdlib.h>

#include "engine/os.h"

void OsFlushStd(int errorStream) {
    fflush(errorStream ? stderr : stdout);
}

void OsExitProcess(int status) {
    exit(status);
}
