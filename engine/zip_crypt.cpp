// Traditional PKWARE encryption: the three-key schedule, the 12-byte encryption header that opens every
// encrypted member's data, and the search for a password that fits it: the password stored earlier in
// the run, then at most three prompts through the callback table, each candidate tried as typed and in
// its OEM and ANSI conversions. Password texts are wiped before their memory is released.
#include "engine/zip_crypt.h"

#include <stdlib.h>
#include <string.h>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/member_output.h"
#include "engine/os.h"

namespace {

const uint32_t kKeyMultiplier = 134775813u;
const unsigned kHeaderSize = 12;

uint32_t CrcByte(const uint32_t* table, uint32_t reg, unsigned byte) {
    if (table) {
        return table[(reg ^ byte) & 0xFF] ^ (reg >> 8);
    }
    reg ^= byte & 0xFF;
    for (int k = 0; k < 8; k++) {
        reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg;
}

const uint32_t* KeyTable(void) {
    return gEngine.crcTable ? gEngine.crcTable : AcquireCrcTable();
}

void WipeText(char* text) {
    if (!text) {
        return;
    }
    volatile char* p = text;
    while (*p) {
        *p++ = 0;
    }
}

void ReleasePasswordText(char* text) {
    WipeText(text);
    free(text);
}

// The byte the 12th plain header byte must equal: the high byte of the local header's DOS time when
// the sizes follow the data (the CRC is not known when the header is written), else the CRC's top byte.
unsigned HeaderCheckValue(void) {
    if (gEngine.member && gEngine.member->sizesInDescriptor) {
        return (gEngine.local.dosDateTime >> 8) & 0xFF;
    }
    return gEngine.local.crc32 >> 24;
}

void DecryptBytes(uint8_t* bytes, unsigned count) {
    while (count--) {
        unsigned plain = (*bytes ^ KeystreamByte()) & 0xFF;
        StepKeys((int)plain);
        *bytes++ = (uint8_t)plain;
    }
}

}  // namespace

void SeedKeys(const char* password) {
    gEngine.decrypt.keys[0] = 0x12345678u;
    gEngine.decrypt.keys[1] = 0x23456789u;
    gEngine.decrypt.keys[2] = 0x34567890u;
    for (const unsigned char* p = (const unsigned char*)password; p && *p; p++) {
        StepKeys(*p);
    }
}

// Advances the keys with one plain byte; answers the byte.
int StepKeys(int plain) {
    const uint32_t* table = KeyTable();
    uint32_t* k = gEngine.decrypt.keys;
    k[0] = CrcByte(table, k[0], (unsigned)plain);
    k[1] = (k[1] + (k[0] & 0xFF)) * kKeyMultiplier + 1;
    k[2] = CrcByte(table, k[2], k[1] >> 24);
    return plain;
}

// The next keystream byte; the keys do not change.
int KeystreamByte(void) {
    uint32_t t = (gEngine.decrypt.keys[2] & 0xFFFF) | 2;
    return (int)(((t * (t ^ 1)) >> 8) & 0xFF);
}

// 0 when password fits the header: the keys then continue with the member's data, and the member
// bytes already in the input buffer are decrypted in place. -1 otherwise (keys left as they are).
int TestPasswordHeader(const uint8_t* header, const char* password) {
    SeedKeys(password);
    unsigned plain = 0;
    for (unsigned i = 0; i < kHeaderSize; i++) {
        plain = (header[i] ^ KeystreamByte()) & 0xFF;
        StepKeys((int)plain);
    }
    if (plain != HeaderCheckValue()) {
        return -1;
    }
    int count = gEngine.inputCount < gEngine.remainingCompressed ? gEngine.inputCount : gEngine.remainingCompressed;
    if (count > 0) {
        DecryptBytes(gEngine.inputPointer, (unsigned)count);
    }
    return 0;
}

// Tries the stored password as it is, then converted to the OEM code page, then to the ANSI code page.
// 0 when one form fits; a copy that cannot be allocated only makes that form fail. The empty password
// is never tried: it is what a declined prompt leaves, and about one header in 256 would pass its check
// byte with it, so a skipped member would be decoded with the wrong keys and reported as damaged.
int TryPassword(const uint8_t* header) {
    const char* stored = gEngine.decrypt.storedPassword;
    if (!stored || !stored[0]) {
        return -1;
    }
    if (TestPasswordHeader(header, stored) == 0) {
        return 0;
    }
    size_t size = strlen(stored) + 1;
    char* copy = (char*)malloc(size);
    if (!copy) {
        return -1;
    }
    memcpy(copy, stored, size);
    OsAnsiToOem(copy);
    int result = TestPasswordHeader(header, copy);
    if (result != 0) {
        memcpy(copy, stored, size);
        OsOemToAnsi(copy);
        result = TestPasswordHeader(header, copy);
    }
    ReleasePasswordText(copy);
    return result;
}

// Reads the member's encryption header and finds a password that fits: 0 found (keys ready, buffered
// data decrypted), 1 none fits (the member is skipped), 5 out of memory.
int CheckMemberPassword(const char* advancePassword) {
    DecryptState* d = &gEngine.decrypt;

    // The header is read with decryption off so that a refill inside it stays cipher text; a fetch past
    // the data yields 0xFF (the low byte of -1), which simply makes the header test fail.
    uint8_t header[kHeaderSize];
    gEngine.member->encrypted = 0;
    LimitInputToMember();
    for (unsigned i = 0; i < kHeaderSize; i++) {
        header[i] = (uint8_t)NextInputByte();
    }
    RestoreInputRemainder();
    gEngine.member->encrypted = 1;

    if (gEngine.newArchive) {
        gEngine.newArchive = 0;
        if (advancePassword && !d->storedPassword) {
            size_t length = strlen(advancePassword);
            size_t size = length + 1 > (size_t)kPasswordSize ? length + 1 : (size_t)kPasswordSize;
            char* copy = (char*)calloc(size, 1);  // room for a later prompt as well
            if (!copy) {
                return kResultPasswordMemory;
            }
            memcpy(copy, advancePassword, length);
            d->storedPassword = copy;
            d->noMorePrompts = 1;
        } else if (!advancePassword) {
            ReleasePasswordText(d->storedPassword);
            d->storedPassword = nullptr;
        }
    }

    if (d->storedPassword) {
        if (TryPassword(header) == 0) {
            return 0;
        }
        if (d->noMorePrompts) {
            return 1;
        }
    } else {
        d->storedPassword = (char*)calloc(kPasswordSize, 1);
        if (!d->storedPassword) {
            return kResultPasswordMemory;
        }
    }

    // The query counts the prompts of this member in retries (2 after the first, one less after each
    // later one) and answers -2 for an empty entry, which also ends the prompting for the program's life.
    char* buffer = d->storedPassword;
    int retries = 0;
    do {
        int answer = gEngine.callbacks.password(&gEngine, &retries, buffer, kPasswordSize,
                                                gEngine.options.archiveFileName, gEngine.name);
        buffer[kPasswordSize - 1] = 0;
        if (answer == kResultPasswordMemory) {
            ReleasePasswordText(buffer);
            d->storedPassword = nullptr;
            return kResultPasswordMemory;
        }
        if (answer != 0) {
            WipeText(buffer);
            retries = 0;
        }
        if (TryPassword(header) == 0) {
            return 0;
        }
        if (answer == -2) {
            d->noMorePrompts = 1;
        }
    } while (retries > 0);
    return 1;
}
