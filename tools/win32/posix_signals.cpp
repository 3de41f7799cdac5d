// Signals and locks of the tools on Windows (posix_signals.h): the console's events as signals,
// flock by LockFileEx.
#include <windows.h>

#include "tools/win32/posix_layer.h"
#include "tools/win32/posix_common.h"

#undef signal
#undef raise

namespace {

struct SignalTable {
    void (*handlers[32])(int);
    zavvo_sigset_t blocked;
    bool consoleHandler;
    UINT consolePage;  // the console's output code page before the program ran; 0: not changed
};
SignalTable gSignals = {};

int SignalOfEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGTERM;
        default:
            return SIGHUP;  // the console closed, a log-off, a shut-down
    }
}

int ExitCodeOfSignal(int signal) {
    return signal == SIGINT ? static_cast<int>(STATUS_CONTROL_C_EXIT) : 128 + signal;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = SignalOfEvent(event);
    void (*handler)(int) = gSignals.handlers[signal];
    if (handler == SIG_IGN) {
        return TRUE;
    }
    if (handler == SIG_DFL || handler == nullptr) {
        return FALSE;  // the system's default: the process ends
    }
    if (gSignals.blocked & (1u << signal)) {
        // Blocked while a temporary file is made: wait the short moment until it is unblocked.
        for (int i = 0; i < 200 && (gSignals.blocked & (1u << signal)); i++) {
            Sleep(10);
        }
    }
    handler(signal);
    return TRUE;
}

// Registered before every other handler, so called after them: it runs when none took the event and
// the system is about to end the process.
BOOL WINAPI RestorePageAtConsoleEvent(DWORD) {
    RestoreConsoleOutputPage();
    return FALSE;
}

void InstallConsoleHandler(void) {
    if (!gSignals.consoleHandler) {
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        gSignals.consoleHandler = true;
    }
}

}  // namespace

void SwitchConsoleOutputToUtf8(void) {
    UINT page = GetConsoleOutputCP();
    if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        gSignals.consolePage = page;
        atexit(RestoreConsoleOutputPage);
        SetConsoleCtrlHandler(RestorePageAtConsoleEvent, TRUE);
    }
}

void RestoreConsoleOutputPage(void) {
    if (gSignals.consolePage != 0) {
        SetConsoleOutputCP(gSignals.consolePage);
    }
}

int zavvo_flock(int fd, int operation) {
    HANDLE h = HandleOf(fd);
    OVERLAPPED whole = {};
    if (operation & LOCK_UN) {
        return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole) ? 0 : SetErrnoFromLastError();
    }
    DWORD how =
        ((operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0) | ((operation & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
    if (LockFileEx(h, how, 0, MAXDWORD, MAXDWORD, &whole)) {
        return 0;
    }
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return SetErrnoFromLastError();
}

int zavvo_sigaction(int signal, const struct zavvo_sigaction* action, struct zavvo_sigaction* before) {
    if (signal <= 0 || signal >= 32) {
        errno = EINVAL;
        return -1;
    }
    if (before) {
        before->sa_handler = gSignals.handlers[signal] ? gSignals.handlers[signal] : SIG_DFL;
        before->sa_mask = 0;
        before->sa_flags = 0;
    }
    if (action) {
        gSignals.handlers[signal] = action->sa_handler;
        InstallConsoleHandler();
    }
    return 0;
}

int zavvo_sigprocmask(int how, const zavvo_sigset_t* set, zavvo_sigset_t* before) {
    if (before) {
        *before = gSignals.blocked;
    }
    if (set) {
        gSignals.blocked = how == SIG_BLOCK     ? gSignals.blocked | *set
                           : how == SIG_UNBLOCK ? gSignals.blocked & ~*set
                                                : *set;
    }
    return 0;
}

void (*zavvo_signal(int signal, void (*handler)(int)))(int) {
    struct zavvo_sigaction action = {handler, 0, 0}, before;
    if (zavvo_sigaction(signal, &action, &before) != 0) {
        return SIG_ERR;
    }
    return before.sa_handler;
}

int zavvo_raise(int signal) {
    void (*handler)(int) = signal > 0 && signal < 32 ? gSignals.handlers[signal] : nullptr;
    if (handler == SIG_IGN) {
        return 0;
    }
    if (handler == SIG_DFL || handler == nullptr) {
        fflush(nullptr);
        RestoreConsoleOutputPage();  // ExitProcess runs no atexit routine
        ExitProcess(static_cast<UINT>(ExitCodeOfSignal(signal)));
    }
    handler(signal);
    return 0;
}
