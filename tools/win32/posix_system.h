// The rest of the tools' POSIX calls on Windows: name patterns, random bytes, the DOS attributes of
// an open file, the processors, the words of an errno, the calendar time. Part of the POSIX layer (posix_layer.h).
#ifndef ZAVVO_TOOLS_WIN32_POSIX_SYSTEM_H
#define ZAVVO_TOOLS_WIN32_POSIX_SYSTEM_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C++" {
#endif

// --- The rest ------------------------------------------------------------------------------------

ssize_t zavvo_getrandom(void* buffer, size_t count, unsigned flags);
#define getrandom zavvo_getrandom

int fnmatch(const char* pattern, const char* text, int flags);
#define FNM_NOMATCH 1

// The DOS attributes of an open file (read-only, hidden, system), as a FAT file system answers them
// on Linux. The archive bit, which Windows sets on every new file, is left out.
#define FAT_IOCTL_GET_ATTRIBUTES 0x80047210
int zavvo_ioctl(int fd, unsigned long request, void* value);
#define ioctl zavvo_ioctl

struct zavvo_cpu_set {
    uint64_t bits;
};
#define cpu_set_t zavvo_cpu_set
int zavvo_sched_getaffinity(int pid, size_t size, zavvo_cpu_set* set);
#define sched_getaffinity zavvo_sched_getaffinity
#define CPU_COUNT(set) __builtin_popcountll((set)->bits)
#define _SC_NPROCESSORS_ONLN 84
long zavvo_sysconf(int name);
#define sysconf zavvo_sysconf

// The words of Linux's C library for an errno, where the Windows C runtime words it otherwise ("File
// name too long", not "Filename too long"), so that a message reads alike on both systems.
const char* zavvo_strerror(int error);
#define strerror zavvo_strerror

inline struct tm* zavvo_gmtime_r(const time_t* t, struct tm* out) {
    return gmtime_s(out, t) == 0 ? out : nullptr;
}
#define gmtime_r zavvo_gmtime_r

#ifdef __cplusplus
}
#endif

#endif
