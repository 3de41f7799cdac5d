// The text rules of path macros, registry references and environment variables. Tokens, root names
// and separators are found in an upper-cased copy; everything copied into the result comes from the
// text as passed, so it keeps its letter case. Results are built in a bounded buffer: one that would
// pass 255 characters is dropped and the caller's text stays as it was. Every rule answers whether the
// text resolved: a fallback that still gives the dialog a folder to show is no folder for a run that
// nobody watches.
#include <stdlib.h>
#include <string.h>

#include "shell/path_macro_text.h"
#include "shell/texts.h"

namespace {

struct MacroToken {
    const char* text;
    int folder;  // PathMacroFolder; -1 for "%PROG%"
};

// Order of precedence: the first of these found anywhere in the text is the one expanded.
constexpr MacroToken kTokens[] = {
    {"%PROG%", -1},
    {"%TEMP%", kFolderTemp},
    {"><", kFolderTemp},
    {"%WIN%", kFolderWindows},
    {"%DOCS%", kFolderDocuments},
    {"%WINSYS%", kFolderSystem},
};

struct TextBuilder {
    char text[kPathTextSize];
    unsigned length;
    bool overflow;
};

// Assigned field by field: an aggregate initialiser makes the compiler keep a 256-byte template.
void BeginText(TextBuilder* b) {
    b->text[0] = 0;
    b->length = 0;
    b->overflow = false;
}

void Append(TextBuilder* b, const char* s, unsigned n) {
    if (b->overflow || n > kPathTextSize - 1 - b->length) {
        b->overflow = true;
        return;
    }
    memcpy(b->text + b->length, s, n);
    b->length += n;
    b->text[b->length] = 0;
}

void AppendText(TextBuilder* b, const char* s) {
    Append(b, s, static_cast<unsigned>(strlen(s)));
}

bool EndsWithBackslash(const TextBuilder* b) {
    return b->length > 0 && b->text[b->length - 1] == '\\';
}

// Copies the built text into text, or leaves the caller's original there when it did not fit (then
// it did not resolve). resolved: what the text's parts gave.
int FinishText(char* text, const TextBuilder* b, const char* original, int resolved) {
    strcpy(text, b->overflow ? original : b->text);
    return resolved && !b->overflow;
}

// The fallback: resolves to nothing, whatever folder the dialog is then shown.
int UseCurrentDirectory(char* text, const char* original, const PathMacroLookups* lookups) {
    if (!lookups->currentDirectory(text, kPathTextSize)) {
        strcpy(text, original);
    }
    return 0;
}

// Prefix, folder without its closing backslash, remainder, and exactly one closing backslash unless
// the remainder already ends with one.
int ExpandFolderToken(char* text,
                      const char* saved,
                      unsigned k,
                      const MacroToken* token,
                      const PathMacroLookups* lookups) {
    char folder[kFolderPathSize];
    folder[0] = 0;
    if (!lookups->folder(token->folder, folder, sizeof folder)) {
        return UseCurrentDirectory(text, saved, lookups);
    }
    TextBuilder b;
    BeginText(&b);
    Append(&b, saved, k);
    AppendText(&b, folder);
    if (EndsWithBackslash(&b)) {
        b.text[--b.length] = 0;
    }
    AppendText(&b, saved + k + strlen(token->text));
    if (!EndsWithBackslash(&b)) {
        Append(&b, "\\", 1);
    }
    return FinishText(text, &b, saved, folder[0] != 0);
}

unsigned FirstBackslash(const char* s, unsigned from, unsigned end) {
    for (unsigned i = from; i < end; i++) {
        if (s[i] == '\\') {
            return i;
        }
    }
    return end;
}

unsigned LastBackslash(const char* s, unsigned end) {
    for (unsigned i = end; i-- > 0;) {
        if (s[i] == '\\') {
            return i;
        }
    }
    return end;
}

// ROOT\KEY PATH\VALUE NAME[|suffix]. reference keeps the letter case as passed (the suffix is taken
// from it); original is what the caller of the expansion passed, restored when the result is too long.
int ResolveRegistryReference(char* text, const char* reference, const char* original, const PathMacroLookups* lookups) {
    char upper[kPathTextSize];
    strcpy(upper, reference);
    UpperCaseText(upper);
    const char* bar = strrchr(upper, '|');
    unsigned end = bar ? static_cast<unsigned>(bar - upper) : static_cast<unsigned>(strlen(upper));
    unsigned first = FirstBackslash(upper, 0, end);
    unsigned last = LastBackslash(upper, end);
    if (first == end || last == first) {
        return UseCurrentDirectory(text, original, lookups);  // no key path or no value name
    }
    // Root name, key path and value name become three strings inside the upper-cased copy.
    upper[first] = 0;
    upper[last] = 0;
    upper[end] = 0;
    char value[kRegistryDataSize + 1];
    if (!lookups->registryValue(RegistryRootFromName(upper), upper + first + 1, upper + last + 1, value,
                                sizeof value)) {
        return UseCurrentDirectory(text, original, lookups);
    }
    TextBuilder b;
    BeginText(&b);
    AppendText(&b, value);
    if (bar) {
        if (!EndsWithBackslash(&b)) {
            Append(&b, "\\", 1);
        }
        AppendText(&b, reference + end + 1);
    }
    return FinishText(text, &b, original, value[0] != 0);
}

// The program-files reference, with "|" and what follows the first backslash behind the token; text
// in front of the token and between it and that backslash is dropped. Resolved at once as a
// registry reference: tokens in the suffix stay literal.
int ExpandProgramFiles(char* text, const char* saved, unsigned k, const PathMacroLookups* lookups) {
    unsigned length = static_cast<unsigned>(strlen(saved));
    unsigned slash = FirstBackslash(saved, k + 1, length);
    TextBuilder b;
    BeginText(&b);
    AppendText(&b, kProgramFilesReference);
    if (slash < length) {
        Append(&b, "|", 1);
        AppendText(&b, saved + slash + 1);
    }
    if (b.overflow) {
        strcpy(text, saved);
        return 0;
    }
    return ResolveRegistryReference(text, b.text, saved, lookups);
}

// Every %NAME% token that is no macro and names a set variable becomes its value; a token that names
// none stays as it is, and the text then did not resolve.
int ExpandEnvironmentTokens(char* text, const PathMacroLookups* lookups) {
    TextBuilder b;
    BeginText(&b);
    int resolved = 1;
    for (const char* s = text; *s;) {
        unsigned n = *s == '%' ? PathTokenNameLength(s) : 0;
        if (n == 0) {
            Append(&b, s++, 1);
            continue;
        }
        char name[kVariableNameSize];
        memcpy(name, s + 1, n);
        name[n] = 0;
        char value[kPathTextSize];
        if (IsPathMacroName(name)) {
            Append(&b, s, n + 2);
        } else if (lookups->environmentVariable(name, value, sizeof value)) {
            AppendText(&b, value);
        } else {
            resolved = 0;
            Append(&b, s, n + 2);
        }
        s += n + 2;
    }
    if (b.overflow) {
        return 0;  // the text stays as it was
    }
    strcpy(text, b.text);
    return resolved;
}

int ExpandMacros(char* text, const PathMacroLookups* lookups) {
    char saved[kPathTextSize];
    strcpy(saved, text);
    UpperCaseText(text);
    if (text[0] == 0) {
        return UseCurrentDirectory(text, saved, lookups);
    }
    for (const MacroToken& token : kTokens) {
        const char* found = strstr(text, token.text);
        if (!found) {
            continue;
        }
        unsigned k = static_cast<unsigned>(found - text);
        if (token.folder < 0) {
            return ExpandProgramFiles(text, saved, k, lookups);
        }
        return ExpandFolderToken(text, saved, k, &token, lookups);
    }
    if (text[0] == 'H' && text[1] == 'K') {
        return ResolveRegistryReference(text, saved, saved, lookups);
    }
    strcpy(text, saved);
    return 1;
}

}  // namespace

