// zavvo-mksfx: writes a self-extracting file: the stub (exactly the scan-start size), the
// configuration block at that offset, then the ZIP archive appended as it is. The archive's offsets
// keep counting from its own first byte; the engine derives the bytes in front of it from the end
// record, and the stub's listing adds the archive offset it read from the block.
// Before the output appears, the stub's own engine runs over the finished file exactly as the stub
// will see it (tools/mksfx/engine_check.cpp): an archive the stub would not extract completely is
// refused. The output appears only when everything worked (tools/mksfx/output_file.cpp).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/sfx_layout.h"
#include "engine/engine_state.h"
#include "engine/name_charset.h"
#include "engine/zip_records.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/branding.h"
#include "tools/mksfx/engine_check.h"
#include "tools/mksfx/output_file.h"
#include "tools/common/password_input.h"
#include "tools/common/standard_streams.h"
#include "tools/mksfx/stub_search.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/zip_input.h"
#include "tools/mksfx/zip_writer.h"
#include "zavvo_version.h"

namespace {

const char kProgram[] = "zavvo-mksfx";
const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

enum ExitCode { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

enum : unsigned {
    kPasswordMax = 80,    // the stub's password entry keeps 80 characters
    kCommentMax = 65535,  // 16-bit comment length
};
const long long kLargestFile = 0x7FFFFFFF;  // the engine's file offsets are signed 32-bit
const long long kIconFileMax = 16 << 20;    // far above any real icon; a bound on what is read

struct TextOption {
    const char* name;    // as on the command line, for messages
    std::string utf8;    // as given
    std::string cp1252;  // as written
    bool given;
};

struct BuilderOptions {
    TextOption title{"--title", "", "", false};
    TextOption destination{"--destination", "", "", false};
    TextOption run{"--run", "", "", false};
    TextOption message{"--message", "", "", false};
    TextOption comment{"--comment", "", "", false};
    int messageStyle = -1;
    int level = 9;
    uint8_t options1 = 0;
    uint8_t options2 = 0;
    std::string stubPath;
    bool askPassword = false;
    std::string passwordFile;
    FolderWalkOptions walk;  // --exclude, --exclude-vcs, --follow-outside-links
    bool force = false;      // replace a read-only OUTPUT
    bool dryRun = false;     // list what would be packed, write nothing
    int verbosity = 1;       // 0 -q (errors only), 1 normal, 2 -v (every member)
    std::string source;      // "-": a .zip on standard input
    std::string output;      // "-": standard output
    BrandingOptions branding;
};

const char kUsage[] =
    "Usage: zavvo-mksfx [options] SOURCE OUTPUT.exe\n"
    "Writes a self-extracting archive for Windows: the Zavvo SFX stub, a configuration block and a\n"
    "ZIP archive. SOURCE is a .zip file, copied byte for byte (\"-\": read from standard input), or a\n"
    "folder, whose contents are packed (Deflate, file times, folder entries, read-only/hidden/system\n"
    "attributes where the file system has them). OUTPUT.exe \"-\" writes to standard output.\n"
    "\n"
    "Before OUTPUT.exe is written, the stub's own extraction engine decodes every member of the\n"
    "finished file and checks its CRC-32: an archive the stub would not extract completely is refused,\n"
    "naming each member and the reason (a method other than stored and Deflate, AES or strong\n"
    "encryption, a version needed above 2.0, ZIP64 records, more than 65,535 entries, a member of\n"
    "4 GiB or more, damaged data). Names the stub would change are warnings.\n"
    "\n"
    "OUTPUT.exe is built in a temporary file in its own folder and renamed into place when everything\n"
    "worked: a failure or a signal leaves the old file untouched. A symbolic link, a device, a FIFO,\n"
    "a read-only file (without --force), an input of the run or a path inside the SOURCE folder is\n"
    "refused as OUTPUT.exe.\n"
    "\n"
    "Texts are given in UTF-8 and written in Windows code page 1252; each holds at most 255 bytes.\n"
    "  --title TEXT            title of the dialogs (the stub shows the first 49 characters;\n"
    "                          empty: \"Archivio Autoestraente\")\n"
    "  --destination TEXT      proposed destination folder; may contain %TEMP% (or ><), %WIN%,\n"
    "                          %WINSYS%, %DOCS% or %PROG%, or name a registry value holding a\n"
    "                          folder: HKCU\\KEY\\VALUE or HKLM\\KEY\\VALUE, then |SUBFOLDER\n"
    "  --run COMMAND           opened after a successful extraction: a program, a document or an\n"
    "                          INF file; \"><\" stands for the extraction folder, \"|\" separates\n"
    "                          the parameters\n"
    "  --message TEXT          message shown when the archive starts\n"
    "  --message-style N       buttons of the message: 0 OK (the default), 1 OK and Cancel,\n"
    "                          2 Yes and No, 3 OK; Cancel or No ends the program\n"
    "  --comment TEXT          archive comment (folder sources only; see --show-comment)\n"
    "\n"
    "Behaviour (bits of the configuration block):\n"
    "  --ask-before-run        offer a check box that lets the user skip the --run command\n"
    "  --select-members        let the user select the members to extract\n"
    "  --show-overwrite-choice show the choice of what to do with existing files\n"
    "  --overwrite MODE        existing files: ask (the default), all (overwrite), skip\n"
    "  --extract-at-once       extract as soon as the program starts, without the main dialog\n"
    "  --no-success-message    no message box after a successful extraction\n"
    "  --message-in-dialog     show the message inside the main dialog instead of the member list\n"
    "  --hide-archiver-button  never show the button that opens the archive in Vellicor\n"
    "  --show-comment          show the archive comment in a message box\n"
    "\n"
    "Folder sources:\n"
    "  --exclude PATTERN       leave out what PATTERN matches (repeatable); matched on the path\n"
    "                          relative to SOURCE, \"*\" also matching \"/\"; a folder left out is\n"
    "                          left out with all it holds\n"
    "  --exclude-vcs           leave out version-control data (.git, .gitignore, .svn, .hg, .bzr,\n"
    "                          CVS, RCS, SCCS, _darcs and the like)\n"
    "  --follow-outside-links  pack what a symbolic link leading outside SOURCE points to (without\n"
    "                          it such a link is an error); links inside SOURCE are always followed\n"
    "  --dry-run               list what would be packed (or, for a .zip, check it), write nothing\n"
    "\n"
    "Encryption (traditional PKWARE encryption, 1 to 80 characters; a .zip source is not encrypted,\n"
    "the password only lets the check decode its encrypted members):\n"
    "  --password              ask for the password on the terminal (twice, without echo)\n"
    "  --password-file FILE    read the password from the first line of FILE (at most 1,024 bytes)\n"
    "\n"
    "Compression (folder sources):\n"
    "  --level N               0 stores every file; 1 (fastest) to 12 (smallest), default 9.\n"
    "                          A file that Deflate would not shrink is stored.\n"
    "\n"
    "Branding (the file's own face in Explorer, its file properties and its windows):\n"
    "  --icon FILE.ico         the file's icon: any .ico, several sizes, 32-bit and PNG images\n"
    "  --version-info KEY=VALUE  a text of the version block (repeatable): CompanyName,\n"
    "                          FileDescription, FileVersion, ProductName, ProductVersion,\n"
    "                          LegalCopyright, OriginalFilename, Comments; a FileVersion or\n"
    "                          ProductVersion of the form a.b.c.d sets the numeric version too\n"
    "  --admin                 ask for administrator rights when the file starts\n"
    "                          (requireAdministrator), for destinations in system folders\n"
    "\n"
    "Other:\n"
    "  --force                 replace OUTPUT.exe even when it is read-only\n"
    "  --stub PATH             the stub to use, a Zavvo SFX stub of this version (default: the\n"
    "                          ZAVVO_STUB environment variable, else zavvo-sfx.exe beside this\n"
    "                          program, in ../share/zavvo or in ../win32 from its folder)\n"
    "  -q, --quiet             print errors only\n"
    "  -v, --verbose           print every member as it is packed and checked\n"
    "  -h, --help              this text\n"
    "      --version           the version\n"
    "\n"
    "Reproducible output: the same SOURCE, options and SOURCE_DATE_EPOCH give the same bytes on any\n"
    "machine and in any time zone. Members are stored in bytewise name order; a member time later than\n"
    "SOURCE_DATE_EPOCH (seconds since 1970, when set) is set back to it; DOS dates and times are\n"
    "written in UTC, beside an extended timestamp; Unix modes are written as 0644 or 0755 (without\n"
    "write bits for read-only files). With a password the output differs every time: each member's\n"
    "encryption header is random, as the cipher needs.\n"
    "\n"
    "A progress line goes to standard error when it is a terminal and the folder is large.\n"
    "Messages and warnings go to standard error; --help, --version and --dry-run listings to\n"
    "standard output.\n"
    "\n"
    "Exit status: 0 written (or, with --dry-run, checked), 1 error or an archive the stub would not\n"
    "extract (nothing written), 2 wrong usage.\n"
    "Example:\n"
    "  zavvo-mksfx --title \"Listino 2025\" --destination \"%TEMP%\\listino\" \\\n"
    "      --run \"><listino.pdf\" --overwrite all listino/ listino.exe\n";

void PrintError(const std::string& text) {
    fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

// -q silences warnings and the summary; errors always show.
int gVerbosity = 1;

void PrintWarning(const std::string& text) {
    if (gVerbosity > 0) {
        fprintf(stderr, "%s: warning: %s\n", kProgram, text.c_str());
    }
}

int FailUsage(const std::string& text) {
    PrintError(text);
    fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return kExitUsage;
}

// --- Command line --------------------------------------------------------------------------------

struct FlagOption {
    const char* name;
    uint8_t* field;
    uint8_t bit;
};

enum ValueMatch { kNotThisOption, kValueTaken, kValueMissing, kValueRefused };

// "--name VALUE" or "--name=VALUE".
ValueMatch TakeValue(int argc, char** argv, int* i, const char* name, const std::string& arg, std::string* value) {
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
        *value = arg.substr(prefix.size());
        return kValueTaken;
    }
    if (arg != name) {
        return kNotThisOption;
    }
    if (*i + 1 >= argc) {
        return kValueMissing;
    }
    *value = argv[++*i];
    return kValueTaken;
}

// Applies one option that takes a value; kNotThisOption when arg is none of them, kValueRefused
// after the usage message for a value outside the option's choices.
int ApplyValueOption(int argc, char** argv, int* i, const std::string& arg, BuilderOptions* o) {
    TextOption* texts[] = {&o->title, &o->destination, &o->run, &o->message, &o->comment};
    const char* others[] = {"--message-style", "--overwrite", "--stub", "--password-file", "--exclude", "--level"};
    std::string value;
    for (TextOption* t : texts) {
        ValueMatch m = TakeValue(argc, argv, i, t->name, arg, &value);
        if (m == kValueTaken) {
            t->utf8 = value;
            t->given = true;
        }
        if (m != kNotThisOption) {
            return m;
        }
    }
    for (int which = 0; which < 6; which++) {
        ValueMatch m = TakeValue(argc, argv, i, others[which], arg, &value);
        if (m != kValueTaken) {
            if (m == kValueMissing) {
                return m;
            }
            continue;
        }
        switch (which) {
            case 0:
                if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
                    FailUsage("--message-style takes 0, 1, 2 or 3");
                    return kValueRefused;
                }
                o->messageStyle = value[0] - '0';
                break;
            case 1:
                o->options1 &= static_cast<uint8_t>(~(kOptOverwriteAll | kOptSkipAll));
                if (value == "all") {
                    o->options1 |= kOptOverwriteAll;
                } else if (value == "skip") {
                    o->options1 |= kOptSkipAll;
                } else if (value != "ask") {
                    FailUsage("--overwrite takes ask, all or skip");
                    return kValueRefused;
                }
                break;
            case 2:
                o->stubPath = value;
                break;
            case 3:
                o->passwordFile = value;
                break;
            case 5: {
                char* end = nullptr;
                long level = strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != 0 || level < 0 || level > kZipLevelMax) {
                    FailUsage("--level takes 0 (store) to 12 (smallest)");
                    return kValueRefused;
                }
                o->level = static_cast<int>(level);
                break;
            }
            default:
                if (value.empty()) {
                    FailUsage("--exclude needs a pattern");
                    return kValueRefused;
                }
                o->walk.excludes.push_back(value);
                break;
        }
        return kValueTaken;
    }
    return kNotThisOption;
}

