// The builder's project file, used as a publisher uses it: a command line moved into a project file
// with --print-project builds the same bytes; the project's errors name the file, the line and the
// key, and nothing is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_stub.h"
#include "tool_process.h"

namespace {

const std::string kBuilder = ZAVVO_BINARY_DIR "/zavvo-mksfx";

// A one-image .ico: a 1x1 32-bit bitmap (its header, the pixel, the AND mask's padded row).
std::string OnePixelIcon() {
    std::string image(40, '\0');
    image[0] = 40;   // header size
    image[4] = 1;    // width
    image[8] = 2;    // height, counting the mask
    image[12] = 1;   // planes
    image[14] = 32;  // bits per pixel
    image += std::string("\x20\x40\x80\xFF", 4) + std::string(4, '\0');
    std::string file("\0\0\1\0\1\0", 6);
    std::string entry(16, '\0');
    entry[0] = 1;
    entry[1] = 1;
    entry[4] = 1;
    entry[6] = 32;
    entry[8] = static_cast<char>(image.size());
    entry[12] = 22;  // the image right after the directory
    return file + entry + image;
}

class MksfxProjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = MakeTempFolder("mksfx-project");
        ASSERT_FALSE(dir_.empty());
        stub_ = dir_ + "/stub.exe";
        std::string bytes = TestStubBytes();
        ASSERT_FALSE(bytes.empty()) << "no stub at " << TestStubPath();
        WriteFileBytes(stub_, bytes);
        for (const char* folder : {"/listino", "/listino/bozze", "/rilascio"}) {
            ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
        }
        WriteFileBytes(dir_ + "/listino/listino.pdf", "%PDF-1.4 listino\n");
        WriteFileBytes(dir_ + "/listino/leggimi.txt", "Benvenuti.\n");
        WriteFileBytes(dir_ + "/listino/vecchio.bak", "vecchio\n");
        WriteFileBytes(dir_ + "/listino/bozze/bozza.txt", "bozza\n");
        WriteFileBytes(dir_ + "/marchio.ico", OnePixelIcon());
    }
    void TearDown() override { RemoveTree(dir_); }

    ToolRun Build(std::vector<std::string> args, const std::string& cwd = "") {
        args.insert(args.begin(), {kBuilder, "--stub", stub_});
        return RunTool(args, "", cwd.empty() ? dir_ : cwd);
    }

    std::string dir_;
    std::string stub_;
};

