// Branding a stub. The icon group keeps the stub's own name (the windows load their icon by it) and
// gets the .ico's images as new icon resources; the version block is written anew from the stub's
// fixed information and texts with the given texts put over them; the manifest's level attribute
// changes from asInvoker to requireAdministrator.
#include "tools/mksfx/branding.h"

#include <string.h>

#include <algorithm>

#include "resources/sfx_layout.h"
#include "shell/image_extent.h"
#include "tools/mksfx/pe_image.h"
#include "tools/mksfx/pe_resources.h"

namespace {

enum : unsigned {
    kIconHeaderSize = 6,
    kIconEntrySize = 16,
    kGroupEntrySize = 14,
    kBitmapHeaderMin = 40,
    kIconImagesMax = 256,  // far above any real icon; each image becomes a resource of its own
    kFixedInfoSize = 52,
    kFixedSignature = 0xFEEF04BD,
    kVersionTextMax = 1024,  // UTF-16 units of one text; the whole block must stay below 64 KiB
    kItalian = 0x0410,
    kCodePage1252 = 1252,
};

const char* const kVersionKeys[] = {"CompanyName",    "FileDescription", "FileVersion",      "ProductName",
                                    "ProductVersion", "LegalCopyright",  "OriginalFilename", "Comments"};

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Read16(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

uint32_t Read32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint32_t ReadBig32(const std::vector<unsigned char>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

void Append16(std::vector<unsigned char>* b, uint32_t v) {
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}

void Append32(std::vector<unsigned char>* b, uint32_t v) {
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}

void Put16(std::vector<unsigned char>* b, size_t at, uint32_t v) {
    (*b)[at] = static_cast<unsigned char>(v);
    (*b)[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(std::vector<unsigned char>* b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// UTF-8 to UTF-16 (with surrogate pairs); false for malformed or overlong sequences.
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

std::u16string Ascii16(const char* text) {
    return std::u16string(text, text + strlen(text));
}

// --- Icons ---------------------------------------------------------------------------------------

struct IconImage {
    unsigned char width, height, colors;
    uint16_t planes, bitCount;
    std::vector<unsigned char> data;
};

bool ReadIconImages(const std::vector<unsigned char>& bytes, std::vector<IconImage>* images, std::string* error) {
    if (bytes.size() < kIconHeaderSize || Read16(bytes, 0) != 0 || Read16(bytes, 2) != 1) {
        return Fail(error, "not an icon file (no .ico header)");
    }
    unsigned count = Read16(bytes, 4);
    if (count == 0) {
        return Fail(error, "the icon file holds no image");
    }
    if ((bytes.size() - kIconHeaderSize) / kIconEntrySize < count) {
        return Fail(error, "the icon file's directory runs past its end");
    }
    if (count > kIconImagesMax) {
        return Fail(error, "the icon file holds " + std::to_string(count) + " images, more than " +
                               std::to_string(kIconImagesMax));
    }
    size_t directoryEnd = kIconHeaderSize + count * kIconEntrySize;
    images->clear();
    // Each image has bytes of its own: images that share bytes would multiply the file's size.
    std::vector<std::pair<uint32_t, uint32_t>> extents;  // offset, size
    for (unsigned i = 0; i < count; ++i) {
        extents.emplace_back(Read32(bytes, kIconHeaderSize + i * kIconEntrySize + 12),
                             Read32(bytes, kIconHeaderSize + i * kIconEntrySize + 8));
    }
    std::sort(extents.begin(), extents.end());
    for (size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].first - extents[i - 1].first < extents[i - 1].second) {
            return Fail(error, "two images of the icon file overlap");
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        size_t entry = kIconHeaderSize + i * kIconEntrySize;
        uint32_t size = Read32(bytes, entry + 8);
        uint32_t offset = Read32(bytes, entry + 12);
        std::string which = "image " + std::to_string(i + 1) + " of the icon file";
        if (offset < directoryEnd || offset > bytes.size() || bytes.size() - offset < size) {
            return Fail(error, which + " lies outside the file");
        }
        IconImage image;
        image.width = bytes[entry];
        image.height = bytes[entry + 1];
        image.colors = bytes[entry + 2];
        image.planes = static_cast<uint16_t>(Read16(bytes, entry + 4));
        image.bitCount = static_cast<uint16_t>(Read16(bytes, entry + 6));
        image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        bool png = size >= 8 + 25 && memcmp(image.data.data(), kPngSignature, 8) == 0;
        if (png) {
            // The IHDR chunk comes first: length 13, "IHDR", width, height, bit depth, colour type.
            if (ReadBig32(image.data, 8) != 13 || memcmp(&image.data[12], "IHDR", 4) != 0) {
                return Fail(error, which + " is a damaged PNG image");
            }
            image.planes = 1;
            if (image.bitCount == 0) {
                image.bitCount = 32;
            }
        } else {
            uint32_t header = size >= 4 ? Read32(image.data, 0) : 0;
            if (size < kBitmapHeaderMin || header < kBitmapHeaderMin || header > size) {
                return Fail(error, which + " is neither a bitmap nor a PNG image");
            }
            if (image.bitCount == 0) {
                image.planes = 1;
                image.bitCount = static_cast<uint16_t>(Read16(image.data, 14));
            }
        }
        images->push_back(std::move(image));
    }
    return true;
}

std::vector<uint16_t> IconIdsOfGroup(const std::vector<unsigned char>& group) {
    std::vector<uint16_t> ids;
    if (group.size() >= kIconHeaderSize) {
        unsigned count = Read16(group, 4);
        for (unsigned i = 0; i < count && kIconHeaderSize + (i + 1) * kGroupEntrySize <= group.size(); ++i) {
            ids.push_back(static_cast<uint16_t>(Read16(group, kIconHeaderSize + i * kGroupEntrySize + 12)));
        }
    }
    return ids;
}

bool IsIconOf(const Resource& r, const std::vector<uint16_t>& ids) {
    return !r.type.named && r.type.id == kResourceIcon && !r.name.named &&
           std::find(ids.begin(), ids.end(), r.name.id) != ids.end();
}

bool ReplaceIcon(const std::vector<unsigned char>& iconFile, std::vector<Resource>* resources, std::string* error) {
    std::vector<IconImage> images;
    if (!ReadIconImages(iconFile, &images, error)) {
        return false;
    }
    auto group = std::find_if(resources->begin(), resources->end(),
                              [](const Resource& r) { return !r.type.named && r.type.id == kResourceGroupIcon; });
    if (group == resources->end()) {
        return Fail(error, "the stub has no icon group");
    }
    Resource newGroup = *group;
    std::vector<uint16_t> oldIds = IconIdsOfGroup(group->data);
    resources->erase(
        std::remove_if(resources->begin(), resources->end(), [&](const Resource& r) { return IsIconOf(r, oldIds); }),
        resources->end());
    group = std::find_if(resources->begin(), resources->end(),
                         [](const Resource& r) { return !r.type.named && r.type.id == kResourceGroupIcon; });
    resources->erase(group);
    newGroup.data.clear();
    Append16(&newGroup.data, 0);
    Append16(&newGroup.data, 1);
    Append16(&newGroup.data, static_cast<uint32_t>(images.size()));
    uint16_t nextId = 1;
    for (IconImage& image : images) {
        while (std::any_of(resources->begin(), resources->end(),
                           [&](const Resource& r) { return IsIconOf(r, {nextId}); })) {
            ++nextId;
        }
        newGroup.data.push_back(image.width);
        newGroup.data.push_back(image.height);
        newGroup.data.push_back(image.colors);
        newGroup.data.push_back(0);
        Append16(&newGroup.data, image.planes);
        Append16(&newGroup.data, image.bitCount);
        Append32(&newGroup.data, static_cast<uint32_t>(image.data.size()));
        Append16(&newGroup.data, nextId);
        Resource icon;
        icon.type = ResourceId(kResourceIcon);
        icon.name = ResourceId(nextId);
        icon.language = newGroup.language;
        icon.data = std::move(image.data);
        resources->push_back(std::move(icon));
        ++nextId;
    }
    resources->push_back(std::move(newGroup));
    return true;
}

// --- Version block -------------------------------------------------------------------------------
// A node: total length, value length, type (1: text), a NUL-terminated UTF-16 key, padding to 4, the
// value, padding to 4, then the child nodes, each starting on a 4-byte boundary.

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
    uint32_t length = Read16(b, at);
    if (length < 6 || length > limit - at) {
        return false;
    }
    node->end = at + length;
    node->valueLength = Read16(b, at + 2);
    node->type = Read16(b, at + 4);
    node->key.clear();
    size_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > node->end) {
            return false;
        }
        char16_t c = static_cast<char16_t>(Read16(b, p));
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

struct VersionContents {
    std::vector<unsigned char> fixed;  // VS_FIXEDFILEINFO
    std::vector<std::pair<std::u16string, std::u16string>> texts;
};

// The fixed information and the texts of the first string table.
bool ReadVersionBlock(const std::vector<unsigned char>& b, VersionContents* contents) {
    VersionNode root;
    if (!ReadVersionNode(b, 0, b.size(), &root) || root.key != u"VS_VERSION_INFO" ||
        root.valueLength != kFixedInfoSize || Read32(b, root.valueOffset) != kFixedSignature) {
        return false;
    }
    contents->fixed.assign(b.begin() + root.valueOffset, b.begin() + root.valueOffset + kFixedInfoSize);
    for (size_t at = root.childrenOffset; at + 6 <= root.end;) {
        VersionNode child;
        if (!ReadVersionNode(b, at, root.end, &child)) {
            return false;
        }
        if (child.key == u"StringFileInfo") {
            VersionNode table;
            if (child.childrenOffset < child.end && ReadVersionNode(b, child.childrenOffset, child.end, &table)) {
                for (size_t s = table.childrenOffset; s + 6 <= table.end;) {
                    VersionNode text;
                    if (!ReadVersionNode(b, s, table.end, &text)) {
                        return false;
                    }
                    std::u16string value;
                    for (uint32_t i = 0; i < text.valueLength; ++i) {
                        char16_t c = static_cast<char16_t>(Read16(b, text.valueOffset + 2 * i));
                        if (c == 0) {
                            break;
                        }
                        value.push_back(c);
                    }
                    contents->texts.emplace_back(text.key, value);
                    s = (text.end + 3) & ~size_t{3};
                }
            }
        }
        at = (child.end + 3) & ~size_t{3};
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
        Append16(&node, c);
    }
    Append16(&node, 0);
    PadTo4(&node);
    node.insert(node.end(), value.begin(), value.end());
    for (const std::vector<unsigned char>& child : children) {
        PadTo4(&node);
        node.insert(node.end(), child.begin(), child.end());
    }
    Put16(&node, 0, static_cast<uint32_t>(node.size()));
    Put16(&node, 2, valueLength);
    Put16(&node, 4, type);
    return node;
}

std::vector<unsigned char> WriteVersionBlock(const VersionContents& contents) {
    std::vector<std::vector<unsigned char>> texts;
    for (const auto& text : contents.texts) {
        std::vector<unsigned char> value;
        for (char16_t c : text.second) {
            Append16(&value, c);
        }
        Append16(&value, 0);
        texts.push_back(MakeVersionNode(text.first, 1, static_cast<uint32_t>(text.second.size() + 1), value, {}));
    }
    std::vector<unsigned char> table = MakeVersionNode(u"041004E4", 1, 0, {}, texts);
    std::vector<unsigned char> strings = MakeVersionNode(u"StringFileInfo", 1, 0, {}, {table});
    std::vector<unsigned char> translation;
    Append16(&translation, kItalian);
    Append16(&translation, kCodePage1252);
    std::vector<unsigned char> var = MakeVersionNode(u"Translation", 0, 4, translation, {});
    std::vector<unsigned char> vars = MakeVersionNode(u"VarFileInfo", 1, 0, {}, {var});
    return MakeVersionNode(u"VS_VERSION_INFO", 0, kFixedInfoSize, contents.fixed, {strings, vars});
}

// "a.b.c.d", each part 0-65535, into the two 32-bit halves of a numeric version.
bool ParseNumericVersion(const std::u16string& text, uint32_t* high, uint32_t* low) {
    uint32_t parts[4] = {0, 0, 0, 0};
    unsigned part = 0;
    bool digit = false;
    for (char16_t c : text) {
        if (c == u'.' && digit && part < 3) {
            ++part;
            digit = false;
        } else if (c >= u'0' && c <= u'9' && parts[part] * 10 + (c - u'0') <= 0xFFFF) {
            parts[part] = parts[part] * 10 + (c - u'0');
            digit = true;
        } else {
            return false;
        }
    }
    if (part != 3 || !digit) {
        return false;
    }
    *high = parts[0] << 16 | parts[1];
    *low = parts[2] << 16 | parts[3];
    return true;
}

bool ReplaceVersionTexts(const BrandingOptions& options,
                         std::vector<Resource>* resources,
                         std::vector<std::string>* warnings,
                         std::string* error) {
    auto block = std::find_if(resources->begin(), resources->end(),
                              [](const Resource& r) { return !r.type.named && r.type.id == kResourceVersion; });
    VersionContents contents;
    if (block == resources->end() || !ReadVersionBlock(block->data, &contents)) {
        return Fail(error, "the stub has no readable version block");
    }
    for (const auto& given : options.versionTexts) {
        std::u16string key = Ascii16(given.first.c_str());
        std::u16string value;
        ConvertUtf8ToUtf16(given.second, &value);  // checked when the option was read
        auto existing =
            std::find_if(contents.texts.begin(), contents.texts.end(),
                         [&](const std::pair<std::u16string, std::u16string>& t) { return t.first == key; });
        if (existing != contents.texts.end()) {
            existing->second = value;
        } else {
            contents.texts.emplace_back(key, value);
        }
        // FILEVERSION at offset 8 and PRODUCTVERSION at offset 16 of the fixed information.
        size_t numeric = given.first == "FileVersion" ? 8 : given.first == "ProductVersion" ? 16 : 0;
        if (numeric) {
            uint32_t high, low;
            if (ParseNumericVersion(value, &high, &low)) {
                Put32(&contents.fixed, numeric, high);
                Put32(&contents.fixed, numeric + 4, low);
            } else {
                warnings->push_back(given.first + " \"" + given.second +
                                    "\" is not of the form a.b.c.d: the numeric version stays the stub's");
            }
        }
    }
    std::vector<unsigned char> written = WriteVersionBlock(contents);
    if (written.size() > 0xFFFF) {
        return Fail(error, "the version texts make a version block larger than 64 KiB");
    }
    block->data = written;
    return true;
}

bool RequireAdministrator(std::vector<Resource>* resources, std::string* error) {
    auto manifest = std::find_if(resources->begin(), resources->end(),
                                 [](const Resource& r) { return !r.type.named && r.type.id == kResourceManifest; });
    if (manifest == resources->end()) {
        return Fail(error, "the stub has no manifest");
    }
    std::string text(manifest->data.begin(), manifest->data.end());
    size_t at = std::string::npos;
    for (const char* form : {"level=\"asInvoker\"", "level='asInvoker'"}) {
        at = std::min(at, text.find(form));
    }
    if (at == std::string::npos) {
        return Fail(error, "the stub's manifest asks for no asInvoker level to replace");
    }
    text.replace(at + 7, 9, "requireAdministrator");
    manifest->data.assign(text.begin(), text.end());
    return true;
}

}  // namespace

bool AddVersionText(const std::string& argument, BrandingOptions* options, std::string* error) {
    size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        return Fail(error, "--version-info takes KEY=VALUE, not \"" + argument + "\"");
    }
    std::string key = argument.substr(0, equals);
    std::string value = argument.substr(equals + 1);
    if (std::none_of(std::begin(kVersionKeys), std::end(kVersionKeys), [&](const char* k) { return key == k; })) {
        std::string known;
        for (const char* k : kVersionKeys) {
            known += known.empty() ? k : std::string(", ") + k;
        }
        return Fail(error, "--version-info: unknown key \"" + key + "\" (known: " + known + ")");
    }
    std::u16string text;
    if (value.empty()) {
        return Fail(error, "--version-info " + key + " needs a value");
    }
    if (!ConvertUtf8ToUtf16(value, &text)) {
        return Fail(error, "--version-info " + key + ": the value is not UTF-8 text");
    }
    if (text.size() > kVersionTextMax) {
        return Fail(error, "--version-info " + key + ": the value is longer than " + std::to_string(kVersionTextMax) +
                               " characters");
    }
    for (auto& given : options->versionTexts) {
        if (given.first == key) {
            given.second = value;  // the last one given counts
            return true;
        }
    }
    options->versionTexts.emplace_back(key, value);
    return true;
}

std::vector<std::string> VersionTextKeys() {
    return std::vector<std::string>(std::begin(kVersionKeys), std::end(kVersionKeys));
}

bool CheckIconFile(const std::vector<unsigned char>& bytes, std::string* error) {
    std::vector<IconImage> images;
    return ReadIconImages(bytes, &images, error);
}

bool BrandStub(const BrandingOptions& options,
               const std::vector<unsigned char>& icon,
               std::vector<unsigned char>* stub,
               std::vector<std::string>* warnings,
               std::string* error) {
    PeImage image;
    std::string why;
    if (!ReadPeImage(*stub, &image, &why)) {
        return Fail(error, "the stub cannot be branded: " + why);
    }
    uint32_t rva, size, signature, signatureSize;
    GetPeDirectory(*stub, image, kPeDirectoryResource, &rva, &size);
    GetPeDirectory(*stub, image, kPeDirectorySecurity, &signature, &signatureSize);
    if (signature != 0 || signatureSize != 0) {
        return Fail(error, "the stub is signed; brand an unsigned stub and sign the finished file");
    }
    int index = FindPeSection(image, rva);
    if (rva == 0 || index < 0) {
        return Fail(error, "the stub has no resource section");
    }
    const PeSection& section = image.sections[index];
    std::vector<unsigned char> raw(stub->begin() + section.rawOffset,
                                   stub->begin() + section.rawOffset + section.rawSize);
    std::vector<Resource> resources;
    if (!ReadResources(raw, section.virtualAddress, rva, &resources, &why)) {
        return Fail(error, "the stub's resources cannot be read: " + why);
    }
    if (!options.iconPath.empty() && !ReplaceIcon(icon, &resources, error)) {
        return false;
    }
    if (!options.versionTexts.empty() && !ReplaceVersionTexts(options, &resources, warnings, error)) {
        return false;
    }
    if (options.admin && !RequireAdministrator(&resources, error)) {
        return false;
    }
    std::vector<unsigned char> written = WriteResources(resources, section.virtualAddress);
    uint32_t sectionRva = section.virtualAddress;
    if (!ReplacePeSection(stub, &image, static_cast<unsigned>(index), written, &why)) {
        return Fail(error, "the stub cannot be branded: " + why);
    }
    SetPeDirectory(stub, image, kPeDirectoryResource, sectionRva, static_cast<uint32_t>(written.size()));
    if (stub->size() < ZAVVO_SCAN_START) {
        stub->resize(ZAVVO_SCAN_START, 0);
    }
    // The stub reads its headers from the file's first bytes and looks for the block behind the
    // image they describe; the block goes right behind the branded image.
    if (FindScanStart(stub->data(), static_cast<unsigned>(std::min<size_t>(stub->size(), kImageHeadSize))) !=
        stub->size()) {
        return Fail(error, "the stub cannot be branded: its headers do not lie within its first " +
                               std::to_string(kImageHeadSize) + " bytes, where it reads them");
    }
    StorePeChecksum(stub, image);
    return true;
}
