// Output names: stored member names mapped to paths below a real destination folder on disk.
#include <string.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/output_names.h"
#include "engine_run.h"
#include "test_host.h"

namespace {

using enginetest::Exists;
using enginetest::ListTree;
using enginetest::MakeFolder;
using enginetest::RemoveFolder;
using enginetest::WriteBytes;

class OutputNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetEngine(&kTestHostCallbacks);
        gEngine.member = &gEngine.members[0];
        gEngine.member->fileAttributes = 0x20;
        dest_ = MakeFolder("names");
        ASSERT_FALSE(dest_.empty());
        snprintf(folder_, sizeof folder_, "%s/", dest_.c_str());
        ASSERT_EQ(0, SetRoot(folder_));
    }
    void TearDown() override {
        FreeRoot();
        RemoveFolder(dest_);
    }
    // Maps name as the extraction loop does; answers the outcome, leaves the output path in path_.
    int Map(const std::string& name) {
        snprintf(gEngine.name, kNameSize, "%s", name.c_str());
        int result = MapOutputName();
        path_ = gEngine.name;
        return result;
    }
    std::string Below(const std::string& relative) const { return dest_ + "/" + relative; }

    std::string dest_;
    char folder_[1024];
    std::string path_;
};

TEST_F(OutputNamesTest, SetRootDropsTheClosingSeparatorInPlace) {
    EXPECT_EQ(dest_, std::string(folder_));
    EXPECT_EQ(dest_ + "/", std::string(gEngine.paths.rootPath));
    EXPECT_EQ((int)dest_.size() + 1, gEngine.paths.rootLength);
}

