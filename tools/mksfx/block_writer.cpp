// Writer of the configuration block; the inverse of the stub's ParseConfigurationBlock.
#include "tools/mksfx/block_writer.h"

#include <string.h>

namespace {

enum : unsigned {
    kMagicOffset = 0,
    kOptions1Offset = 3,
    kOptions2Offset = 4,
    kVersionOffset = 5,
    kLengthOffset = 6,
    kHeaderSize = 8,
    kFormatVersion = 2,
    kHighestStyle = 3,  // a first message byte up to this value is read as the style byte
};

// Appends the length byte and the text at *pos; the caller has checked length and room.
void PutBlockText(unsigned char* out, unsigned* pos, const BlockText& text) {
    out[(*pos)++] = static_cast<unsigned char>(text.length);
    if (text.length) {
        memcpy(out + *pos, text.bytes, text.length);
    }
    *pos += text.length;
}

int CheckBlockFields(const BlockFields* f) {
    const BlockText* texts[] = {&f->title, &f->destination, &f->command, &f->message};
    for (const BlockText* t : texts) {
        if (t->length > kBlockTextMax) {
            return kWriteTextTooLong;
        }
    }
    if (f->messageStyle < -1 || f->messageStyle > static_cast<int>(kHighestStyle)) {
        return kWriteBadStyle;
    }
    if (f->message.length == 0) {
        return f->messageStyle >= 0 ? kWriteStyleWithoutMessage : kWriteOk;
    }
    if (f->messageStyle < 0 && static_cast<unsigned char>(f->message.bytes[0]) <= kHighestStyle) {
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
    unsigned size = kHeaderSize + 4 + f->title.length + f->destination.length + f->command.length + f->message.length +
                    (styled ? 1 : 0);
    if (size > capacity) {
        return kWriteNoRoom;
    }
    memcpy(out + kMagicOffset, "MPV", 3);
    out[kOptions1Offset] = f->options1;
    out[kOptions2Offset] = f->options2;
    out[kVersionOffset] = kFormatVersion;
    out[kLengthOffset] = static_cast<unsigned char>(size & 0xFF);
    out[kLengthOffset + 1] = static_cast<unsigned char>(size >> 8);
    unsigned pos = kHeaderSize;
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
