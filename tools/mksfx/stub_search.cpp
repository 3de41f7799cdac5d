// Stub search and stub check of the builder. The version block is found the way Windows finds it:
// the resource directory of the PE image, type RT_VERSION, its first name and language; the block
// is VS_VERSIONINFO with the fixed file information, then StringFileInfo with the texts.
#include "tools/mksfx/stub_search.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/byte_order.h"
#include "resources/sfx_layout.h"
#include "zavvo_version.h"

namespace {

enum : uint32_t {
    kDosNewHeaderOffset = 0x3C,  // e_lfanew
    kCoffSize = 20,
    kCoffSectionCount = 2,
    kCoffOptionalSize = 16,
    kPe32Magic = 0x10B,
    kOptionalDirectoryCount = 92,  // NumberOfRvaAndSizes
    kOptionalDirectories = 96,
    kDirectoryResource = 2,
    kSectionSize = 40,
    kResourceDirectorySize = 16,  // then the named entries, then the id entries, 8 bytes each
    kResourceTypeVersion = 16,    // RT_VERSION
    kSubdirectoryBit = 0x80000000u,
    kFixedInfoSignature = 0xFEEF04BDu,
};
const unsigned kResourceDepthNames = 3;  // type, name, language

struct Image {
    const unsigned char* data;
    size_t size;
    uint32_t sectionTable;  // file offset of the section table
    uint32_t sectionCount;
};

bool Has(const Image& im, uint64_t offset, uint64_t length) {
    return offset <= im.size && length <= im.size - offset;
}

// The file offset of an RVA that lies in a section's raw data, or 0 (never a valid data offset:
// the headers are there).
uint32_t OffsetOf(const Image& im, uint32_t rva, uint32_t length) {
    for (uint32_t i = 0; i < im.sectionCount; ++i) {
        const unsigned char* s = im.data + im.sectionTable + i * kSectionSize;
        uint32_t start = GetU32(s + 12), rawSize = GetU32(s + 16), rawPointer = GetU32(s + 20);
        if (rva >= start && rva - start < rawSize && length <= rawSize - (rva - start)) {
            uint64_t at = static_cast<uint64_t>(rawPointer) + (rva - start);
            return Has(im, at, length) ? static_cast<uint32_t>(at) : 0;
        }
    }
    return 0;
}

// The first entry of a resource directory (or the one with id wanted, when wanted is not 0):
// *entry is its OffsetToData field. Directory offsets count from the resource section's start.
bool ResourceEntry(const Image& im, uint32_t root, uint32_t directory, uint32_t wanted, uint32_t* entry) {
    if (!Has(im, static_cast<uint64_t>(root) + directory, kResourceDirectorySize)) {
        return false;
    }
    const unsigned char* d = im.data + root + directory;
    uint32_t named = GetU16(d + 12), ids = GetU16(d + 14);
    if (!Has(im, static_cast<uint64_t>(root) + directory + kResourceDirectorySize, (named + ids) * 8ull)) {
        return false;
    }
    for (uint32_t i = 0; i < named + ids; ++i) {
        const unsigned char* e = d + kResourceDirectorySize + i * 8;
        if (wanted == 0 || (i >= named && GetU32(e) == wanted)) {
            *entry = GetU32(e + 4);
            return true;
        }
    }
    return false;
}

// The ASCII text of a NUL-terminated UTF-16 string at p within end (other characters as '?').
std::string Narrow(const unsigned char* p, const unsigned char* end, const unsigned char** after) {
    std::string text;
    while (p + 2 <= end) {
        uint32_t c = GetU16(p);
        p += 2;
        if (c == 0) {
            break;
        }
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    *after = p;
    return text;
}

// The value of one String of StringFileInfo, found by its key inside the version block.
std::string FindVersionText(const unsigned char* block, size_t size, const char* key) {
    std::string pattern;
    for (const char* k = key; *k; ++k) {
        pattern += *k;
        pattern += '\0';
    }
    pattern.append(2, '\0');
    for (size_t at = 6; at + pattern.size() <= size; at += 2) {
        if (memcmp(block + at, pattern.data(), pattern.size()) == 0) {
            size_t value = (at + pattern.size() + 3) & ~static_cast<size_t>(3);  // 32-bit aligned
            const unsigned char* after;
            return value < size ? Narrow(block + value, block + size, &after) : std::string();
        }
    }
    return "";
}

std::string VersionText(const StubVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) +
           (v.build ? "." + std::to_string(v.build) : "");
}

std::string DirectoryOfThisProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return "";
    }
    self[n] = 0;
    char* slash = strrchr(self, '/');
    if (!slash) {
        return "";
    }
    *slash = 0;
    return self[0] ? self : "/";
}

}  // namespace