TEST_F(OutputNamesTest, MapsNamesBelowTheRoot) {
    struct Row {
        const char* stored;
        const char* output;  // relative to the destination
    } rows[] = {
        {"docs/readme.txt", "docs/readme.txt"},
        {"a/../../x.txt", "a/x.txt"},  // ".." never climbs
        {"..\\x.txt", "x.txt"},        // a backslash separates too
        {"./b/./c.txt", "b/c.txt"},
        {"/abs/x.txt", "abs/x.txt"},  // an absolute name stays below the root
        {"\\\\server\\share\\y.txt", "server/share/y.txt"},
        {"C:/w.txt", "C_/w.txt"},                // a drive letter loses its meaning
        {"file.txt:stream", "file.txt_stream"},  // no alternate data streams
        {"file.txt;1", "file.txt"},              // version suffix
        {"file;b", "file;b"},
        {"name;", "name"},
        {"dir;1/f", "dir;1/f"},  // only the final component has a version
        {"what?.txt", "what_.txt"},
        {"a<b>c|d\"e*f", "a_b_c_d_e_f"},
        {"be\x07ll.txt", "bell.txt"},  // control bytes are dropped
        {"caf\xE9 \x7F.txt", "caf\xE9 \x7F.txt"},
        {". ./.. /x.txt", "x.txt"},  // dots and spaces only: trimmed to a relative component
        {"...\\z.txt", "z.txt"},
        {"nul.txt", "_nul.txt"},  // devices
        {"CON", "_CON"},
        {"d/aux/e.txt", "d/_aux/e.txt"},
        {"Com1.log", "_Com1.log"},
        {"lpt9", "_lpt9"},
        {"conin$", "_conin$"},
        {"CONOUT$.txt", "_CONOUT$.txt"},
        {"nul .txt", "_nul .txt"},  // Windows ignores the spaces before the extension
        {"nul;1", "_nul"},          // a device revealed by the version cut
        {"console.txt", "console.txt"},
        {"com10", "com10"},
        {"nul_x", "nul_x"},
        {"x.nul", "x.nul"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(0, Map(row.stored));
        EXPECT_EQ(Below(row.output), path_);
    }
    EXPECT_TRUE(Exists(Below("docs/")));
    EXPECT_TRUE(Exists(Below("d/_aux/")));
    EXPECT_FALSE(Exists(Below("d/aux")));
}

TEST_F(OutputNamesTest, EmptyFinalNameFails) {
    for (const char* stored : {"", "a/..", "b/.", "c/..;1", "d/. "}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(3, Map(stored));
    }
    EXPECT_EQ(nullptr, gEngine.paths.longPath);  // the path buffers were released
}

TEST_F(OutputNamesTest, DirectoryEntries) {
    EXPECT_EQ(kResultDirectoryEntry, Map("new/sub/"));
    EXPECT_EQ(Below("new/sub/"), path_);
    EXPECT_TRUE(Exists(Below("new/sub/")));
    EXPECT_EQ(2, Map("new/sub/"));  // already there: nothing to do

    gEngine.member->fileAttributes = 0x01;  // a read-only directory entry gets its attribute
    EXPECT_EQ(kResultDirectoryEntry, Map("locked/"));
    struct stat st;
    ASSERT_EQ(0, stat(Below("locked").c_str(), &st));
    EXPECT_EQ(0u, st.st_mode & 0222);
}

TEST_F(OutputNamesTest, VolumeLabelIsRefused) {
    gEngine.member->volumeLabel = 1;
    EXPECT_EQ(kResultVolumeLabel, Map("LABEL"));
    EXPECT_TRUE(ListTree(dest_).empty());
}

TEST_F(OutputNamesTest, FileInTheWayOfADirectory) {
    WriteBytes(Below("plain"), "x");
    EXPECT_EQ(3, Map("plain/inner.txt"));
    EXPECT_EQ(0, Map("other/inner.txt"));  // the next member goes on
}

// A "[" in a directory name once made the second member of that directory fail.
TEST_F(OutputNamesTest, BracketDirectoryIsFoundAgain) {
    EXPECT_EQ(0, Map("Foto [2019]/a.jpg"));
    EXPECT_EQ(0, Map("Foto [2019]/b.jpg"));
    EXPECT_EQ(Below("Foto [2019]/b.jpg"), path_);
}

TEST_F(OutputNamesTest, LengthLimits) {
    // Directory path: root + components; more than 257 characters fails before the level is created.
    int room = 257 - (int)dest_.size() - 1;
    ASSERT_GT(room, 10);
    std::string fits(room, 'd');
    EXPECT_EQ(0, Map(fits + "/f"));
    std::string over(room + 1, 'e');
    EXPECT_EQ(4, Map(over + "/f"));
    EXPECT_FALSE(Exists(Below(over)));
    // A file path beyond 259 characters is cut to 259.
    std::string longName(259 - (int)dest_.size() - 1 + 5, 'n');
    EXPECT_EQ(0, Map(longName));
    EXPECT_EQ(259u, path_.size());
    EXPECT_EQ(Below(longName).substr(0, 259), path_);
    // A cut that leaves a file name of dots and spaces alone would name the directory or its parent
    // (a case the MapOutputName fuzz target found): the member fails like one stored with that name.
    std::string directory(room - 1, 'd');  // the cut keeps two characters of the file name
    for (const char* tail : {"..x", " .x", ". x", "  x"}) {
        SCOPED_TRACE(tail);
        EXPECT_EQ(3, Map(directory + "/" + tail));
        EXPECT_EQ(nullptr, gEngine.paths.longPath);
    }
    EXPECT_EQ(0, Map(directory + "/a.x"));  // a cut that keeps a name is still written
    EXPECT_EQ(Below(directory + "/a."), path_);
}

// Names that become a device only through the cut at 259 characters: the cut name gets its "_" like
// any other, and loses its last character to stay within 259; nothing is written under the device.
TEST_F(OutputNamesTest, DeviceNamesMadeByTheCut) {
    struct Row {
        const char* stored;  // the final component, cut after its first `kept` characters
        int kept;
        const char* output;  // the final component written
    } rows[] = {
        {"console.txt", 3, "_co"},  // an extension cut away
        {"console", 3, "_co"},      // no extension at all
        {"nullable.dat", 3, "_nu"},   {"auxiliary", 3, "_au"},    {"prnt.txt", 3, "_pr"}, {"com12.log", 4, "_com"},
        {"LPT99", 4, "_LPT"},         {"nul x.txt", 4, "_nul"},  // "nul " is NUL: Windows ignores the trailing space
        {"aux .tar.gz", 6, "_aux ."},                            // "aux .t" is AUX with an extension left after the cut
        {"conx.txt", 3, "_co"},       {"console.txt", 4, "cons"},  // a cut that leaves no device keeps its characters
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        std::string directory(259 - (int)dest_.size() - 2 - row.kept, 'd');
        ASSERT_LE(dest_.size() + 1 + directory.size(), 257u);
        EXPECT_EQ(0, Map(directory + "/" + row.stored));
        EXPECT_EQ(Below(directory + "/" + row.output), path_);
        EXPECT_LE(path_.size(), 259u);
    }
}

// Every device name, with extensions, trailing spaces and dots, cut at every position: what is written
// is never a device and never longer than 259 characters, and a cut that leaves dots and spaces
// alone fails the member.
TEST_F(OutputNamesTest, EveryDeviceCutAtEveryPosition) {
    const char* devices[] = {"con",  "PRN",     "aux",     "nul",     "COM0",   "com9",   "LPT0",
                             "lpt5", "COM\xB9", "lpt\xB2", "Com\xB3", "CONIN$", "conout$"};
    const char* tails[] = {"", ".txt", " .txt", "  ", ". .", ".tar.gz", " x"};
    for (const char* device : devices) {
        for (const char* tail : tails) {
            std::string stored = std::string(device) + tail;
            for (size_t kept = 1; kept <= stored.size(); kept++) {
                SCOPED_TRACE(stored + " kept " + std::to_string(kept));
                std::string directory(259 - (int)dest_.size() - 2 - (int)kept, 'd');
                int r = Map(directory + "/" + stored);
                if (r == 3) {
                    continue;  // the cut left dots and spaces only
                }
                ASSERT_EQ(0, r);
                ASSERT_LE(path_.size(), 259u);
                std::string last = path_.substr(path_.rfind('/') + 1);
                EXPECT_FALSE(IsDeviceName(last.c_str())) << last;
            }
        }
    }
}

// A conversion can leave a component of spaces only: on a short-name volume "         x" keeps its
// first eight characters. Such a component would name its own directory; the member fails instead.
TEST_F(OutputNamesTest, ShortFormThatNamesNoLevelFails) {
    VolumeCache& cache = gEngine.paths.volume;  // the destination's volume allows short names only
    memcpy(cache.driveRoot, dest_.c_str(), 2);
    cache.driveRoot[2] = '/';
    cache.shortNames = 1;
    char spaces[] = "         x";
    gEngine.paths.nameLength = 32;  // sizes the path buffers, as MapOutputName measures the name
    for (int mode : {kPathAddDirectory, kPathAddFileName}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, BuildOutputPath(nullptr, kPathBegin));
        EXPECT_EQ(3, BuildOutputPath(spaces, mode));
        EXPECT_EQ(nullptr, gEngine.paths.longPath);  // released
    }
    EXPECT_TRUE(ListTree(dest_).empty());
    char control[] = "Long Name.text";
    ASSERT_EQ(0, BuildOutputPath(nullptr, kPathBegin));
    EXPECT_EQ(0, BuildOutputPath(control, kPathAddFileName));
    EXPECT_STREQ((Below("Long Nam.tex")).c_str(), gEngine.paths.shortPath);
    BuildOutputPath(gEngine.name, kPathTake);
}

