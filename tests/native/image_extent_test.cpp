// Where the stub looks for its configuration block: behind its own image, read from the PE headers
// of its file, never before the scan start; damaged headers give no place at all.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "resources/sfx_layout.h"
#include "shell/image_extent.h"

namespace {

// The two fields of a PE section header that bound its raw data: the section's bytes in the file
// end at rawOffset + rawSize.
struct Section {
    uint32_t rawSize;
    uint32_t rawOffset;
};

const uint32_t kPe = 0x80;
const uint32_t kOptionalSize = 224;

// Builds a head of kImageHeadSize bytes, zero except for the fields set here. The list must be
// short enough for its table to fit, as the writes below are not bounds-checked.
std::vector<unsigned char> Head(const std::vector<Section>& sections) {
    std::vector<unsigned char> head(kImageHeadSize, 0);
    head[0] = 'M';
    head[1] = 'Z';
    memcpy(&head[0x3C], &kPe, 4);
    memcpy(&head[kPe], "PE\0\0", 4);
    uint16_t count = static_cast<uint16_t>(sections.size());
    memcpy(&head[kPe + 6], &count, 2);
    // The field is 16 bits wide, so only the low two bytes of the constant are copied, which
    // relies on a little-endian host.
    memcpy(&head[kPe + 20], &kOptionalSize, 2);
    for (size_t i = 0; i < sections.size(); ++i) {
        // The table follows the 4-byte signature, the 20-byte file header and the optional header:
        // 0x80 + 24 + 224 puts entry 0 at 0x178, and entries are 40 bytes apart.
        unsigned char* entry = &head[kPe + 24 + kOptionalSize + 40 * i];
        memcpy(entry + 16, &sections[i].rawSize, 4);
        memcpy(entry + 20, &sections[i].rawOffset, 4);
    }
    return head;
}

TEST(ImageExtentTest, TheScanStartFollowsTheImageButNeverComesBeforeThePlainStubsSize) {
    struct Case {
        const char* what;
        std::vector<Section> sections;
        uint32_t expected;
    };
    // The first row's image ends at 0xBA00 + 0x1600 = 0xD000, below the minimum. In the fourth,
    // the last entry ends at 0x600 but the first at 0x60400, so the largest end must win.
    const Case cases[] = {
        {"plain stub: image shorter than its padding", {{0xA400, 0x400}, {0, 0}, {0x1600, 0xBA00}}, ZAVVO_SCAN_START},
        {"image ending exactly at the scan start", {{ZAVVO_SCAN_START - 0x400, 0x400}}, ZAVVO_SCAN_START},
        {"branded stub: resources of 300 KB", {{0xA400, 0x400}, {0x4B000, 0xBA00}}, 0xBA00 + 0x4B000},
        {"the last section in the table is not the last in the file", {{0x60000, 0x400}, {0x200, 0x400}}, 0x60400},
        {"sections without raw data count for nothing", {{0x200, 0x400}, {0, 0x900000}}, ZAVVO_SCAN_START},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> head = Head(c.sections);
        EXPECT_EQ(FindScanStart(head.data(), static_cast<unsigned>(head.size())), c.expected) << c.what;
    }
}

TEST(ImageExtentTest, DamagedOrMissingHeadersGiveNoScanStart) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<unsigned char>*);
        // Passed apart from the buffer, which keeps its full size: with 0x90 the signature at 0x80
        // is still inside, but the section table at 0x178 is not.
        unsigned length;
    };
    const Case cases[] = {
        {"no MZ", [](std::vector<unsigned char>* h) { (*h)[0] = 'X'; }, kImageHeadSize},
        {"no PE signature", [](std::vector<unsigned char>* h) { (*h)[kPe + 1] = 'X'; }, kImageHeadSize},
        {"PE pointer past the head", [](std::vector<unsigned char>* h) { (*h)[0x3D] = 0x40; }, kImageHeadSize},
        {"PE pointer at the head's very end", [](std::vector<unsigned char>* h) { (*h)[0x3C] = 0xF0, (*h)[0x3D] = 3; },
         kImageHeadSize},
        {"no sections", [](std::vector<unsigned char>* h) { (*h)[kPe + 6] = 0; }, kImageHeadSize},
        {"section table past the head", [](std::vector<unsigned char>* h) { (*h)[kPe + 6] = 40; }, kImageHeadSize},
        {"optional header size past the head", [](std::vector<unsigned char>* h) { (*h)[kPe + 21] = 0xFF; },
         kImageHeadSize},
        {"raw range wraps around",
         [](std::vector<unsigned char>* h) {
             // Added to the first section's offset 0x400, this gives 0x300 in 32 bits, an end that
             // would look harmlessly small.
             uint32_t big = 0xFFFFFF00;
             memcpy(&(*h)[kPe + 24 + kOptionalSize + 16], &big, 4);
         },
         kImageHeadSize},
        {"file shorter than the headers", [](std::vector<unsigned char>*) {}, 0x90},
        {"empty file", [](std::vector<unsigned char>*) {}, 0},
    };
    for (const Case& c : cases) {
        // A new intact head for each row, so one row's damage cannot cause the next row's result.
        std::vector<unsigned char> head = Head({{0xA400, 0x400}, {0x1600, 0xBA00}});
        c.damage(&head);
        EXPECT_EQ(FindScanStart(head.data(), c.length), 0u) << c.what;
    }
}

}  // namespace
