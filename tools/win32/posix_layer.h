// The POSIX calls the tools make, on Windows. The build puts this header in front of every source of
// the tools (never of the engine or the stub), so the tools keep one text for both systems. Every path
// is UTF-8, as on Linux: each call turns it into UTF-16 and gives it the prefix \\?\ of long paths,
// so names outside the ANSI code page and paths beyond 260 characters work. "/" and "\" both
// separate. What Windows has no counterpart of is answered the way a POSIX system without the feature
// answers (no owner: uid 0; no modes: fchmod does nothing). The calls live in one file each of what
// they deal with: files, folders, signals and locks, and the rest.
#ifndef ZAVVO_TOOLS_WIN32_POSIX_LAYER_H
#define ZAVVO_TOOLS_WIN32_POSIX_LAYER_H

#include <direct.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#ifdef __cplusplus
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#endif

#include "tools/win32/posix_files.h"
#include "tools/win32/posix_folders.h"
#include "tools/win32/posix_signals.h"
#include "tools/win32/posix_system.h"

// The program's main is called with its arguments in UTF-8 (posix_main.cpp reads them as UTF-16).
#define main zavvo_main_utf8

#endif
