// PE32 headers: the DOS header's pointer to "PE\0\0", the 20-byte file header, the optional header
// (magic 0x10B) with its data directories, and the section table behind it.
#include "tools/common/pe_image.h"

#include <string.h>

#include "engine/byte_order.h"

namespace {

enum : unsigned {
    kDosPointerOffset = 0x3C,
    kFileHeaderSize = 20,
    kSectionEntrySize = 40,
    kOptionalMagic32 = 0x10B,
    // Offsets inside the optional header.
    kOptInitializedData = 8,
    kOptSectionAlignment = 32,
    kOptFileAlignment = 36,
    kOptImageSize = 56,
    kOptChecksum = 64,
    kOptDirectoryCount = 92,
    kOptDirectories = 96,
    kMaxSections = 96,
};

bool Fail(std::string* error, const char* text) {
    *error = text;
    return false;
}

bool IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

bool ReadPeImage(const std::vector<unsigned char>& bytes, PeImage* image, std::string* error) {
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
        return Fail(error, "not a Windows program (no MZ header)");
    }
    uint32_t pe = GetU32At(bytes, kDosPointerOffset);
    if (pe > bytes.size() || bytes.size() - pe < 4 + kFileHeaderSize || memcmp(&bytes[pe], "PE\0\0", 4) != 0) {
        return Fail(error, "no PE header");
    }
    unsigned sections = GetU16At(bytes, pe + 6);
    unsigned optionalSize = GetU16At(bytes, pe + 20);
    image->optionalOffset = pe + 4 + kFileHeaderSize;
    size_t tableOffset = static_cast<size_t>(image->optionalOffset) + optionalSize;
    if (optionalSize < kOptDirectories || tableOffset > bytes.size() ||
        GetU16At(bytes, image->optionalOffset) != kOptionalMagic32) {
        return Fail(error, "not a 32-bit PE image");
    }
    if (sections == 0 || sections > kMaxSections || (bytes.size() - tableOffset) / kSectionEntrySize < sections) {
        return Fail(error, "damaged section table");
    }
    image->sectionAlignment = GetU32At(bytes, image->optionalOffset + kOptSectionAlignment);
    image->fileAlignment = GetU32At(bytes, image->optionalOffset + kOptFileAlignment);
    if (!IsPowerOfTwo(image->sectionAlignment) || !IsPowerOfTwo(image->fileAlignment) ||
        image->fileAlignment > image->sectionAlignment) {
        return Fail(error, "damaged alignments");
    }
    image->directoryCount = GetU32At(bytes, image->optionalOffset + kOptDirectoryCount);
    if (image->directoryCount > (optionalSize - kOptDirectories) / 8) {
        return Fail(error, "damaged data directories");
    }
    image->sections.clear();
    for (unsigned i = 0; i < sections; ++i) {
        size_t at = tableOffset + i * kSectionEntrySize;
        PeSection s;
        s.name.assign(reinterpret_cast<const char*>(&bytes[at]), strnlen(reinterpret_cast<const char*>(&bytes[at]), 8));
        s.virtualSize = GetU32At(bytes, at + 8);
        s.virtualAddress = GetU32At(bytes, at + 12);
        s.rawSize = GetU32At(bytes, at + 16);
        s.rawOffset = GetU32At(bytes, at + 20);
        s.headerOffset = static_cast<unsigned>(at);
        if (s.rawSize != 0 && (s.rawOffset > bytes.size() || bytes.size() - s.rawOffset < s.rawSize)) {
            return Fail(error, "a section lies past the end of the file");
        }
        if (!image->sections.empty() && s.virtualAddress < image->sections.back().virtualAddress) {
            return Fail(error, "sections out of order");
        }
        image->sections.push_back(s);
    }
    return true;
}

void GetPeDirectory(const std::vector<unsigned char>& bytes,
                    const PeImage& image,
                    unsigned index,
                    uint32_t* rva,
                    uint32_t* size) {
    *rva = *size = 0;
    if (index < image.directoryCount) {
        *rva = GetU32At(bytes, image.optionalOffset + kOptDirectories + 8 * index);
        *size = GetU32At(bytes, image.optionalOffset + kOptDirectories + 8 * index + 4);
    }
}

void SetPeDirectory(std::vector<unsigned char>* bytes,
                    const PeImage& image,
                    unsigned index,
                    uint32_t rva,
                    uint32_t size) {
    PutU32At(bytes, image.optionalOffset + kOptDirectories + 8 * index, rva);
    PutU32At(bytes, image.optionalOffset + kOptDirectories + 8 * index + 4, size);
}

