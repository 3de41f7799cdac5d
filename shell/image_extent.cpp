// PE headers: the offset of "PE\0\0" at 0x3C, the section count at +6 and the optional header's size
// at +20 of the file header behind it, then the section table, 40 bytes an entry, with each
// section's raw size at +16 and raw offset at +20.
#include "shell/image_extent.h"

#include "engine/byte_order.h"
#include "resources/sfx_layout.h"

namespace {

enum : unsigned {
    kPePointer = 0x3C,
    kFileHeaderEnd = 24,  // "PE\0\0" and the 20-byte file header
    kSectionEntry = 40,
    kMaxSections = 96,
};

}  // namespace

uint32_t FindScanStart(const unsigned char* head, unsigned length) {
    if (length < kPePointer + 4 || head[0] != 'M' || head[1] != 'Z') {
        return 0;
    }
    uint32_t pe = GetU32(head + kPePointer);
    if (pe > length || length - pe < kFileHeaderEnd || GetU32(head + pe) != 0x4550) {
        return 0;
    }
    uint32_t sections = GetU16(head + pe + 6);
    uint32_t table = pe + kFileHeaderEnd + GetU16(head + pe + 20);
    if (sections == 0 || sections > kMaxSections || table > length || (length - table) / kSectionEntry < sections) {
        return 0;
    }
    uint32_t end = ZAVVO_SCAN_START;
    for (uint32_t i = 0; i < sections; ++i) {
        const unsigned char* entry = head + table + i * kSectionEntry;
        uint32_t size = GetU32(entry + 16);
        uint32_t offset = GetU32(entry + 20);
        if (size != 0 && offset + size < offset) {
            return 0;  // wraps around: no real image says this
        }
        if (size != 0 && offset + size > end) {
            end = offset + size;
        }
    }
    return end;
}
