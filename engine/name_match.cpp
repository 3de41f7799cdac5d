// The rule of one name pattern. The matcher walks pattern and name once, going back only to the last
// "*": since "*" matches every character, a later "*" makes every earlier choice final, so one
// remembered position is enough and the cost stays pattern length times name length.
#include "engine/name_match.h"

namespace {

// Whether c is in the set that starts right after "[" at *pattern; moves *pattern behind the "]".
// False with *pattern unchanged when the set is not closed (the "[" is then a plain character).
bool MatchSet(const char** pattern, unsigned char c, bool* closed) {
    const unsigned char* p = (const unsigned char*)*pattern;
    bool negated = *p == '!' || *p == '^';
    if (negated) {
        p++;
    }
    bool found = false;
    bool first = true;
    for (;; first = false) {
        if (*p == 0) {
            *closed = false;
            return false;
        }
        if (*p == ']' && !first) {
            break;
        }
        unsigned char low = *p;
        if (low == '\\' && p[1]) {
            low = *++p;
        }
        unsigned char high = low;
        if (p[1] == '-' && p[2] && p[2] != ']') {
            p += 2;
            high = *p;
            if (high == '\\' && p[1]) {
                high = *++p;
            }
        }
        if (c >= low && c <= high) {
            found = true;
        }
        p++;
    }
    *closed = true;
    *pattern = (const char*)(p + 1);
    return found != negated;
}

// One pattern element against the name character c; moves *pattern behind the element.
bool MatchOne(const char** pattern, unsigned char c) {
    const char* p = *pattern;
    if (*p == '?') {
        *pattern = p + 1;
        return true;
    }
    if (*p == '[') {
        const char* set = p + 1;
        bool closed = false;
        bool in = MatchSet(&set, c, &closed);
        if (closed) {
            *pattern = set;
            return in;
        }
    } else if (*p == '\\' && p[1]) {
        p++;
    }
    *pattern = p + 1;
    return (unsigned char)*p == c;
}

}  // namespace

bool MatchNamePattern(const char* pattern, const char* name) {
    const char* star = 0;      // the pattern behind the last "*"
    const char* starName = 0;  // the name position that "*" matched up to
    for (;;) {
        if (*pattern == '*') {
            while (*pattern == '*') {
                pattern++;
            }
            star = pattern;
            starName = name;
            continue;
        }
        if (*name == 0) {
            if (*pattern == 0) {
                return true;
            }
        } else if (*pattern != 0) {
            const char* next = pattern;
            if (MatchOne(&next, (unsigned char)*name)) {
                pattern = next;
                name++;
                continue;
            }
        }
        if (!star || *starName == 0) {
            return false;
        }
        pattern = star;  // the last "*" takes one more character
        name = ++starName;
    }
}