// Every kind of option the project file holds: texts with quotes, backslashes, a tab and letters
// outside ASCII, a choice, numbers, switches, a repeated option, a path, KEY=VALUE texts.
const std::vector<std::string> kRelease = {
    "--title",
    "Listino \"2025\"",
    "--destination",
    "%TEMP%\\listino",
    "--run",
    "><listino.pdf|/d \"><.\"",
    "--message",
    "Benvenuti\tnel listino",
    "--message-style",
    "1",
    "--comment",
    "Cartiera Ùmbra",
    "--overwrite",
    "skip",
    "--level",
    "12",
    "--extract-at-once",
    "--no-success-message",
    "--exclude",
    "*.bak",
    "--exclude",
    "bozze",
    "--exclude-vcs",
    "--icon",
    "marchio.ico",
    "--version-info",
    "CompanyName=Cartiera Ùmbra",
    "--version-info",
    "FileVersion=2025.1.0.0",
    "--admin",
};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(MksfxProjectTest, PrintedProjectBuildsTheSameBytesAsItsCommandLine) {
    ToolRun direct = Build(With(kRelease, {"listino/", "diretto.exe"}));
    ASSERT_EQ(direct.exitCode, 0) << direct.err;

    // Printed into another folder: only the project file is written, its paths lead from there.
    ToolRun print =
        Build(With(kRelease, {"--print-project", "rilascio/listino.toml", "-q", "listino/", "progetto.exe"}));
    ASSERT_EQ(print.exitCode, 0) << print.err;
    EXPECT_FALSE(PathExists(dir_ + "/progetto.exe"));
    std::string project = ReadFileBytes(dir_ + "/rilascio/listino.toml");
    EXPECT_NE(project.find("source = \"../listino/\"\n"), std::string::npos) << project;
    EXPECT_NE(project.find("icon = \"../marchio.ico\"\n"), std::string::npos) << project;
    EXPECT_NE(project.find("exclude = [\"*.bak\", \"bozze\"]\n"), std::string::npos) << project;
    EXPECT_EQ(project.find("quiet"), std::string::npos) << "an option of one run: " << project;
    // The password's source is of one run too; printing a build that has one says so.
    WriteFileBytes(dir_ + "/parola.txt", "segreta\n");
    ToolRun secret = Build({"--print-project", "-", "--password-file", "parola.txt", "listino/", "segreto.exe"});
    ASSERT_EQ(secret.exitCode, 0) << secret.err;
    EXPECT_EQ(secret.out.find("parola"), std::string::npos) << secret.out;
    EXPECT_NE(secret.err.find("warning: --password-file is not written to the project file; give it again with "
                              "--project, or the file is built without encryption"),
              std::string::npos)
        << secret.err;
    ToolRun quiet = Build({"--print-project", "-", "-q", "--password-file", "parola.txt", "--title",
                           std::string(60, 't'), "listino/", "segreto.exe"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "") << "-q prints errors only";

    // Built from the project in its own folder, and from elsewhere: the same bytes as the command line.
    ToolRun inFolder = Build({"--project", "listino.toml"}, dir_ + "/rilascio");
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.err;
    EXPECT_EQ(ReadFileBytes(dir_ + "/progetto.exe"), ReadFileBytes(dir_ + "/diretto.exe"));
    ToolRun fromRoot = Build({"--project", dir_ + "/rilascio/listino.toml", "--force"}, "/");
    ASSERT_EQ(fromRoot.exitCode, 0) << fromRoot.err;
    EXPECT_EQ(ReadFileBytes(dir_ + "/progetto.exe"), ReadFileBytes(dir_ + "/diretto.exe"));

    // The command line overrides the project (a repeated option adds to it); printing the project
    // again gives it back unchanged.
    std::vector<std::string> changes = {"--title",   "Altro",       "--overwrite",    "all",
                                        "--exclude", "leggimi.txt", "--version-info", "FileVersion=2025.2.0.0"};
    ASSERT_EQ(Build(With(With({"--project", "rilascio/listino.toml"}, changes), {"listino", "cambiato.exe"})).exitCode,
              0);
    ASSERT_EQ(Build(With(With(kRelease, changes), {"listino", "cambiato-diretto.exe"})).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "/cambiato.exe"), ReadFileBytes(dir_ + "/cambiato-diretto.exe"));
    ASSERT_EQ(Build({"--project", "rilascio/listino.toml", "--print-project", "rilascio/di-nuovo.toml"}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "/rilascio/di-nuovo.toml"), project);
}

// Values a command line can hold in forms a project file has to write differently, and a project
// folder reached through a symbolic link: each printed project builds the command line's bytes.
TEST_F(MksfxProjectTest, EveryPrintedProjectReadsBack) {
    ASSERT_EQ(mkdir((dir_ + "/rilascio/2025").c_str(), 0755), 0);
    ASSERT_EQ(symlink("rilascio/2025", (dir_ + "/corrente").c_str()), 0);
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string project;
    } cases[] = {
        {"a level with a leading zero", {"--level", "010"}, "rilascio/p.toml"},
        {"level 0", {"--level", "0"}, "rilascio/p.toml"},
        {"version texts with quotes, backslashes, controls and Unicode",
         {"--version-info", "Comments=\"a\" \\b\x01 \xF0\x9F\x98\x80", "--version-info", "FileVersion=65535.0.0.1",
          "--version-info", "ProductVersion=2025 \"beta\"", "--numeric-version", "2025.0.0.0"},
         "rilascio/p.toml"},
        {"a project folder through a symbolic link",
         {"--icon", "marchio.ico", "--exclude", "*.bak"},
         "corrente/p.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun direct = Build(With(c.args, {"listino/", "diretto.exe"}));
        ASSERT_EQ(direct.exitCode, 0) << direct.err;
        ToolRun print = Build(With(c.args, {"--print-project", c.project, "listino/", "progetto.exe"}));
        ASSERT_EQ(print.exitCode, 0) << print.err;
        ToolRun built = Build({"--project", c.project, "--force"});
        ASSERT_EQ(built.exitCode, 0) << built.err << ReadFileBytes(dir_ + "/" + c.project);
        EXPECT_EQ(ReadFileBytes(dir_ + "/progetto.exe"), ReadFileBytes(dir_ + "/diretto.exe"));
    }
}

