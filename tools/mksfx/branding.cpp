// Branding a stub. The icon group keeps the stub's own name (the windows load their icon by it) and
// gets the .ico's images as new icon resources; the version block is written anew with the given
// texts only; the manifest's identity takes the product name, and its level attribute changes from
// asInvoker to requireAdministrator for --admin.
#include "tools/mksfx/branding.h"

#include <string.h>

#include <algorithm>

#include "engine/byte_order.h"
#include "resources/sfx_layout.h"
#include "shell/image_extent.h"
#include "tools/common/pe_image.h"
#include "tools/common/pe_resources.h"
#include "tools/common/version_block.h"

namespace {

enum : unsigned {
    kIconHeaderSize = 6,
    kIconEntrySize = 16,
    kGroupEntrySize = 14,
    kBitmapHeaderMin = 40,
    kIconImagesMax = 256,    // far above any real icon; each image becomes a resource of its own
    kVersionTextMax = 1024,  // UTF-16 units of one text; the whole block must stay below 64 KiB
};

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The constant false lets a caller set the message and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Widens char by char without decoding, so it is right for ASCII only; the version keys are ASCII.
std::u16string Ascii16(const char* text) {
    return std::u16string(text, text + strlen(text));
}

// --- Icons ---------------------------------------------------------------------------------------

struct IconImage {
    // Copied from the directory entry as they are. In a width or height byte, 0 means 256.
    unsigned char width, height, colors;
    uint16_t planes, bitCount;
    std::vector<unsigned char> data;
};

bool ReadIconImages(const std::vector<unsigned char>& bytes, std::vector<IconImage>* images, std::string* error) {
    if (bytes.size() < kIconHeaderSize || GetU16At(bytes, 0) != 0 || GetU16At(bytes, 2) != 1) {
        return Fail(error, "not an icon file (no .ico header)");
    }
    unsigned count = GetU16At(bytes, 4);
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
        extents.emplace_back(GetU32At(bytes, kIconHeaderSize + i * kIconEntrySize + 12),
                             GetU32At(bytes, kIconHeaderSize + i * kIconEntrySize + 8));
    }
    std::sort(extents.begin(), extents.end());
    for (size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].first - extents[i - 1].first < extents[i - 1].second) {
            return Fail(error, "two images of the icon file overlap");
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        size_t entry = kIconHeaderSize + i * kIconEntrySize;
        uint32_t size = GetU32At(bytes, entry + 8);
        uint32_t offset = GetU32At(bytes, entry + 12);
        std::string which = "image " + std::to_string(i + 1) + " of the icon file";
        if (offset < directoryEnd || offset > bytes.size() || bytes.size() - offset < size) {
            return Fail(error, which + " lies outside the file");
        }
        IconImage image;
        image.width = bytes[entry];
        image.height = bytes[entry + 1];
        image.colors = bytes[entry + 2];
        image.planes = static_cast<uint16_t>(GetU16At(bytes, entry + 4));
        image.bitCount = static_cast<uint16_t>(GetU16At(bytes, entry + 6));
        image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        bool png = size >= 8 + 25 && memcmp(image.data.data(), kPngSignature, 8) == 0;
        if (png) {
            // The IHDR chunk comes first: length 13, "IHDR", width, height, bit depth, colour type.
            if (GetBigU32At(image.data, 8) != 13 || memcmp(&image.data[12], "IHDR", 4) != 0) {
                return Fail(error, which + " is a damaged PNG image");
            }
            image.planes = 1;
            if (image.bitCount == 0) {
                image.bitCount = 32;
            }
        } else {
            uint32_t header = size >= 4 ? GetU32At(image.data, 0) : 0;
            if (size < kBitmapHeaderMin || header < kBitmapHeaderMin || header > size) {
                return Fail(error, which + " is neither a bitmap nor a PNG image");
            }
            if (image.bitCount == 0) {
                image.planes = 1;
                image.bitCount = static_cast<uint16_t>(GetU16At(image.data, 14));
            }
        }
        images->push_back(std::move(image));
    }
    return true;
}

