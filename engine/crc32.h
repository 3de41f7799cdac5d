// CRC-32 (the ZIP polynomial, reflected) over the members' output, and the table the key schedule of
// the traditional decryption shares.
#ifndef ZAVVO_ENGINE_CRC32_H
#define ZAVVO_ENGINE_CRC32_H

#include <stdint.h>

#include "engine/internal.h"

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* bytes, unsigned count);
const uint32_t* AcquireCrcTable(void);
void ReleaseCrcTable(void);

#endif
