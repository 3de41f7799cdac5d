// The file input and output half of the Windows OS layer under Wine: the archive reader's low-level
// calls, output streams, deletion of read-only files, status, OEM conversions, and a whole
// ExtractArchive run on a small archive written by Python's zipfile (stored, Deflate, a folder).
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/engine_state.h"
#include "engine/os.h"
#include "tests/common/silent_host.h"
#include "tests/common/wine_paths.h"

namespace {

// leggimi.txt (stored, "Zavvo\r\n" x 3), dati/ (folder), dati/ripetuto.txt (Deflate, "abcdefgh" x 5000).
const unsigned char kArchive[] = {
    0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8D, 0x7E, 0x92, 0x5D, 0xC6, 0x11, 0x91, 0x5D, 0x15,
    0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x6C, 0x65, 0x67, 0x67, 0x69, 0x6D, 0x69, 0x2E,
    0x74, 0x78, 0x74, 0x5A, 0x61, 0x76, 0x76, 0x6F, 0x0D, 0x0A, 0x5A, 0x61, 0x76, 0x76, 0x6F, 0x0D, 0x0A, 0x5A, 0x61,
    0x76, 0x76, 0x6F, 0x0D, 0x0A, 0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74,
    0x69, 0x2F, 0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x21, 0x00, 0x99, 0xE6, 0x05,
    0x36, 0x52, 0x00, 0x00, 0x00, 0x40, 0x9C, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x69, 0x2F, 0x72,
    0x69, 0x70, 0x65, 0x74, 0x75, 0x74, 0x6F, 0x2E, 0x74, 0x78, 0x74, 0xED, 0xC5, 0x41, 0x01, 0x00, 0x40, 0x04, 0x00,
    0xB0, 0xAC, 0x1C, 0x4E, 0xFF, 0x04, 0x8A, 0x6C, 0x9F, 0x45, 0xBE, 0xEA, 0xF9, 0x1B, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D,
    0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB,
    0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6,
    0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0xB6, 0xF7, 0x00, 0x50, 0x4B,
    0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8D, 0x7E, 0x92, 0x5D, 0xC6, 0x11, 0x91, 0x5D, 0x15,
    0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6C, 0x65, 0x67, 0x67, 0x69, 0x6D, 0x69, 0x2E, 0x74, 0x78, 0x74, 0x50, 0x4B,
    0x01, 0x02, 0x14, 0x03, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x80, 0x01, 0x3E, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x69, 0x2F, 0x50, 0x4B, 0x01, 0x02, 0x14, 0x03, 0x14, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x21, 0x00, 0x99, 0xE6, 0x05, 0x36, 0x52, 0x00, 0x00, 0x00, 0x40, 0x9C, 0x00,
    0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x61, 0x00, 0x00, 0x00,
    0x64, 0x61, 0x74, 0x69, 0x2F, 0x72, 0x69, 0x70, 0x65, 0x74, 0x75, 0x74, 0x6F, 0x2E, 0x74, 0x78, 0x74, 0x50, 0x4B,
    0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0xAB, 0x00, 0x00, 0x00, 0xE2, 0x00, 0x00, 0x00, 0x00,
    0x00,
};

// The temp path from GetTempPathA already ends in a backslash, so the format puts no separator
// before the name. The process id keeps runs side by side apart, while the tag keeps the tests of
// one process apart. A folder that already exists is used as it is, since the result of
// CreateDirectoryA is not looked at.
std::string TempFolder(const char* tag) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%szavvo-%s-%lu", base, tag, GetCurrentProcessId());
    CreateDirectoryA(path, nullptr);
    return path;
}

// Mode "wb" writes the bytes unchanged. The function has to return void because ASSERT_NE leaves
// it with a plain return; a failed open therefore ends this helper but not the test that called
// it.
void WriteAll(const std::string& path, const void* bytes, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes, 1, n, f);
    fclose(f);
}