// Applies --icon, --version-info or --admin; kNotThisOption when arg is none of them.
int ApplyBrandingOption(int argc, char** argv, int* i, const std::string& arg, BuilderOptions* o) {
    if (arg == "--admin") {
        o->branding.admin = true;
        return kValueTaken;
    }
    std::string value;
    ValueMatch m = TakeValue(argc, argv, i, "--icon", arg, &value);
    if (m == kValueTaken) {
        if (value.empty()) {
            FailUsage("--icon needs a FILE.ico");
            return kValueRefused;
        }
        o->branding.iconPath = value;
    }
    if (m != kNotThisOption) {
        return m;
    }
    m = TakeValue(argc, argv, i, "--version-info", arg, &value);
    std::string error;
    if (m == kValueTaken && !AddVersionText(value, &o->branding, &error)) {
        FailUsage(error);
        return kValueRefused;
    }
    return m;
}

// Returns kExitOk, kExitUsage, or -1 when --help or --version was answered.
int ParseCommandLine(int argc, char** argv, BuilderOptions* o) {
    const FlagOption flags[] = {
        {"--ask-before-run", &o->options1, kOptAskBeforeRun},
        {"--select-members", &o->options1, kOptSelectMembers},
        {"--show-overwrite-choice", &o->options1, kOptShowOverwriteChoice},
        {"--extract-at-once", &o->options1, kOptExtractAtOnce},
        {"--no-success-message", &o->options1, kOptNoSuccessMessage},
        {"--message-in-dialog", &o->options2, kOptMessageInDialog},
        {"--hide-archiver-button", &o->options2, kOptHideArchiverButton},
        {"--show-comment", &o->options2, kOptShowArchiveComment},
    };
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {  // "-" alone is an operand
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return -1;
        }
        if (arg == "--version") {
            printf("%s %s\n", kProgram, kVersion);
            return -1;
        }
        bool known = false;
        for (const FlagOption& f : flags) {
            if (arg == f.name) {
                *f.field |= f.bit;
                known = true;
            }
        }
        struct {
            const char* name;
            bool* field;
        } switches[] = {
            {"--password", &o->askPassword},
            {"--exclude-vcs", &o->walk.excludeVcs},
            {"--follow-outside-links", &o->walk.followOutsideLinks},
            {"--force", &o->force},
            {"--dry-run", &o->dryRun},
        };
        for (const auto& sw : switches) {
            if (arg == sw.name) {
                *sw.field = true;
                known = true;
            }
        }
        if (arg == "-q" || arg == "--quiet") {
            o->verbosity = 0;
            known = true;
        }
        if (arg == "-v" || arg == "--verbose") {
            o->verbosity = 2;
            known = true;
        }
        if (known) {
            continue;
        }
        int applied = ApplyBrandingOption(argc, argv, &i, arg, o);
        if (applied == kNotThisOption) {
            applied = ApplyValueOption(argc, argv, &i, arg, o);
        }
        if (applied == kValueRefused) {
            return kExitUsage;
        }
        if (applied == kValueMissing) {
            return FailUsage(arg + " needs a value");
        }
        if (applied == kNotThisOption) {
            return FailUsage("unknown option " + arg);
        }
    }
    if (operands.size() != 2) {
        return FailUsage("expected SOURCE and OUTPUT.exe");
    }
    if (o->askPassword && !o->passwordFile.empty()) {
        return FailUsage("--password and --password-file exclude each other");
    }
    if (operands[0] == "-" && o->askPassword) {
        return FailUsage("--password reads the terminal; with SOURCE \"-\" give --password-file");
    }
    o->source = operands[0];
    o->output = operands[1];
    return kExitOk;
}