std::vector<uint16_t> IconIdsOfGroup(const std::vector<unsigned char>& group) {
    std::vector<uint16_t> ids;
    if (group.size() >= kIconHeaderSize) {
        unsigned count = GetU16At(group, 4);
        for (unsigned i = 0; i < count && kIconHeaderSize + (i + 1) * kGroupEntrySize <= group.size(); ++i) {
            ids.push_back(static_cast<uint16_t>(GetU16At(group, kIconHeaderSize + i * kGroupEntrySize + 12)));
        }
    }
    return ids;
}

// Icon resources are matched by numeric id; one with a text name never belongs to a group, whose
// entries can hold only numbers.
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
    AppendU16(&newGroup.data, 0);
    AppendU16(&newGroup.data, 1);
    AppendU16(&newGroup.data, static_cast<uint32_t>(images.size()));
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
        AppendU16(&newGroup.data, image.planes);
        AppendU16(&newGroup.data, image.bitCount);
        AppendU32(&newGroup.data, static_cast<uint32_t>(image.data.size()));
        AppendU16(&newGroup.data, nextId);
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

// The standard texts of a version block, in the order a branded block holds them.
const char* const kVersionKeys[] = {"Comments",     "CompanyName",    "FileDescription", "FileVersion",
                                    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
                                    "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild"};

const std::string* GivenText(const BrandingOptions& options, const std::string& key) {
    for (const auto& given : options.versionTexts) {
        if (given.first == key) {
            return &given.second;
        }
    }
    return nullptr;
}

// The numeric version behind a FileVersion or ProductVersion text: --numeric-version when given, else
// the text itself (checked by CheckVersionNumbers), else the other version's text; false when none.
bool NumericVersionFor(const BrandingOptions& options, const char* key, const char* other, uint32_t parts[4]) {
    if (!options.numericVersion.empty()) {
        return ParseNumericVersion(options.numericVersion, parts);
    }
    for (const char* k : {key, other}) {
        const std::string* text = GivenText(options, k);
        if (text && ParseNumericVersion(*text, parts)) {
            return true;
        }
    }
    return false;
}

// A branded block holds the publisher's texts and nothing of the stub's: the fixed information keeps
// the stub's flags, OS and file type, its numbers become the publisher's (0.0.0.0 when none is given).
bool ReplaceVersionBlock(const BrandingOptions& options, std::vector<Resource>* resources, std::string* error) {
    auto block = std::find_if(resources->begin(), resources->end(),
                              [](const Resource& r) { return !r.type.named && r.type.id == kResourceVersion; });
    VersionBlock contents;
    if (block == resources->end() || !ReadVersionBlock(block->data, &contents)) {
        return Fail(error, "the stub has no readable version block");
    }
    contents.texts.clear();
    for (const char* key : kVersionKeys) {
        const std::string* text = GivenText(options, key);
        if (text) {
            std::u16string value;
            ConvertUtf8ToUtf16(*text, &value);  // checked when the option was read
            contents.texts.emplace_back(Ascii16(key), value);
        }
    }
    uint32_t parts[4] = {0, 0, 0, 0};
    uint32_t none[4] = {0, 0, 0, 0};
    SetNumericVersion(&contents, kFixedFileVersion,
                      NumericVersionFor(options, "FileVersion", "ProductVersion", parts) ? parts : none);
    SetNumericVersion(&contents, kFixedProductVersion,
                      NumericVersionFor(options, "ProductVersion", "FileVersion", parts) ? parts : none);
    std::vector<unsigned char> written = WriteVersionBlock(contents);
    if (written.size() > 0xFFFF) {
        return Fail(error, "the version texts make a version block larger than 64 KiB");
    }
    block->data = written;
    return true;
}

// --- Manifest ------------------------------------------------------------------------------------

// The assembly name of a branded file: the product name with every run of characters other than
// ASCII letters, digits, "-" and "_" made one ".", none at either end (the characters every
// Windows version takes in an assembly name). Empty when nothing of the name is left.
std::string AssemblyNameOf(const std::string& productName) {
    std::string name;
    bool dot = false;
    for (unsigned char c : productName) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain) {
            dot = !name.empty();
            continue;
        }
        if (dot) {
            name.push_back('.');
            dot = false;
        }
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// The value of attribute in the first element named element, as the span [*start, *end) of text.
bool FindAttribute(const std::string& text, const char* element, const char* attribute, size_t* start, size_t* end) {
    size_t at = text.find(std::string("<") + element);
    size_t close = at == std::string::npos ? at : text.find('>', at);
    if (close == std::string::npos) {
        return false;
    }
    for (char quote : {'"', '\''}) {
        std::string form = std::string(" ") + attribute + "=" + quote;
        size_t found = text.find(form, at);
        if (found != std::string::npos && found < close) {
            *start = found + form.size();
            *end = text.find(quote, *start);
            return *end != std::string::npos && *end < close;
        }
    }
    return false;
}

