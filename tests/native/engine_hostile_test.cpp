// The engine on archives made to hurt whoever runs them: members that share or quote each other's
// bytes (a few kilobytes that would write gigabytes), data that runs into the central directory, and a
// length field that points past the end of the file. Each refused member costs the run a 2 (or the
// 51 of a record cut short); the other members are written as usual.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine_run.h"
#include "test_host.h"
#include "zip_builder.h"

using namespace enginetest;

namespace {

class EngineHostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTestHost();
        folder_ = MakeFolder("hostile");
        ASSERT_FALSE(folder_.empty());
        out_ = folder_ + "/out";
        mkdir(out_.c_str(), 0755);
        ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);  // console questions find no answer
    }
    void TearDown() override { RemoveFolder(folder_); }

    int Run(const std::string& bytes, const RunOptions& options = {}) {
        std::string path = folder_ + "/a.zip";
        WriteBytes(path, bytes);
        return RunExtraction(path, out_, options);
    }
    std::string Out(const std::string& name) { return ReadBytes(out_ + "/" + name); }

    std::string folder_;
    std::string out_;
};

std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    uint32_t x = seed * 2654435761u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

// 200 directory entries that all point at one local record: it is written once.
TEST_F(EngineHostileTest, EntriesSharingOneLocalRecord) {
    ZipImage z = BuildZip({StoredMember("other.txt", "written as usual"), StoredMember("bomb.bin", Pattern(4096, 1))});
    std::vector<int> order = {0};
    order.insert(order.end(), 200, 1);
    EXPECT_EQ(Run(WithDirectoryOrder(z, order)), 2);
    EXPECT_EQ(Out("other.txt"), "written as usual");
    EXPECT_TRUE(Out("bomb.bin") == Pattern(4096, 1));
    EXPECT_EQ(gHost.outputByteCounter, 16u + 4096u);  // each byte of the archive decoded once
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"bomb.bin", "other.txt"}));
}

// Members whose records lie inside another member's data ("quoted"): whichever the directory visits
// first is written, every member that overlaps it is refused, in both directory orders.
TEST_F(EngineHostileTest, QuotedOverlap) {
    const std::string kernel = Pattern(1000, 2);
    struct Row {
        bool innermostFirst;
        const char* written;
    } rows[] = {
        {false, "q0.bin"},  // the outermost holds all the others
        {true, "q4.bin"},   // the innermost first: each outer one overlaps it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        ResetTestHost();
        std::string bytes = BuildQuotedOverlapZip(5, kernel, row.innermostFirst);
        EXPECT_EQ(Run(bytes), 2);
        EXPECT_EQ(ListTree(out_), (std::vector<std::string>{row.written}));
        std::string written = Out(row.written);
        EXPECT_EQ(gHost.outputByteCounter, written.size());
        if (row.innermostFirst) {
            EXPECT_TRUE(written == kernel);
        }
    }
}

// Data that runs into the central directory: the member is refused, nothing of it is written.
TEST_F(EngineHostileTest, DataOverlappingTheDirectory) {
    ZipImage z = BuildZip({StoredMember("first.txt", "first"), StoredMember("tail.bin", "tail data")});
    std::string b = z.bytes;
    uint32_t longer = 9 + 20;  // the data and 20 bytes of the directory
    PutU32(&b, z.localOffsets[1] + 18, longer);
    PutU32(&b, z.localOffsets[1] + 22, longer);
    PutU32(&b, z.centralOffsets[1] + 20, longer);
    PutU32(&b, z.centralOffsets[1] + 24, longer);
    EXPECT_EQ(Run(b), 2);
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"first.txt"}));
    EXPECT_EQ(gHost.outputByteCounter, 5u);
}

// A directory that visits the records out of their order is no overlap: every member is written,
// whether it lands between members written before or in front of them.
TEST_F(EngineHostileTest, DirectoryOutOfRecordOrderIsWritten) {
    std::vector<ZipMember> members;
    for (int i = 0; i < 32; ++i) {
        members.push_back(StoredMember("m" + std::to_string(i) + ".txt", Pattern(100 + i, i)));
    }
    ZipImage z = BuildZip(members);
    std::vector<int> order;
    for (int i = 0; i < 32; i += 2) {  // sixteen separate runs of written members, then the holes
        order.push_back(i);
    }
    for (int i = 31; i > 0; i -= 2) {
        order.push_back(i);
    }
    EXPECT_EQ(Run(WithDirectoryOrder(z, order)), 0);
    EXPECT_EQ(ListTree(out_).size(), 32u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(Out("m" + std::to_string(i) + ".txt") == Pattern(100 + i, i)) << i;
    }
}

