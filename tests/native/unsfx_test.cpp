// zavvo-unsfx run as a user runs it: on archives written by Python's zipfile and on self-extracting
// files made by zavvo-mksfx; the files it writes, its listing, its questions and its exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "resources/sfx_layout.h"
#include "test_stub.h"
#include "tool_process.h"

namespace {

const std::string kExtractor = ZAVVO_BINARY_DIR "/zavvo-unsfx";
const std::string kBuilder = ZAVVO_BINARY_DIR "/zavvo-mksfx";

class UnsfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempFolder("unsfx");
        ASSERT_FALSE(dir_.empty());
        // Python's zipfile writes the plain archives; "made" is 2021-03-04 05:06:08 local time.
        ASSERT_EQ(RunPython("import zipfile\n"
                            "made = (2021, 3, 4, 5, 6, 8)\n"
                            "def entry(name, method=zipfile.ZIP_DEFLATED):\n"
                            "    i = zipfile.ZipInfo(name, made)\n"
                            "    i.compress_type = method\n"
                            "    return i\n"
                            "with zipfile.ZipFile('plain.zip', 'w') as z:\n"
                            "    z.writestr(entry('leggimi.txt'), 'Benvenuti!\\n' * 50)\n"
                            "    z.writestr(entry('dati/', zipfile.ZIP_STORED), '')\n"
                            "    z.writestr(entry('dati/numeri.bin', zipfile.ZIP_STORED), bytes(range(256)))\n"
                            "    z.writestr(entry('dati/perch\\u00e9.txt'), 'accenti\\n')\n",
                            dir_),
                  0);
        stub_ = dir_ + "/stub.exe";
        std::string stub = TestStubBytes();
        ASSERT_EQ(stub.size(), static_cast<size_t>(ZAVVO_SCAN_START)) << "no stub at " << TestStubPath();
        WriteFileBytes(stub_, stub);
    }
    void TearDown() override { RemoveTree(dir_); }

    ToolRun Unsfx(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), kExtractor);
        return RunTool(args, input, dir_);
    }
    std::string File(const std::string& relative) { return ReadFileBytes(dir_ + "/" + relative); }

    // A folder of the builder's sources and the self-extracting file made from it.
    void MakeSelfExtractor(const std::vector<std::string>& options, const std::string& output) {
        std::vector<std::string> args = {kBuilder, "--stub", stub_};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("src");
        args.push_back(output);
        ToolRun r = RunTool(args, "", dir_);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string dir_;
    std::string stub_;
};

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

struct stat StatOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

