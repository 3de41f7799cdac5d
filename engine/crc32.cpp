// CRC-32 of ZIP (reflected polynomial 0xEDB88320, register started at all ones and inverted at the end).
// The 256-entry table lives on the heap for one run and also drives the key schedule of zip_crypt.cpp.
// Long blocks go through slicing-by-8 (by-4 in the stub, ZAVVO_LEAN): eight (four) tables of 256 entries
// derived from the first one at run time on the first long block (never stored in the image) and
// released with it. On x86-64 hosts with carry-less multiplication, long blocks are folded 64 bytes at a
// time instead.
#include "engine/crc32.h"

#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZAVVO_CRC_FOLDING 1
#endif
#define ZAVVO_CRC_SLICING 1

namespace {

const uint32_t kCrcPolynomial = 0xEDB88320u;
const unsigned kSliceThreshold = 64;  // shorter blocks go through the table loop alone
uint32_t* gCrcTable;                  // 256 entries, or null until requested

void BuildCrcTable(uint32_t* table) {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
        }
        table[n] = c;
    }
}

#ifdef ZAVVO_CRC_SLICING
// Bytes per pass of the sliced loop: 8 natively, 4 in the stub (half the tables and code, most of the gain).
#ifdef ZAVVO_LEAN
const unsigned kSliceCount = 4;
#else
const unsigned kSliceCount = 8;
#endif
uint32_t* gSliceTable;  // kSliceCount * 256 entries (slice 0 a copy of gCrcTable), or null

// Slice k, entry n: the register after n followed by k zero bytes, so independent table reads
// advance the register over several bytes at once.
uint32_t* AcquireSliceTable(const uint32_t* base) {
    if (gSliceTable) {
        return gSliceTable;
    }
    uint32_t* t = (uint32_t*)malloc(kSliceCount * 256 * sizeof(uint32_t));
    if (!t) {
        return nullptr;
    }
    for (unsigned n = 0; n < kSliceCount * 256; n++) {
        uint32_t c = n < 256 ? 0 : t[n - 256];
        t[n] = n < 256 ? base[n] : (c >> 8) ^ base[c & 0xFF];
    }
    gSliceTable = t;
    return t;
}

uint32_t LoadLe32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The register over the first (count & ~(kSliceCount - 1)) bytes.
uint32_t UpdateSliced(uint32_t reg, const uint8_t* p, unsigned count, const uint32_t* t) {
    for (; count >= kSliceCount; count -= kSliceCount, p += kSliceCount) {
        uint32_t a = LoadLe32(p) ^ reg;
        const uint32_t* high = t + (kSliceCount - 4) * 256;  // the slices of the first four bytes
        reg = high[3 * 256 + (a & 0xFF)] ^ high[2 * 256 + ((a >> 8) & 0xFF)] ^ high[256 + ((a >> 16) & 0xFF)] ^
              high[a >> 24];
        if (kSliceCount == 8) {
            uint32_t b = LoadLe32(p + 4);
            reg ^=
                t[3 * 256 + (b & 0xFF)] ^ t[2 * 256 + ((b >> 8) & 0xFF)] ^ t[1 * 256 + ((b >> 16) & 0xFF)] ^ t[b >> 24];
        }
    }
    return reg;
}
#endif

#ifdef ZAVVO_CRC_FOLDING
// Folding with carry-less multiplication over the bit-reflected polynomial: four 128-bit accumulators
// advance 64 bytes per pass (multiplied by x^(512+32) and x^(512-32) mod P), are merged into one
// (x^(128+32), x^(128-32)), reduced to 64 bits (x^64) and then to the 32-bit register by Barrett
// reduction (P and floor(x^64 / P)). The constants are the reflected forms, shifted left by one.
const uint64_t kFold4[2] = {0x154442bd4ull, 0x1c6e41596ull};
const uint64_t kFold1[2] = {0x1751997d0ull, 0x0ccaa009eull};
const uint64_t kFold64 = 0x163cd6124ull;
const uint64_t kBarrett[2] = {0x1db710641ull, 0x1f7011641ull};

__attribute__((target("pclmul,sse4.1"))) __m128i FoldBlock(__m128i acc, __m128i k, __m128i data) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

