// The engine on archives built record by record: locator and leading-bytes cases, damaged records,
// selection, the overwrite policy, cancel and the run-level result codes. Members are stored, so
// every case here shows the reader, the loop and the output side without the decoder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/member_output.h"
#include "engine/messages.h"
#include "engine_run.h"
#include "test_host.h"
#include "zip_builder.h"

using namespace enginetest;

namespace {

class EngineRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTestHost();
        folder_ = MakeFolder("records");
        ASSERT_FALSE(folder_.empty());
        out_ = folder_ + "/out";
        mkdir(out_.c_str(), 0755);
        // Console questions must find no answer, as in the windowed program.
        ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
    }
    void TearDown() override { RemoveFolder(folder_); }

    std::string Write(const std::string& bytes, const char* name = "a.zip") {
        std::string path = folder_ + "/" + name;
        WriteBytes(path, bytes);
        return path;
    }
    int Run(const std::string& bytes, const RunOptions& options = {}) {
        return RunExtraction(Write(bytes), out_, options);
    }
    std::string Out(const std::string& name) { return ReadBytes(out_ + "/" + name); }

    std::string folder_;
    std::string out_;
};

std::string Pattern(size_t n, unsigned seed = 1) {
    std::string s(n, 0);
    uint32_t x = seed * 2654435761u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

TEST_F(EngineRecordsTest, StoredMembersAndFolders) {
    ZipMember dir = StoredMember("sub/", "");
    dir.externalAttributes = 0x10;
    ZipImage z =
        BuildZip({StoredMember("a.txt", "alpha"), dir, StoredMember("sub/b.txt", "beta"), StoredMember("empty", "")});
    EXPECT_EQ(Run(z.bytes), 0);
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"a.txt", "empty", "sub/", "sub/b.txt"}));
    EXPECT_EQ(Out("a.txt"), "alpha");
    EXPECT_EQ(Out("sub/b.txt"), "beta");
    EXPECT_TRUE(Exists(out_ + "/empty"));
    EXPECT_EQ(Out("empty"), "");
}

TEST_F(EngineRecordsTest, WindowSizedMemberIsOneFlush) {
    ZipImage z = BuildZip({StoredMember("w.bin", Pattern(32768))});
    EXPECT_EQ(Run(z.bytes), 0);
    EXPECT_EQ(gTestHost.progressCalls, 1);
    EXPECT_EQ(gHost.outputByteCounter, 32768u);
    EXPECT_TRUE(Out("w.bin") == Pattern(32768));
}

// Where the archive stands in the file and how its offsets count.
TEST_F(EngineRecordsTest, LeadingBytes) {
    const std::string stub = "MZ" + Pattern(46590, 7);
    std::vector<ZipMember> members = {StoredMember("one.txt", "1"), StoredMember("two.txt", Pattern(20000, 3))};
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    std::vector<Case> cases;
    cases.push_back({"archive behind a stub, offsets from its own start", BuildZip(members, stub).bytes, 0});
    cases.push_back({"offsets already counting from the file start", BuildZip(members, stub, true).bytes, 0});
    {
        // Offsets from the file start, but bytes between the directory and the end record: the count
        // comes out positive, the corrected seek misses, the plain one finds the directory.
        ZipImage z = BuildZip(members, stub, true);
        std::string b = z.bytes.substr(0, z.endOffset) + std::string(100, 'g') + z.bytes.substr(z.endOffset);
        cases.push_back({"directory found only at its plain offset", b, 2});
    }
    {
        // Directory offset relative to the archive, local offsets from the file start: the first
        // member's second attempt finds its header and the rest follow without the count.
        const std::string shortStub(300, 's');
        ZipImage z = BuildZip(members, shortStub, true);
        std::string b = z.bytes;
        PutU32(&b, z.endOffset + 16, z.centralOffset - (uint32_t)shortStub.size());
        cases.push_back({"second attempt at the first local header", b, 2});
    }
    {
        // A recorded directory offset of 0 with a size: the count takes its place.
        ZipImage z = BuildZip(members);
        std::string b = z.bytes;
        PutU32(&b, z.endOffset + 16, 0);
        cases.push_back({"directory offset 0 with a size", b, 2});
    }
    for (const Case& c : cases) {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        ResetTestHost();
        int r = Run(c.bytes);
        EXPECT_EQ(r, c.expected) << c.what;
        if (c.expected <= 2) {
            EXPECT_EQ(Out("one.txt"), "1") << c.what;
            EXPECT_TRUE(Out("two.txt") == Pattern(20000, 3)) << c.what;
        }
    }
}

