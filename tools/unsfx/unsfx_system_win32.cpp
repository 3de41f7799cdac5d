#include "tools/unsfx/unsfx_system.h"

#include "tools/win32/wide_text.h"

int LastFailureOfWrite(const char** nativePath) {
    *nativePath = "";
    return 0;
}

void ClearFailureOfWrite(void) {}

std::string ArchivePathForEngine(const std::string& file, int) {
    return AnsiPathOf(file);
}
