#include "tools/common/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

unsigned OpenClosedStandardStreams(void) {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed |= 1u << fd;
        // open answers the lowest free descriptor, which is fd itself.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return closed;
}
