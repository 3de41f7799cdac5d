// Hostile archives through the Windows OS layer under Wine: names that become a device only when the
// path is cut to 259 characters, and members that share or quote each other's bytes. Each run is a
// whole ExtractArchive on a real file into a real folder; the folders carry the process id.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "tests/common/silent_host.h"
#include "tests/common/wine_paths.h"
#include "zip_builder.h"

namespace {

std::string TempFolder(const char* tag) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%szavvo-%s-%lu", base, tag, GetCurrentProcessId());
    CreateDirectoryA(path, nullptr);
    return path;
}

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
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Files below path, as "a\b" paths relative to it.
void ListFiles(const std::string& path, const std::string& relative, std::vector<std::string>* out) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(path + "\\" + name, rel, out);
        } else {
            out->push_back(rel);
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

class EngineHostileWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        out_ = dir_ + "\\out";
        CreateDirectoryA(out_.c_str(), nullptr);
        // The engine's form of the destination: "/" separators and a closing "/".
        snprintf(folder_, sizeof folder_, "%s/", out_.c_str());
        for (char* p = folder_; *p; ++p) {
            if (*p == '\\') {
                *p = '/';
            }
        }
    }
    void TearDown() override { RemoveTree(dir_); }

    // Writes the archive and runs ExtractArchive on it into out_; answers the run's result.
    int Run(const std::string& bytes) {
        std::string archive = dir_ + "\\hostile.zip";
        FILE* f = fopen(archive.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        snprintf(archiveName_, sizeof archiveName_, "%s", archive.c_str());
        memset(&gHost, 0, sizeof gHost);
        ResetEngine(&kSilentCallbacks);
        EngineOptions* options = EngineRunOptions();
        options->destinationFolder = folder_;
        options->archiveFileName = archiveName_;
        options->messageArchiveName = archiveName_;
        options->extract = 1;
        options->quietLevel = 1;
        options->processAll = 1;
        return ExtractArchive();
    }
    std::vector<std::string> Files() {
        std::vector<std::string> files;
        ListFiles(out_, "", &files);
        return files;
    }

    std::string dir_;
    std::string out_;
    char folder_[MAX_PATH];
    char archiveName_[MAX_PATH];
};

// Each final name becomes a device only through the cut at 259 characters. Under Wine, as on
// Windows, such a path opens the device: the data went to NUL (and the run said 0) or CON failed.
// Now every member is a real file named with "_", and the run's 0 is true.
TEST_F(EngineHostileWin32Test, DeviceNamesMadeByTheCut) {
    struct Row {
        const char* stored;  // the final component, cut after its first `kept` characters
        int kept;
        const char* written;
    } rows[] = {
        {"console.txt", 3, "_co"}, {"nullable", 3, "_nu"}, {"auxiliary.dat", 3, "_au"}, {"prnt", 3, "_pr"},
        {"com12.log", 4, "_com"},  {"lpt99", 4, "_lpt"},   {"nul x.txt", 4, "_nul"},  // "nul " is NUL: the trailing
                                                                                      // space does not count
    };
    std::vector<ZipMember> members;
    std::vector<std::string> expected;
    char letter = 'a';
    for (const Row& row : rows) {
        int room = 259 - (int)strlen(folder_) - 1 - row.kept;  // the directory component's length
        ASSERT_GT(room, 10);
        ASSERT_LE(room, 255);
        std::string directory(room, letter++);
        members.push_back(StoredMember(directory + "/" + row.stored, std::string("data of ") + row.stored));
        expected.push_back(directory + "\\" + row.written);
    }
    EXPECT_EQ(Run(BuildZip(members).bytes), 0);
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ReadText(out_ + "\\" + expected[i]), std::string("data of ") + rows[i].stored) << expected[i];
    }
}

// 200 directory entries that point at one local record: its member is written once, the run says 2,
// and the member beside it is written as usual.
TEST_F(EngineHostileWin32Test, EntriesSharingOneLocalRecord) {
    std::string bomb(8192, 'b');
    ZipImage z = BuildZip({StoredMember("other.txt", "written as usual"), StoredMember("bomb.bin", bomb)});
    std::vector<int> order = {0};
    order.insert(order.end(), 200, 1);
    EXPECT_EQ(Run(WithDirectoryOrder(z, order)), 2);
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bomb.bin", "other.txt"}));
    EXPECT_TRUE(ReadText(out_ + "\\bomb.bin") == bomb);
    EXPECT_EQ(gHost.outputByteCounter, 16u + 8192u);
}

