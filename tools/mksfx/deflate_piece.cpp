// libdeflate compresses whole buffers and always marks its last block final. A piece that others
// follow needs that mark cleared, and the place of that block's header is found by reading the
// piece back with zlib, which stops at every block boundary when asked (Z_BLOCK) and reports the
// bits of the last byte it has not used.
#include "tools/mksfx/deflate_piece.h"

#include <stdint.h>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// Reads the stream and gives the bit offset of the final block's header (its BFINAL bit) and of the
// first bit after that block's end code.
bool FindFinalBlock(const unsigned char* packed, size_t size, uint64_t* header, uint64_t* end) {
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) {
        return false;
    }
    unsigned char discard[1 << 16];
    z.next_in = const_cast<unsigned char*>(packed);
    z.avail_in = static_cast<uInt>(size);
    *header = 0;
    bool found = false;
    for (;;) {
        z.next_out = discard;
        z.avail_out = sizeof discard;
        int status = inflate(&z, Z_BLOCK);
        if (status != Z_OK && status != Z_BUF_ERROR) {
            break;
        }
        // data_type: the bits not yet used (low six bits), 64 in the final block, 128 at a boundary
        // between blocks. The next bit to read is 8 * total_in less the unused bits.
        uint64_t position = 8 * static_cast<uint64_t>(z.total_in) - static_cast<unsigned>(z.data_type & 63);
        if (z.data_type & 128) {
            if (z.data_type & 64) {
                *end = position;
                found = true;
                break;
            }
            *header = position;
        }
        if (status == Z_BUF_ERROR && z.avail_out != 0) {
            break;  // input ended inside a block
        }
    }
    inflateEnd(&z);
    return found;
}

}  // namespace

bool CompressPiece(libdeflate_compressor* compressor,
                   const unsigned char* plain,
                   size_t size,
                   bool last,
                   std::vector<unsigned char>* packed) {
    packed->resize(libdeflate_deflate_compress_bound(compressor, size) + 6);
    size_t n = libdeflate_deflate_compress(compressor, plain, size, packed->data(), packed->size());
    if (n == 0) {
        return false;  // ruled out by the bound
    }
    packed->resize(n);
    if (last) {
        return true;
    }
    uint64_t header = 0, end = 0;
    if (!FindFinalBlock(packed->data(), packed->size(), &header, &end) || (end + 7) / 8 != packed->size()) {
        return false;
    }
    (*packed)[header / 8] &= static_cast<unsigned char>(~(1u << (header % 8)));
    // An empty stored block from the bit after the end code: three zero header bits (not final,
    // stored), zeros to the byte boundary, then LEN 0 and NLEN 0xFFFF. The bits after the end code
    // in the last byte are zero already; when fewer than three are left the header takes a new byte.
    unsigned spare = static_cast<unsigned>((8 - end % 8) % 8);
    if (spare < 3) {
        packed->push_back(0);
    }
    packed->insert(packed->end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}
