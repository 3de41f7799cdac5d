// The builder's archive writer: every kind of member at every level, with and without a password,
// read back by the engine (zavvo-unsfx, as the stub reads it) and by Python's zipfile; what Deflate
// would not shrink is stored; large files compressed in pieces give the same results.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_process.h"
#include "tools/common/zip_directory.h"
#include "tools/mksfx/zip_writer.h"

namespace {

// Packs a fixed set of files with WriteZipArchive and checks each archive by reading it back.
// SetUp writes the files to a temporary folder of the test's own, and Members() turns them into
// the writer's input. ReadZipDirectory then shows how each member was packed, the engine's output
// is compared byte by byte, and Python checks the CRCs. Members() puts the folder entry first, so
// files_[i] is member i + 1, and the tests index by that. Archives and extracted files also go
// under dir_, which TearDown removes.
const std::string kExtractor = ZAVVO_BINARY_DIR "/zavvo-unsfx";

// The standard fixes the sequence mt19937 gives for a seed, so the content is the same on every
// run. Such bytes hold next to no repeats for Deflate to use.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

// Adds whole lines until there are at least n bytes, then cuts to exactly n, so the last line may
// end midway. For i = 1 the number is 7919 % 1000 = 919: "riga 919 del listino prezzi, articolo
// 1".
std::string Text(size_t n) {
    std::string s;
    for (unsigned i = 0; s.size() < n; ++i) {
        s += "riga " + std::to_string(i * 7919 % 1000) + " del listino prezzi, articolo " + std::to_string(i) + "\n";
    }
    s.resize(n);
    return s;
}

struct File {
    std::string name;
    std::string content;
    bool expectStored;  // at a level above 0
};

class ZipWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempFolder("zipwriter");
        // The order matters: RefusalsNameTheirCause replaces the path of member 1, which is the
        // first file here. The last file is half text and half random: the text saves enough for
        // the member as a whole to be deflated.
        files_ = {
            {"vuoto.txt", "", true},
            {"breve.txt", "ciao\n", true},
            {"listino.txt", Text(300000), false},
            {"casuale.bin", RandomBytes(200000, 7), true},  // does not shrink: stored, not grown
            {"misto.bin", Text(50000) + RandomBytes(50000, 8), false},
        };
        for (const File& f : files_) {
            WriteFileBytes(dir_ + "/" + f.name, f.content);
        }
    }
    void TearDown() override { RemoveTree(dir_); }

    std::vector<ZipWriterMember> Members() const {
        std::vector<ZipWriterMember> members;
        ZipWriterMember folder;
        folder.name = "cartella/";
        // The high 16 bits hold the Unix mode, here a directory with rwxr-xr-x; 0x10 in the low
        // byte is the MS-DOS directory attribute.
        folder.externalAttributes = (040755u << 16) | 0x10;
        members.push_back(folder);
        for (const File& f : files_) {
            ZipWriterMember m;
            m.path = dir_ + "/" + f.name;
            m.name = "cartella/" + f.name;
            // The year counts from 1980 in bits 9 and up, the month is in bits 5 to 8 and the day
            // in bits 0 to 4: 1980 + 45, 3, 14.
            m.dosDate = (45 << 9) | (3 << 5) | 14;  // 2025-03-14
            // Hours from bit 11, minutes from bit 5, and two-second units below them, left at
            // zero: 09:30:00.
            m.dosTime = (9 << 11) | (30 << 5);
            m.hasUnixTime = true;
            // The same moment as the DOS fields when those are read as UTC.
            m.unixTime = 1741944600;
            m.externalAttributes = (0100644u << 16);
            members.push_back(m);
        }
        return members;
    }

    // Extracts with the engine and compares every file.
    void ExpectEngineReadsBack(const std::string& zip, const std::string& password, const std::string& tag) {
        // A folder for each tag keeps one archive's files from passing for another's. The thread
        // test uses one tag for all its levels, so from its second level on the files of the level
        // before are already there.
        std::string out = dir_ + "/out-" + tag;
        std::vector<std::string> argv = {kExtractor, "-o", "-d", out};
        if (!password.empty()) {
            WriteFileBytes(dir_ + "/pw.txt", password + "\n");
            argv.insert(argv.end(), {"--password-file", dir_ + "/pw.txt"});
        }
        argv.push_back(zip);
        ToolRun r = RunTool(argv);
        EXPECT_EQ(r.exitCode, 0) << tag << ": " << r.err;
        for (const File& f : files_) {
            EXPECT_EQ(ReadFileBytes(out + "/cartella/" + f.name), f.content) << tag << " " << f.name;
        }
    }

    void ExpectPythonReadsBack(const std::string& zip, const std::string& password, const std::string& tag) {
        // testzip() reads every member, checks its CRC and returns the first bad name, or None.
        // The path and the password go into quoted Python literals as they are, so neither may
        // hold a quote or a backslash.
        std::string script =
            "import zipfile, sys\n"
            "z = zipfile.ZipFile('" +
            zip +
            "')\n"
            "z.setpassword(b'" +
            password +
            "')\n"
            "sys.exit(0 if z.testzip() is None else 1)\n";
        EXPECT_EQ(RunPython(script, dir_), 0) << tag;
    }

    std::string dir_;
    std::vector<File> files_;
};