// What TOML cannot hold (bytes that are not UTF-8, in a path or a pattern) is refused by
// --print-project, which writes nothing; so is a folder given as the project file.
TEST_F(MksfxProjectTest, PrintProjectRefusesWhatAProjectFileCannotHold) {
    ASSERT_EQ(mkdir((dir_ + "/vecchi\xE9").c_str(), 0755), 0);
    WriteFileBytes(dir_ + "/vecchi\xE9/a.txt", "a\n");
    struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a pattern", {"--exclude", "*\xFF", "listino", "uscita.exe"}, "exclude"},
        {"SOURCE", {"vecchi\xE9", "uscita.exe"}, "source"},
        {"OUTPUT", {"listino", "uscita\xE9.exe"}, "output"},
    };
    for (const auto& c : cases) {
        if (WindowsToolsUnderTest()) {
            break;  // a command line of Windows is UTF-16: bytes that are not UTF-8 never reach it
        }
        SCOPED_TRACE(c.what);
        ToolRun r = Build(With(c.args, {"--print-project", "p.toml"}));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.says) + " is not UTF-8 text"), std::string::npos) << r.err;
        EXPECT_FALSE(PathExists(dir_ + "/p.toml"));
    }
    for (const char* folder : {"rilascio", "rilascio/"}) {
        SCOPED_TRACE(folder);
        ToolRun r = Build({"--print-project", folder, "listino", "uscita.exe"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("cannot write ") + folder + ": it is a folder"), std::string::npos) << r.err;
        EXPECT_EQ(RunTool({"/bin/ls", "-A", dir_ + "/rilascio"}).out, "");
    }
}