// --- Texts ---------------------------------------------------------------------------------------

bool ConvertTextOption(TextOption* t, unsigned limit) {
    std::string bad;
    if (!ConvertUtf8ToCp1252(t->utf8, &t->cp1252, &bad)) {
        PrintError(std::string(t->name) + ": " + bad + " cannot be written in Windows code page 1252");
        return false;
    }
    if (t->cp1252.size() > limit) {
        PrintError(std::string(t->name) + " is " + std::to_string(t->cp1252.size()) + " bytes long; at most " +
                   std::to_string(limit) + " fit");
        return false;
    }
    return true;
}

bool CheckTextOptions(BuilderOptions* o) {
    TextOption* texts[] = {&o->title, &o->destination, &o->run, &o->message};
    for (TextOption* t : texts) {
        if (!ConvertTextOption(t, kBlockTextMax)) {
            return false;
        }
    }
    if (!ConvertTextOption(&o->comment, kCommentMax)) {
        return false;
    }
    if (o->title.cp1252.size() > kBlockTitleShown) {
        PrintWarning("--title has " + std::to_string(o->title.cp1252.size()) +
                     " characters; the stub shows only the first 49 and cuts the rest");
    }
    if (!o->message.cp1252.empty() && o->messageStyle < 0 && static_cast<unsigned char>(o->message.cp1252[0]) <= 3) {
        PrintError(
            "--message begins with a byte 0-3, which the stub would read as the message style; give "
            "--message-style");
        return false;
    }
    if (o->messageStyle >= 0 && o->message.cp1252.empty()) {
        PrintError("--message-style needs a --message");
        return false;
    }
    if ((o->options1 & kOptAskBeforeRun) && o->run.cp1252.empty()) {
        PrintWarning("--ask-before-run has no effect without --run");
    }
    return true;
}