// count is at least 64; answers the register after the first (count & ~15) bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolded(uint32_t reg, const uint8_t* p, unsigned count) {
    const __m128i* in = (const __m128i*)p;
    __m128i a0 = _mm_xor_si128(_mm_loadu_si128(in), _mm_cvtsi32_si128((int)reg));
    __m128i a1 = _mm_loadu_si128(in + 1);
    __m128i a2 = _mm_loadu_si128(in + 2);
    __m128i a3 = _mm_loadu_si128(in + 3);
    in += 4;
    count -= 64;
    __m128i k = _mm_loadu_si128((const __m128i*)kFold4);
    for (; count >= 64; count -= 64, in += 4) {
        a0 = FoldBlock(a0, k, _mm_loadu_si128(in));
        a1 = FoldBlock(a1, k, _mm_loadu_si128(in + 1));
        a2 = FoldBlock(a2, k, _mm_loadu_si128(in + 2));
        a3 = FoldBlock(a3, k, _mm_loadu_si128(in + 3));
    }
    k = _mm_loadu_si128((const __m128i*)kFold1);
    a0 = FoldBlock(a0, k, a1);
    a0 = FoldBlock(a0, k, a2);
    a0 = FoldBlock(a0, k, a3);
    for (; count >= 16; count -= 16, in++) {
        a0 = FoldBlock(a0, k, _mm_loadu_si128(in));
    }

    // 128 -> 64 bits.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i t = _mm_clmulepi64_si128(a0, k, 0x10);
    a0 = _mm_xor_si128(_mm_srli_si128(a0, 8), t);
    t = _mm_srli_si128(a0, 4);
    a0 = _mm_clmulepi64_si128(_mm_and_si128(a0, low32), _mm_cvtsi64_si128((long long)kFold64), 0x00);
    a0 = _mm_xor_si128(a0, t);
    // 64 -> 32 bits.
    k = _mm_loadu_si128((const __m128i*)kBarrett);
    t = _mm_clmulepi64_si128(_mm_and_si128(a0, low32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
    return (uint32_t)_mm_extract_epi32(_mm_xor_si128(a0, t), 1);
}

int HasFolding(void) {
    static int known = -1;
    if (known < 0) {
        known = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }
    return known;
}
#endif

}  // namespace

// The table, built on the first request of a run; null when it cannot be allocated.
const uint32_t* AcquireCrcTable(void) {
    if (!gCrcTable) {
        uint32_t* t = (uint32_t*)malloc(256 * sizeof(uint32_t));
        if (!t) {
            return nullptr;
        }
        BuildCrcTable(t);
        gCrcTable = t;
    }
    return gCrcTable;
}

void ReleaseCrcTable(void) {
#ifdef ZAVVO_CRC_SLICING
    free(gSliceTable);
    gSliceTable = nullptr;
#endif
    free(gCrcTable);
    gCrcTable = nullptr;
}

// The CRC of count bytes continued from crc (a member starts at 0). A null pointer answers 0.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, unsigned count) {
    if (!bytes) {
        return 0;
    }
    uint32_t reg = ~crc;
    const uint32_t* table = AcquireCrcTable();
    if (!table) {
        // No memory for a table: the same register, one bit at a time.
        while (count--) {
            reg ^= *bytes++;
            for (int k = 0; k < 8; k++) {
                reg = (reg & 1) ? (reg >> 1) ^ kCrcPolynomial : reg >> 1;
            }
        }
        return ~reg;
    }
#ifdef ZAVVO_CRC_FOLDING
    if (count >= kSliceThreshold && HasFolding()) {
        reg = UpdateFolded(reg, bytes, count);
        bytes += count & ~15u;
        count &= 15;
    }
#endif
#ifdef ZAVVO_CRC_SLICING
    const uint32_t* sliced = count >= kSliceThreshold ? AcquireSliceTable(table) : nullptr;
    if (sliced) {
        reg = UpdateSliced(reg, bytes, count, sliced);
        bytes += count & ~(kSliceCount - 1);
        count &= kSliceCount - 1;
    }
#endif
    while (count--) {
        reg = table[(reg ^ *bytes++) & 0xFF] ^ (reg >> 8);
    }
    return ~reg;
}
