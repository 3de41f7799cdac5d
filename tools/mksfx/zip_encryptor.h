// Traditional PKWARE encryption, as the writer puts it on a member: three keys seeded with the
// password and stepped by each plain byte, and the 12-byte encryption header in front of the data,
// whose last byte is the member's CRC's high byte (the sizes and the CRC are in the local header, so
// no data descriptor asks for the time's byte instead).
#ifndef ZAVVO_TOOLS_MKSFX_ZIP_ENCRYPTOR_H
#define ZAVVO_TOOLS_MKSFX_ZIP_ENCRYPTOR_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum : uint32_t { kZipEncryptionHeaderSize = 12 };

// The keys of one member's stream: seeded once, then stepped through the header and the data in turn.
struct ZipEncryptor {
    uint32_t keys[3] = {0, 0, 0};  // set by SeedZipEncryptor
};

void SeedZipEncryptor(ZipEncryptor* e, const std::string& password);

// Encrypts count bytes in place, carrying the keys on to the next call.
void EncryptZipBytes(ZipEncryptor* e, unsigned char* bytes, size_t count);

// Seeds e with the password and makes the member's encryption header in header[0,
// kZipEncryptionHeaderSize): 11 random bytes and the CRC's high byte, which a reader checks the
// password against, encrypted. false (with *error) when no random bytes can be drawn.
bool MakeZipEncryptionHeader(ZipEncryptor* e,
                             const std::string& password,
                             uint32_t crc,
                             unsigned char* header,
                             std::string* error);

#endif