TEST(SetRootTest, DriveForms) {
    ResetEngine(&kTestHostCallbacks);
    char withSeparator[] = "C:/";
    EXPECT_EQ(0, SetRoot(withSeparator));  // used without an existence test
    EXPECT_STREQ("C:/", gEngine.paths.rootPath);
    EXPECT_STREQ("C:", withSeparator);
    FreeRoot();
    char bare[] = "C:";
    EXPECT_EQ(0, SetRoot(bare));
    EXPECT_STREQ("C:./", gEngine.paths.rootPath);
    FreeRoot();
    EXPECT_EQ(0, SetRoot(nullptr));
    EXPECT_EQ(0, gEngine.paths.rootLength);
    EXPECT_EQ(99, BuildOutputPath(nullptr, 6));
}

TEST(SetRootTest, CreatesOnlyTheLastLevel) {
    ResetEngine(&kTestHostCallbacks);
    std::string base = MakeFolder("root");
    char folder[1024];
    snprintf(folder, sizeof folder, "%s/new/", base.c_str());
    EXPECT_EQ(0, SetRoot(folder));
    EXPECT_TRUE(Exists(base + "/new/"));
    FreeRoot();
    snprintf(folder, sizeof folder, "%s/a/b/", base.c_str());
    EXPECT_EQ(3, SetRoot(folder));
    EXPECT_EQ(0, gEngine.paths.rootLength);
    RemoveFolder(base);
}