// --- Files ---------------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, long long limit) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        PrintError("cannot read " + path + ": " + strerror(errno));
        return false;
    }
    bytes->clear();
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long long>(bytes->size()) <= limit) {
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        PrintError("cannot read " + path + ": " + strerror(errno));
        return false;
    }
    return true;
}

bool LoadStub(BuilderOptions* o, std::vector<unsigned char>* stub) {
    std::string error;
    if (!FindStub(o->stubPath, &o->stubPath, &error) || !LoadZavvoStub(o->stubPath, stub, &error)) {
        PrintError(error);
        return false;
    }
    return true;
}

bool ReadPassword(const BuilderOptions& o, std::string* cp1252) {
    std::string typed;
    if (!o.passwordFile.empty()) {
        std::string error;
        if (!ReadPasswordFile(o.passwordFile, &typed, &error)) {
            PrintError(error);
            return false;
        }
    } else {
        std::string again;
        if (!ReadPasswordFromTerminal("Password: ", &typed) || !ReadPasswordFromTerminal("Password again: ", &again)) {
            PrintError("no terminal to ask the password on; use --password-file FILE");
            WipeText(&typed);
            return false;
        }
        bool same = typed == again;
        WipeText(&again);
        if (!same) {
            WipeText(&typed);
            PrintError("the two passwords differ");
            return false;
        }
    }
    std::string bad;
    bool ok = ConvertUtf8ToCp1252(typed, cp1252, &bad);
    WipeText(&typed);
    if (!ok) {
        PrintError("the password holds a character that Windows code page 1252 cannot hold");
    } else if (cp1252->empty()) {
        PrintError("the password is empty");
        ok = false;
    } else if (cp1252->find('\0') != std::string::npos) {
        PrintError("the password holds a NUL byte, which the stub's password entry cannot take");
        ok = false;
    } else if (cp1252->size() > kPasswordMax) {
        PrintError("the password is " + std::to_string(cp1252->size()) +
                   " characters long; the stub accepts at most 80");
        ok = false;
    }
    if (!ok) {
        WipeText(cp1252);
    }
    return ok;
}

