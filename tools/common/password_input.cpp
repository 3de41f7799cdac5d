// The password file's first line. The terminal's prompt without echo is the system's own:
// password_terminal_posix.cpp, password_terminal_win32.cpp.
#include "tools/common/password_input.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

bool ReadPasswordFile(const std::string& path, std::string* password, std::string* error) {
    password->clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read the password file " + path + ": " + strerror(errno);
        return false;
    }
    // At most kPasswordFileLineMax bytes and the line end are read: a device or a file without line
    // ends (/dev/zero) never fills the memory.
    int c = EOF;
    bool ended = false;
    while (password->size() <= kPasswordFileLineMax && (c = fgetc(file)) != EOF) {
        if (c == '\n') {
            ended = true;
            break;
        }
        password->push_back(static_cast<char>(c));
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (!ended && !failed && password->size() == kPasswordFileLineMax + 1 && password->back() == '\r') {
        ended = true;  // "\r\n" right behind the longest line
    }
    if (!failed && !ended && password->size() > kPasswordFileLineMax) {
        WipeText(password);
        *error = "the first line of the password file " + path + " is longer than 1,024 bytes";
        return false;
    }
    if (failed) {
        WipeText(password);
        *error = "cannot read the password file " + path;
        return false;
    }
    if (!password->empty() && password->back() == '\r') {
        password->pop_back();
    }
    return true;
}

void WipeText(std::string* text) {
    volatile char* p = text->empty() ? nullptr : &(*text)[0];
    for (size_t i = 0; i < text->size(); i++) {
        p[i] = 0;
    }
    text->clear();
}
