// The text rules of the link label: caption before the first "#", target after it.
#include <string.h>

#include "shell/link_label_text.h"

char* PrependText(char* text, const char* prefix) {
    size_t n = strlen(prefix);
    memmove(text + n, text, strlen(text) + 1);
    memcpy(text, prefix, n);
    return text;
}

void CutLabelCaption(char* text) {
    char* hash = strchr(text, '#');
    if (hash) {
        *hash = 0;
    }
}

char* FindLabelTarget(char* text) {
    char* hash = strchr(text, '#');
    char* target = hash ? hash + 1 : text;
    if (strchr(target, '@')) {
        PrependText(target, kMailtoPrefix);  // the buffer has room for it behind any label text
    }
    return target;
}