bool ReplaceManifest(const BrandingOptions& options,
                     std::vector<Resource>* resources,
                     std::vector<std::string>* warnings,
                     std::string* error) {
    auto manifest = std::find_if(resources->begin(), resources->end(),
                                 [](const Resource& r) { return !r.type.named && r.type.id == kResourceManifest; });
    if (manifest == resources->end()) {
        return Fail(error, "the stub has no manifest");
    }
    std::string text(manifest->data.begin(), manifest->data.end());
    size_t start, end;
    if (options.admin) {
        if (!FindAttribute(text, "requestedExecutionLevel", "level", &start, &end) ||
            text.compare(start, end - start, "asInvoker") != 0) {
            return Fail(error, "the stub's manifest asks for no asInvoker level to replace");
        }
        text.replace(start, end - start, "requireAdministrator");
    }
    if (options.Branded()) {
        // The stub's own identity goes; the assembly version stays the stub's, the program that runs.
        const std::string* product = GivenText(options, "ProductName");
        std::string name = product ? AssemblyNameOf(*product) : "";
        if (!FindAttribute(text, "assemblyIdentity", "name", &start, &end)) {
            return Fail(error, "the stub's manifest has no assembly identity");
        }
        if (product && name.empty()) {
            warnings->push_back("ProductName \"" + *product +
                                "\" holds no ASCII letter or digit: the manifest's identity is \"Application\"");
        }
        text.replace(start, end - start, name.empty() ? "Application" : name);
    }
    manifest->data.assign(text.begin(), text.end());
    return true;
}

}  // namespace

// Checks one argument and stores it in options, which stay unchanged on failure.
// ReplaceVersionTexts relies on the UTF-8 check made here.
bool AddVersionText(const std::string& argument, BrandingOptions* options, std::string* error) {
    // The first equals sign divides the argument, so a value may contain more of them:
    // "Comments=a=b" gives the value "a=b".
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
    // Counted in UTF-16 units, so a character that needs a surrogate pair counts as two.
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
    // The UTF-8 form is kept; the converted text served only for the checks.
    options->versionTexts.emplace_back(key, value);
    return true;
}

std::vector<std::string> VersionTextKeys() {
    return std::vector<std::string>(std::begin(kVersionKeys), std::end(kVersionKeys));
}

bool SetNumericVersionOption(const std::string& value, BrandingOptions* options, std::string* error) {
    uint32_t parts[4];
    if (!ParseNumericVersion(value, parts)) {
        return Fail(error, "--numeric-version takes four numbers of at most 65,535 (a.b.c.d), not \"" + value + "\"");
    }
    options->numericVersion = value;
    return true;
}

bool CheckVersionNumbers(const BrandingOptions& options, std::string* error) {
    if (!options.numericVersion.empty()) {
        return true;
    }
    for (const char* key : {"FileVersion", "ProductVersion"}) {
        const std::string* text = GivenText(options, key);
        uint32_t parts[4];
        if (text && !ParseNumericVersion(*text, parts)) {
            return Fail(error, std::string("--version-info ") + key + "=" + *text +
                                   ": Windows reads a version as four numbers of at most 65,535 (a.b.c.d); "
                                   "give one, or give the numeric version with --numeric-version a.b.c.d and "
                                   "the text stands as written");
        }
    }
    return true;
}

// Applies the same checks as ReplaceIcon and drops the images, so an icon file can be refused
// before there is a stub to change.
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
    if (options.Branded() && !ReplaceVersionBlock(options, &resources, error)) {
        return false;
    }
    if (!ReplaceManifest(options, &resources, warnings, error)) {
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
    StorePeChecksum(stub, image);  // of the image alone; the output's is stored over the whole file
    return true;
}