unsigned PathTokenNameLength(const char* s) {
    unsigned n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s) + 1; *p != '%'; p++, n++) {
        if (*p < 0x20 || *p == '\\' || *p == '/' || *p == ':' || *p == '=' || n + 1 >= kVariableNameSize) {
            return 0;
        }
    }
    return n;
}

bool IsPathMacroName(const char* name) {
    char token[kVariableNameSize + 2];
    size_t n = strlen(name);
    if (n + 3 > sizeof token) {
        return false;
    }
    token[0] = '%';
    memcpy(token + 1, name, n);
    token[n + 1] = '%';
    token[n + 2] = 0;
    UpperCaseText(token);
    for (const MacroToken& t : kTokens) {
        if (strcmp(t.text, token) == 0) {
            return true;
        }
    }
    return false;
}

void UpperCaseText(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
        unsigned c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            *p = static_cast<unsigned char>(c - 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {  // s, oe, z with caron / ligature
            *p = static_cast<unsigned char>(c - 0x10);
        } else if (c == 0xFF) {  // y with diaeresis
            *p = 0x9F;
        }
    }
}

int RegistryRootFromName(const char* upperName) {
    struct RootName {
        const char* name;
        int root;
    };
    static constexpr RootName kRoots[] = {
        {"HKCU", kRootCurrentUser},
        {"HKEY_CURRENT_USER", kRootCurrentUser},
        {"HKLM", kRootLocalMachine},
        {"HKEY_LOCAL_MACHINE", kRootLocalMachine},
    };
    for (const RootName& r : kRoots) {
        if (strcmp(r.name, upperName) == 0) {
            return r.root;
        }
    }
    return kRootUsers;
}

int ExpandPathMacroText(char* text, const PathMacroLookups* lookups) {
    text[kPathTextSize - 1] = 0;
    int resolved = ExpandEnvironmentTokens(text, lookups);
    return ExpandMacros(text, lookups) && resolved;
}

char* FindTextNoCase(const char* text, const char* pattern) {
    size_t textLength = strlen(text);
    size_t patternLength = strlen(pattern);
    char* upperText = static_cast<char*>(malloc(textLength + 1));
    char* upperPattern = static_cast<char*>(malloc(patternLength + 1));
    char* hit = nullptr;
    if (upperText && upperPattern) {
        memcpy(upperText, text, textLength + 1);
        memcpy(upperPattern, pattern, patternLength + 1);
        UpperCaseText(upperText);
        UpperCaseText(upperPattern);
        const char* found = strstr(upperText, upperPattern);
        if (found) {
            hit = const_cast<char*>(text) + (found - upperText);
        }
    }
    free(upperText);
    free(upperPattern);
    return hit;
}
