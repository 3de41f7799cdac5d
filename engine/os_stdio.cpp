// The services of os_stdio.h that the C runtime gives alike on Windows (msvcrt) and Linux.
#include "engine/os_stdio.h"

#include <stdio.h>
#include <stdlib.h>

#include "engine/os.h"

void OsFlushStd(int errorStream) {
    fflush(errorStream ? stderr : stdout);
}

void OsExitProcess(int status) {
    exit(status);
}
