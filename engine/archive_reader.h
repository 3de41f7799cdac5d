// The archive locator and central directory reader: the end record, the archive's block reads, the
// central and local headers, the member's name and extra field.
#ifndef ZAVVO_ENGINE_ARCHIVE_READER_H
#define ZAVVO_ENGINE_ARCHIVE_READER_H

#include <stdint.h>

#include "engine/internal.h"

enum StringMode { kStringSkip = 0, kStringName = 2, kStringExtra = 3 };
int ProcessArchive(void);
int FindEndRecord(int searchLength);
int SeekArchive(int32_t offset);
// Positions the reader at file offset r (no leading-bytes correction), reading its block unless it is
// the one loaded. 0, or 51 when the block read gives no data.
int LoadArchivePosition(int32_t r);
unsigned ReadArchiveBytes(void* destination, unsigned count);
int ReadArchiveString(unsigned length, int mode);
int ProcessCentralHeader(void);
int ReadCentralHeader(void);
int ReadLocalHeader(void);
// Frees the extra-field copy (null is fine).
void ReleaseExtraField(void);

#endif
