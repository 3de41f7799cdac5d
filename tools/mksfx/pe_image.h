// The few facts of a 32-bit PE image that branding a stub needs: its section table, its data
// directories and its checksum, read from and written back into the image bytes. Every offset read
// from the image is checked against the bytes held before it is used.
#ifndef ZAVVO_TOOLS_MKSFX_PE_IMAGE_H
#define ZAVVO_TOOLS_MKSFX_PE_IMAGE_H

#include <stdint.h>

#include <string>
#include <vector>

enum PeDirectory : unsigned {
    kPeDirectoryResource = 2,
    kPeDirectorySecurity = 4,
    kPeDirectoryRelocation = 5,
};

struct PeSection {
    std::string name;
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
    unsigned headerOffset;  // of its 40-byte entry in the section table
};

struct PeImage {
    unsigned optionalOffset;  // of the optional header
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    uint32_t directoryCount;
    std::vector<PeSection> sections;
};

// Reads the headers of a PE32 image. False, with the reason in *error, when they are not sound.
bool ReadPeImage(const std::vector<unsigned char>& bytes, PeImage* image, std::string* error);

// Data directory entry index: its RVA and size (0, 0 when the image has fewer entries).
void GetPeDirectory(const std::vector<unsigned char>& bytes,
                    const PeImage& image,
                    unsigned index,
                    uint32_t* rva,
                    uint32_t* size);
void SetPeDirectory(std::vector<unsigned char>* bytes,
                    const PeImage& image,
                    unsigned index,
                    uint32_t rva,
                    uint32_t size);

// The section whose virtual range holds rva, or -1.
int FindPeSection(const PeImage& image, uint32_t rva);

// The file offset where the last section's raw data ends: where data behind the image begins.
uint32_t PeImageFileEnd(const PeImage& image);

// Replaces the raw data of section index with data (its virtual size becomes data's size) and moves
// the sections behind it, which must be relocation data only, to follow it. Updates the section
// table, the data directories that point into moved sections, SizeOfImage and SizeOfInitializedData;
// the bytes behind the last section are dropped. False, with the reason in *error, when not possible.
bool ReplacePeSection(std::vector<unsigned char>* bytes,
                      PeImage* image,
                      unsigned index,
                      const std::vector<unsigned char>& data,
                      std::string* error);

// Computes the PE checksum of bytes (the checksum field counted as zero) and stores it.
uint32_t ComputePeChecksum(const std::vector<unsigned char>& bytes, const PeImage& image);
void StorePeChecksum(std::vector<unsigned char>* bytes, const PeImage& image);

uint32_t AlignUp(uint32_t value, uint32_t alignment);

#endif
