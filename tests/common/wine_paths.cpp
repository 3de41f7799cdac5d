/*
 * Converts Windows paths to Unix ones and reads whole files: two independent helpers that return
 * an empty string on failure.
 */
#include "tests/common/wine_paths.h"

#include <windows.h>

#include <stdio.h>

typedef char*(CDECL* UnixFileName)(LPCWSTR);

std::string UnixPath(const std::string& path) {
    // Looked up at run time because Windows' own kernel32 has no such export.
    UnixFileName convert =
        (UnixFileName)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    if (!convert) {
        return "";
    }
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unix = convert(wide);
    if (!unix) {
        return "";
    }
    std::string out = unix;
    // Wine allocates the result on the process heap, so it is freed there, once copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        // Appending by count keeps NUL bytes and a short last block exact.
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
            text.append(buffer, n);
        }
        fclose(f);
    }
    return text;
}