int FindPeSection(const PeImage& image, uint32_t rva) {
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection& s = image.sections[i];
        uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t PeImageFileEnd(const PeImage& image) {
    uint32_t end = 0;
    for (const PeSection& s : image.sections) {
        if (s.rawSize != 0 && s.rawOffset + s.rawSize > end) {
            end = s.rawOffset + s.rawSize;
        }
    }
    return end;
}

bool ReplacePeSection(std::vector<unsigned char>* bytes,
                      PeImage* image,
                      unsigned index,
                      const std::vector<unsigned char>& data,
                      std::string* error) {
    PeSection& target = image->sections[index];
    for (size_t i = index + 1; i < image->sections.size(); ++i) {
        if (image->sections[i].name != ".reloc") {
            return Fail(error, "a section other than .reloc follows the one to replace");
        }
    }
    uint32_t end = PeImageFileEnd(*image);
    if (target.rawOffset + target.rawSize != end && index + 1 == image->sections.size()) {
        return Fail(error, "the last section does not end the image");
    }
    // The file is cut at the section's start and written again from there: the headers and the
    // raw data of every section before it must lie in front of it.
    if (target.rawOffset < image->sections.back().headerOffset + kSectionEntrySize) {
        return Fail(error, "the section to replace overlaps the headers");
    }
    for (size_t i = 0; i < index; ++i) {
        const PeSection& s = image->sections[i];
        if (s.rawSize != 0 && s.rawOffset + s.rawSize > target.rawOffset) {
            return Fail(error, "a section before the one to replace lies behind it in the file");
        }
    }
    // What follows the replaced section, kept in order: each section's raw bytes.
    std::vector<std::vector<unsigned char>> tail;
    for (size_t i = index + 1; i < image->sections.size(); ++i) {
        const PeSection& s = image->sections[i];
        tail.emplace_back(bytes->begin() + s.rawOffset, bytes->begin() + s.rawOffset + s.rawSize);
    }
    uint32_t oldRaw = target.rawSize;
    bytes->resize(target.rawOffset);
    target.virtualSize = static_cast<uint32_t>(data.size());
    target.rawSize = AlignUp(target.virtualSize, image->fileAlignment);
    bytes->insert(bytes->end(), data.begin(), data.end());
    bytes->resize(target.rawOffset + target.rawSize, 0);
    uint32_t nextAddress = AlignUp(target.virtualAddress + target.virtualSize, image->sectionAlignment);
    for (size_t i = index + 1; i < image->sections.size(); ++i) {
        PeSection& s = image->sections[i];
        uint32_t oldAddress = s.virtualAddress;
        s.virtualAddress = nextAddress;
        s.rawOffset = s.rawSize ? static_cast<uint32_t>(bytes->size()) : 0;
        const std::vector<unsigned char>& raw = tail[i - index - 1];
        bytes->insert(bytes->end(), raw.begin(), raw.end());
        for (unsigned d = 0; d < image->directoryCount; ++d) {
            uint32_t rva, size;
            GetPeDirectory(*bytes, *image, d, &rva, &size);
            if (d != kPeDirectorySecurity && rva >= oldAddress && rva - oldAddress < s.virtualSize) {
                SetPeDirectory(bytes, *image, d, rva - oldAddress + s.virtualAddress, size);
            }
        }
        nextAddress = AlignUp(s.virtualAddress + s.virtualSize, image->sectionAlignment);
    }
    for (const PeSection& s : image->sections) {
        PutU32At(bytes, s.headerOffset + 8, s.virtualSize);
        PutU32At(bytes, s.headerOffset + 12, s.virtualAddress);
        PutU32At(bytes, s.headerOffset + 16, s.rawSize);
        PutU32At(bytes, s.headerOffset + 20, s.rawOffset);
    }
    PutU32At(bytes, image->optionalOffset + kOptImageSize, nextAddress);
    uint32_t initialized = GetU32At(*bytes, image->optionalOffset + kOptInitializedData);
    PutU32At(bytes, image->optionalOffset + kOptInitializedData, initialized - oldRaw + target.rawSize);
    return true;
}

void StartPeChecksum(PeChecksum* c, uint32_t field) {
    c->sum = 0;
    c->length = 0;
    c->fieldWord = field / 4;
}

void AddPeChecksumBytes(PeChecksum* c, const unsigned char* bytes, size_t count) {
    uint64_t sum = c->sum;
    uint64_t word = c->length / 4;
    size_t at = 0;
    for (; at + 4 <= count; at += 4, ++word) {
        if (word != c->fieldWord) {
            sum += bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
            sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
        }
    }
    if (at < count && word != c->fieldWord) {  // the last word, padded with zeros
        uint32_t last = 0;
        for (unsigned k = 0; at + k < count; ++k) {
            last |= static_cast<uint32_t>(bytes[at + k]) << (8 * k);
        }
        sum += last;
        sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
    }
    c->sum = sum;
    c->length += count;
}

uint32_t FinishPeChecksum(const PeChecksum& c) {
    uint64_t sum = (c.sum & 0xFFFF) + (c.sum >> 16);
    sum = (sum + (sum >> 16)) & 0xFFFF;
    return static_cast<uint32_t>(sum + c.length);
}

uint32_t ComputePeChecksum(const std::vector<unsigned char>& bytes, const PeImage& image) {
    PeChecksum c;
    StartPeChecksum(&c, image.optionalOffset + kOptChecksum);
    AddPeChecksumBytes(&c, bytes.data(), bytes.size());
    return FinishPeChecksum(c);
}

void StorePeChecksum(std::vector<unsigned char>* bytes, const PeImage& image) {
    PutU32At(bytes, image.optionalOffset + kOptChecksum, ComputePeChecksum(*bytes, image));
}
