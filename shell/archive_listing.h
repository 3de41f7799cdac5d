// The shell's own small reader of the central directory, for the main dialog's member lists.
#ifndef ZAVVO_SHELL_ARCHIVE_LISTING_H
#define ZAVVO_SHELL_ARCHIVE_LISTING_H

#include <windows.h>
#include <stdint.h>

// Fills lists 301 and 302 with the member names and sets gApp.totalMemberSize. Returns 1 when the
// whole central directory was listed, 0 on any failure (no message of its own; the caller shows one).
// Shows the archive comment when the configuration asks for it.
int ListArchiveMembers(HWND dialog, const char* archivePath, uint32_t archiveOffset);

#endif
