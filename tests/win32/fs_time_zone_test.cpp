// Time zones and local-time volumes for real: Wine takes its Windows time zone from the TZ variable of
// the Linux process, so each zone runs this program again through a Linux shell (Wine starts Linux
// programs) with TZ set, and the child runs one disabled test. The FAT case also mounts a vfat image on
// a loop device and gives it a drive letter; without root or vfat it is skipped.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/file_finish.h"
#include "engine/file_times.h"
#include "engine/os.h"
#include "engine/output_names.h"
#include "tests/common/silent_host.h"
#include "tests/common/wine_paths.h"

namespace {

const char kFatDrive = 'q';

uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
    return (uint32_t)(year - 1980) << 25 | (uint32_t)month << 21 | (uint32_t)day << 16 | (uint32_t)hour << 11 |
           (uint32_t)minute << 5 | (uint32_t)(second / 2);
}

const int32_t kJune2000TenUtc = 961063200;        // 2000-06-15 10:00:00 UTC
const int32_t kJanuary2000ElevenUtc = 947934000;  // 2000-01-15 11:00:00 UTC
const int32_t kJune2000NoonAsUtc = 961070400;     // 2000-06-15 12:00:00 counted as UTC

class ZoneRun {
  public:
    ZoneRun() {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%szavvo-zone-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
        dir_ = name;
        CreateDirectoryA(dir_.c_str(), 0);
        unixDir_ = UnixPath(dir_);
    }
    ~ZoneRun() {
        for (const char* file : {"run.sh", "log.txt", "done.txt", "fat.img", "stamp.txt"}) {
            DeleteFileA((dir_ + "\\" + file).c_str());
        }
        RemoveDirectoryA((dir_ + "\\mnt").c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    bool InWine() const { return !unixDir_.empty(); }

    // Runs the disabled test `test` in a fresh Wine process under zone; setup and cleanup are shell lines
    // around it (setup may write "skip" to $done and exit). Answers the child's exit status as text.
    std::string Run(const char* zone,
                    const char* test,
                    const std::string& setup = "",
                    const std::string& cleanup = "") {
        char self[MAX_PATH];
        GetModuleFileNameA(0, self, sizeof self);
        std::string done = unixDir_ + "/done.txt";
        std::string script = "dir='" + unixDir_ + "'\ndone=\"$dir/done.txt\"\n" + setup + "\nTZ='" + zone + "' wine '" +
                             self + "' --gtest_also_run_disabled_tests --gtest_filter='" + test +
                             "' >\"$dir/log.txt\" 2>&1 </dev/null\nstatus=$?\n" + cleanup +
                             "\necho $status >\"$done.part\"\nmv \"$done.part\" \"$done\"\n";
        FILE* f = fopen((dir_ + "\\run.sh").c_str(), "wb");
        if (!f) {
            return "no script";
        }
        fputs(script.c_str(), f);
        fclose(f);
        std::string command = "/bin/sh \"" + unixDir_ + "/run.sh\"";
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        if (!CreateProcessA("/bin/sh", &command[0], 0, 0, FALSE, 0, 0, 0, &startup, &process)) {
            return "no shell";
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // A Linux process gives Wine no handle to wait on: the script signals through its done file.
        std::string donePath = dir_ + "\\done.txt";
        for (int waited = 0; waited < 180000; waited += 100) {
            if (GetFileAttributesA(donePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
                std::string status = ReadText(donePath);
                while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) {
                    status.pop_back();
                }
                return status;
            }
            Sleep(100);
        }
        return "timeout";
    }
    std::string Log() const { return ReadText(dir_ + "\\log.txt"); }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
    std::string unixDir_;
};

void ExpectChildPassed(ZoneRun& run, const std::string& status) {
    EXPECT_EQ("0", status) << run.Log();
}

// Child side: msvcrt's localtime must follow the Windows zone, not parse the Linux TZ text.
void FollowWindowsZone() {
    _putenv("TZ=");
    _tzset();
    ResetEngine(&kSilentCallbacks);
    gEngine.member = &gEngine.members[0];
}

TEST(FsTimeZoneTest, RomeWithDaylightSaving) {
    ZoneRun run;
    if (!run.InWine()) {
        GTEST_SKIP() << "needs Wine";
    }
    ExpectChildPassed(run, run.Run("Europe/Rome", "ZoneChild.DISABLED_Rome"));
}

TEST(FsTimeZoneTest, TokyoWithoutDaylightSaving) {
    ZoneRun run;
    if (!run.InWine()) {
        GTEST_SKIP() << "needs Wine";
    }
    ExpectChildPassed(run, run.Run("Asia/Tokyo", "ZoneChild.DISABLED_Tokyo"));
}

TEST(FsTimeZoneTest, FatVolumeStoresLocalTime) {
    ZoneRun run;
    if (!run.InWine()) {
        GTEST_SKIP() << "needs Wine";
    }
    // time_offset gives the kernel Windows' rule for FAT: add the zone's present offset.
    std::string link = std::string("\"$WINEPREFIX/dosdevices/") + kFatDrive + ":\"";
    std::string setup =
        "offset=$(TZ=Europe/Rome date +%z)\n"
        "minutes=$(( ${offset%??} * 60 + ${offset#???} ))\n"
        "{ [ \"$(id -u)\" = 0 ] && [ -n \"$WINEPREFIX\" ] && mkfs.vfat -C \"$dir/fat.img\" 4096 && mkdir -p "
        "\"$dir/mnt\""
        " && mount -o loop,sync,time_offset=$minutes \"$dir/fat.img\" \"$dir/mnt\"; } >/dev/null 2>&1 ||"
        " { echo skip >\"$done\"; exit 0; }\n"
        "rm -f " +
        link + "; ln -s \"$dir/mnt\" " + link + "\nexport ZAVVO_FAT_IMAGE='" + run.Dir() + "\\fat.img'\n";
    std::string cleanup = "rm -f " + link + "\numount \"$dir/mnt\"\n";
    std::string status = run.Run("Europe/Rome", "ZoneChild.DISABLED_Fat", setup, cleanup);
    if (status == "skip") {
        GTEST_SKIP() << "no vfat loop mount here (needs root and vfat)";
    }
    ExpectChildPassed(run, status);
}

TEST(ZoneChild, DISABLED_Rome) {
    FollowWindowsZone();
    OsTimeZone zone;
    int kind = OsGetTimeZoneInformation(&zone);
    EXPECT_TRUE(kind == 1 || kind == 2) << kind;
    EXPECT_EQ(-60, zone.bias);
    EXPECT_EQ(kJune2000TenUtc, DosDateTimeToUnix(Dos(2000, 6, 15, 12, 0, 0)));
    EXPECT_EQ(kJanuary2000ElevenUtc, DosDateTimeToUnix(Dos(2000, 1, 15, 12, 0, 0)));
    EXPECT_EQ(kJune2000NoonAsUtc, UtcToLocalSeconds(kJune2000TenUtc));
    // The correction makes FileTimeToLocalFileTime, which adds the present offset, land on the date's own
    // local time, in whichever season the test runs.
    for (int32_t t : {kJune2000TenUtc, kJanuary2000ElevenUtc}) {
        uint64_t f = UnixTimeToFileTime(t);
        AdjustForLocalVolume(t, &f);
        uint64_t stored;
        ASSERT_TRUE(OsFileTimeToLocalFileTime(f, &stored));
        EXPECT_EQ(UnixTimeToFileTime(UtcToLocalSeconds(t)), stored);
    }
}

TEST(ZoneChild, DISABLED_Tokyo) {
    FollowWindowsZone();
    EXPECT_EQ(-540, [] {
        OsTimeZone zone;
        OsGetTimeZoneInformation(&zone);
        return zone.bias;
    }());
    // 09:00 in Tokyo is midnight UTC, although the zone has no daylight-saving rules.
    EXPECT_EQ(1272672000, DosDateTimeToUnix(Dos(2010, 5, 1, 9, 0, 0)));
}

// The FAT root directory entry of an 8.3 name in the image: its DOS date (high half) and time.
uint32_t RawFatTime(const std::string& image, const char* name83) {
    std::string bytes = ReadText(image);
    if (bytes.size() < 512) {
        return 0;
    }
    const unsigned char* b = (const unsigned char*)bytes.data();
    unsigned sectorSize = b[11] | b[12] << 8, reserved = b[14] | b[15] << 8, fats = b[16];
    unsigned rootEntries = b[17] | b[18] << 8, fatSectors = b[22] | b[23] << 8;
    size_t root = (size_t)(reserved + fats * fatSectors) * sectorSize;
    for (unsigned i = 0; i < rootEntries && root + 32 * (i + 1) <= bytes.size(); i++) {
        const unsigned char* e = b + root + 32 * i;
        if (memcmp(e, name83, 11) == 0) {
            return (uint32_t)(e[24] | e[25] << 8) << 16 | (e[22] | e[23] << 8);
        }
    }
    return 0;
}

TEST(ZoneChild, DISABLED_Fat) {
    FollowWindowsZone();
    char path[] = "q:/stamp.txt";
    path[0] = kFatDrive;
    ASSERT_TRUE(UsesLocalTime(path));
    const uint32_t dos = Dos(2000, 6, 15, 12, 0, 0);
    snprintf(gEngine.name, kNameSize, "%s", path);
    gEngine.member->fileAttributes = 0x20;
    gEngine.local.dosDateTime = dos;
    gEngine.outputFile = OsCreateOutput(path);
    ASSERT_NE(nullptr, gEngine.outputFile);
    OsWriteOutput(gEngine.outputFile, "data", 4);
    CloseOutputFile();
    // The directory entry shows the member's own local time, 12:00:00, although June had daylight saving.
    const char* image = getenv("ZAVVO_FAT_IMAGE");
    std::string imagePath = image ? image : "";
    EXPECT_EQ(dos, RawFatTime(imagePath, "STAMP   TXT"));
    // And the engine reads it back as the member's time: not older, not newer.
    EXPECT_EQ(1, CheckExistingFile(path));
    gEngine.local.dosDateTime = dos + 1;  // two seconds later
    EXPECT_EQ(0, CheckExistingFile(path));
}

}  // namespace
