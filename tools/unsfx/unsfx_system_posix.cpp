/*
 * Hands write-failure queries to the engine's driver and names the archive by its descriptor,
 * which must stay open while that path is in use.
 */
#include "tools/unsfx/unsfx_system.h"

#include "engine/driver.h"

int LastFailureOfWrite(const char** nativePath) {
    return LastWriteFailure(nativePath);
}

void ClearFailureOfWrite(void) {
    ClearWriteFailure();
}

std::string ArchivePathForEngine(const std::string&, int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}
