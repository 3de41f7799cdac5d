// Writer of the configuration block; the inverse of the stub's ParseConfigurationBlock.
#include "tools/mksfx/block_writer.h"

#include <string.h>

namespace {

// Appends the length byte and the text at *pos; the caller has checked length and room.
void PutBlockText(unsigned char* out, unsigned* pos, const BlockText& text) {
    // Text length and byte count are the same here, since the bytes are already in the code page.
    // CheckBlockFields has limited the length to 255, so the cast loses nothing.
    out[(*pos)++] = static_cast<unsigned char>(text.length);
    // An empty text is a lone zero byte. Its pointer is not touched, so it may be null.
    if (text.length) {
        memcpy(out + *pos, text.bytes, text.length);
    }
    *pos += text.length;
}

// Checks the fields alone, before any output exists; the lengths come first because the size
// computed later relies on them.
int CheckBlockFields(const BlockFields* f) {
    const BlockText* texts[] = {&f->title, &f->destination, &f->command, &f->message};
    for (const BlockText* t : texts) {
        if (t->length > kBlockTextMax) {
            return kWriteTextTooLong;
        }
    }
    // The cast keeps the comparison signed, so that -1 is not turned into a large unsigned number
    // and refused.
    if (f->messageStyle < -1 || f->messageStyle > static_cast<int>(kBlockHighestStyle)) {
        return kWriteBadStyle;
    }
    if (f->message.length == 0) {
        return f->messageStyle >= 0 ? kWriteStyleWithoutMessage : kWriteOk;
    }
    // The cast to unsigned char matters where char is signed: a first byte 0xE8 would be negative
    // there and pass for a style.
    if (f->messageStyle < 0 && static_cast<unsigned char>(f->message.bytes[0]) <= kBlockHighestStyle) {
        return kWriteMessageNeedsStyle;
    }
    return kWriteOk;
}

}  // namespace

int WriteConfigurationBlock(const BlockFields* f, unsigned char* out, unsigned capacity, unsigned* length) {
    *length = 0;
    int check = CheckBlockFields(f);
    if (check != kWriteOk) {
        return check;
    }
    bool styled = f->message.length > 0 && f->messageStyle >= 0;
    // The 4 stands for the length bytes. Four full texts with a style give 8 + 4 + 1020 + 1 =
    // 1033, stored as 09 04, so two bytes are enough for the length.
    unsigned size = kBlockHeaderSize + 4 + f->title.length + f->destination.length + f->command.length +
                    f->message.length + (styled ? 1 : 0);
    // Tested before the first byte is stored, so a failed call leaves out untouched.
    if (size > capacity) {
        return kWriteNoRoom;
    }
    memcpy(out + kBlockMagicOffset, "MPV", 3);
    out[kBlockOptions1Offset] = f->options1;
    out[kBlockOptions2Offset] = f->options2;
    out[kBlockVersionOffset] = kBlockFormatVersion;
    out[kBlockLengthOffset] = static_cast<unsigned char>(size & 0xFF);
    out[kBlockLengthOffset + 1] = static_cast<unsigned char>(size >> 8);
    unsigned pos = kBlockHeaderSize;
    PutBlockText(out, &pos, f->title);
    PutBlockText(out, &pos, f->destination);
    PutBlockText(out, &pos, f->command);
    // Message: length byte n, then the style byte only when one was asked for, then the n bytes.
    out[pos++] = static_cast<unsigned char>(f->message.length);
    if (styled) {
        out[pos++] = static_cast<unsigned char>(f->messageStyle);
    }
    if (f->message.length) {
        memcpy(out + pos, f->message.bytes, f->message.length);
        pos += f->message.length;
    }
    *length = pos;
    return kWriteOk;
}