// Records quoted inside each other's data: only the first member the directory visits is written.
TEST_F(EngineHostileWin32Test, QuotedOverlap) {
    for (bool innermostFirst : {false, true}) {
        SCOPED_TRACE(innermostFirst);
        RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        EXPECT_EQ(Run(BuildQuotedOverlapZip(6, std::string(500, 'k'), innermostFirst)), 2);
        std::vector<std::string> files = Files();
        EXPECT_EQ(files, (std::vector<std::string>{innermostFirst ? "q5.bin" : "q0.bin"}));
        if (innermostFirst) {
            EXPECT_EQ(ReadText(out_ + "\\q5.bin"), std::string(500, 'k'));
        }
    }
}

// An end record whose 16-bit count is smaller than the records of its directory (65,537 members read
// as 1, here 3 as 1): the records past the count are not extracted, and the run is a warning (the
// diagnostic that names them is zavvo-unsfx's; the stub has no channel for it).
// Encrypted files beside folder entries, every password wrong: 82, the folders opened nothing.
TEST_F(EngineHostileWin32Test, WrappedCountAndEncryptedFilesBesideFolders) {
    ZipImage z =
        BuildZip({StoredMember("a.txt", "alpha"), StoredMember("b.txt", "beta"), StoredMember("c.txt", "gamma")});
    PutU16(&z.bytes, z.endOffset + 8, 1);
    PutU16(&z.bytes, z.endOffset + 10, 1);
    EXPECT_EQ(Run(z.bytes), 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt"}));

    RemoveTree(out_);
    CreateDirectoryA(out_.c_str(), nullptr);
    ZipMember folder = StoredMember("dati/", "");
    folder.externalAttributes = 0x10;
    ZipMember secret = StoredMember("dati/a.txt", "alpha");
    secret.password = "segreto";  // the silent host answers every prompt with an empty password
    EXPECT_EQ(Run(BuildZip({folder, secret}).bytes), 82);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

// Two members that Windows takes for one file (letter case, a dot at the end, two names that both
// become "_", the same name twice; Wine keeps a folder's trailing blank, so that case is the key's
// test alone): the second is written over the first, as the policy says, and the run is a warning.
// Names that only look alike are two files and the run is clean.
TEST_F(EngineHostileWin32Test, MembersThatAreOneFileOnWindows) {
    const struct {
        const char* first;
        const char* second;
        const char* written;  // the second's file; empty when the two are two files
    } rows[] = {
        {"Dati/Nota.txt", "DATI/NOTA.TXT", "Dati\\Nota.txt"},
        {"nota.", "nota", "nota"},
        {"prezzo?.txt", "prezzo*.txt", "prezzo_.txt"},
        {"Citt\xC3\xA0.txt", "CITT\xC3\x80.TXT", "Citt\xE0.txt"},  // UTF-8 names, in code page 1252 on Windows
        {"doppio.txt", "doppio.txt", "doppio.txt"},
        {"nota.txt", "nota.tx", ""},
        {"a/b.txt", "ab.txt", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.second);
        RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        std::vector<ZipMember> members = {StoredMember(row.first, "primo"), StoredMember("altro.txt", "a parte"),
                                          StoredMember(row.second, "secondo")};
        for (ZipMember& m : members) {
            m.flags = 0x800;  // names in UTF-8 (flag bit 11): the ASCII ones read the same
        }
        const bool oneFile = *row.written != 0;
        EXPECT_EQ(Run(BuildZip(members).bytes), oneFile ? 1 : 0);
        EXPECT_EQ(Files().size(), oneFile ? 2u : 3u);
        if (oneFile) {
            EXPECT_EQ(ReadText(out_ + "\\" + row.written), "secondo");
        }
        EXPECT_EQ(ReadText(out_ + "\\altro.txt"), "a parte");
    }
}

}  // namespace
