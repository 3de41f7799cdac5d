#include <windows.h>

#include "tools/mksfx/output_file_system.h"
#include "tools/win32/wide_text.h"

std::string AnonymousTemporaryPattern(void) {
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    std::string path = n > 0 && n <= MAX_PATH ? Utf8Text(std::wstring(folder, n)) : std::string(".\\");
    return path + "zavvo-mksfx.XXXXXX";
}

bool KeepsAnonymousName(void) {
    return true;
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the move is on the disk: nothing to add.
void SyncFolder(const std::string&) {}

std::string PathOfTemporary(int, const char* path) {
    return AnsiPathOf(path);
}
