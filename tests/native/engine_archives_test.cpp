// The engine on archives written at test time by real tools: Python's zipfile, libzip (traditional
// encryption, data descriptors), bsdtar and jar. Each run extracts into a fresh folder and compares
// every file with its source.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine_run.h"
#include "test_host.h"

using namespace enginetest;

namespace {

// Each line ends with the offset it starts at, so the text packs well without being one repeated
// line. The last line is cut to reach exactly n bytes: Text(33) is the 28-byte line for offset 0
// plus "Zavvo".
std::string Text(size_t n) {
    std::string s;
    while (s.size() < n) {
        s += "Zavvo estrae i file, riga " + std::to_string(s.size()) + "\n";
    }
    return s.substr(0, n);
}

// A linear congruential generator whose product wraps at 32 bits: the same seed gives the same
// bytes on every run. The top byte is taken because the low bits of such a generator repeat after
// short periods.
std::string Noise(size_t n, unsigned seed) {
    std::string s(n, 0);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = (char)(x >> 24);
    }
    return s;
}

class EngineArchivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTestHost();
        folder_ = MakeFolder("archives");
        ASSERT_FALSE(folder_.empty());
        src_ = folder_ + "/src";
        out_ = folder_ + "/out";
        mkdir(src_.c_str(), 0755);
        mkdir(out_.c_str(), 0755);
        // mkdir makes one level at a time, so "sub" comes before "sub/deep", and both before the
        // loop writes c.txt there.
        mkdir((src_ + "/sub").c_str(), 0755);
        mkdir((src_ + "/sub/deep").c_str(), 0755);
        files_ = {
            {"a.txt", Text(70000)}, {"noise.bin", Noise(100000, 7)}, {"sub/deep/c.txt", Text(33)}, {"empty.txt", ""}};
        for (auto& [name, data] : files_) {
            WriteBytes(src_ + "/" + name, data);
        }
        // Reads from stdin meet the end of the file at once, so a console question cannot leave
        // the test waiting.
        ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
    }
    void TearDown() override { RemoveFolder(folder_); }

    void ExpectSources(const char* what) {
        // The bytes are compared inside EXPECT_TRUE so that a mismatch does not print 100,000
        // bytes of noise. The separate check for existence matters for empty.txt, whose expected
        // content is an empty string.
        for (auto& [name, data] : files_) {
            EXPECT_TRUE(ReadBytes(out_ + "/" + name) == data) << what << ": " << name;
            EXPECT_TRUE(Exists(out_ + "/" + name)) << what << ": " << name;
        }
    }
    // Called before each pass of a loop, so that files left by the previous pass cannot satisfy
    // ExpectSources. It also resets the test host, so host settings for a pass must be made after
    // it.
    void FreshOut() {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        ResetTestHost();
    }
    // Writes an archive of the sources with Python's zipfile; compression is "ZIP_STORED" or "ZIP_DEFLATED".
    std::string PythonZip(const char* compression, const std::string& extra = "") {
        std::string zip = folder_ + "/py.zip";
        std::string script = "import zipfile, os\nz = zipfile.ZipFile(" + PyQuote(zip) + ", 'w', zipfile." +
                             compression + ")\nos.chdir(" + PyQuote(src_) + ")\n";
        // Only files are added, under names relative to the source folder. No entry exists for
        // "sub" or "sub/deep", so the engine has to make them from the name of c.txt.
        for (auto& [name, data] : files_) {
            script += "z.write(" + PyQuote(name) + ")\n";
        }
        // The extra text runs while the archive is still open and must consist of whole Python
        // lines, each with its newline, or z.close() would join the last one.
        script += extra + "z.close()\n";
        EXPECT_EQ(RunPython(script, folder_), 0);
        return zip;
    }
    // A raw Python literal without escaping: the text must not hold a single quote or end in a
    // backslash.
    static std::string PyQuote(const std::string& s) { return "r'" + s + "'"; }
    std::string LibzipZip(const std::string& arguments) {
#ifdef ZAVVO_LIBZIP_WRITER
        std::string zip = folder_ + "/lz.zip";
        std::string command = "cd " + Quote(src_) + " && " + ZAVVO_LIBZIP_WRITER + " " + Quote(zip) + " " + arguments;
        EXPECT_EQ(RunCommand(command), 0) << command;
        return zip;
#else
        (void)arguments;
        return "";
#endif
    }
    // Each pair starts with a space, so the result can be appended directly to the options.
    std::string LibzipArguments() {
        std::string a;
        for (auto& [name, data] : files_) {
            a += " " + Quote(name + "=" + name);
        }
        return a;
    }

    std::string folder_, src_, out_;
    std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(EngineArchivesTest, PythonStoredAndDeflated) {
    for (const char* compression : {"ZIP_STORED", "ZIP_DEFLATED"}) {
        FreshOut();
        std::string zip = PythonZip(compression, "z.writestr('folder/', '')\n");
        EXPECT_EQ(RunExtraction(zip, out_), 0) << compression;
        ExpectSources(compression);
        struct stat st;
        EXPECT_TRUE(stat((out_ + "/folder").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << compression;
        // The sources add up to 70,000 + 100,000 + 33 + 0 = 170,033 bytes. The deflated archive is
        // far smaller, so the counter has to count unpacked bytes to pass.
        EXPECT_GT(gHost.outputByteCounter, 170000u);
    }
}

TEST_F(EngineArchivesTest, SelfExtractorLayout) {
    // The archive behind a stub and a configuration block, its offsets counted from its own start.
    std::string zip = ReadBytes(PythonZip("ZIP_DEFLATED"));
    std::string sfx = folder_ + "/setup.exe";
    // 2 + 46,590 + 3 + 1,200 = 47,795 bytes stand before the archive, so every offset recorded in
    // it is too small by that amount.
    WriteBytes(sfx, "MZ" + Noise(46590, 3) + "MPV" + Noise(1200, 4) + zip);
    EXPECT_EQ(RunExtraction(sfx, out_), 0);
    ExpectSources("behind a stub");
}

TEST_F(EngineArchivesTest, Utf8NamesBecomeCodePage1252) {
    std::string zip = folder_ + "/names.zip";
    std::string script = "import zipfile\nz = zipfile.ZipFile(" + PyQuote(zip) +
                         ", 'w', zipfile.ZIP_DEFLATED)\n"
                         "z.writestr('caff\\u00e8/na\\u00efve.txt', 'latin')\n"
                         "z.writestr('prezzo \\u20ac.txt', 'euro')\n"
                         "z.writestr('\\u65e5\\u672c.txt', 'cjk')\n"
                         "z.close()\n";
    ASSERT_EQ(RunPython(script, folder_), 0);
    EXPECT_EQ(RunExtraction(zip, out_), 0);
    // Engine names are 1252; on this side they reach the file system as UTF-8 again.
    EXPECT_EQ(ReadBytes(out_ + "/caff\xC3\xA8/na\xC3\xAFve.txt"), "latin");
    EXPECT_EQ(ReadBytes(out_ + "/prezzo \xE2\x82\xAC.txt"), "euro");
    // Neither of the two characters exists in code page 1252, and each becomes one underscore.
    EXPECT_EQ(ReadBytes(out_ + "/__.txt"), "cjk");
}

TEST_F(EngineArchivesTest, SixtyFiveMembersInTwoBatches) {
    std::string zip = folder_ + "/many.zip";
    std::string script = "import zipfile\nz = zipfile.ZipFile(" + PyQuote(zip) +
                         ", 'w', zipfile.ZIP_DEFLATED)\n"
                         "for i in range(65):\n    z.writestr('m%02d.txt' % i, ('member %d ' % i) * (i + 1))\n"
                         "z.close()\n";
    ASSERT_EQ(RunPython(script, folder_), 0);
    RunOptions selected;
    // With processAll off, only members listed as selected in the host are extracted, so the loop
    // below must form the same names as the Python script, m00.txt to m64.txt.
    selected.processAll = false;
    char name[16];
    for (int i = 0; i < 65; ++i) {
        snprintf(name, sizeof name, "m%02d.txt", i);
        AddListedMember(name, true);
    }
    EXPECT_EQ(RunExtraction(zip, out_, selected), 0);
    EXPECT_EQ(ListTree(out_).size(), 65u);
    // A member leaves the host's list once it is extracted, so all 65 must be reported as deleted.
    EXPECT_EQ(DeletedMembers().size(), 65u);
    std::string expected;
    for (int i = 0; i < 65; ++i) {
        expected += "member 64 ";
    }
    EXPECT_EQ(ReadBytes(out_ + "/m64.txt"), expected);
}

// The commands run inside the source folder, so "../" puts the archives beside it and not among
// the sources. bsdtar's -a picks the zip format from the suffix, and jar's M leaves out the
// manifest, which is not one of the sources.
TEST_F(EngineArchivesTest, BsdtarAndJar) {
    struct Tool {
        const char* what;
        std::string command;
        std::string archive;
    } tools[] = {
        {"bsdtar", "bsdtar -a -cf ../t.zip a.txt noise.bin sub empty.txt", folder_ + "/t.zip"},
        {"jar", "jar cfM ../j.jar a.txt noise.bin sub empty.txt", folder_ + "/j.jar"},
    };
    for (const Tool& t : tools) {
        // A missing tool counts as a failure, not a skip, but the loop still tries the other one.
        if (RunCommand(std::string("command -v ") + t.what + " >/dev/null 2>&1") != 0) {
            ADD_FAILURE() << t.what << " is not installed";
            continue;
        }
        FreshOut();
        ASSERT_EQ(RunCommand("cd " + Quote(src_) + " && " + t.command + " >/dev/null 2>&1"), 0) << t.what;
        EXPECT_EQ(RunExtraction(t.archive, out_), 0) << t.what;
        ExpectSources(t.what);
    }
}

#ifdef ZAVVO_LIBZIP_WRITER
// Right passwords only: libzip salts each encryption header at random, and a wrong password passes
// the one-byte header check about once in 256 tries. Wrong passwords are tested on fixed headers.
TEST_F(EngineArchivesTest, LibzipEncryptedMembers) {
    struct Case {
        const char* what;
        std::string arguments;
    } cases[] = {
        {"deflated, data descriptors", "-p segreto" + LibzipArguments()},
        {"stored, data descriptors", "-s -p segreto" + LibzipArguments()},
    };
    for (const Case& c : cases) {
        FreshOut();
        std::string zip = LibzipZip(c.arguments);
        // Set after FreshOut, which resets the host. A single answer is enough because the engine
        // keeps the last password and tries it on the members that follow.
        gTestHost.passwords = {"segreto"};
        EXPECT_EQ(RunExtraction(zip, out_), 0) << c.what;
        EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u) << c.what;  // one prompt for all members
        ExpectSources(c.what);
    }
}
#endif

}  // namespace
