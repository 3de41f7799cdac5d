// The builder's PE code on the real stub (a resource tree read, written again and read back is the
// same tree; replacing the resources keeps every other section) and on hostile resource trees
// (every offset outside the section is refused, a tree that points back at itself ends).
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <vector>

#include "tools/mksfx/branding.h"
#include "tools/common/pe_image.h"
#include "tools/common/pe_resources.h"

namespace {

std::vector<unsigned char> ReadStub() {
    std::vector<unsigned char> bytes;
    FILE* f = fopen(ZAVVO_WIN32_BUILD "/zavvo-sfx.exe", "rb");
    if (!f) {
        return bytes;
    }
    int c;
    while ((c = fgetc(f)) != EOF) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    fclose(f);
    return bytes;
}

bool SameResources(const std::vector<Resource>& a, const std::vector<Resource>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const Resource& x : a) {
        bool found = false;
        for (const Resource& y : b) {
            found = found || (SameResourceKey(x.type, y.type) && SameResourceKey(x.name, y.name) &&
                              x.language == y.language && x.codePage == y.codePage && x.data == y.data);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

class StubResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stub_ = ReadStub();
        if (stub_.empty()) {
            GTEST_SKIP() << "no stub built in " ZAVVO_WIN32_BUILD;
        }
        std::string error;
        ASSERT_TRUE(ReadPeImage(stub_, &image_, &error)) << error;
        uint32_t size;
        GetPeDirectory(stub_, image_, kPeDirectoryResource, &rva_, &size);
        index_ = FindPeSection(image_, rva_);
        ASSERT_GE(index_, 0);
        const PeSection& s = image_.sections[index_];
        raw_.assign(stub_.begin() + s.rawOffset, stub_.begin() + s.rawOffset + s.rawSize);
        ASSERT_TRUE(ReadResources(raw_, s.virtualAddress, rva_, &resources_, &error)) << error;
    }

    std::vector<unsigned char> stub_, raw_;
    PeImage image_;
    uint32_t rva_ = 0;
    int index_ = -1;
    std::vector<Resource> resources_;
};

TEST_F(StubResourcesTest, ATreeWrittenAgainReadsBackTheSame) {
    ASSERT_GE(resources_.size(), 8u);  // four dialogs, icon and group, cursor and group, version, manifest
    uint32_t sectionRva = image_.sections[index_].virtualAddress;
    std::vector<unsigned char> written = WriteResources(resources_, sectionRva);
    std::vector<Resource> again;
    std::string error;
    ASSERT_TRUE(ReadResources(written, sectionRva, sectionRva, &again, &error)) << error;
    EXPECT_TRUE(SameResources(resources_, again));
    EXPECT_EQ(WriteResources(again, sectionRva), written);  // the layout is a function of the tree
}

TEST_F(StubResourcesTest, ReplacingTheResourcesKeepsEveryOtherSectionAndAValidChecksum) {
    Resource extra;
    extra.type = ResourceId(kResourceIcon);
    extra.name = ResourceId(77);
    extra.data.assign(300 * 1024, 0x5A);
    resources_.push_back(extra);
    std::vector<unsigned char> image = stub_;
    PeImage layout = image_;
    std::string error;
    uint32_t sectionRva = layout.sections[index_].virtualAddress;
    ASSERT_TRUE(ReplacePeSection(&image, &layout, index_, WriteResources(resources_, sectionRva), &error)) << error;
    StorePeChecksum(&image, layout);
    PeImage reread;
    ASSERT_TRUE(ReadPeImage(image, &reread, &error)) << error;
    EXPECT_EQ(PeImageFileEnd(reread), image.size());
    EXPECT_GT(image.size(), stub_.size() + 300 * 1024 - 4096);
    for (int i = 0; i < index_; ++i) {
        const PeSection& a = image_.sections[i];
        const PeSection& b = reread.sections[i];
        EXPECT_EQ(a.rawOffset, b.rawOffset) << a.name;
        EXPECT_TRUE(std::equal(stub_.begin() + a.rawOffset, stub_.begin() + a.rawOffset + a.rawSize,
                               image.begin() + b.rawOffset))
            << a.name;
    }
    EXPECT_EQ(ComputePeChecksum(image, reread), image[reread.optionalOffset + 64] |
                                                    image[reread.optionalOffset + 65] << 8 |
                                                    image[reread.optionalOffset + 66] << 16 |
                                                    static_cast<uint32_t>(image[reread.optionalOffset + 67]) << 24);
}

// The stub reads its headers from its first 1024 bytes: a stub whose section table lies further on
// would not find the block behind its branded image, so it is not branded.
TEST_F(StubResourcesTest, AStubWhoseHeadersLieBeyondItsFirst1024BytesIsNotBranded) {
    uint32_t pe = stub_[0x3C] | stub_[0x3D] << 8;
    uint32_t tableEnd = image_.sections.back().headerOffset + 40;
    uint32_t moved = 1024 + 40 - (tableEnd - pe);  // the last section entry now ends at 1064
    std::vector<unsigned char> headers(stub_.begin() + pe, stub_.begin() + tableEnd);
    std::vector<unsigned char> stub = stub_;
    std::copy(headers.begin(), headers.end(), stub.begin() + moved);
    stub[0x3C] = static_cast<unsigned char>(moved);
    stub[0x3D] = static_cast<unsigned char>(moved >> 8);
    BrandingOptions options;
    std::string error;
    ASSERT_TRUE(AddVersionText("CompanyName=Vellicor", &options, &error)) << error;
    std::vector<std::string> warnings;
    EXPECT_FALSE(BrandStub(options, {}, &stub, &warnings, &error));
    EXPECT_NE(error.find("first 1024 bytes"), std::string::npos) << error;
    stub = stub_;
    EXPECT_TRUE(BrandStub(options, {}, &stub, &warnings, &error)) << error;
}

// A small PE32 image: headers in the first 0x200 bytes (section table at 0x138), the given sections,
// and the one-type tree below at the start of the section named .rsrc, its data entry moved to follow
// the section's RVA.
struct SectionLayout {
    const char* name;
    uint32_t virtualAddress, rawOffset, rawSize;
};

std::vector<unsigned char> SmallTree();

std::vector<unsigned char> SmallImage(const std::vector<SectionLayout>& sections, uint32_t treeAt = 0) {
    std::vector<unsigned char> b(0x200, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    for (const SectionLayout& s : sections) {
        b.resize(std::max<size_t>(b.size(), s.rawOffset + s.rawSize), 0);
    }
    b[0] = 'M';
    b[1] = 'Z';
    put(0x3C, 0x40, 4);
    put(0x40, 0x4550, 4);
    put(0x44, 0x14C, 2);
    put(0x46, static_cast<uint32_t>(sections.size()), 2);
    put(0x54, 224, 2);
    put(0x58, 0x10B, 2);
    put(0x58 + 32, 0x1000, 4);
    put(0x58 + 36, 0x200, 4);
    put(0x58 + 92, 16, 4);
    for (size_t i = 0; i < sections.size(); ++i) {
        const SectionLayout& s = sections[i];
        size_t entry = 0x138 + 40 * i;
        memcpy(&b[entry], s.name, strlen(s.name));
        put(entry + 8, s.rawSize, 4);
        put(entry + 12, s.virtualAddress, 4);
        put(entry + 16, s.rawSize, 4);
        put(entry + 20, s.rawOffset, 4);
        if (strcmp(s.name, ".rsrc") == 0) {
            std::vector<unsigned char> tree = SmallTree();
            std::copy(tree.begin(), tree.end(), b.begin() + s.rawOffset + treeAt);
            put(s.rawOffset + treeAt + 72, s.virtualAddress + treeAt + 96, 4);
            put(0x58 + 96 + 8 * kPeDirectoryResource, s.virtualAddress + treeAt, 4);
            put(0x58 + 100 + 8 * kPeDirectoryResource, 256, 4);
        }
    }
    return b;
}

// The section is written again from its raw offset on: layouts where that would cut the headers
// or a section before it are refused, and the sound one is replaced with the relocations moved.
TEST(ReplacePeSectionTest, LayoutsThatCuttingAtTheSectionWouldBreakAreRefused) {
    const struct {
        const char* what;
        std::vector<unsigned char> image;
        bool replaced;
    } cases[] = {
        {"code, resources, relocations in order",
         SmallImage(
             {{".text", 0x1000, 0x200, 0x200}, {".rsrc", 0x2000, 0x400, 0x200}, {".reloc", 0x3000, 0x600, 0x200}}),
         true},
        {"the resources in front of the code in the file",
         SmallImage(
             {{".text", 0x1000, 0x400, 0x200}, {".rsrc", 0x2000, 0x200, 0x200}, {".reloc", 0x3000, 0x600, 0x200}}),
         false},
        {"the resources over the headers", SmallImage({{".rsrc", 0x1000, 0, 0x400}}, 0x200), false},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> image = c.image;
        PeImage layout;
        std::string error;
        ASSERT_TRUE(ReadPeImage(image, &layout, &error)) << c.what << ": " << error;
        uint32_t rva, size;
        GetPeDirectory(image, layout, kPeDirectoryResource, &rva, &size);
        int index = FindPeSection(layout, rva);
        ASSERT_GE(index, 0) << c.what;
        const PeSection& s = layout.sections[index];
        std::vector<unsigned char> raw(image.begin() + s.rawOffset, image.begin() + s.rawOffset + s.rawSize);
        std::vector<Resource> resources;
        ASSERT_TRUE(ReadResources(raw, s.virtualAddress, rva, &resources, &error)) << c.what << ": " << error;
        resources[0].data.assign(800, 0x5A);
        uint32_t sectionRva = s.virtualAddress;
        bool replaced = ReplacePeSection(&image, &layout, index, WriteResources(resources, sectionRva), &error);
        EXPECT_EQ(replaced, c.replaced) << c.what << ": " << error;
        if (replaced) {
            PeImage reread;
            ASSERT_TRUE(ReadPeImage(image, &reread, &error)) << c.what << ": " << error;
            EXPECT_EQ(reread.sections[0].rawOffset, 0x200u) << c.what;
            EXPECT_EQ(reread.sections[2].rawOffset, 0x400u + 0x400u) << c.what;  // behind 888 bytes, aligned to 0x400
            EXPECT_EQ(PeImageFileEnd(reread), image.size()) << c.what;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

// A one-type tree at offset 0 of a 256-byte section whose RVA is 0x1000; each case damages one word.
std::vector<unsigned char> SmallTree() {
    std::vector<unsigned char> s(256, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            s[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    s[14] = 1;  // root: one id entry
    put(16, 3);
    put(20, 0x80000000 | 24);  // type 3 -> directory at 24
    s[24 + 14] = 1;
    put(40, 1);
    put(44, 0x80000000 | 48);  // name 1 -> directory at 48
    s[48 + 14] = 1;
    put(64, 0x410);
    put(68, 72);  // language 0x410 -> data entry at 72
    put(72, 0x1000 + 96);
    put(76, 16);  // 16 bytes at offset 96
    return s;
}

TEST(HostileResourceTreeTest, EveryOffsetOutsideTheSectionIsRefused) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"type directory outside", 20, 0x80000000 | 0x7FFFFFF0},
        {"entry count past the section", 24 + 14, 0xFFFF},
        {"named type whose name lies outside", 16, 0x80000000 | 255},
        {"data entry outside", 68, 0x10000},
        {"data before the section", 72, 0x0800},
        {"data running past the section", 76, 0x1000},
        {"a directory that points back at the root", 44, 0x80000000 | 0},
        {"data where a directory must be", 20, 72},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> tree = SmallTree();
        for (int i = 0; i < 4; ++i) {
            tree[c.at + i] = static_cast<unsigned char>(c.value >> (8 * i));
        }
        std::vector<Resource> resources;
        std::string error;
        EXPECT_FALSE(ReadResources(tree, 0x1000, 0x1000, &resources, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<Resource> resources;
    std::string error;
    ASSERT_TRUE(ReadResources(SmallTree(), 0x1000, 0x1000, &resources, &error)) << error;
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].language, 0x410);
    EXPECT_EQ(resources[0].data.size(), 16u);
}

// Trees that are sound offset by offset but not as a whole: each is refused, and quickly.
TEST(HostileResourceTreeTest, SharedDirectoriesAndTwiceNamedResourcesAreRefused) {
    auto put = [](std::vector<unsigned char>* s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            (*s)[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    // 200 types, all naming one directory of 200 names, all naming one empty language directory:
    // 40,200 entries walked for no resource at all (with 65,535 a level, billions).
    const uint32_t n = 200;
    const uint32_t names = 16 + 8 * n;
    const uint32_t languages = names + 16 + 8 * n;
    std::vector<unsigned char> fan(languages + 16, 0);
    put(&fan, 12, n << 16);
    put(&fan, names + 12, n << 16);
    for (uint32_t i = 0; i < n; ++i) {
        put(&fan, 16 + 8 * i, i + 1);
        put(&fan, 20 + 8 * i, 0x80000000 | names);
        put(&fan, names + 16 + 8 * i, i + 1);
        put(&fan, names + 20 + 8 * i, 0x80000000 | languages);
    }
    // One resource whose language directory names language 0x410 twice.
    std::vector<unsigned char> twice = SmallTree();
    twice[48 + 14] = 2;
    std::vector<unsigned char> moved(twice.begin() + 72, twice.begin() + 88);
    std::copy(moved.begin(), moved.end(), twice.begin() + 112);  // the data entry, out of the way
    put(&twice, 68, 112);
    put(&twice, 72, 0x410);
    put(&twice, 76, 112);
    // 1,000 resources whose data entries all name the same 64 KB of the section: 64 MB of copies.
    const uint32_t shared = 1000;
    const uint32_t languageDirectories = 16 + 8 + 16 + 8 * shared;
    const uint32_t dataEntries = languageDirectories + 24 * shared;
    const uint32_t blob = dataEntries + 16 * shared;
    std::vector<unsigned char> sharing(blob + 65536, 0);
    put(&sharing, 12, 1 << 16);
    put(&sharing, 16, 3);
    put(&sharing, 20, 0x80000000 | 24);
    put(&sharing, 24 + 12, shared << 16);
    for (uint32_t i = 0; i < shared; ++i) {
        put(&sharing, 40 + 8 * i, i + 1);
        put(&sharing, 44 + 8 * i, 0x80000000 | (languageDirectories + 24 * i));
        put(&sharing, languageDirectories + 24 * i + 12, 1 << 16);
        put(&sharing, languageDirectories + 24 * i + 16, 0x410);
        put(&sharing, languageDirectories + 24 * i + 20, dataEntries + 16 * i);
        put(&sharing, dataEntries + 16 * i, 0x1000 + blob);
        put(&sharing, dataEntries + 16 * i + 4, 65536);
    }
    const struct {
        const char* what;
        const std::vector<unsigned char>& tree;
    } cases[] = {{"a directory shared 40,000 times", fan},
                 {"a language named twice", twice},
                 {"the same data named by 1,000 resources", sharing}};
    for (const auto& c : cases) {
        std::vector<Resource> resources;
        std::string error;
        EXPECT_FALSE(ReadResources(c.tree, 0x1000, 0x1000, &resources, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
