// Path text rules of the destination and the progress dialog (portable).
#include "shell/display_path.h"

#include <string.h>

namespace {

char* ReplaceCharacter(char* text, char from, char to) {
    for (char* p = text; *p; ++p) {
        if (*p == from) {
            *p = to;
        }
    }
    return text;
}

bool IsFolderSeparator(char c) {
    return c == '\\' || c == '/' || c == ':';
}

}  // namespace

void AppendBounded(char* buffer, unsigned size, const char* text) {
    unsigned used = static_cast<unsigned>(strlen(buffer));
    while (*text && used + 1 < size) {
        buffer[used++] = *text++;
    }
    buffer[used] = 0;
}

char* ToBackslashes(char* text) {
    return ReplaceCharacter(text, '/', '\\');
}

char* ToForwardSlashes(char* text) {
    return ReplaceCharacter(text, '\\', '/');
}

char* ShortenPathForDisplay(char* text) {
    unsigned length = static_cast<unsigned>(strlen(text));
    if (length < 5) {
        return text;
    }
    // Backslash positions of the whole text; the count n leaves out the first three characters.
    unsigned counted = 0;
    for (unsigned i = 3; i < length; ++i) {
        counted += text[i] == '\\';
    }
    if (counted <= 3) {
        return text;
    }

    // The k-th backslash of the text (1-based), counting from its start.
    auto backslash = [text](unsigned k) {
        unsigned i = 0;
        for (; text[i]; ++i) {
            if (text[i] == '\\' && --k == 0) {
                break;
            }
        }
        return i;
    };
    char shortened[kDisplayPathSize];
    unsigned first = backslash(1);
    if (first >= sizeof(shortened)) {
        first = sizeof(shortened) - 1;
    }
    memcpy(shortened, text, first);
    shortened[first] = 0;
    AppendBounded(shortened, sizeof(shortened), "\\");
    for (unsigned k = 1; k < counted; ++k) {
        // The three characters are taken as they stand, backslashes included.
        char piece[4] = {0, 0, 0, 0};
        unsigned start = backslash(k) + 1;
        for (unsigned j = 0; j < 3 && text[start + j]; ++j) {
            piece[j] = text[start + j];
        }
        AppendBounded(shortened, sizeof(shortened), piece);
        AppendBounded(shortened, sizeof(shortened), "...\\");
    }
    AppendBounded(shortened, sizeof(shortened), text + backslash(counted) + 1);
    strcpy(text, shortened);
    return text;
}

void GetParentFolder(const char* path, char* parent) {
    int length = static_cast<int>(strlen(path));
    if (length >= static_cast<int>(kParentFolderSize)) {
        length = kParentFolderSize - 1;
    }
    if (length == 3 && !strchr(path, ':')) {
        memcpy(parent, path, 4);
        return;
    }
    int at = length;
    while (at > 0 && !IsFolderSeparator(path[at])) {
        --at;
    }
    // A separator at position 3 is left out of the parent unless a colon stands just before it.
    if (at == 3) {
        if (path[2] != ':') {
            at = 2;
        }
    } else {
        at -= 1;
    }
    int keep = at + 1;
    memcpy(parent, path, keep > 0 ? keep : 0);
    parent[keep > 0 ? keep : 0] = 0;
}
