// The configuration block that the builder writes between the stub and the ZIP archive: "MPV", the
// two option bytes, format version 2, the 16-bit block length, then title, destination, command and
// message as length-prefixed strings. The writer is pure and portable so that tests can feed its
// output straight to the stub's own parser.
#ifndef ZAVVO_TOOLS_MKSFX_BLOCK_WRITER_H
#define ZAVVO_TOOLS_MKSFX_BLOCK_WRITER_H

#include <stdint.h>

#include "shell/config_block.h"  // the layout and the option bits

enum : unsigned {
    kBlockTextMax = 255,                // a length byte holds the size of every string
    kBlockTitleShown = 49,              // the reader's title field keeps this many characters
    kBlockMaxSize = 8 + 3 * 256 + 257,  // header, three strings, message with its style byte
};

// A length-prefixed string of the block: bytes already in code page 1252.
struct BlockText {
    const char* bytes;
    unsigned length;
};

struct BlockFields {
    uint8_t options1;
    uint8_t options2;
    BlockText title;
    BlockText destination;
    BlockText command;
    BlockText message;
    int messageStyle;  // 0-3 writes a style byte in front of the message text; -1 writes none (style 0)
};

enum BlockWriteResult {
    kWriteOk = 0,
    kWriteTextTooLong,          // a string of more than 255 bytes
    kWriteBadStyle,             // a style outside -1..3
    kWriteMessageNeedsStyle,    // the message begins with a byte 0-3, which the reader would take as the style
    kWriteStyleWithoutMessage,  // a style byte exists only when there is a message text
    kWriteNoRoom,               // capacity too small for the block
};

// Writes the block into out[0, capacity) and stores its length (the offset where "PK" must follow)
// in *length. Nothing is written past capacity; on failure *length is 0.
int WriteConfigurationBlock(const BlockFields* fields, unsigned char* out, unsigned capacity, unsigned* length);

#endif
