// The Windows file-system layer under the engine's finishing steps: times through SetFileTime and
// GetFileTime, read-only members and their replacement, directory attributes, device names, volumes.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/archive_reader.h"
#include "engine/engine_state.h"
#include "engine/file_finish.h"
#include "engine/file_times.h"
#include "engine/member_output.h"
#include "engine/os.h"
#include "engine/output_names.h"
#include "tests/common/silent_host.h"

namespace {

const uint32_t kJune2000 = (20u << 25) | (6u << 21) | (15u << 16) | (12u << 11);  // 2000-06-15 12:00:00

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            std::string child = path + "\\" + name;
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

uint64_t LastWriteTime(const std::string& path) {
    uint64_t creation = 0, access = 0, lastWrite = 0;
    EXPECT_EQ(0, OsReadFileTimes(path.c_str(), &creation, &access, &lastWrite)) << path;
    return lastWrite;
}

class FsTimesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetEngine(&kSilentCallbacks);
        gEngine.member = &gEngine.members[0];
        gEngine.member->fileAttributes = 0x20;
        gEngine.local.dosDateTime = kJune2000;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%szavvo-fs-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
        dir_ = name;
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), 0));
    }
    void TearDown() override { RemoveTree(dir_); }

    // A member's output as ExtractMember leaves it, finished by CloseOutputFile.
    std::string Finish(const char* name, unsigned attributes) {
        std::string path = dir_ + "/" + name;
        snprintf(gEngine.name, kNameSize, "%s", path.c_str());
        gEngine.member->fileAttributes = attributes;
        gEngine.outputFile = OsCreateOutput(path.c_str());
        EXPECT_NE(nullptr, gEngine.outputFile);
        OsWriteOutput(gEngine.outputFile, "data", 4);
        CloseOutputFile();
        return path;
    }
    std::string dir_;
};

TEST_F(FsTimesTest, SetAndGetFileTimes) {
    std::string path = dir_ + "/times.bin";
    FILE* f = OsCreateOutput(path.c_str());
    ASSERT_NE(nullptr, f);
    fwrite("unflushed", 1, 9, f);  // written out by OsOutputHandle, before the times
    const uint64_t creation = UnixTimeToFileTime(900000000), access = UnixTimeToFileTime(1000000000),
                   lastWrite = UnixTimeToFileTime(1100000000);
    intptr_t h = OsOutputHandle(f);
    ASSERT_NE(-1, h);
    OsWriteFileTimes(h, &creation, &access, &lastWrite);
    OsCloseOutput(f);
    uint64_t c, a, w;
    ASSERT_EQ(0, OsReadFileTimes(path.c_str(), &c, &a, &w));
    EXPECT_EQ(access, a);  // Wine keeps no creation time on Linux file systems: not compared
    EXPECT_EQ(lastWrite, w);

    HANDLE open = CreateFileA(path.c_str(), GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, open);
    OsWriteFileTimes((intptr_t)open, 0, 0, &creation);  // a null pointer leaves that time alone
    CloseHandle(open);
    ASSERT_EQ(0, OsReadFileTimes(path.c_str(), &c, &a, &w));
    EXPECT_EQ(access, a);
    EXPECT_EQ(creation, w);
    EXPECT_EQ(-1, OsReadFileTimes(dir_.c_str(), &c, &a, &w));  // a directory does not open without backup semantics
}

TEST_F(FsTimesTest, MemberTimesAndReadOnlyAttribute) {
    const uint64_t expected = UnixTimeToFileTime(DosDateTimeToUnix(kJune2000));
    std::string plain = Finish("plain.txt", 0x20);
    EXPECT_EQ(expected, LastWriteTime(plain));
    EXPECT_EQ(0u, GetFileAttributesA(plain.c_str()) & FILE_ATTRIBUTE_READONLY);

    std::string locked = Finish("locked.txt", 0x21);  // read-only, and still dated
    EXPECT_NE(0u, GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(expected, LastWriteTime(locked));

    // Replacing it: the status shows it not writable, OpenOutputFile clears the attribute and deletes it.
    snprintf(gEngine.name, kNameSize, "%s", locked.c_str());
    FileStatus status;
    ASSERT_EQ(0, GetFileInfo(locked.c_str(), &status));
    EXPECT_EQ(0, status.mode & 0x0080);
    EXPECT_EQ(1, CheckExistingFile(locked.c_str()));  // the same DOS time: not older
    ASSERT_EQ(0, OpenOutputFile());
    OsWriteOutput(gEngine.outputFile, "new", 3);
    gEngine.member->fileAttributes = 0x22;  // hidden this time
    CloseOutputFile();
    DWORD attributes = GetFileAttributesA(locked.c_str());
    EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_HIDDEN);
}