// A device or a FIFO given as the project file is written into, as a shell's redirection writes,
// and stays what it is: a file renamed over it would take its place (/dev/null for one, as root).
TEST_F(MksfxProjectTest, ADeviceOrAFifoAsTheProjectFileIsWrittenIntoAndStays) {
    if (WindowsToolsUnderTest()) {
        ToolRun r = Build({"--print-project", "NUL", "listino", "uscita.exe"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(RunTool({"/bin/ls", "-A", dir_}).out.find(".part-"), std::string::npos);
        return;  // Wine shows a FIFO of Linux to Windows programs as a plain file
    }
    std::string fifo = dir_ + "/progetto.toml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for reading and writing: the tool's open never waits, and what it writes waits in the
    // FIFO's buffer.
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ToolRun r = Build({"--print-project", "progetto.toml", "listino", "uscita.exe"});
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        read.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(read.find("source = \"listino\"\n"), std::string::npos) << read;
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(RunTool({"/bin/ls", "-A", dir_}).out.find(".part-"), std::string::npos);
}

TEST_F(MksfxProjectTest, ErrorsNameTheFileLineAndKeyAndWriteNothing) {
    const std::string head = "source = \"listino\"\noutput = \"uscita.exe\"\n";
    struct {
        const char* what;
        std::string project;
        int exitCode;
        const char* says;
    } cases[] = {
        {"unknown key", head + "titel = \"x\"\n", 2, "p.toml:3: unknown key \"titel\""},
        {"a number as a string", head + "level = \"9\"\n", 2, "p.toml:3: level takes a whole number"},
        {"a value the option refuses", head + "\nlevel = 13\n", 2, "p.toml:4: level takes 0 (store) to 12"},
        {"a choice the option refuses", head + "overwrite = \"never\"\n", 2,
         "p.toml:3: overwrite takes ask, all or skip"},
        {"a switch given a string", head + "admin = \"yes\"\n", 2, "p.toml:3: admin takes true or false"},
        {"an option of one run", head + "force = true\n", 2, "p.toml:3: force is an option of one run"},
        {"the password's source", head + "password-file = \"pw\"\n", 2,
         "p.toml:3: password-file is an option of one run"},
        {"an unknown version key", head + "[version-info]\nCompanyName = \"a\"\nColour = \"b\"\n", 2,
         "p.toml:5: version-info: unknown key \"Colour\""},
        {"version-info not a table", head + "version-info = \"CompanyName=a\"\n", 2,
         "p.toml:3: version-info takes a table"},
        {"a pattern not in an array", head + "exclude = \"*.bak\"\n", 2, "p.toml:3: exclude takes an array of strings"},
        {"a text outside code page 1252", head + "title = \"\xE2\x98\x83\"\n", 1,
         "p.toml:3: title: \"\xE2\x98\x83\" (U+2603)"},
        {"a text too long", head + "run = \"" + std::string(256, 'r') + "\"\n", 1, "p.toml:3: run is 256 bytes long"},
        {"bad TOML", head + "title = \"open\n", 2, "p.toml:3: "},
        {"no output", "source = \"listino\"\n", 2, "p.toml gives no output"},
        {"source not a string", "source = 1\noutput = \"uscita.exe\"\n", 2, "p.toml:1: source takes a path"},
        // A NUL that no command line can give would end the text or path where the stub or the system
        // reads it.
        {"a NUL in a text", head + "run = \"a.exe\\u0000 altro\"\n", 2, "p.toml:3: run holds a NUL character"},
        {"a NUL in a path", "source = \"listino\\u0000x\"\noutput = \"uscita.exe\"\n", 2,
         "p.toml:1: source holds a NUL character"},
        {"a NUL in a pattern", head + "exclude = [\"*.bak\\u0000\"]\n", 2, "p.toml:3: exclude holds a NUL character"},
        {"a NUL in a version text", head + "[version-info]\nComments = \"a\\u0000\"\n", 2,
         "p.toml:4: version-info.Comments holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir_ + "/p.toml", c.project);
        ToolRun r = Build({"--project", "p.toml"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Printing the project refuses it too, and writes no project file.
        ToolRun print = Build({"--project", "p.toml", "--print-project", "q.toml"});
        EXPECT_EQ(print.exitCode, c.exitCode) << print.err;
        EXPECT_FALSE(PathExists(dir_ + "/q.toml"));
    }
    ToolRun missing = Build({"--project", "nessuno.toml"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the project file nessuno.toml: No such file"), std::string::npos);
    ToolRun refused = Build({"--print-project", "q.toml", "--level", "13", "listino", "uscita.exe"});
    EXPECT_EQ(refused.exitCode, 2);
    ToolRun ls = RunTool({"/bin/ls", "-A", dir_});
    EXPECT_EQ(ls.out, "listino\nmarchio.ico\np.toml\nrilascio\nstub.exe\n");
}

// Replaces every from in text by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The full example of the README builds as it stands, and the man page shows the same file.
TEST_F(MksfxProjectTest, TheDocumentedExampleBuilds) {
    std::string readme = ReadFileBytes(ZAVVO_SOURCE_DIR "/README.md");
    size_t start = readme.find("```toml\n");
    ASSERT_NE(start, std::string::npos);
    start += 8;
    std::string example = readme.substr(start, readme.find("```", start) - start);
    WriteFileBytes(dir_ + "/listino.ico", OnePixelIcon());
    WriteFileBytes(dir_ + "/listino.toml", example);
    ToolRun r = Build({"--project", "listino.toml"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(PathExists(dir_ + "/listino.exe"));

    std::string page = ReadFileBytes(ZAVVO_SOURCE_DIR "/tools/man/zavvo-mksfx.h2m");
    start = page.find(".RS\n", page.find("A full example"));
    ASSERT_NE(start, std::string::npos);
    start += 4;
    std::string shown = page.substr(start, page.find(".RE\n", start) - start);
    const char* const roff[][2] = {{"\\&", ""},           {"\\-", "-"},          {"\\e", "\\"},
                                   {"\\(`a", "\xC3\xA0"}, {"\\(`U", "\xC3\x99"}, {"\\(de", "\xC2\xB0"},
                                   {"\\(co", "\xC2\xA9"}};
    for (const auto& r : roff) {
        shown = Replaced(shown, r[0], r[1]);
    }
    EXPECT_EQ(shown, example);
}

}  // namespace