TEST_F(ZipWriterTest, EveryLevelWithAndWithoutPasswordReadsBackExactly) {
    for (int level : {0, 1, 6, 9, 12}) {
        for (std::string password : {"", "segreto"}) {
            // The first size, 64 MiB, is larger than any file here; against 4096 the 300,000 bytes
            // of listino.txt come to 74 pieces (73.2 rounded up).
            for (uint64_t pieceSize : {uint64_t{64} << 20, uint64_t{4096}}) {
                std::string tag = "l" + std::to_string(level) + (password.empty() ? "" : "-pw") +
                                  (pieceSize == 4096 ? "-pieces" : "");
                SCOPED_TRACE(tag);
                ZipWriterOptions options;
                options.level = level;
                options.password = password;
                options.pieceSize = pieceSize;
                // The last byte is not ASCII and not valid UTF-8 on its own: both readers must
                // accept an archive with such a comment.
                options.comment = "Commento \xE8";
                std::string zip = dir_ + "/" + tag + ".zip";
                std::string error;
                ASSERT_TRUE(WriteZipArchive(Members(), zip, options, &error)) << error;

                FILE* f = fopen(zip.c_str(), "rb");
                ZipDirectoryInfo info;
                ASSERT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
                fclose(f);
                // The one extra member is the folder.
                ASSERT_EQ(info.members.size(), files_.size() + 1);
                for (size_t i = 0; i < files_.size(); ++i) {
                    const ZipMemberInfo& m = info.members[i + 1];
                    const File& file = files_[i];
                    bool stored = level == 0 || file.expectStored;
                    EXPECT_EQ(m.method, stored ? 0 : 8) << file.name;
                    // Traditional ZIP encryption puts a 12-byte header before each member's data
                    // and counts it in the compressed size: the 5 bytes of breve.txt become 17,
                    // and the empty file takes 12.
                    uint64_t overhead = password.empty() ? 0 : 12;
                    if (stored) {
                        EXPECT_EQ(m.compressedSize, file.content.size() + overhead) << file.name;
                    } else {
                        // The compressed size includes the encryption header, so Deflate must save
                        // more than those 12 bytes too.
                        EXPECT_LT(m.compressedSize, file.content.size()) << file.name;
                    }
                    // Bit 0 of the flags marks an encrypted member.
                    EXPECT_EQ(m.flags & 1, password.empty() ? 0 : 1) << file.name;
                    // 20 stands for version 2.0 of the format, enough for folders, Deflate and
                    // traditional encryption; ZIP64 would ask for 45.
                    EXPECT_LE(m.neededVersion, 20);
                }
                ExpectEngineReadsBack(zip, password, tag);
                ExpectPythonReadsBack(zip, password, tag);
            }
        }
    }
}

TEST_F(ZipWriterTest, HigherLevelsAreNeverLarger) {
    // The largest value lets the first level pass whatever its size; each later one is held to the
    // level before it, and equal sizes are allowed.
    uint64_t previous = UINT64_MAX;
    for (int level : {1, 6, 9, 12}) {
        ZipWriterOptions options;
        options.level = level;
        std::string zip = dir_ + "/size" + std::to_string(level) + ".zip";
        std::string error;
        ASSERT_TRUE(WriteZipArchive(Members(), zip, options, &error)) << error;
        uint64_t size = ReadFileBytes(zip).size();
        EXPECT_LE(size, previous) << "level " << level;
        previous = size;
    }
}

// Small pieces, so that many of them are in flight at once: every thread count writes the bytes of one.
TEST_F(ZipWriterTest, PiecesOnAnyNumberOfThreadsGiveTheBytesOfOne) {
    for (int level : {0, 1, 12}) {
        // Starts empty for each level, since only archives of the same level can be compared.
        std::string first;
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(threads) + " threads");
            ZipWriterOptions options;
            options.level = level;
            options.pieceSize = 4096;
            options.threads = threads;
            std::string zip = dir_ + "/threads.zip";
            std::string error;
            ASSERT_TRUE(WriteZipArchive(Members(), zip, options, &error)) << error;
            std::string bytes = ReadFileBytes(zip);
            // The archive of one thread becomes the reference and is the only one extracted; the
            // others are covered by being equal to it.
            if (first.empty()) {
                first = bytes;
                ExpectEngineReadsBack(zip, "", "threads");
            }
            // Not EXPECT_EQ, which would print both archives when they differ.
            EXPECT_TRUE(bytes == first);
        }
    }
}

