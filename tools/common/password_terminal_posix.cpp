// Terminal input without echo through termios; a signal during the prompt restores the terminal's
// echo before the process ends. (Windows: password_terminal_win32.cpp.)
#include "tools/common/password_input.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TerminalEcho {
    int fd;                // the terminal while echo is off, else -1
    struct termios saved;  // its settings before
};
TerminalEcho gEcho = {-1, {}};

void RestoreEchoAndDie(int signal) {
    if (gEcho.fd >= 0) {
        tcsetattr(gEcho.fd, TCSAFLUSH, &gEcho.saved);
        (void)!write(gEcho.fd, "\n", 1);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

bool ReadTerminalLine(int fd, std::string* line) {
    line->clear();
    char c;
    for (;;) {
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return !line->empty();
        }
        if (c == '\n' || c == '\r') {
            return true;
        }
        line->push_back(c);
    }
}

}  // namespace

bool ReadPasswordFromTerminal(const char* prompt, std::string* password) {
    password->clear();
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct termios settings;
    if (tcgetattr(fd, &settings) != 0) {
        close(fd);
        return false;
    }
    gEcho.fd = fd;
    gEcho.saved = settings;
    struct sigaction action = {};
    struct sigaction before[3];
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    action.sa_handler = RestoreEchoAndDie;
    for (int i = 0; i < 3; i++) {
        sigaction(signals[i], &action, &before[i]);
    }
    settings.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
    settings.c_lflag |= ICANON;
    bool ok = tcsetattr(fd, TCSAFLUSH, &settings) == 0;
    ok = ok && write(fd, prompt, strlen(prompt)) == static_cast<ssize_t>(strlen(prompt));
    ok = ok && ReadTerminalLine(fd, password);
    tcsetattr(fd, TCSAFLUSH, &gEcho.saved);
    (void)!write(fd, "\n", 1);
    gEcho.fd = -1;
    for (int i = 0; i < 3; i++) {
        sigaction(signals[i], &before[i], nullptr);
    }
    close(fd);
    if (!ok) {
        WipeText(password);
    }
    return ok;
}
