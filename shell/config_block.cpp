// Parsing of the configuration block image. Every read goes through a cursor that never touches a
// byte outside the image: a length byte or a string that runs past it still advances the position,
// so the final "PK" test fails exactly as it would on the file, and nothing out of bounds is read.
#include "shell/config_block.h"

#include <string.h>

#include "shell/texts.h"

namespace {

enum : unsigned {
    kSignatureSize = 2,  // the archive's "PK" read together with the block
    kTitleCapacity = sizeof(ShellState::title) - 1,
};

struct BlockCursor {
    const unsigned char* bytes;
    unsigned size;  // bytes valid in the image
    unsigned pos;   // may pass size; reads there yield 0
};

unsigned char ReadByte(BlockCursor* cursor) {
    unsigned pos = cursor->pos++;
    return pos < cursor->size ? cursor->bytes[pos] : 0;
}

// Copies the n bytes at the cursor into field (capacity bytes, terminator included, already zeroed),
// cut to fit and to the image, and moves past all n.
void CopyText(BlockCursor* cursor, unsigned n, char* field, unsigned capacity) {
    unsigned take = n < capacity - 1 ? n : capacity - 1;
    if (cursor->pos >= cursor->size) {
        take = 0;
    } else if (take > cursor->size - cursor->pos) {
        take = cursor->size - cursor->pos;
    }
    memcpy(field, cursor->bytes + cursor->pos, take);
    cursor->pos += n;
}

bool HasMagic(const unsigned char* bytes) {
    return bytes[0] == 'M' && bytes[1] == 'P' && bytes[2] == 'V';
}

void StoreOptionBits(uint8_t options1, uint8_t options2, ShellState* state) {
    state->askBeforeRun = options1 & kOptAskBeforeRun;
    state->selectMembers = options1 & kOptSelectMembers;
    state->showOverwriteChoice = options1 & kOptShowOverwriteChoice;
    state->overwritePolicy = (options1 & kOptOverwriteAll) ? kOverwriteAll
                             : (options1 & kOptSkipAll)    ? kOverwriteSkip
                                                           : kOverwriteAsk;
    state->extractAtOnce = options1 & kOptExtractAtOnce;
    state->reportSuccess = (options1 & kOptNoSuccessMessage) ? 0 : 1;
    state->messageInDialog = options2 & kOptMessageInDialog;
    state->hideArchiverButton = options2 & kOptHideArchiverButton;
    state->showArchiveComment = options2 & kOptShowArchiveComment;
}

void ParseTitle(BlockCursor* cursor, ShellState* state) {
    unsigned n = ReadByte(cursor);
    CopyText(cursor, n, state->title, kTitleCapacity + 1);
    if (n == 0) {
        memcpy(state->title, kTextDefaultTitle, sizeof kTextDefaultTitle);
    }
}

void ParseCommand(BlockCursor* cursor, ShellState* state) {
    unsigned n = ReadByte(cursor);
    CopyText(cursor, n, state->runCommand, sizeof state->runCommand);
    state->hasRunCommand = n > 0;
    if (n == 0) {
        state->askBeforeRun = 0;  // nothing to decline
    }
}

// The style byte is optional: a first byte above 3 is already text.
void ParseMessage(BlockCursor* cursor, ShellState* state) {
    unsigned n = ReadByte(cursor);
    state->hasMessage = n > 0;
    if (n == 0) {
        return;
    }
    unsigned first = cursor->pos < cursor->size ? cursor->bytes[cursor->pos] : 0;
    if (first <= kBlockHighestStyle) {
        state->messageStyle = static_cast<uint8_t>(first);
        cursor->pos++;
    }
    CopyText(cursor, n, state->message, sizeof state->message);
}

}  // namespace

int FindBlockMagic(const unsigned char* window, unsigned size) {
    for (unsigned i = 0; i + 2 < size; i++) {
        if (HasMagic(window + i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ParseConfigurationBlock(const unsigned char* block, unsigned size, ShellState* state, unsigned* archiveStart) {
    memset(state, 0, sizeof *state);
    if (size < kBlockHeaderSize || !HasMagic(block + kBlockMagicOffset)) {
        return kBlockWrongSize;
    }
    if (block[kBlockVersionOffset] != kBlockFormatVersion) {
        return kBlockWrongVersion;
    }
    StoreOptionBits(block[kBlockOptions1Offset], block[kBlockOptions2Offset], state);
    unsigned blockLength = block[kBlockLengthOffset] | (block[kBlockLengthOffset + 1] << 8);
    // The reader reads the block and the signature behind it; nothing beyond counts, even when the
    // caller hands over a larger image.
    // A block shorter than its own header cannot be one.
    unsigned extent = blockLength + kSignatureSize;
    if (size < extent || extent < kBlockHeaderSize) {
        return kBlockWrongSize;
    }
    BlockCursor cursor = {block, extent, kBlockHeaderSize};
    ParseTitle(&cursor, state);
    unsigned n = ReadByte(&cursor);
    CopyText(&cursor, n, state->destination, sizeof state->destination);
    ParseCommand(&cursor, state);
    ParseMessage(&cursor, state);
    unsigned pk = cursor.pos;
    if (pk > extent - kSignatureSize || block[pk] != 'P' || block[pk + 1] != 'K') {
        return kBlockNoArchive;
    }
    *archiveStart = pk;
    return kBlockOk;
}
