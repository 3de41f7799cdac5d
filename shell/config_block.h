// The configuration block between the stub and the ZIP archive: "MPV", two option bytes, format
// version 2, the 16-bit block length, then title, destination, command and message as length-prefixed
// strings; the archive's "PK" follows at the block length. The parser is pure (no Windows call):
// the stub's reader, the builder's round-trip tests and the fuzzer all use it.
#ifndef ZAVVO_SHELL_CONFIG_BLOCK_H
#define ZAVVO_SHELL_CONFIG_BLOCK_H

#include <stdint.h>

#include "shell/shell_state.h"

enum ConfigBlockResult {
    kBlockOk = 0,
    kBlockWrongSize,     // no block where it must be, or too few bytes: the file-size message
    kBlockWrongVersion,  // format version other than 2
    kBlockNoArchive,     // "PK" is not right behind the message: the compression message, caption = title
};

// The block's layout, which the stub reads and the builder writes.
enum : unsigned {
    kBlockMagicOffset = 0,
    kBlockOptions1Offset = 3,
    kBlockOptions2Offset = 4,
    kBlockVersionOffset = 5,
    kBlockLengthOffset = 6,
    kBlockHeaderSize = 8,
    kBlockFormatVersion = 2,
    kBlockHighestStyle = 3,  // a first message byte 0-3 is the style byte
};

// Bits of options 1.
enum : uint8_t {
    kOptAskBeforeRun = 0x01,
    kOptSelectMembers = 0x02,
    kOptShowOverwriteChoice = 0x04,
    kOptOverwriteAll = 0x08,  // wins over kOptSkipAll
    kOptSkipAll = 0x10,
    kOptExtractAtOnce = 0x40,
    kOptNoSuccessMessage = 0x80,
};

// Bits of options 2.
enum : uint8_t {
    kOptMessageInDialog = 0x01,
    kOptHideArchiverButton = 0x02,
    kOptShowArchiveComment = 0x04,
};

// Position of the first "MPV" in window[0, size), or -1.
int FindBlockMagic(const unsigned char* window, unsigned size);

// Parses the block image (its first byte is the "M"; size bytes are valid, normally block length + 2)
// into state, which it fills completely. On kBlockOk *archiveStart is the position of "PK" in the block.
// On kBlockNoArchive the title is already set, for the caption of the message.
int ParseConfigurationBlock(const unsigned char* block, unsigned size, ShellState* state, unsigned* archiveStart);

#endif
