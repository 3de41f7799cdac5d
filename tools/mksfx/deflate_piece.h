// One piece of a member's Deflate stream, compressed whole by libdeflate. A member compressed in
// pieces is their bytes one after the other: every piece but the last ends in a block that is not
// final, followed by an empty stored block (as a sync flush ends), so the next piece begins on a
// byte boundary with a new block. Each piece starts without the 32 KB of history before it.
#ifndef ZAVVO_TOOLS_MKSFX_DEFLATE_PIECE_H
#define ZAVVO_TOOLS_MKSFX_DEFLATE_PIECE_H

#include <stddef.h>

#include <vector>

struct libdeflate_compressor;

// Compresses size bytes (at least one) into *packed. false only when the compressor's output could not
// be read back, which would be a fault of the compressor.
bool CompressPiece(libdeflate_compressor* compressor,
                   const unsigned char* plain,
                   size_t size,
                   bool last,
                   std::vector<unsigned char>* packed);

#endif