// The end record at chosen file offsets, to reach the block edges of the backwards search.
TEST_F(EngineRecordsTest, EndRecordAcrossBlockEdges) {
    ZipImage plain = BuildZip({StoredMember("m.txt", "middle")});
    const uint32_t size = (uint32_t)plain.bytes.size();
    const uint32_t endInArchive = plain.endOffset;
    struct Case {
        const char* what;
        uint32_t endAt;     // file offset of the end record
        std::string after;  // bytes behind the end record
    } cases[] = {
        {"signature straddles two blocks (tail read)", 2 * 8192 - 2, ""},
        {"signature straddles with a second byte split", 2 * 8192 - 3, ""},
        {"record runs into a tail of 18 bytes or less", 2 * 8192 - 10, ""},
        {"file of exactly one block", 8192 - 22, ""},
        {"8 KB of other bytes after the end record", 3 * 8192 + 100, std::string(8192, 'z')},
        {"end record near the 66,000-byte window's edge", 4 * 8192, std::string(65000, 'q')},
    };
    for (const auto& c : cases) {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        std::string stub(c.endAt - endInArchive, 's');
        std::string b = stub + plain.bytes + c.after;
        ASSERT_EQ(b.substr(c.endAt, 4), std::string("PK\5\6", 4));
        EXPECT_EQ(Run(b), 0) << c.what;
        EXPECT_EQ(Out("m.txt"), "middle") << c.what;
    }
    (void)size;
}

TEST_F(EngineRecordsTest, EndRecordNotFoundOrCut) {
    EXPECT_EQ(Run("PK\5\6 short"), 2);  // shorter than a record
    EXPECT_EQ(Run(Pattern(70000)), 2);  // no signature at all
    // Far more than 66,000 bytes behind the end record: outside the searched window.
    ZipImage z = BuildZip({StoredMember("m.txt", "x")});
    EXPECT_EQ(Run(z.bytes + std::string(80000, 'z')), 2);
    // A signature whose record the file's end cuts short; the tail (10 bytes) is not read.
    std::string cut = Pattern(2 * 8192 + 10, 5);
    memcpy(&cut[2 * 8192 - 6], "PK\5\6", 4);
    EXPECT_EQ(Run(cut), 51);
}

TEST_F(EngineRecordsTest, LaterEndSignatureWins) {
    // A comment that holds a second, empty end record: the later one in the file is taken.
    std::string fake = std::string("PK\5\6", 4) + std::string(18, '\0');
    ZipImage z = BuildZip({StoredMember("m.txt", "x")}, "", false, fake);
    EXPECT_EQ(Run(z.bytes), 1);
    EXPECT_FALSE(Exists(out_ + "/m.txt"));
}

TEST_F(EngineRecordsTest, ArchiveNotFound) {
    EXPECT_EQ(RunExtraction(folder_ + "/missing.zip", out_), 9);
    EXPECT_EQ(RunExtraction(folder_, out_), 9);  // a folder
    std::string z = Write(BuildZip({StoredMember("m.txt", "x")}).bytes, "w*.zip");
    EXPECT_EQ(RunExtraction(z, out_), 9);  // a wildcard in the name
}

TEST_F(EngineRecordsTest, EmptyArchiveIsAWarning) {
    EXPECT_EQ(Run(BuildZip({}).bytes), 1);
    EXPECT_EQ(Run(BuildZip({}, "stub").bytes), 1);
}