TEST_F(UnsfxTest, ListsPlainAndSelfExtractingArchivesAlike) {
    ToolRun plain = Unsfx({"-l", "plain.zip"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const char* rows[] = {
        "       550          ",  // leggimi.txt: 550 bytes, Deflate
        "         0           0  Stored   2021-03-04 05:06:08  00000000  -    dati/\n",
        "       256         256  Stored   2021-03-04 05:06:08  29058c73  -    dati/numeri.bin\n",
        "  Deflate  2021-03-04 05:06:08  ",
        "dati/perch\xC3\xA9.txt\n",  // the UTF-8 name as the engine converts it, shown in UTF-8
        "4 members\n",
    };
    for (const char* row : rows) {
        EXPECT_NE(plain.out.find(row), std::string::npos) << row << "\n" << plain.out;
    }
    // The same archive behind a stub and a configuration block: the same members, found through the
    // leading-bytes count.
    ToolRun built = RunTool({kBuilder, "--stub", stub_, "plain.zip", "plain.exe"}, "", dir_);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    ToolRun behind = Unsfx({"-l", "plain.exe"});
    ASSERT_EQ(behind.exitCode, 0) << behind.err;
    EXPECT_EQ(behind.out, plain.out);
}

TEST_F(UnsfxTest, ExtractsAPlainZipWithItsTimes) {
    ToolRun r = Unsfx({"-d", "out/sub", "plain.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3 members extracted into out/sub"), std::string::npos) << r.out;
    std::string text;
    for (int i = 0; i < 50; i++) {
        text += "Benvenuti!\n";
    }
    EXPECT_EQ(File("out/sub/leggimi.txt"), text);
    std::string bytes;
    for (int i = 0; i < 256; i++) {
        bytes.push_back(static_cast<char>(i));
    }
    EXPECT_EQ(File("out/sub/dati/numeri.bin"), bytes);
    EXPECT_EQ(File("out/sub/dati/perch\xC3\xA9.txt"), "accenti\n");
    EXPECT_EQ(StatOf(dir_ + "/out/sub/leggimi.txt").st_mtime, LocalTime(2021, 3, 4, 5, 6, 8));
}

// The engine's texts are code page 1252 and "*?[" are its patterns; Linux paths are neither.
TEST_F(UnsfxTest, PathsOutsideCodePage1252) {
    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "a name with * cannot be a file's name on Windows";
    }
    ASSERT_EQ(mkdir((dir_ + "/\xD1\x81\xD0\xBD\xD0\xB5\xD0\xB3").c_str(), 0755), 0);  // "снег"
    std::string archive = "\xD1\x81\xD0\xBD\xD0\xB5\xD0\xB3/[copia]*.zip";
    WriteFileBytes(dir_ + "/" + archive, File("plain.zip"));
    ToolRun r = Unsfx({"-d", "\xD1\x81\xD0\xBD\xD0\xB5\xD0\xB3/\xE2\x98\x83", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(File("\xD1\x81\xD0\xBD\xD0\xB5\xD0\xB3/\xE2\x98\x83/dati/perch\xC3\xA9.txt"), "accenti\n");
}

TEST_F(UnsfxTest, ExtractsWhatTheBuilderPacked) {
    ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/src/documenti").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/src/vuota").c_str(), 0755), 0);
    std::string big;
    for (int i = 0; i < 20000; i++) {
        big += "voce " + std::to_string(i * 7919 % 10007) + " del listino\n";
    }
    WriteFileBytes(dir_ + "/src/documenti/listino.txt", big);
    WriteFileBytes(dir_ + "/src/documenti/Citt\xC3\xA0.txt", "Roma\n");
    WriteFileBytes(dir_ + "/src/sola-lettura.txt", "non scrivere\n");
    WriteFileBytes(dir_ + "/src/vuoto.txt", "");
    ASSERT_EQ(chmod((dir_ + "/src/sola-lettura.txt").c_str(), 0444), 0);
    struct timespec odd[2] = {{1234567891, 0}, {1234567891, 0}};  // an odd second: kept by the timestamp
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/src/documenti/listino.txt").c_str(), odd, 0), 0);
    MakeSelfExtractor({"--title", "Listino"}, "listino.exe");

    ToolRun r = Unsfx({"-d", "out", "listino.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(File("out/documenti/listino.txt"), big);
    EXPECT_EQ(File("out/documenti/Citt\xC3\xA0.txt"), "Roma\n");
    EXPECT_EQ(File("out/vuoto.txt"), "");
    EXPECT_EQ(StatOf(dir_ + "/out/documenti/listino.txt").st_mtime, 1234567891);
    EXPECT_TRUE(S_ISDIR(StatOf(dir_ + "/out/vuota").st_mode));
    EXPECT_EQ(StatOf(dir_ + "/out/sola-lettura.txt").st_mode & 0222, 0u);  // read-only stays read-only
    EXPECT_NE(StatOf(dir_ + "/out/documenti/listino.txt").st_mode & 0200, 0u);
}

TEST_F(UnsfxTest, AsksBeforeOverwritingUnlessToldOtherwise) {
    // The archive holds leggimi.txt before dati/numeri.bin, so the first question is about leggimi.txt.
    struct {
        const char* what;
        std::vector<std::string> options;
        std::string answers;  // standard input
        bool replacesLeggimi, replacesNumeri;
        int questions;
        int exitCode;  // 1: a file was kept because no answer came
    } cases[] = {
        {"-n keeps both", {"-n"}, "", false, false, 0, 0},
        {"-o replaces both", {"-o"}, "", true, true, 0, 0},
        {"y then n", {}, "y\nn\n", true, false, 2, 0},
        {"an unknown answer is asked again", {}, "maybe\nn\ny\n", false, true, 3, 0},
        {"A replaces all", {}, "A\n", true, true, 1, 0},
        {"N keeps all", {}, "N\n", false, false, 1, 0},
        // once the input has ended nothing is asked again; both files are kept and the run says so
        {"no answer keeps the files", {}, "", false, false, 1, 1},
        {"the input ends after one answer", {}, "y\n", true, false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(dir_ + "/out");
        ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir_ + "/out/dati").c_str(), 0755), 0);
        WriteFileBytes(dir_ + "/out/dati/numeri.bin", "old 1");
        WriteFileBytes(dir_ + "/out/leggimi.txt", "old 2");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-d", "out", "plain.zip"});
        ToolRun r = Unsfx(args, c.answers);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err.find("no answer came") != std::string::npos, c.exitCode == 1) << r.err;
        EXPECT_EQ(r.err.find("no answer came"), r.err.rfind("no answer came")) << "told more than once\n" << r.err;
        EXPECT_EQ(File("out/leggimi.txt") != "old 2", c.replacesLeggimi);
        EXPECT_EQ(File("out/dati/numeri.bin") != "old 1", c.replacesNumeri);
        EXPECT_EQ(File("out/dati/perch\xC3\xA9.txt"), "accenti\n");  // absent before: always written
        size_t asked = 0;
        for (size_t at = r.err.find("replace "); at != std::string::npos; at = r.err.find("replace ", at + 1)) {
            asked++;
        }
        EXPECT_EQ(asked, static_cast<size_t>(c.questions)) << r.err;
        if (c.questions > 0) {
            EXPECT_NE(r.err.find("replace out/leggimi.txt? "), std::string::npos) << r.err;  // the path as written
        }
    }
}

// With standard input closed every question goes unanswered: the archive, opened next, never takes
// descriptor 0 and answers its own question (here a member whose data hold a line "A").
TEST_F(UnsfxTest, ClosedStandardInputAnswersNothing) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('risposta.zip', 'w') as z:\n"
                        "    z.writestr('leggimi.txt', 'nuovo\\nA\\ny\\n')\n",
                        dir_),
              0);
    ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/out/leggimi.txt", "vecchio");
    ToolRun r = RunTool({"/bin/sh", "-c", "exec \"$0\" -d out risposta.zip <&-", kExtractor}, "", dir_);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(File("out/leggimi.txt"), "vecchio");
    EXPECT_NE(r.err.find("no answer came (standard input ended): 1 existing file kept; -o overwrites"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("replace "), r.err.rfind("replace ")) << "asked more than once\n" << r.err;
}

