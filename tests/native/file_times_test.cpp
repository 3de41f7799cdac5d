// Time arithmetic: DOS date and time, Unix times and FILETIMEs, in real time zones set through TZ.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "engine/file_times.h"
#include "engine/os.h"

namespace {

uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t)(year - 1980) << 25 | (uint32_t)month << 21 | (uint32_t)day << 16 | (uint32_t)hour << 11 |
           (uint32_t)minute << 5 | (uint32_t)(second / 2);
}

// Unix time of a UTC date, computed by the C library.
int32_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return (int32_t)timegm(&t);
}

class FileTimesTest : public ::testing::Test {
  protected:
    void SetZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

const char* kRome = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST_F(FileTimesTest, DosTimeThroughTheZone) {
    struct Row {
        const char* zone;
        uint32_t dos;
        int32_t unix;
    } rows[] = {
        {kRome, Dos(2000, 6, 15, 12, 0, 0), Utc(2000, 6, 15, 10, 0, 0)},  // daylight saving in June
        {kRome, Dos(2000, 1, 15, 12, 0, 0), Utc(2000, 1, 15, 11, 0, 0)},
        {"UTC0", Dos(2000, 6, 15, 12, 0, 58), Utc(2000, 6, 15, 12, 0, 58)},
        {"UTC0", Dos(2000, 2, 29, 0, 0, 0), Utc(2000, 2, 29, 0, 0, 0)},  // a leap day
        {"UTC0", 0, Utc(1979, 12, 31, 0, 0, 0)},                         // month and day 0
        {"UTC0", Dos(2038, 1, 19, 3, 14, 8), 0x7FFFFFFF},                // past the signed range
        {"UTC0", Dos(2107, 12, 31, 23, 59, 58), 0x7FFFFFFF},             // wrapped below the limit
        {"UTC0", Dos(2038, 1, 18, 0, 0, 0), Utc(2038, 1, 18, 0, 0, 0)},
        // A zone without daylight-saving rules still has its offset (it once was left out entirely).
        {"JST-9", Dos(2010, 5, 1, 9, 0, 0), Utc(2010, 5, 1, 0, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.zone << " " << std::hex << row.dos);
        SetZone(row.zone);
        EXPECT_EQ(row.unix, DosDateTimeToUnix(row.dos));
    }
}

TEST_F(FileTimesTest, UnixTimesAndFileTimes) {
    EXPECT_EQ(kUnixEpochFileTime, UnixTimeToFileTime(0));
    EXPECT_EQ(kLastUnixFileTime, UnixTimeToFileTime((int32_t)0xFFFFFFFF));  // taken as unsigned
    EXPECT_EQ(0, FileTimeToUnixTime(kUnixEpochFileTime - 1));
    EXPECT_EQ((int32_t)0xFFFFFFFF, FileTimeToUnixTime(kLastUnixFileTime + 1));
    int32_t t = Utc(2024, 6, 15, 12, 0, 0);
    EXPECT_EQ(t, FileTimeToUnixTime(UnixTimeToFileTime(t) + 9999999));  // whole seconds
}

TEST_F(FileTimesTest, LocalSecondsFollowTheDate) {
    SetZone(kRome);
    EXPECT_EQ(Utc(2000, 6, 15, 12, 0, 0), UtcToLocalSeconds(Utc(2000, 6, 15, 10, 0, 0)));
    EXPECT_EQ(Utc(2000, 1, 15, 12, 0, 0), UtcToLocalSeconds(Utc(2000, 1, 15, 11, 0, 0)));
    EXPECT_EQ(Utc(1980, 1, 1, 1, 0, 0), UtcToLocalSeconds(5));  // floor: 1980-01-01 UTC
}

// Whatever the present season, the corrected FILETIME plus the present offset is the date's own local time.
TEST_F(FileTimesTest, LocalVolumeCorrection) {
    SetZone(kRome);
    for (int32_t t : {Utc(2000, 6, 15, 10, 0, 0), Utc(2000, 1, 15, 11, 0, 0)}) {
        uint64_t f = UnixTimeToFileTime(t);
        AdjustForLocalVolume(t, &f);
        uint64_t stored;
        ASSERT_TRUE(OsFileTimeToLocalFileTime(f, &stored));
        EXPECT_EQ(UnixTimeToFileTime(UtcToLocalSeconds(t)), stored);
    }
}

TEST_F(FileTimesTest, ViaDosHasTwoSecondSteps) {
    SetZone("UTC0");
    EXPECT_EQ(Utc(2000, 6, 15, 12, 0, 0), FileTimeToUnixViaDos(UnixTimeToFileTime(Utc(2000, 6, 15, 12, 0, 1))));
    EXPECT_EQ(Utc(1975, 1, 1, 0, 0, 0), FileTimeToUnixViaDos(UnixTimeToFileTime(Utc(1975, 1, 1, 0, 0, 0))));
}

}  // namespace
