// The member listing's end record search on tails built byte by byte: the record nearest the end wins,
// a signature too close to the end to hold a whole record is passed over, short tails find nothing.
#include "shell/archive_tail.h"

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
    return FindListingEndRecord(reinterpret_cast<const unsigned char*>(tail.data()), (unsigned)tail.size());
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
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.tail), c.expected) << c.what;
}

// The longest tail the listing reads: a 65,535-byte comment behind the record.
TEST(ArchiveTailTest, LongestCommentStillFindsTheRecordAtTheStart) {
    std::string tail = EndRecord(std::string(65535, 'c'));
    ASSERT_EQ(tail.size(), (size_t)kMaxTailRead);
    EXPECT_EQ(Find(tail), 0);
}

}  // namespace