TEST_F(UnsfxTest, QuietPrintsOnlyErrors) {
    ToolRun quiet = Unsfx({"-q", "-d", "out", "plain.zip"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_EQ(File("out/dati/numeri.bin").size(), 256u);
    ToolRun tested = Unsfx({"-q", "-t", "plain.zip"});
    EXPECT_EQ(tested.exitCode, 0);
    EXPECT_EQ(tested.out + tested.err, "");
    ToolRun loud = Unsfx({"-t", "plain.zip"});
    EXPECT_NE(loud.out.find("  dati/numeri.bin  OK\n"), std::string::npos) << loud.out;
    EXPECT_NE(loud.out.find("3 members tested without error"), std::string::npos) << loud.out;
}

TEST_F(UnsfxTest, ListsEveryArchiveThatExtractionAccepts) {
    // 65,535 entries: Python's zipfile writes ZIP64 end records beside a full 16-bit count, which the
    // engine reads past; the listing must take it as well.
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                        "    for i in range(65535):\n"
                        "        z.writestr('f%05d' % i, '')\n",
                        dir_),
              0);
    ToolRun list = Unsfx({"-l", "many.zip"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("f65534\n"), std::string::npos);
    EXPECT_NE(list.out.find("65535 members"), std::string::npos) << list.out.substr(list.out.size() - 200);
    if (WindowsToolsUnderTest()) {
        return;  // under Wine each new name is looked for through the whole folder: many minutes here
    }
    ToolRun extract = Unsfx({"-q", "-d", "out", "many.zip"});
    EXPECT_LE(extract.exitCode, 2) << extract.err;  // the engine corrects the directory's offset
    EXPECT_TRUE(PathExists(dir_ + "/out/f65534"));
}

TEST_F(UnsfxTest, FailuresNameTheirRealCause) {
    // A component of 256 bytes: the whole name fits the engine's 259 characters, not the file system.
    // Below a folder whose path the engine takes whole it could not fit both; below one whose name
    // code page 1252 cannot hold the engine works from inside, with "./" as its root.
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('long.zip', 'w') as z:\n"
                        "    z.writestr('n' * 252 + '.txt', 'x')\n"
                        "with zipfile.ZipFile('files.zip', 'w') as z:\n"
                        "    for i in range(40):\n"
                        "        z.writestr('cartella%02d/f.txt' % i, 'x')\n"
                        "with zipfile.ZipFile('big.zip', 'w') as z:\n"
                        "    z.writestr('grande.bin', bytes(range(256)) * 1024)\n",
                        dir_),
              0);
    const std::string snow = "\xE2\x98\x83";  // outside code page 1252
    ToolRun tooLong = Unsfx({"-d", snow, "long.zip"});
    EXPECT_NE(tooLong.exitCode, 0);
    EXPECT_NE(
        tooLong.err.find("cannot create or write " + snow + "/" + std::string(252, 'n') + ".txt: File name too long"),
        std::string::npos)
        << tooLong.err;
    EXPECT_EQ(tooLong.err.find("disk full"), std::string::npos);
    // A destination that is a file.
    WriteFileBytes(dir_ + "/un-file", "x");
    ToolRun notFolder = Unsfx({"-d", "un-file", "long.zip"});
    EXPECT_EQ(notFolder.exitCode, 3);
    EXPECT_NE(notFolder.err.find("cannot use the folder un-file: Not a directory"), std::string::npos) << notFolder.err;
    // A file system whose inode table is full, then one whose blocks are (a small tmpfs, when this
    // machine lets us mount one): a folder that cannot be made, a write that fails.
    struct FullCase {
        const char* options;
        const char* archive;
        const char* failed;
    };
    const FullCase fullCases[] = {
        {"size=1m,nr_inodes=16", "files.zip", "small/cartella39"},
        {"size=64k", "big.zip", "small/grande.bin"},
    };
    std::string mnt = dir_ + "/small";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    for (const FullCase& c : fullCases) {
        if (geteuid() != 0 || RunTool({"/bin/mount", "-t", "tmpfs", "-o", c.options, "tmpfs", mnt}).exitCode != 0) {
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        }
        ToolRun full = Unsfx({"-d", "small", c.archive});
        RunTool({"/bin/umount", mnt});
        EXPECT_EQ(full.exitCode, 50) << c.options << "\n" << full.err;
        EXPECT_NE(full.err.find(std::string("cannot create or write ") + c.failed + ": No space left on device"),
                  std::string::npos)
            << full.err;
        EXPECT_EQ(full.err.find("damaged"), std::string::npos) << full.err;
    }
}

