// Signals and locks of the tools on Windows. Part of the POSIX layer (posix_layer.h).
#ifndef ZAVVO_TOOLS_WIN32_POSIX_SIGNALS_H
#define ZAVVO_TOOLS_WIN32_POSIX_SIGNALS_H

#include <signal.h>

#ifdef __cplusplus
extern "C++" {
#endif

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

// --- The console's output code page -------------------------------------------------------------
// UTF-8 while the program runs, so the console shows its UTF-8 texts as such; the page before is
// given back at every end: a return from main, exit, a signal's default action, and the system's
// end of the process at a console event that no handler takes (Ctrl+C at a prompt).
void SwitchConsoleOutputToUtf8(void);
void RestoreConsoleOutputPage(void);

// --- Locks -------------------------------------------------------------------------------------
// flock on the whole file with LockFileEx: held until released or the descriptor's handle closes
// (also when the process is killed), as on Linux.
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
int zavvo_flock(int fd, int operation);
#define flock zavvo_flock

#ifdef __cplusplus
}
#endif

#endif
