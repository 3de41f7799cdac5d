// zavvo-mksfx: writes a self-extracting file: the stub (exactly the scan-start size), the
// configuration block at that offset, then the ZIP archive appended as it is. The archive's offsets
// keep counting from its own first byte; the engine derives the bytes in front of it from the end
// record, and the stub's listing adds the archive offset it read from the block.
// The output appears only when everything worked: it is written to a temporary file beside it and
// renamed into place.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "resources/sfx_layout.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/branding.h"
#include "tools/mksfx/password_input.h"
#include "tools/mksfx/stub_search.h"
#include "tools/mksfx/text_cp1252.h"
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
const long long kLargestFile = 0x7FFFFFFF;
const long long kIconFileMax =
    16 << 20;  // far above any real icon; a bound on what is read  // the engine's file offsets are signed 32-bit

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
    std::string source;
    std::string output;
    BrandingOptions branding;
};

const char kUsage[] =
    "Usage: zavvo-mksfx [options] SOURCE OUTPUT.exe\n"
    "Writes a self-extracting archive for Windows: the Zavvo SFX stub, a configuration block and a\n"
    "ZIP archive. SOURCE is a .zip file, copied byte for byte, or a folder, whose contents are packed\n"
    "(Deflate, file times, folder entries, read-only/hidden/system attributes where the file system\n"
    "has them).\n"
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
    "Encryption (folder sources; traditional PKWARE encryption, 1 to 80 characters):\n"
    "  --password              ask for the password on the terminal (twice, without echo)\n"
    "  --password-file FILE    read the password from the first line of FILE\n"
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
    "  --stub PATH             the stub to use, a Zavvo SFX stub of this version (default: the\n"
    "                          ZAVVO_STUB environment variable, else zavvo-sfx.exe beside this\n"
    "                          program, in ../share/zavvo or in ../win32 from its folder)\n"
    "  --help                  this text\n"
    "  --version               the version\n"
    "\n"
    "Exit status: 0 written, 1 error (nothing written), 2 wrong usage.\n"
    "Example:\n"
    "  zavvo-mksfx --title \"Listino 2025\" --destination \"%TEMP%\\listino\" \\\n"
    "      --run \"><listino.pdf\" --overwrite all listino/ listino.exe\n";

void PrintError(const std::string& text) {
    fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}