// Links already in the destination never carry a member outside it: a linked folder is not entered,
// a link where a file goes is neither followed (even when it leads nowhere yet) nor has its target's
// mode changed; the error names the link.
TEST_F(UnsfxTest, NothingIsWrittenThroughLinksInTheDestination) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('links.zip', 'w') as z:\n"
                        "    z.writestr('cartella/dentro.txt', 'nuovo')\n"
                        "    z.writestr('nuovo.txt', 'nuovo')\n"
                        "    z.writestr('sola.txt', 'nuovo')\n",
                        dir_),
              0);
    ASSERT_EQ(mkdir((dir_ + "/fuori").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/fuori/sola.txt", "vecchio");
    ASSERT_EQ(chmod((dir_ + "/fuori/sola.txt").c_str(), 0444), 0);
    ASSERT_EQ(symlink("../fuori", (dir_ + "/out/cartella").c_str()), 0);
    ASSERT_EQ(symlink("../fuori/piantato.txt", (dir_ + "/out/nuovo.txt").c_str()), 0);  // leads nowhere yet
    ASSERT_EQ(symlink("../fuori/sola.txt", (dir_ + "/out/sola.txt").c_str()), 0);
    for (const char* overwrite : {"-o", "-n"}) {
        ToolRun r = Unsfx({overwrite, "-d", "out", "links.zip"});
        EXPECT_NE(r.exitCode, 0) << overwrite << "\n" << r.err;
        EXPECT_FALSE(PathExists(dir_ + "/fuori/dentro.txt")) << overwrite;
        EXPECT_FALSE(PathExists(dir_ + "/fuori/piantato.txt")) << overwrite;
        EXPECT_EQ(File("fuori/sola.txt"), "vecchio") << overwrite;
        EXPECT_EQ(StatOf(dir_ + "/fuori/sola.txt").st_mode & 0777, 0444u) << overwrite;
        EXPECT_NE(r.err.find("cannot create or write out/"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("a symbolic link is there"), std::string::npos) << r.err;
    }
    // With -o the link at sola.txt is replaced by the member itself, inside the destination.
    EXPECT_EQ(File("out/sola.txt"), "nuovo");
    struct stat st;
    ASSERT_EQ(lstat((dir_ + "/out/sola.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(UnsfxTest, CtrlCCancelsTheRun) {
    if (WindowsToolsUnderTest()) {
        GTEST_SKIP() << "Wine 8's console does not deliver a Ctrl+C typed while a read of the console waits";
    }
    ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/out/leggimi.txt", "old");
    // Ctrl-C while the first member's question waits: that file is kept, and the run stops at the next
    // member's first block with the engine's cancel result.
    ToolRun r = RunToolOnTerminal({kExtractor, "-d", "out", "plain.zip"}, {{"replace ", "\x03"}}, dir_);
    EXPECT_EQ(r.exitCode, 80) << r.out << r.err;
    EXPECT_EQ(File("out/leggimi.txt"), "old");
    EXPECT_FALSE(PathExists(dir_ + "/out/dati/perch\xC3\xA9.txt"));
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
}

TEST_F(UnsfxTest, PasswordFromAFileOrTheTerminal) {
    ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/src/segreto.txt", "contenuto riservato\n");
    WriteFileBytes(dir_ + "/src/altro.txt", "anche questo\n");
    WriteFileBytes(dir_ + "/right.txt", "Perch\xC3\xA9 s\xC3\xAC\n");  // UTF-8 here, code page 1252 in the archive
    WriteFileBytes(dir_ + "/wrong.txt", "sbagliata\n");
    MakeSelfExtractor({"--password-file", "right.txt"}, "riservato.exe");

    ToolRun listed = Unsfx({"-l", "riservato.exe"});
    EXPECT_NE(listed.out.find("yes  segreto.txt"), std::string::npos) << listed.out;

    ToolRun right = Unsfx({"--password-file", "right.txt", "-d", "a", "riservato.exe"});
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(File("a/segreto.txt"), "contenuto riservato\n");
    EXPECT_EQ(File("a/altro.txt"), "anche questo\n");

    // A wrong password passes the one-byte header check for about one header in 256, and the builder
    // draws the headers at random: such an archive is made again (a wrong password that keeps getting
    // through is a real fault).
    ToolRun wrong = Unsfx({"--password-file", "wrong.txt", "-d", "b", "riservato.exe"});
    for (int draw = 0; draw < 3 && wrong.exitCode != 82; ++draw) {
        RunTool({"/bin/rm", "-rf", "b", "riservato.exe"}, "", dir_);
        MakeSelfExtractor({"--password-file", "right.txt"}, "riservato.exe");
        wrong = Unsfx({"--password-file", "wrong.txt", "-d", "b", "riservato.exe"});
    }
    EXPECT_EQ(wrong.exitCode, 82) << wrong.err;
    EXPECT_FALSE(PathExists(dir_ + "/b/segreto.txt"));

    // No file and no terminal: nothing to ask, every member skipped.
    ToolRun none = Unsfx({"-d", "c", "riservato.exe"});
    EXPECT_EQ(none.exitCode, 82);
    EXPECT_NE(none.err.find("no terminal"), std::string::npos) << none.err;

    // On a terminal: asked once (the second member takes the same password), not echoed.
    ToolRun typed = RunToolOnTerminal({kExtractor, "-d", "d", "riservato.exe"},
                                      {{"password for altro.txt: ", "Perch\xC3\xA9 s\xC3\xAC\n"}}, dir_);
    EXPECT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    EXPECT_EQ(File("d/segreto.txt"), "contenuto riservato\n");
    EXPECT_EQ(typed.out.find("Perch"), std::string::npos) << typed.out;
    EXPECT_EQ(typed.out.find("password for segreto.txt"), std::string::npos) << typed.out;

    ToolRun missing = Unsfx({"--password-file", "nothere.txt", "riservato.exe"});
    EXPECT_EQ(missing.exitCode, 66);
}

// A member whose "version needed" names VMS makes the engine ask on the console; the answer is the
// first line of standard input, and -o extracts it without the question.
TEST_F(UnsfxTest, ConsoleQuestionReadsStandardInput) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "i = zipfile.ZipInfo('vms.txt', (2021, 3, 4, 5, 6, 8))\n"
                        "i.reserved = 2  # the host byte of version needed: VMS\n"
                        "with zipfile.ZipFile('vms.zip', 'w') as z:\n"
                        "    z.writestr(i, 'da VMS\\n')\n",
                        dir_),
              0);
    struct {
        const char* what;
        std::vector<std::string> options;
        std::string input;
        int exitCode;  // 81: the member was skipped as unsupported
    } cases[] = {
        {"y extracts it", {}, "y\n", 0},
        {"a longer yes counts by its first letter", {}, "Yes please\n", 0},  // the engine reads 8 characters
        {"n skips it", {}, "n\n", 81},
        {"no input skips it", {}, "", 81},  // the end of the input is no answer
        {"-o asks nothing", {"-o"}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTree(dir_ + "/out");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-d", "out", "vms.zip"});
        ToolRun r = Unsfx(args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(File("out/vms.txt"), c.exitCode == 0 ? "da VMS\n" : "");
        // A test run asks the same question and answers what the extraction answered.
        args.insert(args.begin(), "-t");
        ToolRun t = Unsfx(args, c.input);
        EXPECT_EQ(t.exitCode, c.exitCode) << "-t\n" << t.err;
    }
}

TEST_F(UnsfxTest, ExitStatusIsTheEnginesResult) {
    WriteFileBytes(dir_ + "/text.txt", "not an archive\n");
    // A member whose data is damaged, one with an unsupported method, one whose local header names
    // another method than its directory entry (result 220, which fits an exit status).
    ASSERT_EQ(RunPython("import zipfile\n"
                        "data = open('plain.zip', 'rb').read()\n"
                        "at = data.index(bytes(range(256)))\n"
                        "open('crc.zip', 'wb').write(data[:at] + b'X' + data[at + 1:])\n"
                        "with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z:\n"
                        "    z.writestr('b.txt', 'bzip2 ' * 20)\n"
                        "with zipfile.ZipFile('m.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('m.txt', 'deflate ' * 20)\n"
                        "d = bytearray(open('m.zip', 'rb').read())\n"
                        "d[8] = 12\n"
                        "open('method.zip', 'wb').write(bytes(d))\n"
                        "with zipfile.ZipFile('evil.zip', 'w') as z:\n"
                        "    z.writestr('../fuori.txt', 'escape')\n"
                        "    z.writestr('/assoluto.txt', 'root')\n"
                        // 65,537 members under an end record whose 16-bit count wrapped to 1, as a
                        // writer without ZIP64 records leaves them (zipfile's ZIP64 records cut off).
                        "import struct\n"
                        "with zipfile.ZipFile('wrap.zip', 'w') as z:\n"
                        "    for i in range(65537):\n"
                        "        z.writestr('f%05d' % i, '')\n"
                        "d = open('wrap.zip', 'rb').read()\n"
                        "cd, z64 = d.index(b'PK\\x01\\x02'), d.rindex(b'PK\\x06\\x06')\n"
                        "end = struct.pack('<4s4H2LH', b'PK\\x05\\x06', 0, 0, 1, 1, z64 - cd, cd, 0)\n"
                        "open('wrap.zip', 'wb').write(d[:z64] + end)\n",
                        dir_),
              0);
    struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;  // on standard error; "" for nothing in particular
    } cases[] = {
        {{"-d", "o1", "nothere.zip"}, 9, "nothere.zip"},
        {{"-d", "o2", "text.txt"}, 2, ""},
        {{"-d", "o3", "crc.zip"}, 2, ""},
        {{"-d", "o4", "bz.zip"}, 81, ""},
        {{"-d", "o5", "method.zip"}, 220, ""},
        {{"-d", "o6", "wrap.zip"}, 1, "central directory records 2 to 65537 unread: the end record counts 1"},
        {{"-l", "text.txt"}, 2, "text.txt"},
        {{"-l", "nothere.zip"}, 9, "nothere.zip"},
        // -t decodes like an extraction and gives the same result, writing nothing
        {{"-t", "plain.zip"}, 0, ""},
        {{"-t", "crc.zip"}, 2, ""},
        {{"-t", "bz.zip"}, 81, ""},
        {{"-t", "method.zip"}, 220, ""},
        {{"-t", "nothere.zip"}, 9, "nothere.zip"},
        // usage errors: 2, naming what is wrong
        {{"-o", "-n", "plain.zip"}, 2, "-o and -n"},
        {{"-l", "-t", "plain.zip"}, 2, "-l and -t"},
        {{"-x", "plain.zip"}, 2, "unknown option -x"},
        {{"--extract", "plain.zip"}, 2, "unknown option --extract"},
        {{"--inf=1", "plain.zip"}, 2, "option --info takes no value"},
        {{"--info", "plain.zip", "other.zip"}, 2, "other.zip"},
        {{"--json", "plain.zip"}, 2, "--json goes with --info"},
        {{"--info", "-d", "x", "plain.zip"}, 2, "--info takes only"},
        {{"-d"}, 2, "option -d needs a value"},
        {{"plain.zip", "--password-file"}, 2, "option --password-file needs a value"},
        {{"--password-file", "", "plain.zip"}, 2, "--password-file needs a FILE"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        ToolRun r = Unsfx(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The tests wrote nothing: only the extraction runs made their folders.
    ToolRun listing = RunTool({"/bin/ls", dir_});
    EXPECT_EQ(listing.out.find("leggimi.txt"), std::string::npos) << listing.out;
    // Output never leaves the destination.
    ToolRun evil = Unsfx({"-d", "jail/in", "evil.zip"});
    EXPECT_FALSE(PathExists(dir_ + "/jail/fuori.txt"));
    EXPECT_FALSE(PathExists("/assoluto.txt"));
    ToolRun found = RunTool({"/usr/bin/find", dir_ + "/jail", "-type", "f"});
    size_t start = 0;
    for (size_t end; (end = found.out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_EQ(found.out.compare(start, dir_.size() + 9, dir_ + "/jail/in/"), 0) << found.out;
    }
    EXPECT_NE(start, 0u) << "nothing was extracted";
}

// MEMBER operands select through the engine's include list: an exact name first (so "[" in a name is
// plain), a folder's name for all it holds, else a pattern. Extraction, test and listing take the same.
TEST_F(UnsfxTest, MembersAreNamedOrMatched) {
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('scelta.zip', 'w') as z:\n"
                        "    for name in ['setup[1].exe', 'setup1.exe', 'dati/', 'dati/a.txt', 'dati/sub/b.txt',\n"
                        "                 'leggimi.txt', 'perch\\u00e9.txt']:\n"
                        "        z.writestr(name, '' if name.endswith('/') else name)\n",
                        dir_),
              0);
    struct {
        std::vector<std::string> members;
        std::vector<std::string> files;  // the files written, in the archive's order
        int exitCode;
        const char* warns;  // the operand named by the warning, or ""
    } cases[] = {
        {{"setup[1].exe"}, {"setup[1].exe"}, 0, ""},          // a name, though it reads as a pattern
        {{"setup[12].exe"}, {"setup1.exe"}, 0, ""},           // no such name: a pattern
        {{"dati"}, {"dati/a.txt", "dati/sub/b.txt"}, 0, ""},  // a folder and all below it
        {{"*.txt"}, {"dati/a.txt", "dati/sub/b.txt", "leggimi.txt", "perch\xC3\xA9.txt"}, 0, ""},  // "*" takes "/"
        {{"dati/?.txt", "perch\xC3\xA9.txt"}, {"dati/a.txt", "perch\xC3\xA9.txt"}, 0, ""},
        {{"setup\\[1].exe"}, {"setup[1].exe"}, 0, ""},  // "\" makes "[" plain
        {{"leggimi.txt", "nessuno.txt"}, {"leggimi.txt"}, 1, "nessuno.txt"},
        {{"nessuno*"}, {}, 11, "nessuno*"},          // nothing at all: the engine's 11
        {{"\xE2\x98\x83"}, {}, 11, "\xE2\x98\x83"},  // outside code page 1252: no member has it
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& m : c.members) {
            line += m + " ";
        }
        SCOPED_TRACE(line);
        RemoveTree(dir_ + "/out");
        std::vector<std::string> args = {"-d", "out", "scelta.zip"};
        args.insert(args.end(), c.members.begin(), c.members.end());
        ToolRun r = Unsfx(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        ToolRun found = RunTool({"/usr/bin/find", ".", "-type", "f"}, "", dir_ + "/out");
        std::string want;
        for (const std::string& f : c.files) {
            want += "./" + f + "\n";
            EXPECT_EQ(File("out/" + f), f);
        }
        ToolRun sorted = RunTool({"/usr/bin/sort"}, found.out);
        ToolRun wantSorted = RunTool({"/usr/bin/sort"}, want);
        EXPECT_EQ(sorted.out, wantSorted.out);
        std::string warning = std::string("no member is named or matches ") + c.warns + "\n";
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warns[0] != 0) << r.err;
        args[0] = "-t";
        args.erase(args.begin() + 1);
        ToolRun t = Unsfx(args);
        EXPECT_EQ(t.exitCode, c.exitCode) << t.err;
        args[0] = "-l";
        ToolRun l = Unsfx(args);
        EXPECT_EQ(l.exitCode, c.exitCode == 11 ? 1 : c.exitCode) << l.err;
        for (const std::string& f : c.files) {
            EXPECT_NE(l.out.find("  " + f + "\n"), std::string::npos) << l.out;
        }
        size_t members = c.files.size() + (c.members[0] == "dati" ? 1 : 0);  // the folder entry is listed too
        EXPECT_NE(l.out.find(" " + std::to_string(members) + " member"), std::string::npos) << l.out;
    }
}

// The engine's root is the destination's full path, as the stub's is: the 257-character limit of a
// folder path counts from "/", and an empty member name, which leaves the name of the member before
// in the engine's buffer, never lands on that member's file.
TEST_F(UnsfxTest, PathsCountFromTheDestinationsFullPath) {
    std::string root = dir_ + "/out";
    // The Windows program counts the path as Windows names it, from Wine's drive Z:, the Linux root.
    const size_t rootLength = root.size() + (WindowsToolsUnderTest() ? 2 : 0);
    ASSERT_LT(rootLength, 240u) << "the temporary folder's path is too long for this test";
    std::string folder(257 - rootLength, 'c');  // root + "/" + folder: 258 characters, one too many
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('lunghi.zip', 'w') as z:\n"
                        "    z.writestr('corto.txt', 'corto')\n"
                        "    z.writestr('" +
                            folder +
                            "/f.txt', 'lungo')\n"
                            "with zipfile.ZipFile('vuoto.zip', 'w') as z:\n"
                            "    z.writestr('primo.txt', 'primo')\n"
                            "    z.writestr(zipfile.ZipInfo(''), 'secondo')\n",
                        dir_),
              0);
    ToolRun r = Unsfx({"-d", "out", "lunghi.zip"});
    EXPECT_EQ(r.exitCode, 2) << r.err;  // the member's output name cannot be built
    EXPECT_EQ(File("out/corto.txt"), "corto");
    EXPECT_FALSE(PathExists(root + "/" + folder));
    ToolRun t = Unsfx({"-t", "-d", "out", "lunghi.zip"});
    EXPECT_EQ(t.exitCode, 2) << t.err;
    // The path counts as resolved, not as written; one character less fits.
    ToolRun written = Unsfx({"-d", "out/" + std::string(folder.size(), 'd') + "/..", "lunghi.zip"});
    EXPECT_EQ(written.exitCode, 2) << written.err;
    // In "ou" the folder path has its 257 characters; the file's path is cut at 259, "f.txt" to "f".
    ToolRun shorter = Unsfx({"-o", "-d", "ou", "lunghi.zip"});
    EXPECT_EQ(shorter.exitCode, 0) << shorter.err;
    EXPECT_EQ(File("ou/" + folder + "/f"), "lungo");

    ToolRun empty = Unsfx({"-o", "-d", "vuoto", "vuoto.zip"});
    EXPECT_EQ(File("vuoto/primo.txt"), "primo") << empty.out << empty.err;
}

// --info tells what a file will do, in text and as JSON that Python's json reads: the configuration
// block, the branding, the signature, the stub's version and the archive.
TEST_F(UnsfxTest, InfoTellsWhatAFileWillDo) {
    ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/src/documenti").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/src/documenti/listino.pdf", std::string(5000, 'x'));
    WriteFileBytes(dir_ + "/src/leggimi.txt", "Leggimi\n");
    WriteFileBytes(dir_ + "/parola.txt", "segreta\n");
    ASSERT_EQ(RunPython("import sys\n"
                        "sys.path.insert(0, '" ZAVVO_SOURCE_DIR "/tests/common')\n"
                        "import ico_files\n"
                        "open('marchio.ico', 'wb').write(ico_files.make_icon(sizes=(16, 32), png_sizes=(256,))[0])\n",
                        dir_),
              0);
    MakeSelfExtractor({"--title",
                       "Listino 2025",
                       "--destination",
                       "%TEMP%\\listino",
                       "--run",
                       "><listino.pdf",
                       "--message",
                       "Installare il listino?",
                       "--message-style",
                       "2",
                       "--overwrite",
                       "all",
                       "--select-members",
                       "--no-success-message",
                       "--password-file",
                       "parola.txt",
                       "--icon",
                       "marchio.ico",
                       "--version-info",
                       "CompanyName=Cartiera \xC3\x99mbra",
                       "--version-info",
                       "ProductName=Listino prezzi",
                       "--version-info",
                       "FileVersion=2025.1 beta",
                       "--numeric-version",
                       "2025.1.0.0",
                       "--admin"},
                      "listino.exe");
    std::string file = "listino.exe";
    bool signedFile = RunTool({"/bin/sh", "-c", "command -v osslsigncode && command -v openssl"}).exitCode == 0;
    if (signedFile) {
        ToolRun made = RunTool({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                "-subj", "/CN=Prova", "-keyout", "chiave.pem", "-out", "cert.pem"},
                               "", dir_);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ToolRun sign = RunTool(
            {"/bin/sh", "-c", "osslsigncode sign -certs cert.pem -key chiave.pem -in listino.exe -out firmato.exe"}, "",
            dir_);
        ASSERT_EQ(sign.exitCode, 0) << sign.out << sign.err;
        file = "firmato.exe";
    }
    ToolRun json = Unsfx({"--info", "--json", file});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    WriteFileBytes(dir_ + "/info.json", json.out);
    std::string check =
        "import json, sys\n"
        "i = json.load(open('info.json', encoding='utf-8'))\n"
        "c, b, a = i['configuration'], i['branding'], i['archive']\n"
        "want = [\n"
        "    (c['title'], 'Listino 2025'), (c['destination'], '%TEMP%\\\\listino'),\n"
        "    (c['command'], '><listino.pdf'), (c['message'], 'Installare il listino?'),\n"
        "    (c['message_style'], 2), (c['message_buttons'], 'Yes and No'), (c['overwrite'], 'all'),\n"
        "    (c['flags'], {'ask-before-run': False, 'select-members': True, 'show-overwrite-choice': False,\n"
        "                  'extract-at-once': False, 'no-success-message': True, 'message-in-dialog': False,\n"
        "                  'hide-archiver-button': False, 'show-comment': False}),\n"
        "    ([(x['width'], x['png']) for x in b['icons']], [(16, False), (32, False), (256, True)]),\n"
        "    (b['version_texts'], {'CompanyName': 'Cartiera \\u00d9mbra', 'FileVersion': '2025.1 beta',\n"
        "                          'ProductName': 'Listino prezzi'}),\n"
        "    (b['file_version'], '2025.1.0.0'), (b['product_version'], '2025.1.0.0'),\n"
        "    (b['manifest']['level'], 'requireAdministrator'), (b['manifest']['identity'], 'Listino.prezzi'),\n"
        "    (i['stub']['version'], '2.1.0.0'), (i['signature']['present'], " +
        std::string(signedFile ? "True" : "False") +
        "),\n"
        "    ((a['members'], a['files'], a['folders'], a['encrypted']), (3, 2, 1, 2)),\n"
        "    (a['size'], 5008), (sum(a['methods'].values()), 3),\n"
        "]\n"
        "bad = [(got, expected) for got, expected in want if got != expected]\n"
        "print(bad)\n"
        "sys.exit(1 if bad else 0)\n";
    EXPECT_EQ(RunPython(check, dir_), 0) << json.out;

    ToolRun text = Unsfx({"--info", file});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const char* lines[] = {
        "  title                    Listino 2025\n",
        "  message                  Installare il listino? (style 2: Yes and No)\n",
        "  --select-members         yes\n",
        "  CompanyName              Cartiera \xC3\x99mbra\n",
        "  numeric file version     2025.1.0.0\n",
        "  manifest                 level requireAdministrator, identity Listino.prezzi 2.1.0.0\n",
        "  encrypted members        2\n",
        signedFile ? "Signature: present (" : "Signature: none\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // A plain ZIP archive: no stub, no block, its members.
    ToolRun plain = Unsfx({"--info", "--json", "plain.zip"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"stub\": null"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\"members\": 4"), std::string::npos) << plain.out;
    WriteFileBytes(dir_ + "/testo.txt", "non un archivio\n");
    EXPECT_EQ(Unsfx({"--info", "testo.txt"}).exitCode, 2);
    EXPECT_EQ(Unsfx({"--info", "manca.exe"}).exitCode, 9);
}

// --info on files made hostile from a real one: what it reads is bounded by the file, and the texts
// of a file never reach the terminal as commands (C0 and C1 controls are shown as "?").
TEST_F(UnsfxTest, InfoStaysSafeOnHostileFiles) {
    ASSERT_EQ(mkdir((dir_ + "/src").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/src/leggimi.txt", "Leggimi\n");
    // U+009B is the terminals' one-byte CSI, U+0085 their NEL; "XYZ" becomes the title's byte 0x9D
    // (OSC), which code page 1252 leaves unassigned.
    MakeSelfExtractor({"--title", "aXYZb", "--version-info", "Comments=x\302\2332Jy\302\205z"}, "base.exe");
    std::string base = File("base.exe");
    size_t title = base.find("aXYZb");
    ASSERT_NE(title, std::string::npos);
    std::string controls = base;
    controls.replace(title, 5, "a\235\007\033b");
    WriteFileBytes(dir_ + "/controls.exe", controls);
    // The last section's raw data said to lie near 4 GiB: the bytes behind it are not read.
    std::string far = base;
    uint32_t pe = static_cast<unsigned char>(far[0x3C]) | static_cast<unsigned char>(far[0x3D]) << 8;
    unsigned sections = static_cast<unsigned char>(far[pe + 6]);
    unsigned optional = static_cast<unsigned char>(far[pe + 20]) | static_cast<unsigned char>(far[pe + 21]) << 8;
    size_t last = pe + 24 + optional + 40 * (sections - 1);
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(base[at]) |
                                     static_cast<unsigned char>(base[at + 1]) << 8 |
                                     static_cast<unsigned char>(base[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<unsigned char>(base[at + 3])) << 24);
    };
    size_t resourcesMiddle = word(last + 20) + word(last + 16) / 2;  // the last section is the resources
    far.replace(last + 16, 8, std::string("\xFF\xFF\xFF\x0F\x00\x00\x00\xF0", 8));
    WriteFileBytes(dir_ + "/lontano.exe", far);

    // An allocation of more than a few MB fails the run (under the address sanitizer).
    auto info = [&](const std::vector<std::string>& args) {
        std::vector<std::string> run = {"/usr/bin/env", "ASAN_OPTIONS=max_allocation_size_mb=64", kExtractor, "--info"};
        run.insert(run.end(), args.begin(), args.end());
        return RunTool(run, "", dir_);
    };
    ToolRun shown = info({"controls.exe"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("  title                    a???b\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("  Comments                 x?2Jy?z\n"), std::string::npos) << shown.out;
    ToolRun json = info({"--json", "controls.exe"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    WriteFileBytes(dir_ + "/controls.json", json.out);
    EXPECT_EQ(RunPython("import json, sys\n"
                        "i = json.load(open('controls.json', encoding='utf-8'))\n"
                        "got = (i['configuration']['title'], i['branding']['version_texts']['Comments'])\n"
                        "sys.exit(0 if got == ('a\\x9d\\x07\\x1bb', 'x\\x9b2Jy\\x85z') else 1)\n",
                        dir_),
              0)
        << json.out;
    ToolRun farText = info({"lontano.exe"});
    EXPECT_EQ(farText.exitCode, 0) << farText.err;
    EXPECT_NE(farText.out.find("Stub: a damaged PE image (a section lies past the end of the file)\n"),
              std::string::npos)
        << farText.out;
    EXPECT_NE(farText.out.find(", 1 member (1 file, 0 folders)\n"), std::string::npos) << farText.out;
    ToolRun farJson = info({"--json", "lontano.exe"});
    EXPECT_EQ(farJson.exitCode, 0) << farJson.err;
    EXPECT_NE(farJson.out.find("\"members\": 1,"), std::string::npos) << farJson.out;
    // A download cut in the resource section (the stub's last) is told as that, not as a non-ZIP.
    WriteFileBytes(dir_ + "/tagliato.exe", base.substr(0, resourcesMiddle));
    ToolRun cut = info({"tagliato.exe"});
    EXPECT_EQ(cut.exitCode, 2);
    EXPECT_NE(cut.err.find("tagliato.exe is a damaged PE image (a section lies past the end of the file) without a "
                           "ZIP archive"),
              std::string::npos)
        << cut.err;
}

}  // namespace