TEST(MapToShortNameTest, EightDotThree) {
    struct Row {
        const char* component;
        const char* shortName;
    } rows[] = {
        {"readme.first.txt", "readme_f.txt"},
        {".profile", "_.pro"},
        {".tar.gz", "_tar.gz"},
        {"..", ".."},
        {"abc+def", "abc_def"},
        {"verylongname_txt", "verylong.txt"},
        {"Long Name.text", "Long Nam.tex"},
        {"Long_Name.text", "Long_Nam.tex"},
        {"a,b;c=d[e]f", "a_b_c_d_.f"},  // no dot: the last "_" becomes one
        {"short.c", "short.c"},
        {"abcdefghij", "abcdefgh"},
        {"file.", "file."},
        {"a_b", "a_b"},
        {"abcdefgh .txt", "abcdefgh.txt"},
        {"abc .txt", "abc_.txt"},  // a space before the dot becomes "_"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.component);
        char buffer[64] = "root/";
        char* end = buffer + 5;
        MapToShortName(row.component, &end);
        EXPECT_STREQ(row.shortName, buffer + 5);
        EXPECT_EQ(buffer + strlen(buffer), end);
    }
}

TEST(DeviceNameTest, WindowsDevices) {
    for (const char* name : {"CON", "prn", "Aux", "nul", "NUL.txt", "nul.tar.gz", "COM0", "com9", "LPT1.x", "COM\xB9",
                             "lpt\xB3", "CONIN$", "conout$.log", "aux  .c"}) {
        EXPECT_TRUE(IsDeviceName(name)) << name;
    }
    for (const char* name :
         {"", "CO", "CONX", "COMA", "COM10", "LPT", "xnul", "nul_", "N P", "CONIN", "CONIN$$", ".nul", "c on"}) {
        EXPECT_FALSE(IsDeviceName(name)) << name;
    }
}

// The key of a path as Windows finds the file: one key for the names Windows takes for one file,
// another for names that only look alike.
TEST(FoldedPathKeyTest, NamesWindowsTakesForOneFile) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {
        {"C:/out/Dati/Nota.txt", "C:/out/DATI/NOTA.TXT", true},     // letter case
        {"C:/out/Citt\xE0.txt", "C:/out/CITT\xC0.TXT", true},       // accented letters of code page 1252
        {"C:/out/\x9Ainfo", "C:/out/\x8AINFO", true},               // s with caron
        {"C:/out/nota.", "C:/out/nota", true},                      // a dot at the end
        {"C:/out/nota. . ", "C:/out/nota", true},                   // dots and blanks at the end
        {"C:/out/cartella /a.txt", "C:/out/cartella/a.txt", true},  // also of a folder
        {"C:/out/cartella\\a.txt", "C:/out/cartella/a.txt", true},  // either separator
        {"C:/out/a_", "C:/out/a_", true},                           // "a?" and "a*" both became "a_"
        {"C:/out/nota.txt", "C:/out/nota.tx", false},
        {"C:/out/no ta", "C:/out/nota", false},  // a blank inside the name counts
        {"C:/out/.nota", "C:/out/nota", false},  // so does a dot in front
        {"C:/out/a/b", "C:/out/ab", false},      // the separator counts
        {"C:/out/\xF7", "C:/out/\xD7", false},   // division and multiplication signs
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " | " + r.b);
        EXPECT_EQ(FoldedPathKey(r.a) == FoldedPathKey(r.b), r.same);
    }
}

}  // namespace
