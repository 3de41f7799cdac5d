// The configuration block between the stub and the ZIP archive: "MPV", two option bytes, format
// version 2, the 16-bit block length, then title, destination, command and message as length-prefixed
// strings; the archive's "PK" follows at the block length. The parser is pure (no Windows call):
// the stub's reader, the builder's round-trip tests and the fuzzer all use it.
#ifndef ZAVVO_SHELL_CONFIG_BLOCK_H
#define ZAVVO_SHELL_CONFIG_BLOCK_H

#include "shell/shell_state.h"

enum ConfigBlockResult {
    kBlockOk = 0,
    kBlockWrongSize,     // no block where it must be, or too few bytes: the file-size message
    kBlockWrongVersion,  // format version other than 2
    kBlockNoArchive,     // "PK" is not right behind the message: the compression message, caption = title
};

enum : unsigned {
    kBlockHeaderSize = 8,
    kBlockFormatVersion = 2,
};

// Position of the first "MPV" in window[0, size), or -1.
int FindBlockMagic(const unsigned char* window, unsigned size);

// Parses the block image (its first byte is the "M"; size bytes are valid, normally block length + 2)
// into state, which it fills completely. On kBlockOk *archiveStart is the position of "PK" in the block.
// On kBlockNoArchive the title is already set, for the caption of the message.
int ParseConfigurationBlock(const unsigned char* block, unsigned size, ShellState* state, unsigned* archiveStart);

#endif
