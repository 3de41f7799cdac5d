// Links already in the destination, under Wine, with the Windows file layer: Unix symbolic links made
// from the Linux side (Wine's own "mklink /J" can report success and make nothing), each checked to be
// a link before the run. A linked folder is never entered (result 2), a link where a file goes is
// replaced by the member's own file, or left under the policy "skip", and nothing outside the
// destination changes: the Linux side compares the outside folder before and after every run.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "engine/driver.h"
#include "tests/common/silent_host.h"
#include "tests/common/wine_paths.h"

namespace {

// The outside folder as the Linux side sees it: every entry's kind, mode, size and content.
const char kSnapshot[] =
    "snapshot() { (cd \"$o\" && find . -printf '%y %m %s %p -> %l\\n' | sort && find . -type f -exec cat {} +); }\n";

struct LinkCase {
    const char* what;
    const char* links;  // shell lines making the links in $d (the destination) and what they lead to in $o
    int neverOverwrite;
    int result;
    const char* check;  // shell test of the destination after the run
};

// The archive holds cartella/dentro.txt and sola.txt, both "nuovo".
const LinkCase kCases[] = {
    {"a linked folder is not entered; the other member is written",
     "mkdir \"$o/cartella\" && ln -s \"$o/cartella\" \"$d/cartella\" && test -L \"$d/cartella\"", 0, 2,
     "test -L \"$d/cartella\" && test \"$(cat \"$d/sola.txt\")\" = nuovo"},
    {"a link to a file is replaced by the member's own file",
     "printf vecchio >\"$o/sola.txt\" && ln -s \"$o/sola.txt\" \"$d/sola.txt\" && test -L \"$d/sola.txt\"", 0, 0,
     "test ! -L \"$d/sola.txt\" && test \"$(cat \"$d/sola.txt\")\" = nuovo"},
    {"a link to a read-only file: the target keeps its mode",
     "printf vecchio >\"$o/sola.txt\" && chmod 444 \"$o/sola.txt\" && ln -s \"$o/sola.txt\" \"$d/sola.txt\" && "
     "test -L \"$d/sola.txt\"",
     0, 0, "test ! -L \"$d/sola.txt\" && test \"$(cat \"$d/sola.txt\")\" = nuovo"},
    {"under skip the link to a file is left",
     "printf vecchio >\"$o/sola.txt\" && ln -s \"$o/sola.txt\" \"$d/sola.txt\" && test -L \"$d/sola.txt\"", 1, 0,
     "test -L \"$d/sola.txt\" && test -f \"$d/cartella/dentro.txt\""},
    {"a link that leads nowhere is replaced, its target never made",
     "ln -s \"$o/piantato.txt\" \"$d/sola.txt\" && test -L \"$d/sola.txt\"", 0, 0,
     "test ! -L \"$d/sola.txt\" && test \"$(cat \"$d/sola.txt\")\" = nuovo"},
    {"under skip the link that leads nowhere is left",
     "ln -s \"$o/piantato.txt\" \"$d/sola.txt\" && test -L \"$d/sola.txt\"", 1, 0, "test -L \"$d/sola.txt\""},
    {"a linked folder where the file goes is no file: refused, the folder kept",
     "mkdir \"$o/vuota\" && ln -s \"$o/vuota\" \"$d/sola.txt\" && test -L \"$d/sola.txt\"", 0, 50,
     "test -L \"$d/sola.txt\" && test -d \"$o/vuota\""},
};

class EngineLinksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        char name[MAX_PATH];
        snprintf(name, sizeof name, "%szavvo-links-%lu-%lu", temp, GetCurrentProcessId(), GetTickCount());
        dir_ = name;
        CreateDirectoryA(dir_.c_str(), 0);
        unixDir_ = UnixPath(dir_);
    }
    void TearDown() override {
        if (!unixDir_.empty()) {
            Shell("chmod -R u+w \"$base\"; rm -rf \"$base\" \"$base.log\"");
        }
    }

    // Runs shell lines on the Linux side with $base set; answers the status of the last line as text.
    // A Linux process gives Wine no handle to wait on: the script signals through a done file beside
    // the folder (the last run removes the folder).
    std::string Shell(const std::string& lines) {
        static int runs;
        std::string tag = std::to_string(++runs);
        std::string script =
            "base='" + unixDir_ + "'\nd=\"$base/d\"\no=\"$base/o\"\n" + kSnapshot + "{\n" + lines +
            "\n} >>\"$base.log\" 2>&1\nstatus=$?\necho $status >\"$base.part\"\nmv \"$base.part\" \"$base.done\"\n";
        FILE* f = fopen((dir_ + "\\run" + tag + ".sh").c_str(), "wb");
        if (!f) {
            return "no script";
        }
        fputs(script.c_str(), f);
        fclose(f);
        std::string command = "/bin/sh \"" + unixDir_ + "/run" + tag + ".sh\"";
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        if (!CreateProcessA("/bin/sh", &command[0], 0, 0, FALSE, 0, 0, 0, &startup, &process)) {
            return "no shell";
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::string done = dir_ + ".done";
        for (int waited = 0; waited < 60000; waited += 20) {
            if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) {
                std::string status = ReadText(done);
                DeleteFileA(done.c_str());
                while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) {
                    status.pop_back();
                }
                return status;
            }
            Sleep(20);
        }
        return "timeout";
    }
    std::string Log() { return ReadText(dir_ + ".log"); }

    // Extracts dir_'s archive (links.zip) into folder (dir_'s d/ when empty).
    int Extract(int neverOverwrite, const char* zip = "links.zip", const std::string& into = "") {
        static char archive[MAX_PATH], folder[2 * MAX_PATH];
        snprintf(archive, sizeof archive, "%s\\%s", dir_.c_str(), zip);
        snprintf(folder, sizeof folder, "%s", into.empty() ? (dir_ + "/d/").c_str() : into.c_str());
        memset(&gHost, 0, sizeof gHost);
        ResetEngine(&kSilentCallbacks);
        EngineOptions* options = EngineRunOptions();
        options->destinationFolder = folder;
        options->archiveFileName = archive;
        options->messageArchiveName = archive;
        options->extract = 1;
        options->quietLevel = 1;
        options->processAll = 1;
        options->neverOverwrite = neverOverwrite;
        return ExtractArchive();
    }

    std::string dir_;
    std::string unixDir_;
};