bool MakeBlock(const BuilderOptions& o, unsigned char* block, unsigned* length) {
    BlockFields fields;
    fields.options1 = o.options1;
    fields.options2 = o.options2;
    fields.title = {o.title.cp1252.data(), static_cast<unsigned>(o.title.cp1252.size())};
    fields.destination = {o.destination.cp1252.data(), static_cast<unsigned>(o.destination.cp1252.size())};
    fields.command = {o.run.cp1252.data(), static_cast<unsigned>(o.run.cp1252.size())};
    fields.message = {o.message.cp1252.data(), static_cast<unsigned>(o.message.cp1252.size())};
    fields.messageStyle = o.messageStyle;
    int result = WriteConfigurationBlock(&fields, block, kBlockMaxSize, length);
    if (result != kWriteOk) {
        PrintError("cannot write the configuration block (error " + std::to_string(result) + ")");
        return false;
    }
    return true;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
        PrintWarning(w);
    }
}

// The run's inputs by device and inode, which OUTPUT must not be.
std::vector<RunInput> CollectInputs(const BuilderOptions& o) {
    std::vector<RunInput> inputs;
    const std::pair<const char*, std::string> named[] = {
        {"the stub", o.stubPath},
        {"the password file", o.passwordFile},
        {"the icon", o.branding.iconPath},
        {"the SOURCE archive", o.source == "-" ? std::string() : o.source},
    };
    for (const auto& n : named) {
        struct stat st;
        if (!n.second.empty() && stat(n.second.c_str(), &st) == 0) {
            inputs.push_back({n.first, n.second, st.st_dev, st.st_ino});
        }
    }
    struct stat in;
    if (o.source == "-" && fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)) {
        inputs.push_back({"standard input", "-", in.st_dev, in.st_ino});
    }
    return inputs;
}

bool WriteAllAt(int fd, const void* bytes, size_t count, off_t at) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        at += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the .zip source (or standard input) into out from offset at on.
bool CopyZipSource(const std::string& source, int out, off_t at) {
    bool standardInput = source == "-";
    int in = standardInput ? STDIN_FILENO : open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        PrintError("cannot read " + source + ": " + strerror(errno));
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            PrintError("cannot read " + std::string(standardInput ? "standard input" : source) + ": " +
                       strerror(errno));
            ok = false;
        }
        if (n <= 0) {
            break;
        }
        if (!WriteAllAt(out, buffer.data(), static_cast<size_t>(n), at)) {
            PrintError(std::string("cannot write the output: ") + strerror(errno));
            ok = false;
            break;
        }
        at += n;
    }
    if (!standardInput) {
        close(in);
    }
    return ok;
}

// SOURCE_DATE_EPOCH: -1 when unset; false for a value that is not a number of seconds.
bool ReadSourceDateEpoch(int64_t* epoch) {
    *epoch = -1;
    const char* text = getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || value < 0) {
        PrintError(std::string("SOURCE_DATE_EPOCH is \"") + text + "\"; it must be a number of seconds since 1970");
        return false;
    }
    *epoch = value;
    return true;
}

// A progress line on standard error while it is a terminal and the work is large enough to wait for.
bool WantsProgressLine(const BuilderOptions& o, uint64_t bytes, size_t entries) {
    const uint64_t kLargeBytes = 32ull << 20;
    const size_t kLargeEntries = 2000;
    return o.verbosity > 0 && isatty(STDERR_FILENO) && (bytes >= kLargeBytes || entries >= kLargeEntries);
}