// More separate runs than the engine keeps apart merge, and an overlap is still refused after that.
TEST_F(EngineHostileTest, OverlapRefusedAfterRangesMerged) {
    std::vector<ZipMember> members;
    for (int i = 0; i < 80; ++i) {
        members.push_back(StoredMember("m" + std::to_string(i) + ".txt", Pattern(50, i)));
    }
    ZipImage z = BuildZip(members);
    std::vector<int> order;
    for (int i = 0; i < 80; i += 2) {  // 40 separate runs
        order.push_back(i);
    }
    order.push_back(22);  // written already, long after its range grew over others
    order.push_back(0);
    order.push_back(78);
    EXPECT_EQ(Run(WithDirectoryOrder(z, order)), 2);
    EXPECT_EQ(ListTree(out_).size(), 40u);
    EXPECT_EQ(gHost.outputByteCounter, 40u * 50u);
}

// A local name length that runs past the end of the file, with a compressed size near 2^31: the
// reader stops at the last byte it holds and the member fails as a record cut short (51); before,
// the reader stood beyond the file and the member's byte count overflowed. The extraction fuzz
// target keeps the same input (fuzz-regressions/extract_archive_fuzz/local-name-past-the-end.zip).
TEST_F(EngineHostileTest, LocalNamePastTheEndOfTheFile) {
    ZipImage z = BuildZip({StoredMember("a.txt", "x")});
    std::string b = z.bytes;
    PutU32(&b, z.localOffsets[0] + 18, 0x7FFFFFF0u);  // compressed size
    PutU16(&b, z.localOffsets[0] + 26, 3000);         // name length
    EXPECT_EQ(Run(b), 51);
    EXPECT_TRUE(ListTree(out_).empty());
}

// Stored members of every size around the archive block (8,192) and the window (32,768), behind a
// first member that puts their data at an odd offset, plain, encrypted and with a data descriptor;
// and the same data as a Deflate member of stored blocks.
TEST_F(EngineHostileTest, StoredMembersAtBlockAndWindowBoundaries) {
    for (size_t lead : {0u, 1u, 8000u}) {
        for (size_t size : {0u, 1u, 8191u, 8192u, 8193u, 16384u, 32767u, 32768u, 32769u, 65535u, 65536u, 100003u}) {
            for (int kind = 0; kind < 4; ++kind) {
                SCOPED_TRACE("lead " + std::to_string(lead) + " size " + std::to_string(size) + " kind " +
                             std::to_string(kind));
                RemoveFolder(out_);
                mkdir(out_.c_str(), 0755);
                ResetTestHost();
                ZipMember first = StoredMember("first.bin", Pattern(lead, 3));
                ZipMember m = StoredMember("m.bin", Pattern(size, 5));
                if (kind == 1) {
                    m.password = "primo";
                    gTestHost.passwords = {"primo"};
                }
                if (kind == 2) {
                    m.flags = 8;
                }
                if (kind == 3) {
                    m.method = 8;
                    std::string packed;
                    size_t at = 0;
                    do {
                        size_t n = size - at < 65535 ? size - at : 65535;
                        bool last = at + n == size;
                        packed += (char)(last ? 1 : 0);
                        packed += (char)(n & 0xFF), packed += (char)(n >> 8);
                        packed += (char)(~n & 0xFF), packed += (char)((~n >> 8) & 0xFF);
                        packed += m.data.substr(at, n);
                        at += n;
                    } while (at < size);
                    m.packed = packed;
                }
                EXPECT_EQ(Run(BuildZip({first, m, StoredMember("last.txt", "after")}).bytes), 0);
                EXPECT_TRUE(Out("m.bin") == m.data);
                EXPECT_EQ(Out("last.txt"), "after");
            }
        }
    }
}

}  // namespace