TEST_F(EngineRecordsTest, DamagedRecords) {
    std::vector<ZipMember> members = {StoredMember("a.txt", "alpha"), StoredMember("b.txt", "beta"),
                                      StoredMember("c.txt", "gamma")};
    struct Case {
        const char* what;
        int expected;
        std::vector<std::string> written;
    };
    auto image = BuildZip(members);
    std::vector<std::pair<Case, std::string>> cases;
    {
        std::string b = image.bytes;
        b[image.centralOffsets[1] + 2] = 9;  // second central signature broken
        cases.push_back({{"central signature missing", 3, {"a.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        b[image.localOffsets[1] + 3] = 9;  // second local signature broken
        cases.push_back({{"local signature missing", 2, {"a.txt", "c.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU32(&b, image.localOffsets[0] + 14, 0x12345678);  // wrong CRC in the local header
        cases.push_back({{"CRC mismatch", 2, {"a.txt", "b.txt", "c.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU16(&b, image.localOffsets[2] + 8, 12);  // local method disagrees with the central one
        cases.push_back({{"local method neither stored nor Deflate", 220, {"a.txt", "b.txt", "c.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU32(&b, image.centralOffsets[2] + 42, 0x7FFFFF00);  // local header beyond the file
        cases.push_back({{"local header beyond the end", 3, {"a.txt", "b.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU32(&b, image.centralOffsets[1] + 42, 0x90000000);  // negative position
        cases.push_back({{"negative local header position", 3, {"a.txt", "c.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU16(&b, image.endOffset + 10, 4);  // one entry more than the directory holds
        cases.push_back({{"directory shorter than the end record claims", 3, {"a.txt", "b.txt", "c.txt"}}, b});
    }
    {
        std::string b = image.bytes;
        PutU16(&b, image.endOffset + 8, 1);  // a wrapped count: 65,537 records read as 1
        PutU16(&b, image.endOffset + 10, 1);
        cases.push_back({{"end record counts fewer than the directory holds", 1, {"a.txt"}}, b});
    }
    for (auto& [c, bytes] : cases) {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        ResetTestHost();
        EXPECT_EQ(Run(bytes), c.expected) << c.what;
        EXPECT_EQ(ListTree(out_), c.written) << c.what;
    }
    // The CRC case still wrote the whole file; the 220 case left an empty one.
    RemoveFolder(out_);
    mkdir(out_.c_str(), 0755);
    Run(cases[2].second);
    EXPECT_EQ(Out("a.txt"), "alpha");
    Run(cases[3].second, {});
    EXPECT_EQ(Out("c.txt"), "");
}

TEST_F(EngineRecordsTest, DataDescriptorFlagTakesCentralValues) {
    ZipMember m = StoredMember("d.txt", "descriptor");
    m.flags = 8;  // local CRC and sizes are zero
    EXPECT_EQ(Run(BuildZip({m}).bytes), 0);
    EXPECT_EQ(Out("d.txt"), "descriptor");
}

TEST_F(EngineRecordsTest, LongNamesAreCutAt259) {
    // Below a root the output path no longer fits the 260-byte name buffer, so only the answer and the
    // reader position after the cut are checked here: the next member's data must be found whole.
    std::string dirs = std::string(100, 'a') + "/" + std::string(100, 'b') + "/";
    std::string exact = dirs + std::string(259 - dirs.size(), 'c');
    std::string longer = dirs + std::string(300 - dirs.size(), 'd');
    EXPECT_EQ(Run(BuildZip({StoredMember(exact, "e"), StoredMember("next.txt", "n")}).bytes), 0);
    EXPECT_EQ(Out("next.txt"), "n");
    RemoveFolder(out_);
    mkdir(out_.c_str(), 0755);
    EXPECT_EQ(Run(BuildZip({StoredMember(longer, "l"), StoredMember("next.txt", "n")}).bytes), 1);
    EXPECT_EQ(Out("next.txt"), "n");
}

TEST_F(EngineRecordsTest, UnsupportedAndNothingSelected) {
    ZipMember method = StoredMember("m.txt", "x");
    method.method = 12;
    ZipMember version = StoredMember("v.txt", "x");
    version.neededVersion = 21;
    ZipMember vms = StoredMember("vms.txt", "x");
    vms.neededHost = 2;
    vms.neededVersion = 20;
    EXPECT_EQ(Run(BuildZip({method, version}).bytes), 81);
    EXPECT_EQ(Run(BuildZip({vms}).bytes), 81);  // the console question finds no "y"
    EXPECT_EQ(Run(BuildZip({method, StoredMember("ok.txt", "ok")}).bytes), 81);
    EXPECT_EQ(Out("ok.txt"), "ok");
    RunOptions always;
    always.alwaysOverwrite = 1;  // VMS members are extracted without the question
    EXPECT_EQ(Run(BuildZip({vms}).bytes, always), 0);
    EXPECT_EQ(Out("vms.txt"), "x");
}

// A driver that answers console questions: the test host's table with two entries replaced.
const char* gConsoleAnswer;       // the line the driver reads; null: nothing can be read
std::vector<int> gQuestionFlags;  // flags of the messages sent as questions
int AnswerConsoleQuestion(EngineState*, char* buffer, int* count, int) {
    if (!gConsoleAnswer) {
        *count = 0;
        return 0;
    }
    snprintf(buffer, (size_t)*count, "%s", gConsoleAnswer);
    *count = (int)strlen(buffer);
    return 1;
}
int NoteQuestion(EngineState* engine, char* text, unsigned length, int flags) {
    if (flags & kMsgQuestion) {
        gQuestionFlags.push_back(flags);
    }
    return PrintMessage(engine, text, length, flags);
}

TEST_F(EngineRecordsTest, ConsoleQuestionAnsweredThroughTheInputEntry) {
    CallbackTable callbacks = kTestHostCallbacks;
    callbacks.input = AnswerConsoleQuestion;
    callbacks.message = NoteQuestion;
    ZipMember vms = StoredMember("vms.txt", "x");
    vms.neededHost = 2;
    vms.neededVersion = 20;
    const std::string archive = Write(BuildZip({vms}).bytes);
    struct {
        const char* answer;
        int result;
    } rows[] = {
        {"y", 0},                // yes: the member is extracted
        {"Yes, extract it", 0},  // only the first letter counts
        {"n", 81},               // no: refused as unsupported
        {"", 81},                // an empty line is no
        {nullptr, 81},           // nothing read is no
    };
    for (const auto& row : rows) {
        ResetEngine(&callbacks);
        gConsoleAnswer = row.answer;
        gQuestionFlags.clear();
        unlink((out_ + "/vms.txt").c_str());
        RunOptions options;
        options.resetEngine = false;
        const char* shown = row.answer ? row.answer : "(nothing)";
        EXPECT_EQ(RunExtraction(archive, out_, options), row.result) << shown;
        EXPECT_EQ(Exists(out_ + "/vms.txt"), row.result == 0) << shown;
        ASSERT_EQ(gQuestionFlags.size(), 1u) << shown;
        EXPECT_EQ(gQuestionFlags[0], kMsgDiagnostic | kMsgQuestion | kMsgError);
    }
}

TEST_F(EngineRecordsTest, SelectedMembersThroughTheHostList) {
    ZipImage z = BuildZip({StoredMember("a.txt", "a"), StoredMember("dir/b.txt", "b"), StoredMember("c.txt", "c"),
                           StoredMember("d.txt", "d")});
    AddListedMember("a.txt", true);
    AddListedMember("dir/b.txt", true);
    AddListedMember("c.txt", false);  // listed, not selected
    RunOptions selected;
    selected.processAll = false;
    EXPECT_EQ(Run(z.bytes, selected), 0);
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"a.txt", "dir/", "dir/b.txt"}));
    EXPECT_EQ(DeletedMembers(), (std::vector<std::string>{"a.txt", "dir/b.txt"}));

    ResetTestHost();
    AddListedMember("a.txt", false);
    EXPECT_EQ(Run(z.bytes, selected), 11);
}

// Members go back and forth between folders, deeper and shallower, one file stands where a later
// member needs a folder: each member finds or makes exactly its own folders. A second run into the
// emptied folder makes them all again (nothing known from the first run is taken as still there).
TEST_F(EngineRecordsTest, FoldersOfMembersInAnyOrder) {
    ZipImage z =
        BuildZip({StoredMember("a/b/x.txt", "x"), StoredMember("a/c/y.txt", "y"), StoredMember("a/b/z.txt", "z"),
                  StoredMember("f", "file"), StoredMember("f/g.txt", "g"), StoredMember("a/b/c/d/w.txt", "w"),
                  StoredMember("a/v.txt", "v"), StoredMember("a/bc/t.txt", "t"), StoredMember("e/u.txt", "u")});
    const std::vector<std::string> tree = {"a/",        "a/b/",      "a/b/c/", "a/b/c/d/",   "a/b/c/d/w.txt",
                                           "a/b/x.txt", "a/b/z.txt", "a/bc/",  "a/bc/t.txt", "a/c/",
                                           "a/c/y.txt", "a/v.txt",   "e/",     "e/u.txt",    "f"};
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run(z.bytes), 2) << run;  // f/g.txt: a file is in the way of its folder
        EXPECT_EQ(ListTree(out_), tree) << run;
        EXPECT_EQ(Out("a/b/c/d/w.txt"), "w");
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
    }
}

TEST_F(EngineRecordsTest, FailedMemberStaysListed) {
    ZipImage z = BuildZip({StoredMember("a.txt", "a"), StoredMember("b.txt", "b")});
    std::string b = z.bytes;
    PutU32(&b, z.localOffsets[1] + 14, 1);  // b.txt fails its CRC
    AddListedMember("a.txt", true);
    AddListedMember("b.txt", true);
    RunOptions selected;
    selected.processAll = false;
    EXPECT_EQ(Run(b, selected), 2);
    EXPECT_EQ(DeletedMembers(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(EngineRecordsTest, TwoBatchesOf65Members) {
    std::vector<ZipMember> members;
    for (int i = 0; i < 65; ++i) {
        members.push_back(StoredMember("f" + std::to_string(i) + ".txt", Pattern(100 + i, i)));
    }
    ZipImage z = BuildZip(members, std::string(3000, 's'));
    RunOptions selected;
    selected.processAll = false;
    for (int i = 0; i < 65; ++i) {
        AddListedMember("f" + std::to_string(i) + ".txt", i != 10);
    }
    EXPECT_EQ(Run(z.bytes, selected), 0);
    EXPECT_EQ(ListTree(out_).size(), 64u);
    EXPECT_TRUE(Out("f64.txt") == Pattern(164, 64));
    EXPECT_TRUE(Out("f63.txt") == Pattern(163, 63));
    EXPECT_FALSE(Exists(out_ + "/f10.txt"));
    EXPECT_EQ(DeletedMembers().size(), 64u);
}

TEST_F(EngineRecordsTest, OverwritePolicy) {
    ZipImage z =
        BuildZip({StoredMember("a.txt", "new a"), StoredMember("b.txt", "new b"), StoredMember("c.txt", "new c")});
    auto prepare = [&] {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        WriteBytes(out_ + "/a.txt", "old a");
        WriteBytes(out_ + "/b.txt", "old b");
        chmod((out_ + "/b.txt").c_str(), 0444);  // read-only: replaced all the same
        ResetTestHost();
    };
    prepare();
    gTestHost.overwriteAnswer = 0;
    EXPECT_EQ(Run(z.bytes), 0);
    EXPECT_EQ(gTestHost.overwriteAsked.size(), 2u);  // once per existing file
    EXPECT_EQ(Out("a.txt"), "old a");
    EXPECT_EQ(Out("c.txt"), "new c");

    prepare();
    gTestHost.overwriteAnswer = 1;
    EXPECT_EQ(Run(z.bytes), 0);
    EXPECT_EQ(Out("a.txt"), "new a");
    EXPECT_EQ(Out("b.txt"), "new b");

    prepare();
    RunOptions never;
    never.neverOverwrite = 1;
    EXPECT_EQ(Run(z.bytes, never), 0);
    EXPECT_TRUE(gTestHost.overwriteAsked.empty());
    EXPECT_EQ(Out("a.txt"), "old a");

    prepare();
    RunOptions always;
    always.alwaysOverwrite = 1;
    EXPECT_EQ(Run(z.bytes, always), 0);
    EXPECT_TRUE(gTestHost.overwriteAsked.empty());
    EXPECT_EQ(Out("b.txt"), "new b");
}

// "[" belongs to ordinary Windows names: such an archive opens, and such an existing read-only file
// is replaced like any other.
TEST_F(EngineRecordsTest, BracketsAreNoWildcards) {
    WriteBytes(out_ + "/a[1].txt", "old");
    chmod((out_ + "/a[1].txt").c_str(), 0444);
    std::string archive = Write(BuildZip({StoredMember("a[1].txt", "new")}).bytes, "setup[1].zip");
    RunOptions always;
    always.alwaysOverwrite = 1;
    EXPECT_EQ(RunExtraction(archive, out_, always), 0);
    EXPECT_EQ(Out("a[1].txt"), "new");
}

TEST_F(EngineRecordsTest, ExistingFolderOfTheMembersNameFails) {
    mkdir((out_ + "/a.txt").c_str(), 0755);
    RunOptions always;
    always.alwaysOverwrite = 1;
    EXPECT_EQ(Run(BuildZip({StoredMember("a.txt", "a"), StoredMember("b.txt", "b")}).bytes, always), 50);
    EXPECT_EQ(Out("b.txt"), "b");  // the run went on
}

TEST_F(EngineRecordsTest, CancelEndsTheRun) {
    ZipImage z = BuildZip({StoredMember("big.bin", Pattern(100000)), StoredMember("later.txt", "later")});
    gTestHost.cancelAtProgress = 2;
    EXPECT_EQ(Run(z.bytes), 80);
    EXPECT_EQ(gHost.cancelFlag, 1);
    EXPECT_EQ(ReadBytes(out_ + "/big.bin").size(), 32768u);  // the first window only
    EXPECT_FALSE(Exists(out_ + "/later.txt"));
    EXPECT_EQ(gTestHost.progressCalls, 2);
}

// A disk that fills up: a small tmpfs when this process may mount one.
TEST_F(EngineRecordsTest, DiskFullStopsTheRun) {
    std::string mnt = folder_ + "/small";
    mkdir(mnt.c_str(), 0755);
    if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    ZipImage z = BuildZip({StoredMember("big.bin", Pattern(300000)), StoredMember("later.txt", "later")});
    std::string archive = Write(z.bytes);
    int r = RunExtraction(archive, mnt);
    bool laterExists = Exists(mnt + "/later.txt");
    umount(mnt.c_str());
    EXPECT_EQ(r, 50);
    EXPECT_FALSE(laterExists);
}

TEST_F(EngineRecordsTest, OutputStaysBelowTheDestination) {
    ZipImage z = BuildZip(
        {StoredMember("../escape.txt", "x"), StoredMember("/abs.txt", "y"), StoredMember("ok/../../e2.txt", "z")});
    Run(z.bytes);
    EXPECT_FALSE(Exists(folder_ + "/escape.txt"));
    EXPECT_FALSE(Exists(folder_ + "/e2.txt"));
    EXPECT_FALSE(Exists("/abs.txt"));
    for (const std::string& f : ListTree(folder_)) {
        EXPECT_TRUE(f == "a.zip" || f.rfind("out/", 0) == 0) << f;
    }
}

}  // namespace

namespace {

ZipMember Encrypted(const std::string& name, const std::string& data, const std::string& password, uint16_t flags = 0) {
    ZipMember m = StoredMember(name, data);
    m.password = password;
    m.flags = flags;
    return m;
}

// Fixed encryption headers make these cases repeatable; the wrong passwords used here were checked
// not to pass the one-byte header test by chance.
TEST_F(EngineRecordsTest, PasswordPrompts) {
    ZipImage z = BuildZip({Encrypted("a.txt", "alpha", "primo"), Encrypted("b.txt", "beta", "secondo", 8),
                           StoredMember("c.txt", "plain"), Encrypted("d.txt", "delta", "primo")});
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        int expected;
        std::vector<std::string> asked;  // member asked for, per prompt
        std::vector<std::string> written;
    } cases[] = {
        // The stored password is the last one entered: d.txt needs "primo" again after "secondo".
        {"a prompt whenever the stored password does not fit",
         {"primo", "secondo", "primo"},
         0,
         {"a.txt", "b.txt", "d.txt"},
         {"a.txt", "b.txt", "c.txt", "d.txt"}},
        {"third try is right",
         {"x1", "x2", "primo", "secondo", "primo"},
         0,
         {"a.txt", "a.txt", "a.txt", "b.txt", "d.txt"},
         {"a.txt", "b.txt", "c.txt", "d.txt"}},
        // b.txt gets three prompts; d.txt fails with the last entry, prompts, and the empty answer gives up.
        {"one member's password never found",
         {"primo", "x1", "x2", "x3"},
         1,
         {"a.txt", "b.txt", "b.txt", "b.txt", "d.txt"},
         {"a.txt", "c.txt"}},
        {"empty entry gives up for the run", {""}, 1, {"a.txt"}, {"c.txt"}},
    };
    for (const Case& c : cases) {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        ResetTestHost();
        gTestHost.passwords = c.answers;
        EXPECT_EQ(Run(z.bytes), c.expected) << c.what;
        EXPECT_EQ(gTestHost.passwordAskedFor, c.asked) << c.what;
        EXPECT_EQ(ListTree(out_), c.written) << c.what;
    }
    ResetTestHost();
    ZipImage all = BuildZip({Encrypted("a.txt", "alpha", "primo"), Encrypted("b.txt", "beta", "secondo")});
    gTestHost.passwords = std::vector<std::string>(6, "x1");
    EXPECT_EQ(Run(all.bytes), 82);                     // every member tried failed for its password
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 6u);  // three prompts each
}

// Folder entries make no member that a password opened: with every encrypted member failing, the file
// gives 82 whether its folders are new or were there, and a plain file beside them brings it to 1.
TEST_F(EngineRecordsTest, WrongPasswordBesideFolderEntries) {
    ZipMember dir = StoredMember("dati/", "");
    dir.externalAttributes = 0x10;
    ZipMember encryptedDir = Encrypted("chiuso/", "", "primo");
    encryptedDir.externalAttributes = 0x10;
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        bool folderThere;  // "dati" exists before the run
        int expected;
    } cases[] = {
        {"a new folder entry", {dir, Encrypted("dati/a.txt", "alpha", "primo")}, false, 82},
        {"a folder entry already there", {dir, Encrypted("dati/a.txt", "alpha", "primo")}, true, 82},
        {"folder entries on both sides",
         {dir, Encrypted("dati/a.txt", "alpha", "primo"), StoredMember("vuota/", "")},
         false,
         82},
        {"an encrypted folder entry too", {dir, encryptedDir, Encrypted("a.txt", "alpha", "primo")}, false, 82},
        {"a plain file beside them",
         {dir, Encrypted("dati/a.txt", "alpha", "primo"), StoredMember("b.txt", "beta")},
         false,
         1},
    };
    cases[2].members[2].externalAttributes = 0x10;
    for (const Case& c : cases) {
        RemoveFolder(out_);
        mkdir(out_.c_str(), 0755);
        if (c.folderThere) {
            mkdir((out_ + "/dati").c_str(), 0755);
        }
        ResetTestHost();
        gTestHost.passwords = std::vector<std::string>(9, "x1");
        EXPECT_EQ(Run(BuildZip(c.members).bytes), c.expected) << c.what;
        EXPECT_FALSE(Exists(out_ + "/dati/a.txt")) << c.what;
        EXPECT_FALSE(Exists(out_ + "/a.txt")) << c.what;
    }
}

// A read error of the archive (not its end) while a member's data are read: the member ends with 51
// and the process goes on, so the host can report the failure.
TEST_F(EngineRecordsTest, ArchiveReadErrorEndsTheMemberNotTheProcess) {
    ResetEngine(&kTestHostCallbacks);
    gEngine.inputBuffer = (uint8_t*)malloc(kInputAllocation);
    gEngine.inputPointer = gEngine.inputBuffer;
    gEngine.inputCount = 0;
    gEngine.archiveFd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);  // reading a folder fails
    ASSERT_GE(gEngine.archiveFd, 0);
    gEngine.crcTable = AcquireCrcTable();
    gEngine.member = &gEngine.members[0];
    gEngine.local.method = 0;
    gEngine.remainingCompressed = 1000;
    std::string target = out_ + "/r.bin";
    snprintf(gEngine.name, sizeof gEngine.name, "%s", target.c_str());
    EXPECT_EQ(ExtractMember(), 51);
    EXPECT_EQ(gEngine.readFailed, 1);
    EXPECT_TRUE(Exists(target));
    EXPECT_EQ(NextInputByte(), -1);  // the member's data stay ended
    close(gEngine.archiveFd);
    gEngine.archiveFd = -1;
    ReleaseEngine();
}

}  // namespace
