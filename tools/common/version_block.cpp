// Version block nodes: total length, value length, type (1: text), a NUL-terminated UTF-16 key,
// padding to 4, the value, padding to 4, then the child nodes, each starting on a 4-byte boundary.
#include "tools/common/version_block.h"

#include "engine/byte_order.h"

namespace {

enum : uint32_t {
    kFixedSignature = 0xFEEF04BD,
};

struct VersionNode {
    std::u16string key;
    size_t valueOffset;
    uint32_t valueLength;  // as stored: bytes, or UTF-16 units for a text
    uint32_t type;
    size_t childrenOffset;
    size_t end;
};

bool ReadVersionNode(const std::vector<unsigned char>& b, size_t at, size_t limit, VersionNode* node) {
    if (at + 6 > limit) {
        return false;
    }
    uint32_t length = GetU16At(b, at);
    if (length < 6 || length > limit - at) {
        return false;
    }
    node->end = at + length;
    node->valueLength = GetU16At(b, at + 2);
    node->type = GetU16At(b, at + 4);
    node->key.clear();
    size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > node->end) {
            return false;
        }
        char16_t c = static_cast<char16_t>(GetU16At(b, p));
        if (c == 0) {
            break;
        }
        node->key.push_back(c);
    }
    node->valueOffset = (p + 2 + 3) & ~size_t{3};
    size_t valueBytes = node->type == 1 ? 2 * node->valueLength : node->valueLength;
    if (node->valueOffset > node->end || node->end - node->valueOffset < valueBytes) {
        return false;
    }
    node->childrenOffset = (node->valueOffset + valueBytes + 3) & ~size_t{3};
    return true;
}

bool ReadStringTable(const std::vector<unsigned char>& b, const VersionNode& table, VersionBlock* block) {
    block->tableKey = table.key;
    for (size_t s = table.childrenOffset; s + 6 <= table.end;) {
        VersionNode text;
        if (!ReadVersionNode(b, s, table.end, &text)) {
            return false;
        }
        std::u16string value;
        for (uint32_t i = 0; i < text.valueLength && text.type == 1; ++i) {
            char16_t c = static_cast<char16_t>(GetU16At(b, text.valueOffset + 2 * i));
            if (c == 0) {
                break;
            }
            value.push_back(c);
        }
        block->texts.emplace_back(text.key, value);
        s = (text.end + 3) & ~size_t{3};
    }
    return true;
}

void PadTo4(std::vector<unsigned char>* b) {
    while (b->size() % 4) {
        b->push_back(0);
    }
}

std::vector<unsigned char> MakeVersionNode(const std::u16string& key,
                                           uint32_t type,
                                           uint32_t valueLength,
                                           const std::vector<unsigned char>& value,
                                           const std::vector<std::vector<unsigned char>>& children) {
    std::vector<unsigned char> node(6, 0);
    for (char16_t c : key) {
        AppendU16(&node, c);
    }
    AppendU16(&node, 0);
    PadTo4(&node);
    node.insert(node.end(), value.begin(), value.end());
    for (const std::vector<unsigned char>& child : children) {
        PadTo4(&node);
        node.insert(node.end(), child.begin(), child.end());
    }
    PutU16At(&node, 0, static_cast<uint32_t>(node.size()));
    PutU16At(&node, 2, valueLength);
    PutU16At(&node, 4, type);
    return node;
}

// The language and code page of a table key "llllcccc" (hexadecimal); 0x0410 and 1252 when unreadable.
void TranslationOf(const std::u16string& key, uint32_t* language, uint32_t* codePage) {
    uint32_t value = 0;
    bool sound = key.size() == 8;
    for (char16_t c : key) {
        int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                             : -1;
        sound = sound && digit >= 0;
        value = value << 4 | static_cast<uint32_t>(digit & 0xF);
    }
    *language = sound ? value >> 16 : 0x0410;
    *codePage = sound ? value & 0xFFFF : 1252;
}

}  // namespace

