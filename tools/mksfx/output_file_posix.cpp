/*
 * Gives the POSIX side of the temporary file: an anonymous one loses its name at once and is
 * reached through its open descriptor.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "tools/mksfx/output_file_system.h"

std::string AnonymousTemporaryPattern(void) {
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the pattern would land in the root folder.
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/zavvo-mksfx.XXXXXX";
}

bool KeepsAnonymousName(void) {
    return false;
}

// fsync of the folder, so the rename itself reaches the disk.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename already stands, so a failure here is not reported.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string PathOfTemporary(int fd, const char*) {
    // Holds only while fd stays open, and only within this process.
    return "/proc/self/fd/" + std::to_string(fd);
}
