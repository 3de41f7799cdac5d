// Pure path text rules of the destination and the progress dialog: separator conversions, the
// shortened name of the progress dialog, the parent-folder rule. No Windows calls, so they are
// tested natively.
#ifndef ZAVVO_SHELL_DISPLAY_PATH_H
#define ZAVVO_SHELL_DISPLAY_PATH_H

enum : unsigned {
    kDisplayPathSize = 260,   // ShortenPathForDisplay works in buffers of at least this size
    kParentFolderSize = 260,  // GetParentFolder's output buffer: a parent of any folder text
};

// Replace every "/" by "\" (or the reverse) in place; return text.
char* ToBackslashes(char* text);
char* ToForwardSlashes(char* text);

// Cuts every folder but the first component, the last folder and the file name to its first three
// characters followed by "...": "C:\Programmi\Cartella\Sotto\Altro\file.txt" becomes
// "C:\Pro...\Car...\Sot...\Altro\file.txt". Paths with at most three backslashes after the first
// three characters stay as they are. text holds kDisplayPathSize bytes; the result is cut to 259.
char* ShortenPathForDisplay(char* text);

// Writes the parent folder of path into parent (kParentFolderSize bytes): "C:\a" gives "C:",
// "C:\a\b" gives "C:\a", a name without separator the empty text; a three-character path without
// colon, and a first component of three characters ("abc\d"), give "abc".
void GetParentFolder(const char* path, char* parent);

// Appends text to the terminated text in buffer (size bytes), cut so that it stays terminated.
void AppendBounded(char* buffer, unsigned size, const char* text);

#endif