bool ReadVersionBlock(const std::vector<unsigned char>& b, VersionBlock* block) {
    VersionNode root;
    if (!ReadVersionNode(b, 0, b.size(), &root) || root.key != u"VS_VERSION_INFO" ||
        root.valueLength != kFixedInfoSize || GetU32At(b, root.valueOffset) != kFixedSignature) {
        return false;
    }
    block->fixed.assign(b.begin() + root.valueOffset, b.begin() + root.valueOffset + kFixedInfoSize);
    block->tableKey = u"041004E4";
    block->texts.clear();
    for (size_t at = root.childrenOffset; at + 6 <= root.end;) {
        VersionNode child;
        if (!ReadVersionNode(b, at, root.end, &child)) {
            return false;
        }
        if (child.key == u"StringFileInfo" && child.childrenOffset < child.end) {
            VersionNode table;
            if (ReadVersionNode(b, child.childrenOffset, child.end, &table) && !ReadStringTable(b, table, block)) {
                return false;
            }
        }
        at = (child.end + 3) & ~size_t{3};
    }
    return true;
}

std::vector<unsigned char> WriteVersionBlock(const VersionBlock& block) {
    std::vector<std::vector<unsigned char>> texts;
    for (const auto& text : block.texts) {
        std::vector<unsigned char> value;
        for (char16_t c : text.second) {
            AppendU16(&value, c);
        }
        AppendU16(&value, 0);
        texts.push_back(MakeVersionNode(text.first, 1, static_cast<uint32_t>(text.second.size() + 1), value, {}));
    }
    std::vector<unsigned char> table = MakeVersionNode(block.tableKey, 1, 0, {}, texts);
    std::vector<unsigned char> strings = MakeVersionNode(u"StringFileInfo", 1, 0, {}, {table});
    uint32_t language, codePage;
    TranslationOf(block.tableKey, &language, &codePage);
    std::vector<unsigned char> translation;
    AppendU16(&translation, language);
    AppendU16(&translation, codePage);
    std::vector<unsigned char> var = MakeVersionNode(u"Translation", 0, 4, translation, {});
    std::vector<unsigned char> vars = MakeVersionNode(u"VarFileInfo", 1, 0, {}, {var});
    return MakeVersionNode(u"VS_VERSION_INFO", 0, kFixedInfoSize, block.fixed, {strings, vars});
}

std::string FormatNumericVersion(const VersionBlock& block, unsigned at) {
    if (block.fixed.size() < kFixedInfoSize) {
        return "";
    }
    uint32_t high = GetU32At(block.fixed, at), low = GetU32At(block.fixed, at + 4);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
           std::to_string(low & 0xFFFF);
}

void SetNumericVersion(VersionBlock* block, unsigned at, const uint32_t parts[4]) {
    PutU32At(&block->fixed, at, parts[0] << 16 | parts[1]);
    PutU32At(&block->fixed, at + 4, parts[2] << 16 | parts[3]);
}

bool ParseNumericVersion(const std::string& text, uint32_t parts[4]) {
    unsigned part = 0;
    bool digit = false;
    uint32_t value[4] = {0, 0, 0, 0};
    for (char c : text) {
        if (c == '.' && digit && part < 3) {
            ++part;
            digit = false;
        } else if (c >= '0' && c <= '9' && value[part] * 10 + (c - '0') <= 0xFFFF) {
            value[part] = value[part] * 10 + static_cast<uint32_t>(c - '0');
            digit = true;
        } else {
            return false;
        }
    }
    if (part != 3 || !digit) {
        return false;
    }
    for (unsigned i = 0; i < 4; ++i) {
        parts[i] = value[i];
    }
    return true;
}

bool ConvertUtf8ToUtf16(const std::string& utf8, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        unsigned length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || utf8.size() - i < length) {
            return false;
        }
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (unsigned k = 1; k < length; ++k) {
            unsigned char next = utf8[i + k];
            if ((next >> 6) != 2) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        if (code >= 0x10000) {
            out->push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return true;
}

std::string ConvertUtf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}
