// Member names to the engine's code page 1252. Names flagged UTF-8 (general purpose bit 11) are decoded
// and every character that 1252 cannot hold becomes "_"; other names from DOS-family hosts are taken
// from the OEM code page. A converted name is never longer than the stored one.
#include "engine/name_charset.h"

#include <stdint.h>

#include "engine/os.h"
#include "engine/zip_records.h"

// Code points of 1252's bytes 0x80..0x9F; 0 marks the five unassigned bytes.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

static char CodePointToCp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return (char)cp;
    }
    for (unsigned i = 0; i < 32; ++i) {
        if (kCp1252High[i] && kCp1252High[i] == cp) {
            return (char)(0x80 + i);
        }
    }
    return '_';
}

// Decodes one UTF-8 sequence at s; answers its length, or 0 for a byte that starts no valid sequence
// (overlong forms, surrogates and values above U+10FFFF included).
static unsigned DecodeUtf8(const unsigned char* s, uint32_t* cp) {
    unsigned c = s[0];
    unsigned n;
    uint32_t v, least;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        n = 2, v = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, v = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, v = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    for (unsigned i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;  // also stops at the terminator
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        return 0;
    }
    *cp = v;
    return n;
}

static void Utf8ToCp1252(char* name, unsigned capacity) {
    const unsigned char* in = (const unsigned char*)name;
    char* out = name;
    char* last = name + capacity - 1;
    while (*in && out < last) {
        uint32_t cp = 0;
        unsigned n = DecodeUtf8(in, &cp);
        if (n == 0) {
            *out++ = '_';
            ++in;
            continue;
        }
        *out++ = CodePointToCp1252(cp);
        in += n;
    }
    *out = 0;
}

// hostByte may instead carry kNameMadeByField | the whole 16-bit "version made by" field (host in the
// high byte), which the NTFS rule needs: only names written by version 5.0 on that host are OEM.
void ConvertArchiveName(char* name, unsigned capacity, unsigned generalFlags, unsigned hostByte) {
    if (!name || capacity == 0) {
        return;
    }
    if (generalFlags & kFlagUtf8Name) {
        Utf8ToCp1252(name, capacity);
        return;
    }
    int whole = (hostByte & kNameMadeByField) != 0;
    unsigned host = whole ? (hostByte >> 8) & 0xFF : hostByte;
    unsigned version = whole ? hostByte & 0xFF : 0;
    if (host == kHostMsdos || host == kHostVfat || (host == kHostNtfs && version == 50)) {
        OsOemToAnsi(name);
    }
}
