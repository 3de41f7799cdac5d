// The builder's stub: the places it is looked for, in their order, and the check that refuses
// anything but a Zavvo SFX stub of the builder's own version. Stubs are the Windows build's real
// one and copies of it changed in one field.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "resources/sfx_layout.h"
#include "test_stub.h"
#include "tool_process.h"
#include "tools/mksfx/stub_search.h"
#include "zavvo_version.h"

namespace {

const std::string kBuilder = ZAVVO_BINARY_DIR "/zavvo-mksfx";

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class StubSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stub_ = TestStubBytes();
        ASSERT_EQ(stub_.size(), static_cast<size_t>(ZAVVO_SCAN_START)) << "no stub at " << TestStubPath();
        // A copy of the program runs from below the build folder: temporary folders may forbid programs.
        std::string pattern = ZAVVO_BINARY_DIR "/stub-search-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir_ = name.data();
        ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
        WriteFileBytes(dir_ + "/src/leggimi.txt", "Benvenuti.\n");
    }
    void TearDown() override { RemoveTree(dir_); }

    // The builder run with the environment variable set (or removed, when empty).
    ToolRun Build(const std::string& builder, const std::string& environmentStub, std::vector<std::string> args) {
        std::vector<std::string> argv = {"/usr/bin/env"};
        if (environmentStub.empty()) {
            argv.insert(argv.end(), {"-u", "ZAVVO_STUB"});
        } else {
            argv.push_back("ZAVVO_STUB=" + environmentStub);
        }
        argv.push_back(builder);
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"src", "out.exe"});
        return RunTool(argv, "", dir_);
    }

    // The stub with its last padding byte set to mark, to see which copy a run took.
    std::string Marked(char mark) {
        std::string s = stub_;
        s.back() = mark;
        return s;
    }
    char MarkOfOutput() {
        std::string out = ReadFileBytes(dir_ + "/out.exe");
        unlink((dir_ + "/out.exe").c_str());
        return out.size() > static_cast<size_t>(ZAVVO_SCAN_START) ? out[ZAVVO_SCAN_START - 1] : '?';
    }

    std::string stub_;
    std::string dir_;
};

TEST_F(StubSearchTest, TheWindowsBuildsStubReadsAsThisVersion) {
    StubVersion v;
    ASSERT_TRUE(ReadStubVersion(reinterpret_cast<const unsigned char*>(stub_.data()), stub_.size(), &v));
    EXPECT_EQ(v.productName, "Zavvo SFX");
    EXPECT_EQ(v.major, static_cast<unsigned>(ZAVVO_VERSION_MAJOR));
    EXPECT_EQ(v.minor, static_cast<unsigned>(ZAVVO_VERSION_MINOR));
    EXPECT_EQ(v.patch, static_cast<unsigned>(ZAVVO_VERSION_PATCH));
    EXPECT_EQ(v.build, 0u);
}

// Every truncation and every byte of the headers and the version resource set to 0xFF: the reader
// stays inside the image (AddressSanitizer watches the exact-size copies) and never crashes.
TEST_F(StubSearchTest, DamagedImagesAreReadWithinTheirBytes) {
    size_t version = stub_.find(Utf16("VS_VERSION_INFO"));
    ASSERT_NE(version, std::string::npos);
    for (size_t n = 0; n <= stub_.size(); n += (n < 2048 ? 1 : 509)) {
        std::vector<unsigned char> image(stub_.begin(), stub_.begin() + n);
        StubVersion v;
        ReadStubVersion(image.data(), image.size(), &v);
    }
    std::vector<size_t> offsets;
    for (size_t at = 0; at < 1024; ++at) {
        offsets.push_back(at);
    }
    for (size_t at = version > 64 ? version - 64 : 0; at < version + 512 && at < stub_.size(); ++at) {
        offsets.push_back(at);
    }
    for (size_t at : offsets) {
        std::vector<unsigned char> image(stub_.begin(), stub_.end());
        image[at] = 0xFF;
        StubVersion v;
        ReadStubVersion(image.data(), image.size(), &v);
    }
}

