// Code page 1252 is ISO 8859-1 except for 0x80-0x9F, where it holds the punctuation and letters of
// the table below; zero marks the five unassigned bytes.
#include "tools/common/text_cp1252.h"

#include <stdio.h>

namespace {

const unsigned short kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80-0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88-0x8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90-0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98-0x9F
};

// Decodes one UTF-8 sequence at text[*pos]; returns the code point or -1 when malformed (overlong
// forms, surrogates and values above U+10FFFF included).
long DecodeUtf8(const std::string& text, size_t* pos) {
    unsigned char lead = static_cast<unsigned char>(text[*pos]);
    int extra;
    long cp;
    long least;
    if (lead < 0x80) {
        ++*pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (*pos + extra >= text.size()) {  // the sequence runs past the end
        return -1;
    }
    for (int i = 1; i <= extra; i++) {
        unsigned char c = static_cast<unsigned char>(text[*pos + i]);
        if ((c & 0xC0) != 0x80) {
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    *pos += extra + 1;
    return cp;
}

int EncodeCp1252(long cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; i++) {
        if (kHighControls[i] != 0 && kHighControls[i] == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

void AppendUtf8(std::string* out, unsigned cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool ConvertUtf8ToCp1252(const std::string& utf8, std::string* cp1252, std::string* bad) {
    cp1252->clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t start = pos;
        long cp = DecodeUtf8(utf8, &pos);
        if (cp < 0) {
            char hex[8];
            snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(utf8[start]));
            *bad = std::string("byte ") + hex + " (not UTF-8)";
            return false;
        }
        int byte = EncodeCp1252(cp);
        if (byte < 0) {
            char code[16];
            snprintf(code, sizeof code, "U+%04lX", cp);
            *bad = "\"" + ShowableText(utf8.substr(start, pos - start)) + "\" (" + code + ")";
            return false;
        }
        cp1252->push_back(static_cast<char>(byte));
    }
    return true;
}

std::string ConvertCp1252ToUtf8(const std::string& cp1252) {
    std::string out;
    for (unsigned char c : cp1252) {
        unsigned cp = c;
        if (c >= 0x80 && c < 0xA0 && kHighControls[c - 0x80] != 0) {
            cp = kHighControls[c - 0x80];
        }
        AppendUtf8(&out, cp);
    }
    return out;
}

std::string ShowableText(const std::string& utf8) {
    std::string shown;
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = utf8[i];
        bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        shown.push_back(c < 0x20 || c == 0x7F || c1 ? '?' : static_cast<char>(c));
        i += c1;
    }
    return shown;
}