bool ReadStubVersion(const unsigned char* data, size_t size, StubVersion* version) {
    Image im{data, size, 0, 0};
    if (!Has(im, 0, 64) || data[0] != 'M' || data[1] != 'Z') {
        return false;
    }
    uint32_t pe = GetU32(data + kDosNewHeaderOffset);
    if (!Has(im, pe, 4 + kCoffSize) || memcmp(data + pe, "PE\0\0", 4) != 0) {
        return false;
    }
    uint32_t coff = pe + 4, optional = coff + kCoffSize;
    uint32_t optionalSize = GetU16(data + coff + kCoffOptionalSize);
    if (optionalSize < kOptionalDirectories + 8 * (kDirectoryResource + 1) || !Has(im, optional, optionalSize) ||
        GetU16(data + optional) != kPe32Magic ||
        GetU32(data + optional + kOptionalDirectoryCount) <= kDirectoryResource) {
        return false;
    }
    im.sectionCount = GetU16(data + coff + kCoffSectionCount);
    im.sectionTable = optional + optionalSize;
    if (!Has(im, im.sectionTable, static_cast<uint64_t>(im.sectionCount) * kSectionSize)) {
        return false;
    }
    uint32_t resourceRva = GetU32(data + optional + kOptionalDirectories + 8 * kDirectoryResource);
    uint32_t root = resourceRva ? OffsetOf(im, resourceRva, kResourceDirectorySize) : 0;
    if (root == 0) {
        return false;
    }
    // Type RT_VERSION, then its first name, then its first language: a data entry.
    uint32_t entry = 0, directory = 0;
    for (unsigned level = 0; level < kResourceDepthNames; ++level) {
        if (!ResourceEntry(im, root, directory, level == 0 ? uint32_t{kResourceTypeVersion} : 0u, &entry)) {
            return false;
        }
        bool subdirectory = (entry & kSubdirectoryBit) != 0;
        if (subdirectory != (level < kResourceDepthNames - 1)) {
            return false;
        }
        directory = entry & ~kSubdirectoryBit;
    }
    if (!Has(im, static_cast<uint64_t>(root) + directory, 8)) {
        return false;
    }
    uint32_t blockRva = GetU32(data + root + directory), blockSize = GetU32(data + root + directory + 4);
    uint32_t at = OffsetOf(im, blockRva, blockSize);
    if (at == 0 || blockSize < 6) {
        return false;
    }
    // VS_VERSIONINFO: wLength, wValueLength, wType, "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
    const unsigned char* block = data + at;
    const unsigned char* end = block + blockSize;
    const unsigned char* after;
    if (Narrow(block + 6, end, &after) != "VS_VERSION_INFO") {
        return false;
    }
    size_t fixed = (static_cast<size_t>(after - block) + 3) & ~static_cast<size_t>(3);
    if (fixed + 16 > blockSize || GetU32(block + fixed) != kFixedInfoSignature) {
        return false;
    }
    uint32_t high = GetU32(block + fixed + 8), low = GetU32(block + fixed + 12);  // dwFileVersionMS, LS
    version->major = high >> 16;
    version->minor = high & 0xFFFF;
    version->patch = low >> 16;
    version->build = low & 0xFFFF;
    version->productName = FindVersionText(block, blockSize, "ProductName");
    return true;
}

bool FindStub(const std::string& explicitPath, std::string* path, std::string* error) {
    if (!explicitPath.empty()) {
        *path = explicitPath;
        return true;
    }
    const char* environment = getenv("ZAVVO_STUB");
    if (environment && *environment) {
        *path = environment;
        return true;
    }
    std::string self = DirectoryOfThisProgram();
    std::string places[] = {self + "/zavvo-sfx.exe", self + "/../share/zavvo/zavvo-sfx.exe",
                            self + "/../win32/zavvo-sfx.exe"};
    for (const std::string& place : places) {
        struct stat st;
        if (!self.empty() && stat(place.c_str(), &st) == 0) {
            *path = place;
            return true;
        }
    }
    *error =
        "no stub found (looked for zavvo-sfx.exe beside the program, in ../share/zavvo and in ../win32); "
        "give --stub PATH or set ZAVVO_STUB";
    return false;
}

bool LoadZavvoStub(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
    const std::string scanStart = std::to_string(ZAVVO_SCAN_START);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read the stub " + path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "the stub " + path + " is not a file";
        return false;
    }
    if (st.st_size > ZAVVO_SCAN_START) {
        *error = "the stub " + path + " is " + std::to_string(st.st_size) + " bytes, larger than the scan start of " +
                 scanStart + " bytes: the stub would not find its configuration block";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read the stub " + path + ": " + strerror(errno);
        return false;
    }
    // One byte more than a stub may have: a file that grew since the stat is seen as too long.
    bytes->assign(ZAVVO_SCAN_START + 1, 0);
    size_t n = fread(bytes->data(), 1, bytes->size(), f);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        *error = "cannot read the stub " + path + ": " + strerror(errno);
        return false;
    }
    bytes->resize(n);
    if (n != ZAVVO_SCAN_START) {
        *error = "the stub " + path + " is " + std::to_string(n) + " bytes; a stub is exactly " + scanStart +
                 " bytes (the scan start)";
        return false;
    }
    StubVersion version;
    if (!ReadStubVersion(bytes->data(), n, &version) || version.productName != "Zavvo SFX") {
        *error = "the stub " + path + " is not a Zavvo SFX stub (it has no Zavvo SFX version block)";
        return false;
    }
    if (version.major != ZAVVO_VERSION_MAJOR || version.minor != ZAVVO_VERSION_MINOR ||
        version.patch != ZAVVO_VERSION_PATCH || version.build != ZAVVO_VERSION_BUILD) {
        *error = "the stub " + path + " is Zavvo SFX " + VersionText(version) +
                 "; this builder (" ZAVVO_VERSION ") needs the stub of its own version";
        return false;
    }
    return true;
}
