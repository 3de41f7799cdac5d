// Finishing output files and checking existing ones, on real files: times, attributes, older and
// newer files, read-only members, a directory in the way.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/file_finish.h"
#include "engine/file_times.h"
#include "engine_run.h"
#include "test_host.h"

namespace {

using enginetest::MakeFolder;
using enginetest::RemoveFolder;
using enginetest::WriteBytes;

const uint32_t kJune2000 = (20u << 25) | (6u << 21) | (15u << 16) | (12u << 11);  // 2000-06-15 12:00:00

// An extended time stamp block (0x5455) with the given flags and times.
std::string TimeStamp(uint8_t flags, std::initializer_list<uint32_t> times) {
    std::string data(1, (char)flags);
    for (uint32_t t : times) {
        for (int i = 0; i < 4; i++) {
            data += (char)(t >> (8 * i));
        }
    }
    std::string block = "UT";
    block += (char)data.size();
    block += '\0';
    return block + data;
}

class FileFinishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        ResetEngine(&kTestHostCallbacks);
        gEngine.member = &gEngine.members[0];
        gEngine.member->fileAttributes = 0x20;
        gEngine.local.dosDateTime = kJune2000;
        dir_ = MakeFolder("finish");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        free(gEngine.extraField);
        gEngine.extraField = 0;
        RemoveFolder(dir_);
        unsetenv("TZ");
        tzset();
    }
    void SetExtra(const std::string& extra) {
        gEngine.extraField = (uint8_t*)malloc(extra.size());
        memcpy(gEngine.extraField, extra.data(), extra.size());
        gEngine.extraFieldLength = (unsigned)extra.size();
    }
    // Writes a member's data the way ExtractMember does, then finishes it.
    std::string Finish(const char* name) {
        std::string path = dir_ + "/" + name;
        snprintf(gEngine.name, kNameSize, "%s", path.c_str());
        gEngine.outputFile = fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, gEngine.outputFile);
        fputs("data", gEngine.outputFile);
        CloseOutputFile();
        EXPECT_EQ(nullptr, gEngine.outputFile);
        return path;
    }
    void SetMtime(const std::string& path, time_t t) {
        struct utimbuf times = {t, t};
        ASSERT_EQ(0, utime(path.c_str(), &times));
    }
    std::string dir_;
};

TEST_F(FileFinishTest, DosTimeSetsModificationAndAccess) {
    struct stat st;
    ASSERT_EQ(0, stat(Finish("plain.txt").c_str(), &st));
    EXPECT_EQ(DosDateTimeToUnix(kJune2000), st.st_mtime);
    EXPECT_EQ(st.st_mtime, st.st_atime);
    EXPECT_NE(0, st.st_mode & S_IWUSR);
}

TEST_F(FileFinishTest, ReadOnlyMemberStillGetsItsTimes) {
    gEngine.member->fileAttributes = 0x21;
    struct stat st;
    ASSERT_EQ(0, stat(Finish("locked.txt").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & 0222);
    EXPECT_EQ(DosDateTimeToUnix(kJune2000), st.st_mtime);
}

TEST_F(FileFinishTest, ExtendedTimeStamp) {
    const uint32_t modification = 1000000000, access = 1100000000;
    SetExtra(TimeStamp(1, {modification}));  // modification only: the access time stays as written
    time_t before = time(0);
    struct stat st;
    ASSERT_EQ(0, stat(Finish("mod.txt").c_str(), &st));
    EXPECT_EQ((time_t)modification, st.st_mtime);
    EXPECT_GE(st.st_atime, before - 5);
    free(gEngine.extraField);

    SetExtra(TimeStamp(3, {modification, access}));
    ASSERT_EQ(0, stat(Finish("both.txt").c_str(), &st));
    EXPECT_EQ((time_t)modification, st.st_mtime);
    EXPECT_EQ((time_t)access, st.st_atime);
}

TEST_F(FileFinishTest, GetFileInfoReportsFilesAndDirectories) {
    FileStatus status;
    EXPECT_EQ(-1, GetFileInfo((dir_ + "/missing").c_str(), &status));
    std::string file = dir_ + "/f";
    WriteBytes(file, "12345");
    SetMtime(file, 1234567891);
    ASSERT_EQ(0, GetFileInfo(file.c_str(), &status));
    EXPECT_EQ(5, status.size);
    EXPECT_EQ(1234567891, status.modificationTime);
    EXPECT_EQ(0, status.mode & 0x4000);
    ASSERT_EQ(0, GetFileInfo(dir_.c_str(), &status));
    EXPECT_EQ(0x4000, status.mode & 0x4000);
}

TEST_F(FileFinishTest, CheckExistingFileComparesTimes) {
    const int32_t member = DosDateTimeToUnix(kJune2000);
    std::string path = dir_ + "/existing.txt";
    EXPECT_EQ(-1, CheckExistingFile(path.c_str()));
    WriteBytes(path, "old");
    struct Row {
        int32_t existing;
        int answer;  // 0 older than the member, 1 as new or newer
    } rows[] = {
        {member - 2, 0}, {member, 1},  // the same DOS time is not older
        {member - 1, 1},               // odd seconds round up to the member's 2-second step
        {member - 3, 0}, {member + 100, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.existing - member);
        SetMtime(path, row.existing);
        EXPECT_EQ(row.answer, CheckExistingFile(path.c_str()));
    }
    // With an extended time stamp the member's own modification time is compared, unrounded.
    SetExtra(TimeStamp(1, {(uint32_t)member + 1}));
    SetMtime(path, member);
    EXPECT_EQ(0, CheckExistingFile(path.c_str()));
}

TEST_F(FileFinishTest, ExistingDirectoryAndBracketNamesAreFound) {
    EXPECT_NE(-1, CheckExistingFile(dir_.c_str()));
    // "[" is no wildcard here: the existing file is found and the overwrite policy applies.
    std::string bracket = dir_ + "/foto [1].jpg";
    WriteBytes(bracket, "x");
    EXPECT_NE(-1, CheckExistingFile(bracket.c_str()));
}

}  // namespace