TEST_F(ZipWriterTest, RefusalsNameTheirCause) {
    std::string error;
    ZipWriterOptions options;
    // 65,535 is the most the end record's 16-bit count holds; the engine reads it as a real count.
    std::vector<ZipWriterMember> tooMany(65536, Members()[0]);
    EXPECT_FALSE(WriteZipArchive(tooMany, dir_ + "/many.zip", options, &error));
    EXPECT_NE(error.find("65,535"), std::string::npos) << error;
    // Leaves 65,535 copies of the folder entry, exactly the limit. They all bear the same name, so
    // this also relies on repeated names being accepted by writer and reader.
    tooMany.pop_back();
    ASSERT_TRUE(WriteZipArchive(tooMany, dir_ + "/many.zip", options, &error)) << error;
    FILE* f = fopen((dir_ + "/many.zip").c_str(), "rb");
    ZipDirectoryInfo info;
    EXPECT_TRUE(ReadZipDirectory(f, &info, &error)) << error;
    fclose(f);
    EXPECT_EQ(info.members.size(), 65535u);
    // A FIFO put where a file was when the folder was read: refused at once, never waited on.
    std::vector<ZipWriterMember> fifo = Members();
    // Nothing ever opens the other end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo((dir_ + "/tubo").c_str(), 0600), 0);
    fifo[1].path = dir_ + "/tubo";
    EXPECT_FALSE(WriteZipArchive(fifo, dir_ + "/fifo.zip", options, &error));
    EXPECT_NE(error.find("no longer a regular file"), std::string::npos) << error;
    options.level = 13;
    EXPECT_FALSE(WriteZipArchive(Members(), dir_ + "/level.zip", options, &error));
    EXPECT_NE(error.find("0 to 12"), std::string::npos) << error;
    // Back to a valid level, so that the next refusal can only come from the missing file.
    options.level = 9;
    std::vector<ZipWriterMember> missing = Members();
    missing[1].path = dir_ + "/non-esiste.txt";
    EXPECT_FALSE(WriteZipArchive(missing, dir_ + "/missing.zip", options, &error));
    EXPECT_NE(error.find("non-esiste.txt"), std::string::npos) << error;
}

// A large file is read twice, once for the CRC that the header needs and once to pack it in pieces: a
// file changed in between is refused rather than packed with the CRC of bytes it no longer holds.
TEST_F(ZipWriterTest, AStreamedFileChangedBetweenItsTwoReadsIsRefused) {
    // 16 MiB makes 4096 pieces of 4096 bytes, which gives the other thread time to act while the
    // file is being packed.
    const size_t size = 16 << 20;
    const std::string path = dir_ + "/cambia.txt";
    WriteFileBytes(path, Text(size));
    ZipWriterMember m;
    m.path = path;
    m.name = "cambia.txt";
    ZipWriterOptions options;
    options.pieceSize = 4096;
    const std::string zip = dir_ + "/cambia.zip";
    std::atomic<bool> finished{false};
    std::atomic<bool> changed{false};
    std::thread changer([&] {
        // Made before the polling starts, so that no time is lost once the header appears.
        const std::string tail = RandomBytes(65536, 3);
        // Also ends when the writer has returned, so the join below cannot wait forever if the
        // archive never shows any data.
        for (struct stat st; !finished; usleep(200)) {
            // The member's header is written once the first read is over, before the data.
            if (stat(zip.c_str(), &st) == 0 && st.st_size > 0) {
                // Opened without O_TRUNC and overwritten in place: the last 65,536 bytes change
                // but the size does not, so the size cannot give the change away. The end of the
                // file is what a read from front to back reaches last.
                int fd = open(path.c_str(), O_WRONLY);
                changed = fd >= 0 &&
                          pwrite(fd, tail.data(), tail.size(), size - tail.size()) == static_cast<ssize_t>(tail.size());
                close(fd);
                return;
            }
        }
    });
    std::string error;
    bool written = WriteZipArchive({m}, zip, options, &error);
    finished = true;
    changer.join();
    // Checked first: if the file was never changed in time, the result of the write proves
    // nothing.
    ASSERT_TRUE(changed);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("changed while it was packed"), std::string::npos) << error;
}

}  // namespace
