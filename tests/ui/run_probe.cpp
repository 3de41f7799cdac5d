// A stand-in for the programs the self-extractor starts (the after-extraction target, the archiver):
// writes its command line, its arguments and its working folder to probe.txt beside itself, so a
// UI test can check exactly what it was given. Written to a temporary name and renamed, so a test
// that sees probe.txt sees all of it. Arguments "wait=MS" and "exit=N" make it a program that runs a
// while and ends with N: probe.txt is written only at the end, so a caller that finds it when it has
// itself ended waited for the probe.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strncmp(argv[i], "wait=", 5)) {
            Sleep(static_cast<DWORD>(atoi(argv[i] + 5)));
        }
        if (!strncmp(argv[i], "exit=", 5)) {
            exitCode = atoi(argv[i] + 5);
        }
    }
    char folder[MAX_PATH];
    GetModuleFileNameA(nullptr, folder, sizeof folder);
    char* end = strrchr(folder, '\\');
    if (end) {
        *end = 0;
    }
    char path[MAX_PATH + 16];
    char partial[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s\\probe.txt", folder);
    snprintf(partial, sizeof partial, "%s\\probe.part", folder);
    FILE* out = fopen(partial, "wb");
    if (!out) {
        return 1;
    }
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    fprintf(out, "cwd=%s\n", current);
    for (int i = 1; i < argc; ++i) {
        fprintf(out, "arg=%s\n", argv[i]);
    }
    fclose(out);
    return MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING) ? exitCode : 1;
}
