// The builder's PE code on the real stub (a resource tree read, written again and read back is the
// same tree; replacing the resources keeps every other section) and on hostile resource trees
// (every offset outside the section is refused, a tree that points back at itself ends).
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "tools/mksfx/pe_image.h"
#include "tools/mksfx/pe_resources.h"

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

}  // namespace
