// The text rules of the path macros of the proposed destination ("%TEMP%", "><", "%WIN%", "%DOCS%",
// "%WINSYS%", "%PROG%"), of registry references (ROOT\KEY\VALUE, optionally "|suffix") and of the
// environment's variables (any other %NAME%). Portable: they reach the system only through
// PathMacroLookups, so they are tested natively with fake folders.
#ifndef ZAVVO_SHELL_PATH_MACRO_TEXT_H
#define ZAVVO_SHELL_PATH_MACRO_TEXT_H

enum PathMacroFolder {
    kFolderTemp,       // "%TEMP%" and "><"
    kFolderWindows,    // "%WIN%"
    kFolderDocuments,  // "%DOCS%": the only lookup whose failure is seen
    kFolderSystem,     // "%WINSYS%"
};

enum RegistryRoot {
    kRootCurrentUser,
    kRootLocalMachine,
    kRootUsers,  // also every root name not recognised
};

enum : unsigned {
    kPathTextSize = 256,    // the destination buffer: 255 characters and the terminator
    kFolderPathSize = 260,  // what the folder lookups receive
    kRegistryDataSize = 256,
    kVariableNameSize = 64,  // a %NAME% token names a variable only when NAME is shorter
};

struct PathMacroLookups {
    // Writes the folder, terminated, into out (size bytes). 0: the folder cannot be located.
    int (*folder)(int which, char* out, unsigned size);
    // Writes the current directory, terminated, into out (size bytes). 0: it does not fit.
    int (*currentDirectory)(char* out, unsigned size);
    // Reads at most size - 1 data bytes of value `name` of `key` under root into out and terminates
    // them (the data is taken as a string whatever its type). 0 on any failure, including data
    // longer than size - 1 bytes. key and name arrive upper-cased.
    int (*registryValue)(int root, const char* key, const char* name, char* out, unsigned size);
    // Writes the value of the environment's variable name, terminated, into out (size bytes). 0 when
    // the variable is not set, is empty or does not fit.
    int (*environmentVariable)(const char* name, char* out, unsigned size);
};

// Expands text (a writable kPathTextSize buffer) in place: first every %NAME% token that is no macro
// and names a variable of the environment (the macros keep their own meaning), then the macro or the
// registry reference. A result that would not fit in 255 characters leaves the text as it was.
// Answers 1 when the text names the folder it was meant to, 0 when it resolved to nothing: the
// current directory stands in (empty text, a registry value or the documents folder not found), a
// folder or registry value read empty, a %NAME% token names no variable, or a result did not fit.
int ExpandPathMacroText(char* text, const PathMacroLookups* lookups);

// Whether name (NAME of a %NAME% token, any letter case) is one of the macros.
bool IsPathMacroName(const char* name);

// The length of NAME when the text at s (a "%") begins a %NAME% token: up to the next "%", not
// empty, without separator, colon, "=" or control character (a "%" in a folder name begins no
// token), shorter than kVariableNameSize. 0 when it begins none.
unsigned PathTokenNameLength(const char* s);

// First occurrence of pattern in text, letters compared without regard to case; null when there is
// none or the working copies cannot be allocated.
char* FindTextNoCase(const char* text, const char* pattern);

// Upper-cases ANSI (code page 1252) text in place: ASCII and the accented Latin letters.
void UpperCaseText(char* text);

// The registry root an upper-cased root name selects.
int RegistryRootFromName(const char* upperName);

#endif
