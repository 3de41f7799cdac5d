// The central directory's parser. The end record search on tails built byte by byte: the record nearest
// the end wins, a signature too close to the end to hold a whole record is passed over, short tails find
// nothing. A central record over a byte span: its fields where the format puts them, and a record that
// is not there or runs past the span refused.
#include "engine/central_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kSignature("PK\x05\x06", 4);

// An end record (signature and 18 zero bytes) followed by a comment.
std::string EndRecord(const std::string& comment = "") {
    return kSignature + std::string(18, '\0') + comment;
}

int Find(const std::string& tail) {
    return FindEndRecordInTail(reinterpret_cast<const uint8_t*>(tail.data()), (unsigned)tail.size());
}

struct Case {
    const char* what;
    std::string tail;
    int expected;
};

TEST(ArchiveTailTest, FindsTheRecordNearestTheEnd) {
    const Case cases[] = {
        {"record alone", EndRecord(), 0},
        {"record after archive bytes", std::string(100, 'a') + EndRecord("commento"), 100},
        {"a comment that holds a whole second record: the later one wins", "xx" + EndRecord("ab" + EndRecord()),
         2 + 22 + 2},
        {"a signature in the last 21 bytes cannot be a record", "xyz" + EndRecord("c" + kSignature + "tail"), 3},
        {"signature exactly 22 bytes from the end", "q" + EndRecord(), 1},
        {"no signature", std::string(300, 'P'), -1},
        {"shorter than a record", kSignature + std::string(10, '\0'), -1},
        {"empty", "", -1},
        {"PK followed by the central header signature bytes", std::string("PK\x01\x02", 4) + std::string(30, '\0'), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.tail), c.expected) << c.what;
    }
}

// The longest tail the listing reads: a 65,535-byte comment behind the record.
TEST(ArchiveTailTest, LongestCommentStillFindsTheRecordAtTheStart) {
    std::string tail = EndRecord(std::string(65535, 'c'));
    ASSERT_EQ(tail.size(), (size_t)kEndSearchWindow);
    EXPECT_EQ(Find(tail), 0);
}

// A central header with every field a distinct value, then name, extra field and comment.
std::string CentralRecordBytes(const std::string& name, const std::string& extra, const std::string& comment) {
    std::string h("PK\x01\x02", 4);
    const unsigned char fixed[42] = {
        20,
        3,
        10,
        0,  // made by 2.0 on Unix, needs 1.0 on MS-DOS
        0x08,
        0x08,
        0x08,
        0,  // flags 0x0808, method 8
        0x21,
        0x43,
        0x65,
        0x87,  // DOS date and time
        0x11,
        0x22,
        0x33,
        0x44,  // CRC-32
        5,
        0,
        0,
        0,  // compressed size
        7,
        0,
        0,
        0,  // uncompressed size
        (unsigned char)name.size(),
        0,
        (unsigned char)extra.size(),
        0,
        (unsigned char)comment.size(),
        0,
        2,
        0,  // disk start
        1,
        0,  // internal attributes
        0x20,
        0,
        0xA4,
        0x81,  // external attributes
        0x78,
        0x56,
        0x34,
        0x12,  // local header offset
    };
    return h + std::string(reinterpret_cast<const char*>(fixed), sizeof fixed) + name + extra + comment;
}

TEST(CentralRecordTest, FieldsWhereTheFormatPutsThem) {
    std::string bytes = CentralRecordBytes("a/b.txt", "XY\x02\x01zz", "nota") + "next record";
    CentralRecord r;
    ASSERT_EQ(ParseCentralRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r), kRecordOk);
    const CentralHeader& h = r.header;
    EXPECT_EQ(h.madeByVersion, 20);
    EXPECT_EQ(h.madeByHost, 3);
    EXPECT_EQ(h.neededVersion, 10);
    EXPECT_EQ(h.neededHost, 0);
    EXPECT_EQ(h.flags, 0x0808);
    EXPECT_EQ(h.method, 8);
    EXPECT_EQ(h.dosDateTime, 0x87654321u);
    EXPECT_EQ(h.crc32, 0x44332211u);
    EXPECT_EQ(h.compressedSize, 5u);
    EXPECT_EQ(h.uncompressedSize, 7u);
    EXPECT_EQ(h.diskStart, 2);
    EXPECT_EQ(h.internalAttributes, 1);
    EXPECT_EQ(h.externalAttributes, 0x81A40020u);
    EXPECT_EQ(h.localHeaderOffset, 0x12345678u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.name), h.nameLength), "a/b.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.extra), h.extraLength), "XY\x02\x01zz");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.comment), h.commentLength), "nota");
    EXPECT_EQ(r.length, 46u + 7 + 6 + 4);
}

TEST(CentralRecordTest, ARecordThatIsNotThereOrRunsPastTheSpanIsRefused) {
    const std::string whole = CentralRecordBytes("name", "", "c");
    std::string badSignature = whole;
    badSignature[3] = 6;
    struct SpanCase {
        const char* what;
        std::string bytes;
        size_t available;
        CentralRecordStatus expected;
    } cases[] = {
        {"exactly the record", whole, whole.size(), kRecordOk},
        {"the comment's last byte missing", whole, whole.size() - 1, kRecordCut},
        {"only the fixed part", whole, 46, kRecordCut},
        {"one byte short of the fixed part", whole, 45, kRecordMissing},
        {"an end record signature instead", badSignature, badSignature.size(), kRecordMissing},
        {"nothing", whole, 0, kRecordMissing},
    };
    for (const SpanCase& c : cases) {
        CentralRecord r;
        EXPECT_EQ(ParseCentralRecord(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.available, &r), c.expected)
            << c.what;
    }
}

}  // namespace
