// The POSIX calls the tools make, on Windows. The build puts this header in front of every source of
// the tools (never of the engine or the stub), so the tools keep one text for both systems. Every path
// is UTF-8, as on Linux: each call turns it into UTF-16 and gives it the prefix \\?\ of long paths,
// so names outside the ANSI code page and paths beyond 260 characters work. "/" and "\" both
// separate. What Windows has no counterpart of is answered the way a POSIX system without the feature
// answers (no owner: uid 0; no modes: fchmod does nothing).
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
extern "C++" {
#endif

// --- Descriptors ---------------------------------------------------------------------------------

#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // descriptors are never inherited: every handle is made without inheritance
#endif
#define O_NOFOLLOW 0x01000000  // open the link itself (a reparse point), as lstat sees it
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_DIRECTORY 0x02000000
#define F_GETFD 1
#define F_GETFL 3
#define F_SETFL 4
#define FD_CLOEXEC 1

int zavvo_open(const char* path, int flags, ...);
int zavvo_fcntl(int fd, int command, ...);
ssize_t zavvo_pread(int fd, void* buffer, size_t count, int64_t at);
ssize_t zavvo_pwrite(int fd, const void* buffer, size_t count, int64_t at);
int zavvo_fsync(int fd);
int zavvo_isatty(int fd);
int zavvo_mkostemp(char* pattern, int flags);
#define open zavvo_open
#define fcntl zavvo_fcntl
#define pread zavvo_pread
#define pwrite zavvo_pwrite
#define fsync zavvo_fsync
#define isatty zavvo_isatty
#define mkostemp zavvo_mkostemp

// --- File facts ----------------------------------------------------------------------------------

typedef uint64_t zavvo_ino_t;  // the file index: 64 bits (Windows' own ino_t has 16)
typedef uint32_t zavvo_dev_t;  // the volume's serial number
#define ino_t zavvo_ino_t
#define dev_t zavvo_dev_t

#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0xC000
#endif

// The facts of a file. A folder is 0755, a file 0644 (Windows has no execute bit: nothing is marked
// executable), the write bits cleared when the read-only attribute is set; attributes holds the
// FILE_ATTRIBUTE_ bits.
struct zavvo_stat {
    zavvo_dev_t st_dev;
    zavvo_ino_t st_ino;
    unsigned st_mode;
    unsigned st_nlink;
    unsigned st_uid;
    unsigned st_gid;
    int64_t st_size;
    time_t st_atime;
    time_t st_mtime;
    time_t st_ctime;
    uint32_t attributes;
};
int zavvo_stat(const char* path, struct zavvo_stat* st);
int zavvo_lstat(const char* path, struct zavvo_stat* st);
int zavvo_fstat(int fd, struct zavvo_stat* st);
#undef stat
#undef fstat
#define stat zavvo_stat
#define lstat zavvo_lstat
#define fstat zavvo_fstat

int zavvo_access(const char* path, int mode);
int zavvo_unlink(const char* path);
int zavvo_rename(const char* from, const char* to);
int zavvo_mkdir(const char* path, unsigned mode);
int zavvo_fchmod(int fd, unsigned mode);
char* zavvo_realpath(const char* path, char* resolved);
ssize_t zavvo_readlink(const char* path, char* buffer, size_t size);
FILE* zavvo_fopen(const char* path, const char* mode);
#define access zavvo_access
#define unlink zavvo_unlink
#define rename zavvo_rename
#define mkdir zavvo_mkdir
#define fchmod zavvo_fchmod
#define realpath zavvo_realpath
#define readlink zavvo_readlink
#define fopen zavvo_fopen
inline unsigned geteuid(void) {
    return 0;
}
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif
#if PATH_MAX < 4096
#undef PATH_MAX
#define PATH_MAX 4096  // UTF-8 of a long path; the tools' buffers of PATH_MAX hold it
#endif

// --- Folders -------------------------------------------------------------------------------------

struct zavvo_dirent {
    char d_name[1024];  // 255 UTF-16 units are at most 765 bytes of UTF-8
};
struct zavvo_DIR;
zavvo_DIR* zavvo_opendir(const char* path);
struct zavvo_dirent* zavvo_readdir(zavvo_DIR* dir);
int zavvo_closedir(zavvo_DIR* dir);
int zavvo_dirfd(zavvo_DIR* dir);
#define DIR zavvo_DIR
#define dirent zavvo_dirent
#define opendir zavvo_opendir
#define readdir zavvo_readdir
#define closedir zavvo_closedir
#define dirfd zavvo_dirfd

// --- Signals -------------------------------------------------------------------------------------
// The console's events come as signals: Ctrl+C as SIGINT, Ctrl+Break as SIGTERM, a closed console
// window, a log-off or a shut-down as SIGHUP. A handler runs on the console's thread; the default
// action ends the process.

#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
typedef unsigned zavvo_sigset_t;
struct zavvo_sigaction {
    void (*sa_handler)(int);
    zavvo_sigset_t sa_mask;
    int sa_flags;
};
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2
int zavvo_sigaction(int signal, const struct zavvo_sigaction* action, struct zavvo_sigaction* before);
int zavvo_sigprocmask(int how, const zavvo_sigset_t* set, zavvo_sigset_t* before);
void (*zavvo_signal(int signal, void (*handler)(int)))(int);
int zavvo_raise(int signal);
inline int sigemptyset(zavvo_sigset_t* set) {
    *set = 0;
    return 0;
}
inline int sigaddset(zavvo_sigset_t* set, int signal) {
    *set |= 1u << (signal & 31);
    return 0;
}
#define sigset_t zavvo_sigset_t
#define sigaction zavvo_sigaction
#define sigprocmask zavvo_sigprocmask
#define signal zavvo_signal
#define raise zavvo_raise

// --- Locks -------------------------------------------------------------------------------------
// flock on the whole file with LockFileEx: held until released or the descriptor's handle closes
// (also when the process is killed), as on Linux.
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
int zavvo_flock(int fd, int operation);
#define flock zavvo_flock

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

inline struct tm* zavvo_gmtime_r(const time_t* t, struct tm* out) {
    return gmtime_s(out, t) == 0 ? out : nullptr;
}
#define gmtime_r zavvo_gmtime_r

// The program's main is called with its arguments in UTF-8 (posix_main.cpp reads them as UTF-16).
#define main zavvo_main_utf8

#ifdef __cplusplus
}
#endif

#endif