TEST(EngineIoTest, ArchiveReadsAndSeeks) {
    std::string dir = TempFolder("io-read");
    std::string path = dir + "\\data.bin";
    std::string bytes(20000, 0);
    // Multiplying by 7, an odd number, makes each run of 256 bytes hold every byte value once.
    // Line ends, 0x1A and zero are thus all in the data, and a reader that translated text would
    // give a wrong count or wrong bytes.
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (char)(i * 7);
    }
    WriteAll(path, bytes.data(), bytes.size());

    int fd = OsOpenArchive(path.c_str());
    ASSERT_GE(fd, 0);
    char buffer[8192];
    EXPECT_EQ(OsReadArchive(fd, buffer, sizeof buffer), 8192);
    EXPECT_EQ(memcmp(buffer, bytes.data(), 8192), 0);
    // The first read left the position at 8192, so this seek jumps over 8192 bytes instead of
    // confirming where the reader already was. The answer is the new absolute position.
    EXPECT_EQ(OsSeekArchive(fd, 16384), 16384);
    EXPECT_EQ(OsReadArchive(fd, buffer, sizeof buffer), 20000 - 16384);  // the short tail
    EXPECT_EQ(memcmp(buffer, bytes.data() + 16384, 20000 - 16384), 0);
    // The descriptor now stands at 20000, so a caller tells the end (0) from a full block (8192)
    // or a tail (3616) by the count alone.
    EXPECT_EQ(OsReadArchive(fd, buffer, sizeof buffer), 0);  // the end is no error
    OsCloseArchive(fd);
    EXPECT_LT(OsOpenArchive((dir + "\\missing.bin").c_str()), 0);

    OsPathStatus st;
    ASSERT_EQ(OsStatPath(path.c_str(), &st), 0);
    EXPECT_EQ(st.size, 20000);
    EXPECT_FALSE(st.mode & kOsModeDirectory);
    ASSERT_EQ(OsStatPath(dir.c_str(), &st), 0);
    EXPECT_TRUE(st.mode & kOsModeDirectory);
    EXPECT_EQ(OsStatPath((dir + "\\missing.bin").c_str(), &st), -1);
    // The file goes first, because RemoveDirectoryA removes only an empty folder.
    DeleteFileA(path.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(EngineIoTest, OutputFilesAndReadOnlyDeletion) {
    std::string dir = TempFolder("io-write");
    std::string path = dir + "/out.bin";  // the engine's own separator
    FILE* f = OsCreateOutput(path.c_str());
    ASSERT_NE(f, nullptr);
    // The five bytes are a, b, c, the line feed and 0x1A. A stream in text mode would store the
    // line feed as two bytes, making six in the file. The content is read back after the close,
    // when buffered data has reached the file.
    EXPECT_EQ(OsWriteOutput(f, "abc\n\x1A", 5), 5u);  // binary: no line-end or end-of-file translation
    EXPECT_EQ(OsCloseOutput(f), 0);
    EXPECT_EQ(ReadText(path), std::string("abc\n\x1A", 5));

    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    OsPathStatus st;
    ASSERT_EQ(OsStatPath(path.c_str(), &st), 0);
    EXPECT_FALSE(st.mode & kOsModeWritable);
    // Deletion does not clear the attribute by itself: a caller that wants the file gone has to
    // call OsMakeWritable first, as the next steps do.
    EXPECT_NE(OsDeleteFile(path.c_str()), 0);  // read-only files resist deletion
    EXPECT_EQ(OsMakeWritable(path.c_str()), 0);
    ASSERT_EQ(OsStatPath(path.c_str(), &st), 0);
    EXPECT_TRUE(st.mode & kOsModeWritable);
    EXPECT_EQ(OsDeleteFile(path.c_str()), 0);
    // Windows is asked directly here, so the proof that the file is gone does not rest on the
    // layer under test.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OsCreateOutput((dir + "/no/such/folder.bin").c_str()), nullptr);
    RemoveDirectoryA(dir.c_str());
}

// The exclusive create the extraction tries first: a new file, binary, or nothing at all where a file or
// a folder of that name is there (the existing file keeps its bytes).
TEST(EngineIoTest, NewOutputOnlyWhereNothingIs) {
    std::string dir = TempFolder("io-new");
    std::string path = dir + "/new.bin";
    FILE* f = OsCreateNewOutput(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OsWriteOutput(f, "new\n\x1A", 5), 5u);
    EXPECT_EQ(OsCloseOutput(f), 0);
    EXPECT_EQ(ReadText(path), std::string("new\n\x1A", 5));

    // The first stream is closed by now, so the refusal comes from the file being there and not
    // from a sharing conflict.
    EXPECT_EQ(OsCreateNewOutput(path.c_str()), nullptr);
    EXPECT_EQ(OsCreateNewOutput((dir + "/NEW.BIN").c_str()), nullptr);  // names match without regard to case
    // Reading the content again shows that neither refused call emptied the file on its way to
    // failing.
    EXPECT_EQ(ReadText(path), std::string("new\n\x1A", 5));
    EXPECT_EQ(OsCreateNewOutput(dir.c_str()), nullptr);
    // A missing parent folder also gives nullptr, so that answer alone does not tell a caller that
    // the name is taken.
    EXPECT_EQ(OsCreateNewOutput((dir + "/no/such/folder.bin").c_str()), nullptr);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST(EngineIoTest, OemConversionsRoundTrip) {
    // e-grave is 0x8A in both OEM pages Wine may use here (437 and 850).
    char text[] = "Caff\xE8 ok";
    // Both conversions work in place, so the text has to be a writable array. The check between
    // them matters: two functions that did nothing would still pass the round trip.
    OsAnsiToOem(text);
    EXPECT_STREQ(text, "Caff\x8A ok");
    OsOemToAnsi(text);
    EXPECT_STREQ(text, "Caff\xE8 ok");
}

TEST(EngineIoTest, ExtractArchiveWithThisLayer) {
    std::string dir = TempFolder("io-extract");
    std::string archive = dir + "\\setup.exe";
    std::string stub(5000, 'S');  // a stub in front, the archive's offsets from its own start
    // The explicit length is needed because the archive contains zero bytes, at which a plain C
    // string would end. Behind the stub, a record at archive offset 0 lies at byte 5000 of
    // setup.exe, and the engine has to allow for that shift.
    std::string image = stub + std::string((const char*)kArchive, sizeof kArchive);
    WriteAll(archive, image.data(), image.size());
    std::string out = dir + "\\out";
    CreateDirectoryA(out.c_str(), nullptr);

    // Static storage keeps both texts in place after the test returns, since the global engine
    // options are set from them.
    static char archiveName[MAX_PATH], folder[MAX_PATH];
    snprintf(archiveName, sizeof archiveName, "%s", archive.c_str());
    // The engine takes the destination with forward slashes and a closing one: C:\t\out becomes
    // C:/t/out/.
    snprintf(folder, sizeof folder, "%s/", out.c_str());
    for (char* p = folder; *p; ++p) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    // The host state is global and shared by the tests of this process; clearing it makes the byte
    // count below belong to this run alone. The options are filled in after ResetEngine, so the
    // run sees these values.
    memset(&gHost, 0, sizeof gHost);
    ResetEngine(&kSilentCallbacks);
    gEngine.options.destinationFolder = folder;
    gEngine.options.archiveFileName = archiveName;
    gEngine.options.messageArchiveName = archiveName;
    gEngine.options.extract = 1;
    gEngine.options.quietLevel = 1;
    gEngine.options.processAll = 1;
    EXPECT_EQ(ExtractArchive(), 0);

    std::string repeated;
    for (int i = 0; i < 5000; ++i) {
        repeated += "abcdefgh";
    }
    EXPECT_EQ(ReadText(out + "\\leggimi.txt"), "Zavvo\r\nZavvo\r\nZavvo\r\n");
    // A plain comparison keeps a failure from printing two texts of 40000 characters.
    EXPECT_TRUE(ReadText(out + "\\dati\\ripetuto.txt") == repeated);
    // The counter holds bytes written after decompression: 3 lines of 7 bytes, plus 5000 times 8.
    // The folder entry adds nothing.
    EXPECT_EQ(gHost.outputByteCounter, 21u + 40000u);

    // Cleanup goes from the inside out, as each folder must be empty before it can be removed.
    DeleteFileA((out + "\\dati\\ripetuto.txt").c_str());
    DeleteFileA((out + "\\leggimi.txt").c_str());
    RemoveDirectoryA((out + "\\dati").c_str());
    RemoveDirectoryA(out.c_str());
    DeleteFileA(archive.c_str());
    RemoveDirectoryA(dir.c_str());
}

}  // namespace
