// Pure path text rules of the destination and the progress dialog: separator conversions, the
// shortened name of the progress dialog, the parent-folder rule, the progress bar's scale and the
// message of an engine result. No Windows calls, so they are tested natively.
#ifndef ZAVVO_SHELL_DISPLAY_PATH_H
#define ZAVVO_SHELL_DISPLAY_PATH_H

#include <stdint.h>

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

// The progress bar takes a 16-bit range: the shift (10 or more, so the unit is at least a KiB) that
// brings total into 0..65535.
unsigned ProgressShift(uint32_t total);

// The bar position for count bytes at that shift, never beyond the range of total.
unsigned ProgressPosition(uint32_t count, uint32_t total, unsigned shift);

// Composes the message for an engine result code into buffer (size bytes, always terminated).
// Returns 0 for the code 0, which has no message, else 1.
int ComposeResultMessage(int resultCode, char* buffer, unsigned size);

#endif
