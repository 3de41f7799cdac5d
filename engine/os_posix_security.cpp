// The console key on POSIX systems, and the security layer's answers where there is no NT security.
#include "engine/os_security.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int ReadConsoleKey(void) {
    int fd = open("/dev/tty", O_RDWR);
    if (fd < 0) {
        return -1;
    }
    struct termios saved, raw;
    int restore = tcgetattr(fd, &saved) == 0;
    if (restore) {
        raw = saved;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        tcsetattr(fd, TCSANOW, &raw);
    }
    unsigned char key = 0;
    int got = (int)read(fd, &key, 1);
    if (got == 1 && key == 10) {
        got = (int)read(fd, &key, 1);
    }
    if (restore) {
        tcsetattr(fd, TCSANOW, &saved);
    }
    close(fd);
    return got == 1 ? key : -1;
}

// No Windows security on this side: the restore never finds an NT system.
int OsIsNtFamily(void) {
    return 0;
}

int OsQueryVolumeSecurity(const char*, const char*, SecurityRequest*) {
    return 0;
}

int OsApplySecurityDescriptor(const char*, const SecurityRequest*, const void*, uint32_t) {
    return 0;
}

void OsFlushDirectorySecurity(void) {}