// Times from an extended timestamp, set on the output handle before the read-only attribute: both
// the modification and the access time hold once the file is closed and read-only.
TEST_F(FsTimesTest, ReadOnlyMemberGetsItsExtendedTimes) {
    const uint32_t modification = 1100000000, access = 1000000000;
    unsigned char* extra = static_cast<unsigned char*>(malloc(13));  // freed by ReleaseExtraField
    const unsigned char head[5] = {0x55, 0x54, 9, 0, 3};             // "UT", 9 bytes: times 1 and 2
    memcpy(extra, head, 5);
    for (int i = 0; i < 4; ++i) {
        extra[5 + i] = static_cast<unsigned char>(modification >> (8 * i));
        extra[9 + i] = static_cast<unsigned char>(access >> (8 * i));
    }
    gEngine.extraField = extra;
    gEngine.extraFieldLength = 13;
    std::string path = Finish("stamped.txt", 0x21);
    ReleaseExtraField();
    uint64_t c, a, w;
    ASSERT_EQ(0, OsReadFileTimes(path.c_str(), &c, &a, &w));
    EXPECT_EQ(UnixTimeToFileTime(modification), w);
    EXPECT_EQ(UnixTimeToFileTime(access), a);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_NE(0u, data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(4u, data.nFileSizeLow);  // the data all written before the times
}

TEST_F(FsTimesTest, DirectoryEntriesAndDevices) {
    char root[MAX_PATH];
    snprintf(root, sizeof root, "%s/", dir_.c_str());
    ASSERT_EQ(0, SetRoot(root));
    gEngine.member->fileAttributes = 0x12;  // directory, hidden
    snprintf(gEngine.name, kNameSize, "hidden/");
    EXPECT_EQ(kResultDirectoryEntry, MapOutputName());
    EXPECT_NE(0u, GetFileAttributesA((dir_ + "/hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // The trailing separator defeats the C library's stat; the directory is still reported.
    FileStatus status;
    ASSERT_EQ(0, GetFileInfo((dir_ + "/hidden/").c_str(), &status));
    EXPECT_EQ(0x4000, status.mode & 0x4000);

    // A device name becomes an ordinary file below the destination.
    gEngine.member->fileAttributes = 0x20;
    snprintf(gEngine.name, kNameSize, "sub/NUL.txt");
    ASSERT_EQ(0, MapOutputName());
    EXPECT_EQ(dir_ + "/sub/_NUL.txt", std::string(gEngine.name));
    FILE* f = OsCreateOutput(gEngine.name);
    ASSERT_NE(nullptr, f);
    OsCloseOutput(f);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir_ + "\\sub\\_NUL.txt").c_str()));
    FreeRoot();
}

TEST_F(FsTimesTest, VolumeCacheOfTheDrive) {
    std::string path = dir_ + "/x";
    ASSERT_TRUE(TestVolume(path.c_str()));
    EXPECT_EQ(dir_[0], gEngine.paths.volume.driveRoot[0]);
    EXPECT_STREQ(":/", gEngine.paths.volume.driveRoot + 1);
    EXPECT_FALSE(IsShortNameVolume(path.c_str()));  // the prefix's drives keep long names
    EXPECT_FALSE(TestVolume("//server/share/x"));   // network paths are never asked about
    FileStatus status;
    ASSERT_EQ(0, GetFileInfo("C:/", &status));
    EXPECT_EQ(0x4000, status.mode & 0x4000);
}

}  // namespace
