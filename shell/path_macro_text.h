// The text rules of the path macros of the proposed destination ("%TEMP%", "><", "%WIN%", "%DOCS%",
// "%WINSYS%", "%PROG%") and of registry references (ROOT\KEY\VALUE, optionally "|suffix"). Portable:
// they reach the system only through PathMacroLookups, so they are tested natively with fake folders.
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
};

// Expands text (a writable kPathTextSize buffer) in place. A result that would not fit in 255
// characters leaves the text as it was passed.
void ExpandPathMacroText(char* text, const PathMacroLookups* lookups);

// First occurrence of pattern in text, letters compared without regard to case; null when there is
// none or the working copies cannot be allocated.
char* FindTextNoCase(const char* text, const char* pattern);

// Upper-cases ANSI (code page 1252) text in place: ASCII and the accented Latin letters.
void UpperCaseText(char* text);

// The registry root an upper-cased root name selects.
int RegistryRootFromName(const char* upperName);

#endif
