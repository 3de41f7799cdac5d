// The standard streams' flush and the process's end, one implementation for both systems (os_stdio.cpp).
#ifndef ZAVVO_ENGINE_OS_STDIO_H
#define ZAVVO_ENGINE_OS_STDIO_H

#include "engine/internal.h"

void OsFlushStd(int errorStream);
// Ends the process.
void OsExitProcess(int status);

#endif
