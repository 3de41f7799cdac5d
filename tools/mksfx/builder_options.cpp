#include "tools/mksfx/builder_options.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "engine/driver.h"
#include "resources/sfx_layout.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/zip_writer.h"
#include "zavvo_version.h"

namespace {

const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

enum : unsigned {
    kCommentMax = 65535,  // 16-bit comment length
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

}  // namespace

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
