// Holds a file open without sharing it, as a program that has it open on Windows does (an editor, a
// scanner, the program itself running), until its standard input ends; MARKER is made once it holds
// the file (its standard output reaches the caller only at its end under tools/wine64-run).
//
//     file_holder.exe FILE MARKER
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: file_holder.exe FILE MARKER\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot make the marker: error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(marker);
    char rest[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}
