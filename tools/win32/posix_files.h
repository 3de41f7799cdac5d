// The file calls of the tools on Windows: descriptors made from handles, the facts of a file (links
// told apart as lstat sees them), and the calls on paths. Part of the POSIX layer (posix_layer.h).
#ifndef ZAVVO_TOOLS_WIN32_POSIX_FILES_H
#define ZAVVO_TOOLS_WIN32_POSIX_FILES_H

#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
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
size_t zavvo_fread(void* buffer, size_t size, size_t count, FILE* file);
#define access zavvo_access
#define unlink zavvo_unlink
#define rename zavvo_rename
#define mkdir zavvo_mkdir
#define fchmod zavvo_fchmod
#define realpath zavvo_realpath
#define readlink zavvo_readlink
#define fopen zavvo_fopen
#define fread zavvo_fread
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

#ifdef __cplusplus
}
#endif

#endif