TEST_F(EngineLinksTest, NothingIsWrittenThroughALink) {
    if (unixDir_.empty()) {
        GTEST_SKIP() << "needs Wine: the links are made from the Linux side";
    }
    ASSERT_EQ(Shell("python3 -c \"import zipfile\n"
                    "with zipfile.ZipFile('$base/links.zip', 'w') as z:\n"
                    "    z.writestr('cartella/dentro.txt', 'nuovo')\n"
                    "    z.writestr('sola.txt', 'nuovo')\n\""),
              "0")
        << Log();
    for (const LinkCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Shell(std::string("rm -rf \"$d\" \"$o\" && mkdir \"$d\" \"$o\" && ") + c.links +
                        " && snapshot >\"$base/before.txt\""),
                  "0")
            << Log();
        EXPECT_EQ(Extract(c.neverOverwrite), c.result);
        EXPECT_EQ(Shell(std::string(c.check) + " && snapshot | diff \"$base/before.txt\" -"), "0") << Log();
        Shell("chmod -R u+w \"$o\"");
    }
}

// Near the 259-character limit of a path: a plain file whose final path (with Wine's "\\?\\" before it)
// is longer than MAX_PATH is still no link, extracted over as any file; a link whose folder leaves no
// room for a temporary name beside it fails and leaves nothing else in the destination.
TEST_F(EngineLinksTest, PathsNearTheLimit) {
    if (unixDir_.empty()) {
        GTEST_SKIP() << "needs Wine: the links are made from the Linux side";
    }
    ASSERT_EQ(Shell("python3 -c \"import zipfile\n"
                    "with zipfile.ZipFile('$base/lunga.zip', 'w') as z:\n"
                    "    z.writestr('sola.txt', 'nuovo')\n\""),
              "0")
        << Log();
    // A folder of length characters below d (closing separator included), made from the Linux side;
    // its path below d in the Linux form into below.
    auto deepFolder = [this](size_t length, std::string* below) {
        std::string folder = dir_ + "\\d";
        while (folder.size() + 1 < length) {
            folder += "\\" + std::string(std::min<size_t>(60, length - folder.size() - 2), 'p');
        }
        *below = folder.substr(dir_.size() + 3) + "/";
        for (char& c : *below) {
            c = c == '\\' ? '/' : c;
        }
        return folder + "\\";
    };
    std::string below;
    const std::string plain = deepFolder(259 - 8, &below);
    ASSERT_EQ(plain.size() + 8, 259u);
    ASSERT_EQ(Shell("mkdir -p \"$d/" + below + "\""), "0") << Log();
    EXPECT_EQ(Extract(0, "lunga.zip", plain), 0);
    EXPECT_EQ(Extract(0, "lunga.zip", plain), 0) << "a plain file taken for a link";
    EXPECT_EQ(Shell("test \"$(cd \"$d\" && find . -type f)\" = \"./" + below + "sola.txt\""), "0") << Log();

    // The temporary name that replaces a link has room beside it up to a folder of 246 characters
    // (GetTempFileName's limit); past it, up to the 259 characters of the whole path (251 + "sola.txt"), the
    // member fails and the link stays.
    const struct {
        size_t folder;
        int result;
    } linkRows[] = {{246, 0}, {247, 50}, {251, 50}};
    for (const auto& row : linkRows) {
        SCOPED_TRACE(row.folder);
        const std::string linked = deepFolder(row.folder, &below);
        ASSERT_EQ(Shell("rm -rf \"$d\" \"$o\" && mkdir -p \"$d/" + below +
                        "\" \"$o\" && printf vecchio >\"$o/sola.txt\" && " + "ln -s \"$o/sola.txt\" \"$d/" + below +
                        "sola.txt\" && snapshot >\"$base/before.txt\""),
                  "0")
            << Log();
        EXPECT_EQ(Extract(0, "lunga.zip", linked), row.result);
        const char* kept = row.result ? "test -L" : "test ! -L";
        EXPECT_EQ(Shell(std::string(kept) + " \"$d/" + below +
                        "sola.txt\" && test \"$(cd \"$d\" && find . ! -type d)\" = \"./" + below +
                        "sola.txt\" && snapshot | diff \"$base/before.txt\" -"),
                  "0")
            << Log();
    }
}

}  // namespace
