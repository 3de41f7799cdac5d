// CRC-32 of ZIP: check values, the table the key schedule uses, continuation, the null and empty
// cases, and every block path (byte loop, sliced loop, folding) against a bit-at-a-time register.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/crc32.h"

namespace {

uint32_t BitwiseCrc(uint32_t crc, const uint8_t* p, size_t n) {
    uint32_t reg = ~crc;
    while (n--) {
        reg ^= *p++;
        for (int k = 0; k < 8; k++) {
            reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
    }
    return ~reg;
}

}  // namespace

TEST(Crc32Test, CheckValuesAndEdgeCases) {
    const uint8_t digits[] = "123456789";
    EXPECT_EQ(UpdateCrc32(0, digits, 9), 0xCBF43926u);            // the CRC-32 check value
    EXPECT_EQ(UpdateCrc32(0, digits, 0), 0u);                     // a member of no bytes has CRC 0
    EXPECT_EQ(UpdateCrc32(0x12345678u, digits, 0), 0x12345678u);  // count 0: unchanged
    EXPECT_EQ(UpdateCrc32(0x12345678u, nullptr, 9), 0u);          // null bytes: 0 whatever the CRC
    // Continued in two pieces, the same as in one.
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    const uint8_t quick[] = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(UpdateCrc32(0, quick, 43), 0x414FA339u);
}

TEST(Crc32Test, TableBuiltPerRun) {
    ReleaseCrcTable();
    const uint32_t* t = AcquireCrcTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(AcquireCrcTable(), t);  // built once, then handed out again
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x77073096u);
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
    ReleaseCrcTable();
    t = AcquireCrcTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
    ReleaseCrcTable();
}

TEST(Crc32Test, EveryLengthAndAlignmentAgreesWithTheRegister) {
    std::mt19937 rng(3309);
    std::vector<uint8_t> data(70000);
    for (uint8_t& b : data) {
        b = (uint8_t)rng();
    }
    // Short and long blocks, at every alignment, continued from arbitrary CRCs.
    for (size_t length = 0; length < 300; length++) {
        size_t offset = length % 16;
        uint32_t seed = rng();
        ASSERT_EQ(UpdateCrc32(seed, &data[offset], (unsigned)length), BitwiseCrc(seed, &data[offset], length))
            << "length " << length;
    }
    for (size_t length : {1023u, 4096u, 32767u, 32768u, 65536u + 17u}) {
        for (size_t offset : {0u, 1u, 7u}) {
            ASSERT_EQ(UpdateCrc32(0, &data[offset], (unsigned)length), BitwiseCrc(0, &data[offset], length))
                << "length " << length << " offset " << offset;
        }
    }
    ReleaseCrcTable();
}
