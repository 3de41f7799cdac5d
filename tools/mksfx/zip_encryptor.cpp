// The keys step through the CRC-32 table of zlib, the same polynomial the members' CRCs use.
#include "tools/mksfx/zip_encryptor.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <zlib.h>

namespace {

void StepEncryptor(ZipEncryptor* e, const z_crc_t* table, unsigned char plain) {
    uint32_t* keys = e->keys;
    keys[0] = table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813 + 1;
    keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
}

}  // namespace

void SeedZipEncryptor(ZipEncryptor* e, const std::string& password) {
    const z_crc_t* table = get_crc_table();
    e->keys[0] = 0x12345678;
    e->keys[1] = 0x23456789;
    e->keys[2] = 0x34567890;
    for (unsigned char c : password) {
        StepEncryptor(e, table, c);
    }
}

void EncryptZipBytes(ZipEncryptor* e, unsigned char* bytes, size_t count) {
    const z_crc_t* table = get_crc_table();
    for (size_t i = 0; i < count; ++i) {
        uint32_t t = (e->keys[2] | 2) & 0xFFFF;
        unsigned char plain = bytes[i];
        bytes[i] = static_cast<unsigned char>(plain ^ ((t * (t ^ 1)) >> 8));
        StepEncryptor(e, table, plain);
    }
}

bool MakeZipEncryptionHeader(ZipEncryptor* e,
                             const std::string& password,
                             uint32_t crc,
                             unsigned char* header,
                             std::string* error) {
    SeedZipEncryptor(e, password);
    const size_t random = kZipEncryptionHeaderSize - 1;
    if (getrandom(header, random, 0) != static_cast<ssize_t>(random)) {
        *error = std::string("cannot draw the encryption header: ") + strerror(errno);
        return false;
    }
    header[random] = static_cast<unsigned char>(crc >> 24);
    EncryptZipBytes(e, header, kZipEncryptionHeaderSize);
    return true;
}