std::string ShowableName(const std::string& cp1252) {
    std::string shown = ConvertCp1252ToUtf8(cp1252);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// The name the engine gives the member before it maps it to an output path (code page 1252).
std::string EngineMemberName(const ZipMemberInfo& m) {
    std::string name = m.name;
    name.push_back(0);
    unsigned host = m.madeByHost > unsigned{kHostMax} ? unsigned{kHostMax} : m.madeByHost;
    ConvertArchiveName(&name[0], static_cast<unsigned>(name.size()), m.flags,
                       kNameMadeByField | (host << 8) | m.madeByVersion);
    return name.c_str();
}

bool IsFolderOrLabel(const ZipMemberInfo& m) {
    char last = m.name.empty() ? 0 : m.name.back();
    return last == '/' || last == '\\' || (m.externalAttributes & kAttrVolumeLabel);
}

void AddNameWarnings(const ZipMemberInfo& m, const CheckedMember& c, std::vector<std::string>* warnings) {
    std::string cp1252, bad;
    if ((m.flags & kFlagUtf8Name) && !ConvertUtf8ToCp1252(m.name, &cp1252, &bad)) {
        warnings->push_back(DescribeMember(m) + " holds " + bad +
                            ", which Windows code page 1252 cannot hold; the stub writes \"_\" for it");
        return;
    }
    if (c.outputName != EngineMemberName(m)) {
        warnings->push_back(DescribeMember(m) + " is extracted as \"" + ShowableName(c.outputName) +
                            "\" (Windows cannot use the name as it stands)");
    }
}

// A path as Windows compares it: without regard to case (the letters of code page 1252), and with the
// dots and spaces that end a component dropped, as the file system drops them.
std::string WindowsNameKey(const std::string& cp1252) {
    std::string key, component;
    auto endComponent = [&]() {
        size_t last = component.find_last_not_of(". ");
        key += last == std::string::npos ? component : component.substr(0, last + 1);
        component.clear();
    };
    for (char ch : cp1252) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\') {
            endComponent();
            key.push_back('/');
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c = static_cast<unsigned char>(c - 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {  // s, oe, z with caron
            c = static_cast<unsigned char>(c - 0x10);
        } else if (c == 0xFF) {  // y with diaeresis
            c = 0x9F;
        }
        component.push_back(static_cast<char>(c));
    }
    endComponent();
    return key;
}

// Two members that Windows takes for one file: the second replaces the first (or its user is asked),
// which a case-sensitive folder ("LEGGIMI" and "leggimi") gives without anyone noticing.
void AddSameFileWarnings(const std::vector<std::pair<const ZipMemberInfo*, std::string>>& extracted,
                         std::vector<std::string>* warnings) {
    std::map<std::string, const ZipMemberInfo*> first;
    for (const auto& e : extracted) {
        auto inserted = first.emplace(WindowsNameKey(e.second), e.first);
        if (!inserted.second) {
            warnings->push_back(DescribeMember(*e.first) + " and " + DescribeMember(*inserted.first->second) +
                                " are the same file on Windows; the stub extracts one over the other");
        }
    }
}

// Why the stub would not extract the member whose directory entry passed, from the engine's run.
// The encryption header's check byte passes one wrong password in 256: such a password shows only as
// a CRC-32 mismatch, which therefore cannot tell a wrong password from damaged data.
std::string ReasonEngineFailed(const ZipMemberInfo& m, const CheckedMember* c) {
    if (c && c->passwordAsks > 1) {
        return "the password does not open it";
    }
    if (c && c->crcMismatch && (m.flags & kFlagEncrypted)) {
        return "the password does not open it, or its data are damaged (they do not match their CRC-32)";
    }
    if (c && c->crcMismatch) {
        return "damaged: its data do not match their CRC-32";
    }
    return "damaged: the stub's engine cannot decode it";
}

bool HasLocalHeaderAt(FILE* file, int64_t at) {
    unsigned char signature[4];
    return fseeko(file, at, SEEK_SET) == 0 && fread(signature, 1, 4, file) == 4 && signature[0] == 'P' &&
           signature[1] == 'K' && signature[2] == kSigLocal3 && signature[3] == kSigLocal4;
}

// Checks the finished file in fd as the stub will see it: the archive's records, then the engine's
// test run with the password. Refusals name the member and the reason.
bool CheckFinishedFile(const BuilderOptions& o,
                       int fd,
                       int64_t base,
                       const std::string& password,
                       ZipDirectoryInfo* info,
                       std::vector<std::string>* refusals,
                       std::vector<std::string>* warnings) {
    std::string sourceName = o.source == "-" ? "standard input" : o.source;
    std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(dup(fd), "rb"), fclose);
    std::string error;
    if (!file || !ReadPlacedArchive(file.get(), base, sourceName, info, &error)) {
        refusals->push_back(file ? error : std::string("cannot read the output back: ") + strerror(errno));
        return false;
    }
    if (info->zip64Locator) {
        refusals->push_back(sourceName + " holds ZIP64 records, which the stub does not read");
    }
    if (info->moreThanRecorded) {
        refusals->push_back(sourceName +
                            " holds more than 65,535 entries; the stub reads only as many as its 16-bit count says");
    }
    std::vector<bool> structural(info->members.size(), false);
    uint64_t total = 0;
    for (size_t i = 0; i < info->members.size(); i++) {
        const ZipMemberInfo& m = info->members[i];
        std::string reason = ReasonStubRefusesMember(m);
        if (reason.empty() && !HasLocalHeaderAt(file.get(), base + m.localOffset)) {
            reason = "damaged: no local header at offset " + std::to_string(m.localOffset);
        }
        if (!reason.empty()) {
            refusals->push_back(DescribeMember(m) + ": " + reason);
            structural[i] = true;
        }
        total += m.size;
    }
    EngineCheck check;
    RunEngineCheck(OutputTemporaryPath(), password, WantsProgressLine(o, total, info->members.size()) ? total : 0,
                   &check);
    std::vector<std::pair<const ZipMemberInfo*, std::string>> extracted;  // with the name it gets
    for (size_t i = 0; i < info->members.size(); i++) {
        const ZipMemberInfo& m = info->members[i];
        if (structural[i] || IsFolderOrLabel(m)) {
            continue;
        }
        auto found = check.members.find(m.localOffset);
        const CheckedMember* c = found == check.members.end() ? nullptr : &found->second;
        if ((m.flags & kFlagEncrypted) && password.empty()) {
            warnings->push_back(DescribeMember(m) +
                                " is encrypted; give --password-file to let the check decode it (not checked)");
            continue;
        }
        if (!c || !c->extracted) {
            refusals->push_back(DescribeMember(m) + ": " + ReasonEngineFailed(m, c));
            continue;
        }
        AddNameWarnings(m, *c, warnings);
        extracted.emplace_back(&m, c->outputName);
        if (o.verbosity > 1) {
            fprintf(stderr, "%s: checked %s\n", kProgram, DescribeMember(m).c_str());
        }
    }
    AddSameFileWarnings(extracted, warnings);
    bool handled =
        check.result <= kResultWarning || check.result == kResultUnsupported || check.result == kResultWrongPassword;
    if (refusals->empty() && !handled) {
        refusals->push_back("the stub's engine stops on " + sourceName + " with result " +
                            std::to_string(check.result));
    }
    return refusals->empty();
}