void PrintWarning(const std::string& text) {
    fprintf(stderr, "%s: warning: %s\n", kProgram, text.c_str());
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
    const char* others[] = {"--message-style", "--overwrite", "--stub", "--password-file", "--level"};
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
    for (int which = 0; which < 5; which++) {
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
            case 4: {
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
                o->passwordFile = value;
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
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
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
        if (arg == "--password") {
            o->askPassword = true;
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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A temporary file beside target; its path goes to *path. Returns the open descriptor or -1.
int CreateTemporaryBeside(const std::string& target, const char* suffix, std::string* path) {
    std::string pattern = target + suffix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) {
        PrintError("cannot create a file beside " + target + ": " + strerror(errno));
        return -1;
    }
    *path = name.data();
    return fd;
}

bool WriteAll(int fd, const void* bytes, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyArchive(int out, const std::string& archivePath) {
    int in = open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        PrintError("cannot read " + archivePath + ": " + strerror(errno));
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
            PrintError("cannot read " + archivePath + ": " + strerror(errno));
            ok = false;
        }
        if (n <= 0) {
            break;
        }
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            PrintError(std::string("cannot write the output: ") + strerror(errno));
            ok = false;
            break;
        }
    }
    close(in);
    return ok;
}

// Writes stub, block and archive into a temporary file and renames it to the output.
bool WriteSelfExtractor(const BuilderOptions& o,
                        const std::vector<unsigned char>& stub,
                        const unsigned char* block,
                        unsigned blockLength,
                        const std::string& archivePath,
                        long long archiveSize) {
    long long total = static_cast<long long>(stub.size()) + blockLength + archiveSize;
    if (total > kLargestFile) {
        PrintError("the output would be " + std::to_string(total) + " bytes; a self-extracting file holds at most " +
                   std::to_string(kLargestFile) + " bytes");
        return false;
    }
    std::string temporary;
    int fd = CreateTemporaryBeside(o.output, ".part", &temporary);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, stub.data(), stub.size()) && WriteAll(fd, block, blockLength);
    if (!ok) {
        PrintError(std::string("cannot write the output: ") + strerror(errno));
    }
    ok = ok && CopyArchive(fd, archivePath);
    mode_t mask = umask(0);
    umask(mask);
    if (ok && fchmod(fd, 0777 & ~mask) != 0) {
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        PrintError(std::string("cannot write the output: ") + strerror(errno));
        ok = false;
    }
    if (ok && rename(temporary.c_str(), o.output.c_str()) != 0) {
        PrintError("cannot write " + o.output + ": " + strerror(errno));
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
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

// Packs or checks the source; *archivePath is the archive to append (a temporary file for a folder,
// removed by the caller through *temporary).
bool PrepareArchive(const BuilderOptions& o,
                    const std::string& password,
                    std::string* archivePath,
                    std::string* temporary) {
    struct stat source;
    if (stat(o.source.c_str(), &source) != 0) {
        PrintError("cannot read " + o.source + ": " + strerror(errno));
        return false;
    }
    struct stat output;
    bool outputExists = stat(o.output.c_str(), &output) == 0;
    if (outputExists && S_ISDIR(output.st_mode)) {
        PrintError(o.output + " is a folder");
        return false;
    }
    std::vector<std::string> warnings;
    std::string error;
    if (S_ISREG(source.st_mode)) {
        if (outputExists && SameFile(source, output)) {
            PrintError("OUTPUT.exe must not be the SOURCE archive");
            return false;
        }
        if (!password.empty() || o.comment.given) {
            PrintError(std::string(!password.empty() ? "a password" : "--comment") +
                       " needs a folder as SOURCE; a .zip source is copied as it is");
            return false;
        }
        bool ok = CheckZipSource(o.source, &warnings, &error);
        PrintWarnings(warnings);
        if (!ok) {
            PrintError(error);
            return false;
        }
        *archivePath = o.source;
        return true;
    }
    if (!S_ISDIR(source.st_mode)) {
        PrintError(o.source + " is neither a .zip file nor a folder");
        return false;
    }
    int fd = CreateTemporaryBeside(o.output, ".zip", temporary);
    if (fd < 0) {
        return false;
    }
    DirectorySourceOptions options;
    options.password = password;
    options.comment = o.comment.cp1252;
    options.level = o.level;
    struct stat made;
    if (fstat(fd, &made) == 0) {
        options.temporaryFiles.push_back({made.st_dev, made.st_ino});
    }
    close(fd);
    if (outputExists) {
        options.outputFiles.push_back({output.st_dev, output.st_ino});
    }
    bool ok = ZipDirectorySource(o.source, *temporary, options, &warnings, &error);
    WipeText(&options.password);
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
        return false;
    }
    // What libzip wrote must be what the engine reads: the same checks as for a .zip source.
    warnings.clear();
    ok = CheckZipSource(*temporary, &warnings, &error);
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
        return false;
    }
    *archivePath = *temporary;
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
    if (!CheckTextOptions(o)) {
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
    std::string password;
    if ((o->askPassword || !o->passwordFile.empty()) && !ReadPassword(*o, &password)) {
        return kExitError;
    }
    std::string archivePath;
    std::string temporary;
    bool ok = PrepareArchive(*o, password, &archivePath, &temporary);
    WipeText(&password);
    struct stat archive;
    if (ok && stat(archivePath.c_str(), &archive) != 0) {
        PrintError("cannot read " + archivePath + ": " + strerror(errno));
        ok = false;
    }
    ok = ok && WriteSelfExtractor(*o, stub, block, blockLength, archivePath, archive.st_size);
    if (!temporary.empty()) {
        unlink(temporary.c_str());
    }
    if (!ok) {
        return kExitError;
    }
    printf("%s: wrote %s (%lld bytes: stub %zu, configuration block %u, archive %lld)\n", kProgram, o->output.c_str(),
           static_cast<long long>(stub.size()) + blockLength + archive.st_size, stub.size(), blockLength,
           static_cast<long long>(archive.st_size));
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    BuilderOptions options;
    int parsed = ParseCommandLine(argc, argv, &options);
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }
    return RunBuilder(&options);
}
