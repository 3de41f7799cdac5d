// The few facts of a 32-bit PE image that branding a stub needs: its section table, its data
// directories and its checksum, read from and written back into the image bytes. Every offset read
// from the image is checked against the bytes held before it is used.
#ifndef ZAVVO_TOOLS_COMMON_PE_IMAGE_H
#define ZAVVO_TOOLS_COMMON_PE_IMAGE_H

#include <stddef.h>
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

// The PE checksum as the standard tools compute it (pefile's generate_checksum, Windows'
// CheckSumMappedFile): the file as 32-bit little-endian words, the last one padded with zeros and
// the word of the checksum field left out, summed with the carry out of 32 bits added back in,
// folded to 16 bits, plus the file's length in bytes. Bytes may come in pieces; every piece but the
// last must be a multiple of 4 bytes long.
struct PeChecksum {
    uint64_t sum;
    uint64_t length;     // bytes added so far
    uint64_t fieldWord;  // index of the word that holds the checksum field
};
void StartPeChecksum(PeChecksum* c, uint32_t field);
void AddPeChecksumBytes(PeChecksum* c, const unsigned char* bytes, size_t count);
uint32_t FinishPeChecksum(const PeChecksum& c);

// Computes the PE checksum of bytes, a whole file, and stores it.
uint32_t ComputePeChecksum(const std::vector<unsigned char>& bytes, const PeImage& image);
void StorePeChecksum(std::vector<unsigned char>* bytes, const PeImage& image);

uint32_t AlignUp(uint32_t value, uint32_t alignment);

#endif