TEST_F(StubSearchTest, StubOptionRefusesAnythingButAStubOfThisVersion) {
    std::string older = stub_;
    size_t fixed = older.find(std::string("\xBD\x04\xEF\xFE", 4));  // VS_FIXEDFILEINFO's signature
    ASSERT_NE(fixed, std::string::npos);
    older[fixed + 14] = static_cast<char>(ZAVVO_VERSION_PATCH + 7);  // dwFileVersionLS: the patch number
    std::string otherProduct = stub_;
    size_t product = otherProduct.find(Utf16("ProductName"));
    ASSERT_NE(product, std::string::npos);
    size_t value = otherProduct.find(Utf16("Zavvo"), product);
    ASSERT_NE(value, std::string::npos);
    otherProduct[value] = 'Q';
    std::string noVersionBlock = stub_;
    size_t key = noVersionBlock.find(Utf16("VS_VERSION_INFO"));
    ASSERT_NE(key, std::string::npos);
    noVersionBlock[key] = 'W';
    const std::string patch = std::to_string(ZAVVO_VERSION_PATCH + 7);
    struct {
        const char* what;
        std::string bytes;  // the file given to --stub; empty: a folder
        std::string says;
    } cases[] = {
        {"MZ and zeros of the right size", "MZ" + std::string(ZAVVO_SCAN_START - 2, '\0'), "not a Zavvo SFX stub"},
        {"another version", older, "is Zavvo SFX 2.1." + patch + "; this builder (" ZAVVO_VERSION ") needs"},
        {"another product's version block", otherProduct, "not a Zavvo SFX stub"},
        {"no version block", noVersionBlock, "not a Zavvo SFX stub"},
        {"one byte more than the scan start", stub_ + '\0', "larger than the scan start"},
        {"one byte short", stub_.substr(0, stub_.size() - 1), "a stub is exactly"},
        {"a folder", "", "is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string given = dir_ + "/given.exe";
        if (c.bytes.empty()) {
            ASSERT_EQ(mkdir(given.c_str(), 0755), 0);
        } else {
            WriteFileBytes(given, c.bytes);
        }
        for (bool throughEnvironment : {false, true}) {
            ToolRun r = throughEnvironment ? Build(kBuilder, given, {}) : Build(kBuilder, "", {"--stub", given});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(given), std::string::npos) << r.err;
            EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
        }
        RemoveTree(given);
    }
    ToolRun good = Build(kBuilder, "", {"--stub", TestStubPath()});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(StubPartWithoutChecksum(ReadFileBytes(dir_ + "/out.exe")), StubPartWithoutChecksum(stub_));
}

// --stub, ZAVVO_STUB, beside the program, ../share/zavvo (installed), ../win32 (the build tree).
TEST_F(StubSearchTest, PlacesAreSearchedInOrder) {
    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "the installed layouts of Linux; the Windows program finds the stub beside itself";
    }
    std::string home = dir_ + "/home";
    for (const char* sub : {"", "/bin", "/share", "/share/zavvo", "/win32"}) {
        ASSERT_EQ(mkdir((home + sub).c_str(), 0755), 0);
    }
    std::string builder = home + "/bin/zavvo-mksfx";
    WriteFileBytes(builder, ReadFileBytes(kBuilder));
    ASSERT_EQ(chmod(builder.c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/given.exe", Marked('X'));
    WriteFileBytes(dir_ + "/environment.exe", Marked('E'));
    WriteFileBytes(home + "/bin/zavvo-sfx.exe", Marked('B'));
    WriteFileBytes(home + "/share/zavvo/zavvo-sfx.exe", Marked('S'));
    WriteFileBytes(home + "/win32/zavvo-sfx.exe", Marked('W'));

    EXPECT_EQ(Build(builder, dir_ + "/environment.exe", {"--stub", "given.exe"}).exitCode, 0);
    EXPECT_EQ(MarkOfOutput(), 'X');
    EXPECT_EQ(Build(builder, dir_ + "/environment.exe", {}).exitCode, 0);
    EXPECT_EQ(MarkOfOutput(), 'E');
    EXPECT_EQ(Build(builder, "", {}).exitCode, 0);
    EXPECT_EQ(MarkOfOutput(), 'B');
    unlink((home + "/bin/zavvo-sfx.exe").c_str());
    EXPECT_EQ(Build(builder, "", {}).exitCode, 0);
    EXPECT_EQ(MarkOfOutput(), 'S');
    // A bad installed stub is reported, never passed over for the build tree's.
    WriteFileBytes(home + "/share/zavvo/zavvo-sfx.exe", "MZ");
    ToolRun bad = Build(builder, "", {});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("share/zavvo/zavvo-sfx.exe"), std::string::npos) << bad.err;
    unlink((home + "/share/zavvo/zavvo-sfx.exe").c_str());
    EXPECT_EQ(Build(builder, "", {}).exitCode, 0);
    EXPECT_EQ(MarkOfOutput(), 'W');
    unlink((home + "/win32/zavvo-sfx.exe").c_str());
    ToolRun none = Build(builder, "", {});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("--stub"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("ZAVVO_STUB"), std::string::npos) << none.err;
    EXPECT_FALSE(PathExists(dir_ + "/out.exe"));
}

}  // namespace
