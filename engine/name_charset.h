// The one conversion from a member name as stored in the archive to the ANSI (code page 1252) form
// that the engine extracts under and the shell's member list shows, so that list searches match.
#ifndef ZAVVO_ENGINE_NAME_CHARSET_H
#define ZAVVO_ENGINE_NAME_CHARSET_H

// name: NUL-terminated, converted in place; capacity counts the terminating NUL.
// generalFlags: the header's general-purpose flags (bit 11: the name is UTF-8).
// hostByte: the high byte of "version made by" (0 = MS-DOS/FAT ...), which decides the OEM conversion;
// kNameMadeByField | versionMadeBy (engine/zip_records.h) passes the whole 16-bit field instead.
void ConvertArchiveName(char* name, unsigned capacity, unsigned generalFlags, unsigned hostByte);

#endif
