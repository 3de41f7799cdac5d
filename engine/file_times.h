// The engine's time arithmetic: Unix times (signed 32-bit seconds since 1970-01-01 UTC) inside the
// engine, DOS date and time (local, 2-second steps, date in the high half) from the archive, and
// FILETIME values (100 ns since 1601-01-01 UTC, in a uint64_t) at the file-system calls.
#ifndef ZAVVO_ENGINE_FILE_TIMES_H
#define ZAVVO_ENGINE_FILE_TIMES_H

#include <stdint.h>

#include "engine/internal.h"

const uint64_t kUnixEpochFileTime = 0x019DB1DED53E8000ull;  // 1970-01-01 00:00:00 UTC
const uint64_t kLastUnixFileTime = 0x0236485ED4A5E980ull;   // 2106-02-07 06:28:15 UTC = Unix 0xFFFFFFFF
const int32_t kDosEpochUnix = 315532800;                    // 1980-01-01 00:00:00 UTC, floor of local times
const uint32_t kRootDirectoryDosTime = 0x00210000;          // 1980-01-01 00:00:00 local

// DOS date and time (local) to Unix time through the system's time zone; never negative.
int32_t DosDateTimeToUnix(uint32_t dosDateTime);
// t is taken as unsigned, so every 32-bit value up to 2106 has its FILETIME.
uint64_t UnixTimeToFileTime(int32_t t);
// 0 before 1970, 0xFFFFFFFF (-1) after 2106-02-07 06:28:15; otherwise whole seconds.
int32_t FileTimeToUnixTime(uint64_t fileTime);
// Through local time and DOS resolution, exactly as a member's DOS time is converted.
int32_t FileTimeToUnixViaDos(uint64_t fileTime);
// The local wall-clock time of t (at least 1980-01-01) counted as seconds since 1970 as if it were UTC.
int32_t UtcToLocalSeconds(int32_t t);
// fileTime holds UnixTimeToFileTime(t); corrects it so that a local-time volume, which adds the zone's
// present offset whatever the date, ends up storing t's own local time.
void AdjustForLocalVolume(int32_t t, uint64_t* fileTime);

#endif
