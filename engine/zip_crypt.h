// The traditional PKWARE decryption: the key schedule, the keystream, the 12-byte encryption header's
// check, and the password of a member (stored for the run, or asked for).
#ifndef ZAVVO_ENGINE_ZIP_CRYPT_H
#define ZAVVO_ENGINE_ZIP_CRYPT_H

#include <stdint.h>

#include "engine/internal.h"

void SeedKeys(const char* password);
int StepKeys(int plain);
int KeystreamByte(void);
int CheckMemberPassword(const char* advancePassword);
int TryPassword(const uint8_t* header);
int TestPasswordHeader(const uint8_t* header, const char* password);

#endif
