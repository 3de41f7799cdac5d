// Where the stub's own image ends in its file, read from its PE headers: the configuration block of
// a self-extracting file lies behind it. A stub with its publisher's icon and version texts is
// longer than the plain one; the plain one is padded to the scan start, which stays the least.
#ifndef ZAVVO_SHELL_IMAGE_EXTENT_H
#define ZAVVO_SHELL_IMAGE_EXTENT_H

#include <stdint.h>

enum : unsigned {
    kImageHeadSize = 1024,  // the first bytes of the file, which hold every header of the stub
};

// The scan start for the image whose first length bytes are head: the end of its last section's raw
// data, at least ZAVVO_SCAN_START. 0 when the headers are damaged or not all within head.
uint32_t FindScanStart(const unsigned char* head, unsigned length);

#endif
