// Time conversions between DOS date and time, Unix times and FILETIME values. Portable: the time zone
// comes from the C library's localtime and from OsGetTimeZoneInformation, so the same arithmetic runs
// natively and in the stub. Every result is clamped, never an error.
#include "engine/file_times.h"

#include <time.h>

#include "engine/os.h"

namespace {

// Days before each month of a non-leap year; the 13th entry is the year length.
constexpr uint16_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
static_assert(kDaysBeforeMonth[12] == 365, "the table ends with the year length");

const uint32_t kFileTimeUnitsPerSecond = 10000000;
const uint32_t kLateDosValue = 0x74320000;  // DOS 2038-01-18 00:00:00
const int32_t kWrapLimit = 0x70000000;      // late DOS values that convert below this have wrapped

// Seconds since 1970 of a Gregorian date and time taken as UTC; month0 counts from 0.
int32_t GregorianSeconds(int year, int month0, int day, int hour, int minute, int second) {
    int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int32_t days = (day - 1) + kDaysBeforeMonth[month0] + (month0 >= 2 && leap) + (year - 1969) / 4 -
                   (year - 1901) / 100 + (year - 1601) / 400 + (year - 1970) * 365;
    return (int32_t)((uint32_t)days * 86400u + (uint32_t)(hour * 3600 + minute * 60 + second));
}

// A DOS value from 2038-01-18 on whose conversion wrapped becomes -1; every negative value the largest
// Unix time.
int32_t ClampDosResult(uint32_t dosDateTime, int32_t t) {
    if (dosDateTime >= kLateDosValue && t < kWrapLimit) {
        t = -1;
    }
    return t < 0 ? 0x7FFFFFFF : t;
}

}  // namespace

int32_t DosDateTimeToUnix(uint32_t d) {
    int years = (int)(d >> 25) + 10;  // since 1970
    int month = (int)((d >> 21) & 15) - 1;
    if (month < 0) {
        month = 0;  // a month field of 0 counts as January
    }
    if (month > 11) {
        month = 11;  // 13 to 15 are not months: counted as December
    }
    int day = (int)((d >> 16) & 31) - 1;
    int year = years + 1970;
    // The DOS range 1980-2107 has one Gregorian exception to the four-year rule: 2100.
    int32_t days = years * 365 + (years + 1969) / 4 - 492 + kDaysBeforeMonth[month] + day;
    if (month >= 2 && year % 4 == 0 && year != 2100) {
        days++;
    }
    // Unsigned arithmetic: dates after 2038 wrap, and the range rule below recognises them.
    uint32_t seconds = (d >> 11 & 31) * 3600 + (d >> 5 & 63) * 60 + (d & 31) * 2;
    int32_t t = (int32_t)((uint32_t)days * 86400u + seconds);  // the local time as if it were UTC

    OsTimeZone zone;
    // A zone without daylight-saving rules (answer 0) still has its bias; only a failure leaves t local.
    if (OsGetTimeZoneInformation(&zone) >= 0) {
        t = ClampDosResult(d, (int32_t)((uint32_t)t + (uint32_t)(zone.bias * 60)));
        time_t utc = t;
        struct tm* local = localtime(&utc);
        if (local) {
            t = (int32_t)((uint32_t)t + (uint32_t)((local->tm_isdst > 0 ? zone.daylightBias : zone.standardBias) * 60));
        }
    }
    return ClampDosResult(d, t);
}

uint64_t UnixTimeToFileTime(int32_t t) {
    return (uint64_t)(uint32_t)t * kFileTimeUnitsPerSecond + kUnixEpochFileTime;
}

int32_t FileTimeToUnixTime(uint64_t f) {
    if (f < kUnixEpochFileTime) {
        return 0;
    }
    if (f > kLastUnixFileTime) {
        return (int32_t)0xFFFFFFFF;
    }
    // Whole seconds: the same value as splitting the UTC date and counting its days. A 64-bit division
    // would bring libgcc's 288-byte helper (__udivdi3) into the stub; 10,000,000 is 2^7 * 78,125, so the
    // offset (below 2^56) loses its low 7 bits to a shift and the rest is divided by 78,125 in 15-bit
    // digits, each step a 32-bit division whose dividend stays below 2^32 (remainder < 2^17).
    uint64_t units = (f - kUnixEpochFileTime) >> 7;
    const uint32_t kDivisor = kFileTimeUnitsPerSecond >> 7;
    static_assert(kFileTimeUnitsPerSecond % 128 == 0 && kDivisor < 1u << 17, "the digit steps stay in 32 bits");
    uint32_t seconds = 0;
    uint32_t remainder = 0;
    for (int shift = 45; shift >= 0; shift -= 15) {
        uint32_t dividend = remainder << 15 | ((uint32_t)(units >> shift) & 0x7FFF);
        seconds = seconds << 15 | dividend / kDivisor;
        remainder = dividend % kDivisor;
    }
    return (int32_t)seconds;
}

int32_t FileTimeToUnixViaDos(uint64_t f) {
    uint64_t local;
    uint32_t dos;
    // Outside the DOS range (before 1980, after 2107) there is no DOS form: the plain conversion.
    if (!OsFileTimeToLocalFileTime(f, &local) || !OsFileTimeToDosDateTime(local, &dos)) {
        return FileTimeToUnixTime(f);
    }
    return DosDateTimeToUnix(dos);
}

int32_t UtcToLocalSeconds(int32_t t) {
    time_t utc = t < kDosEpochUnix ? kDosEpochUnix : t;
    struct tm* local = localtime(&utc);
    if (!local) {
        return t;
    }
    return GregorianSeconds(local->tm_year + 1900, local->tm_mon, local->tm_mday, local->tm_hour, local->tm_min,
                            local->tm_sec);
}

void AdjustForLocalVolume(int32_t t, uint64_t* f) {
    int32_t localSeconds = UtcToLocalSeconds(t);
    if (localSeconds < kDosEpochUnix) {
        localSeconds = kDosEpochUnix;
    }
    uint64_t trueLocal = UnixTimeToFileTime(localSeconds);
    uint64_t storedLocal;
    if (!OsFileTimeToLocalFileTime(*f, &storedLocal)) {
        return;
    }
    *f = *f + trueLocal - storedLocal;  // Windows adds storedLocal - *f back when it stores the time
}