// Walks and checks a folder SOURCE; entries are what will be packed.
bool PrepareFolder(const BuilderOptions& o, std::vector<SourceEntry>* entries) {
    std::vector<std::string> warnings;
    std::string error;
    bool ok = WalkSourceFolder(o.source, o.walk, entries, &warnings, &error);
    PrintWarnings(warnings);
    if (ok && !CheckFolderLimits(*entries, &error)) {
        ok = false;
    }
    if (!ok) {
        PrintError(error);
        return false;
    }
    if (entries->empty()) {
        PrintWarning("the folder " + o.source + " is empty; the archive has no members");
    }
    return true;
}

void ListEntries(const std::vector<SourceEntry>& entries) {
    unsigned long long bytes = 0;
    for (const SourceEntry& e : entries) {
        printf("%s\n", e.name.c_str());
        if (S_ISREG(e.status.st_mode)) {
            bytes += static_cast<unsigned long long>(e.status.st_size);
        }
    }
    fprintf(stderr, "%s: %zu entr%s, %llu bytes, would be packed\n", kProgram, entries.size(),
            entries.size() == 1 ? "y" : "ies", bytes);
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the packed archive is made before it is copied behind the stub: the output's folder, so it
// needs no other file system; for standard output and dry runs the temporary folder.
std::string OutputFolder(const BuilderOptions& o) {
    if (o.output == "-" || o.dryRun) {
        const char* tmp = getenv("TMPDIR");
        return tmp && *tmp ? tmp : "/tmp";
    }
    return DirectoryOf(o.output);
}

// Writes the archive part behind the stub and block: the folder packed, or the .zip copied.
bool WriteArchivePart(const BuilderOptions& o,
                      const std::vector<SourceEntry>& entries,
                      const std::string& password,
                      int64_t epoch,
                      int fd,
                      int64_t base) {
    struct stat st;
    bool folder = o.source != "-" && stat(o.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folder) {
        return CopyZipSource(o.source, fd, base);
    }
    PackOptions pack;
    pack.password = password;
    pack.comment = o.comment.cp1252;
    pack.sourceDateEpoch = epoch;
    pack.level = o.level;
    if (o.verbosity > 1) {
        pack.onMember = [](const SourceEntry& e) { fprintf(stderr, "%s: adding %s\n", kProgram, e.name.c_str()); };
    }
    uint64_t bytes = 0;
    for (const SourceEntry& e : entries) {
        bytes += S_ISREG(e.status.st_mode) ? static_cast<uint64_t>(e.status.st_size) : 0;
    }
    bool progress = o.verbosity == 1 && WantsProgressLine(o, bytes, entries.size());
    if (progress) {
        fprintf(stderr, "%s: packing %zu entries, %llu bytes ...", kProgram, entries.size(),
                static_cast<unsigned long long>(bytes));
        fflush(stderr);
    }
    std::vector<std::string> warnings;
    std::string error;
    bool ok = PackFolderEntries(entries, fd, base, OutputFolder(o), pack, &warnings, &error);
    WipeText(&pack.password);
    if (progress) {
        fputs("\r\033[K", stderr);
    }
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
    }
    return ok;
}

// Refuses the combinations that do not fit the source's kind.
bool CheckSourceKind(const BuilderOptions& o, bool* folder) {
    *folder = false;
    if (o.source != "-") {
        struct stat st;
        if (stat(o.source.c_str(), &st) != 0) {
            PrintError("cannot read " + o.source + ": " + strerror(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            PrintError(o.source + " is neither a .zip file nor a folder");
            return false;
        }
        *folder = S_ISDIR(st.st_mode);
    }
    if (!*folder && o.comment.given) {
        PrintError("--comment needs a folder as SOURCE; a .zip source is copied as it is");
        return false;
    }
    if (!*folder && (!o.walk.excludes.empty() || o.walk.excludeVcs || o.walk.followOutsideLinks)) {
        PrintError("--exclude, --exclude-vcs and --follow-outside-links need a folder as SOURCE");
        return false;
    }
    return true;
}

// Gives the stub the publisher's icon, version texts and execution level; the block then follows the
// branded image, which may be longer than the scan start.
bool BrandLoadedStub(const BuilderOptions& o, std::vector<unsigned char>* stub) {
    std::vector<unsigned char> icon;
    std::string error;
    if (!o.branding.iconPath.empty()) {
        if (!ReadWholeFile(o.branding.iconPath, &icon, kIconFileMax)) {
            return false;
        }
        if (static_cast<long long>(icon.size()) > kIconFileMax) {
            PrintError(o.branding.iconPath + " is larger than 16 MiB: not an icon");
            return false;
        }
        if (!CheckIconFile(icon, &error)) {
            PrintError(o.branding.iconPath + ": " + error);
            return false;
        }
    }
    std::vector<std::string> warnings;
    bool ok = BrandStub(o.branding, icon, stub, &warnings, &error);
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
    }
    return ok;
}

int RunBuilder(BuilderOptions* o) {
    gVerbosity = o->verbosity;
    bool folder = false;
    if (!CheckTextOptions(o) || !CheckSourceKind(*o, &folder)) {
        return kExitError;
    }
    unsigned char block[kBlockMaxSize];
    unsigned blockLength = 0;
    std::vector<unsigned char> stub;
    if (!MakeBlock(*o, block, &blockLength) || !LoadStub(o, &stub)) {
        return kExitError;
    }
    if (o->branding.Any() && !BrandLoadedStub(*o, &stub)) {
        return kExitError;
    }
    OutputTarget target;
    std::string error;
    if (!o->dryRun &&
        !CheckOutputTarget(o->output, o->force, CollectInputs(*o), folder ? o->source : "", &target, &error)) {
        PrintError(error);
        return kExitError;
    }
    std::vector<SourceEntry> entries;
    if (folder && !PrepareFolder(*o, &entries)) {
        return kExitError;
    }
    if (folder && o->dryRun) {
        ListEntries(entries);
        return kExitOk;
    }
    int64_t epoch = -1;
    if (!ReadSourceDateEpoch(&epoch)) {
        return kExitError;
    }
    std::string password;
    if ((o->askPassword || !o->passwordFile.empty()) && !ReadPassword(*o, &password)) {
        return kExitError;
    }
    if (o->dryRun) {
        target.path = o->output;
        target.toStandardOutput = true;
    }
    int fd = CreateOutputTemporary(target, target.toStandardOutput, &error);
    if (fd < 0) {
        WipeText(&password);
        PrintError(error);
        return kExitError;
    }
    const int64_t base = static_cast<int64_t>(stub.size()) + blockLength;
    bool ok = WriteAllAt(fd, stub.data(), stub.size(), 0) && WriteAllAt(fd, block, blockLength, stub.size());
    if (!ok) {
        PrintError(std::string("cannot write the output: ") + strerror(errno));
    }
    ok = ok && WriteArchivePart(*o, entries, password, epoch, fd, base);
    ZipDirectoryInfo info;
    std::vector<std::string> refusals, warnings;
    if (ok && !CheckFinishedFile(*o, fd, base, password, &info, &refusals, &warnings)) {
        for (const std::string& r : refusals) {
            PrintError(r);
        }
        PrintError("refused: the stub would not extract this archive completely; nothing written");
        ok = false;
    }
    WipeText(&password);
    PrintWarnings(warnings);
    struct stat written;
    long long total = ok && fstat(fd, &written) == 0 ? static_cast<long long>(written.st_size) : 0;
    if (ok && total > kLargestFile) {
        PrintError("the output would be " + std::to_string(total) + " bytes; a self-extracting file holds at most " +
                   std::to_string(kLargestFile) + " bytes");
        ok = false;
    }
    if (ok && o->dryRun) {
        for (const ZipMemberInfo& m : info.members) {
            printf("%s\n", ShowableName(EngineMemberName(m)).c_str());
        }
        fprintf(stderr, "%s: %s checked: %zu members the stub extracts\n", kProgram,
                o->source == "-" ? "standard input" : o->source.c_str(), info.members.size());
        DiscardOutput();
        return kExitOk;
    }
    if (ok && !FinishOutput(target, &error)) {
        PrintError(error);
        ok = false;
    }
    if (!ok) {
        DiscardOutput();
        return kExitError;
    }
    if (o->verbosity > 0) {
        FILE* report = target.toStandardOutput ? stderr : stdout;
        fprintf(report, "%s: wrote %s (%lld bytes: stub %zu, configuration block %u, archive %lld)\n", kProgram,
                target.toStandardOutput ? "standard output" : o->output.c_str(), total, stub.size(), blockLength,
                total - base);
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned closed = OpenClosedStandardStreams();
    BuilderOptions options;
    int parsed = ParseCommandLine(argc, argv, &options);
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }
    if (options.output == "-" && (closed & kClosedStandardOutput)) {
        PrintError("standard output is closed; give OUTPUT.exe or redirect standard output to a file");
        return kExitError;
    }
    if (options.source == "-" && (closed & kClosedStandardInput)) {
        PrintError("standard input is closed; give SOURCE or redirect a .zip to standard input");
        return kExitError;
    }
    return RunBuilder(&options);
}
