#include "tools/mksfx/builder_options.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "engine/driver.h"
#include "resources/sfx_layout.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/project_file.h"
#include "tools/mksfx/zip_writer.h"
#include "zavvo_version.h"

namespace {

const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

enum : unsigned {
    kCommentMax = 65535,  // 16-bit comment length
};

// getopt_long's codes of the options without a letter.
enum OptionCode : int {
    kCodeTitle = 256,
    kCodeDestination,
    kCodeRun,
    kCodeMessage,
    kCodeMessageStyle,
    kCodeComment,
    kCodeAskBeforeRun,
    kCodeSelectMembers,
    kCodeShowOverwriteChoice,
    kCodeOverwrite,
    kCodeExtractAtOnce,
    kCodeNoSuccessMessage,
    kCodeMessageInDialog,
    kCodeHideArchiverButton,
    kCodeShowComment,
    kCodeExclude,
    kCodeExcludeVcs,
    kCodeFollowOutsideLinks,
    kCodeDryRun,
    kCodePassword,
    kCodePasswordFile,
    kCodeLevel,
    kCodeIcon,
    kCodeVersionInfo,
    kCodeNumericVersion,
    kCodeAdmin,
    kCodeProject,
    kCodePrintProject,
    kCodeForce,
    kCodeStub,
    kCodeVersion,
    kCodeBashCompletion,
    kCodeManExamples,
};

const char kUsageHead[] =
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
    "refused as OUTPUT.exe.\n";

const char kUsageTail[] =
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
    "\n"
    "Examples:\n";

const char kExamples[] =
    "  zavvo-mksfx --title \"Listino 2025\" --destination \"%TEMP%\\listino\" \\\n"
    "      --run \"><listino.pdf\" --overwrite all listino/ listino.exe\n"
    "  zavvo-mksfx --print-project listino.toml --title \"Listino 2025\" listino/ listino.exe\n"
    "  zavvo-mksfx --project listino.toml\n";

std::string JoinedVersionKeys() {
    std::string words;
    for (const std::string& key : VersionTextKeys()) {
        words += (words.empty() ? "" : " ") + key;
    }
    return words;
}

const std::vector<OptionSpec>& Rows() {
    static const std::string versionKeys = JoinedVersionKeys();
    const unsigned P = kOptionInProject;
    static const std::vector<OptionSpec> rows = {
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0,
         "Texts (given in UTF-8, written in Windows code page 1252; each holds at most 255 bytes):"},
        {kCodeTitle, "title", 0, kOptionText, "TEXT", nullptr, P,
         "title of the dialogs (the stub shows the first 49 characters;\n"
         "empty: \"Archivio Autoestraente\")"},
        {kCodeDestination, "destination", 0, kOptionText, "TEXT", nullptr, P,
         "proposed destination folder; may contain %TEMP% (or ><), %WIN%,\n"
         "%WINSYS%, %DOCS% or %PROG%, or name a registry value holding a\n"
         "folder: HKCU\\KEY\\VALUE or HKLM\\KEY\\VALUE, then |SUBFOLDER"},
        {kCodeRun, "run", 0, kOptionText, "COMMAND", nullptr, P,
         "opened after a successful extraction: a program, a document or an\n"
         "INF file; \"><\" stands for the extraction folder, \"|\" separates\n"
         "the parameters"},
        {kCodeMessage, "message", 0, kOptionText, "TEXT", nullptr, P, "message shown when the archive starts"},
        {kCodeMessageStyle, "message-style", 0, kOptionNumber, "N", "0 1 2 3", P,
         "buttons of the message: 0 OK (the default), 1 OK and Cancel,\n"
         "2 Yes and No, 3 OK; Cancel or No ends the program"},
        {kCodeComment, "comment", 0, kOptionText, "TEXT", nullptr, P,
         "archive comment (folder sources only; see --show-comment)"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0, "Behaviour (bits of the configuration block):"},
        {kCodeAskBeforeRun, "ask-before-run", 0, kOptionSwitch, nullptr, nullptr, P,
         "offer a check box that lets the user skip the --run command"},
        {kCodeSelectMembers, "select-members", 0, kOptionSwitch, nullptr, nullptr, P,
         "let the user select the members to extract"},
        {kCodeShowOverwriteChoice, "show-overwrite-choice", 0, kOptionSwitch, nullptr, nullptr, P,
         "show the choice of what to do with existing files"},
        {kCodeOverwrite, "overwrite", 0, kOptionChoice, "MODE", "ask all skip", P,
         "existing files: ask (the default), all (overwrite), skip"},
        {kCodeExtractAtOnce, "extract-at-once", 0, kOptionSwitch, nullptr, nullptr, P,
         "extract as soon as the program starts, without the main dialog"},
        {kCodeNoSuccessMessage, "no-success-message", 0, kOptionSwitch, nullptr, nullptr, P,
         "no message box after a successful extraction"},
        {kCodeMessageInDialog, "message-in-dialog", 0, kOptionSwitch, nullptr, nullptr, P,
         "show the message inside the main dialog instead of the member list"},
        {kCodeHideArchiverButton, "hide-archiver-button", 0, kOptionSwitch, nullptr, nullptr, P,
         "never show the button that opens the archive in Vellicor"},
        {kCodeShowComment, "show-comment", 0, kOptionSwitch, nullptr, nullptr, P,
         "show the archive comment in a message box"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0, "Folder sources:"},
        {kCodeExclude, "exclude", 0, kOptionText, "PATTERN", nullptr, P | kOptionRepeatable,
         "leave out what PATTERN matches (repeatable); matched on the path\n"
         "relative to SOURCE, \"*\" also matching \"/\"; a folder left out is\n"
         "left out with all it holds"},
        {kCodeExcludeVcs, "exclude-vcs", 0, kOptionSwitch, nullptr, nullptr, P,
         "leave out version-control data (.git, .gitignore, .svn, .hg, .bzr,\n"
         "CVS, RCS, SCCS, _darcs and the like)"},
        {kCodeFollowOutsideLinks, "follow-outside-links", 0, kOptionSwitch, nullptr, nullptr, P,
         "pack what a symbolic link leading outside SOURCE points to (without\n"
         "it such a link is an error); links inside SOURCE are always followed"},
        {kCodeDryRun, "dry-run", 0, kOptionSwitch, nullptr, nullptr, 0,
         "list what would be packed (or, for a .zip, check it), write nothing"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0,
         "Encryption (traditional PKWARE encryption, 1 to 80 characters; a .zip source is not encrypted,\n"
         "the password only lets the check decode its encrypted members):"},
        {kCodePassword, "password", 0, kOptionSwitch, nullptr, nullptr, 0,
         "ask for the password on the terminal (twice, without echo)"},
        {kCodePasswordFile, "password-file", 0, kOptionFile, "FILE", nullptr, 0,
         "read the password from the first line of FILE (at most 1,024 bytes)"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0, "Compression (folder sources):"},
        {kCodeLevel, "level", 0, kOptionNumber, "N", "0 1 2 3 4 5 6 7 8 9 10 11 12", P,
         "0 stores every file; 1 (fastest) to 12 (smallest), default 10.\n"
         "A file that Deflate would not shrink is stored."},
        {'j', "jobs", 'j', kOptionNumber, "N", nullptr, 0,
         "compress on N threads (1 to 256; default: one per processor);\n"
         "the output is the same for every N"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0,
         "Branding (the file's own face in Explorer, its file properties and its windows):"},
        {kCodeIcon, "icon", 0, kOptionFile, "FILE.ico", "*.ico", P,
         "the file's icon: any .ico, several sizes, 32-bit and PNG images"},
        {kCodeVersionInfo, "version-info", 0, kOptionKeyed, "KEY=VALUE", versionKeys.c_str(), P | kOptionRepeatable,
         "a text of the version block (repeatable): Comments,\n"
         "CompanyName, FileDescription, FileVersion, InternalName,\n"
         "LegalCopyright, LegalTrademarks, OriginalFilename, PrivateBuild,\n"
         "ProductName, ProductVersion, SpecialBuild; a branded file holds\n"
         "only the texts given. FileVersion and ProductVersion must be\n"
         "a.b.c.d (four numbers of at most 65535), the numeric version too"},
        {kCodeNumericVersion, "numeric-version", 0, kOptionText, "A.B.C.D", nullptr, P,
         "the numeric file and product version; the FileVersion and\n"
         "ProductVersion texts then stand as written (\"2025.1 beta\")"},
        {kCodeAdmin, "admin", 0, kOptionSwitch, nullptr, nullptr, P,
         "ask for administrator rights when the file starts\n"
         "(requireAdministrator), for destinations in system folders"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0, "Project files (TOML; see the man page for the format):"},
        {kCodeProject, "project", 0, kOptionFile, "FILE.toml", "*.toml", 0,
         "read the options, SOURCE and OUTPUT.exe from FILE.toml (paths\n"
         "relative to its folder); the command line's options override it"},
        {kCodePrintProject, "print-project", 0, kOptionFile, "FILE.toml", "*.toml", 0,
         "write the project file of the rest of the command line to\n"
         "FILE.toml (\"-\": standard output) and build nothing"},
        {0, nullptr, 0, kOptionSwitch, nullptr, nullptr, 0, "Other:"},
        {kCodeForce, "force", 0, kOptionSwitch, nullptr, nullptr, 0, "replace OUTPUT.exe even when it is read-only"},
        {kCodeStub, "stub", 0, kOptionFile, "PATH", nullptr, 0,
         "the stub to use, a Zavvo SFX stub of this version (default: the\n"
         "ZAVVO_STUB environment variable, else zavvo-sfx.exe beside this\n"
         "program, in ../share/zavvo or in ../win32 from its folder)"},
        {'q', "quiet", 'q', kOptionSwitch, nullptr, nullptr, 0, "print errors only"},
        {'v', "verbose", 'v', kOptionSwitch, nullptr, nullptr, 0, "print every member as it is packed and checked"},
        {'h', "help", 'h', kOptionSwitch, nullptr, nullptr, 0, "this text"},
        {kCodeVersion, "version", 0, kOptionSwitch, nullptr, nullptr, 0, "the version"},
        {kCodeBashCompletion, "bash-completion", 0, kOptionSwitch, nullptr, nullptr, kOptionHidden,
         "the bash completion script (the build installs it)"},
        {kCodeManExamples, "man-examples", 0, kOptionSwitch, nullptr, nullptr, kOptionHidden,
         "the examples as a section of help2man's include file (the build's man page)"},
    };
    return rows;
}

// A text option converted now, so that its error names where it was given.
int TakeText(const OptionSpec& row, const std::string& value, unsigned limit, TextOption* t, std::string* error) {
    std::string bad;
    t->utf8 = value;
    t->given = true;
    if (!ConvertUtf8ToCp1252(value, &t->cp1252, &bad)) {
        *error = OptionSpelling(row) + ": " + bad + " cannot be written in Windows code page 1252";
        return kExitError;
    }
    if (t->cp1252.size() > limit) {
        *error = OptionSpelling(row) + " is " + std::to_string(t->cp1252.size()) + " bytes long; at most " +
                 std::to_string(limit) + " fit";
        return kExitError;
    }
    return kExitOk;
}

int TakeLevel(const std::string& value, BuilderOptions* o, std::string* error) {
    char* end = nullptr;
    long level = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != 0 || level < 0 || level > kZipLevelMax) {
        *error = "--level takes 0 (store) to 12 (smallest)";
        return kExitUsage;
    }
    o->level = static_cast<int>(level);
    return kExitOk;
}

int TakeJobs(const std::string& value, BuilderOptions* o, std::string* error) {
    char* end = nullptr;
    long jobs = strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != 0 || jobs < 1 || jobs > kZipThreadsMax) {
        *error = "-j takes 1 to 256 threads";
        return kExitUsage;
    }
    o->jobs = static_cast<int>(jobs);
    return kExitOk;
}

int TakeOverwrite(const std::string& value, BuilderOptions* o, std::string* error) {
    o->options1 &= static_cast<uint8_t>(~(kOptOverwriteAll | kOptSkipAll));
    if (value == "all") {
        o->options1 |= kOptOverwriteAll;
    } else if (value == "skip") {
        o->options1 |= kOptSkipAll;
    } else if (value != "ask") {
        *error = "--overwrite takes ask, all or skip";
        return kExitUsage;
    }
    return kExitOk;
}

int TakeMessageStyle(const std::string& value, BuilderOptions* o, std::string* error) {
    if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
        *error = "--message-style takes 0, 1, 2 or 3";
        return kExitUsage;
    }
    o->messageStyle = value[0] - '0';
    return kExitOk;
}

int TakeNonEmpty(const std::string& value, const char* refusal, std::string* field, std::string* error) {
    if (value.empty()) {
        *error = refusal;
        return kExitUsage;
    }
    *field = value;
    return kExitOk;
}

// The switches that set a bit of the configuration block.
bool ApplyBlockBit(int code, BuilderOptions* o) {
    const struct {
        int code;
        uint8_t* field;
        uint8_t bit;
    } bits[] = {
        {kCodeAskBeforeRun, &o->options1, kOptAskBeforeRun},
        {kCodeSelectMembers, &o->options1, kOptSelectMembers},
        {kCodeShowOverwriteChoice, &o->options1, kOptShowOverwriteChoice},
        {kCodeExtractAtOnce, &o->options1, kOptExtractAtOnce},
        {kCodeNoSuccessMessage, &o->options1, kOptNoSuccessMessage},
        {kCodeMessageInDialog, &o->options2, kOptMessageInDialog},
        {kCodeHideArchiverButton, &o->options2, kOptHideArchiverButton},
        {kCodeShowComment, &o->options2, kOptShowArchiveComment},
    };
    for (const auto& b : bits) {
        if (b.code == code) {
            *b.field |= b.bit;
            return true;
        }
    }
    return false;
}

// The switches of one run and of the folder walk.
bool ApplySwitch(int code, BuilderOptions* o) {
    const struct {
        int code;
        bool* field;
    } switches[] = {
        {kCodePassword, &o->askPassword},
        {kCodeExcludeVcs, &o->walk.excludeVcs},
        {kCodeFollowOutsideLinks, &o->walk.followOutsideLinks},
        {kCodeForce, &o->force},
        {kCodeDryRun, &o->dryRun},
        {kCodeAdmin, &o->branding.admin},
    };
    for (const auto& s : switches) {
        if (s.code == code) {
            *s.field = true;
            return true;
        }
    }
    return false;
}

int ApplyValue(const OptionSpec& row, const std::string& value, BuilderOptions* o, std::string* error) {
    switch (row.code) {
        case kCodeTitle:
            return TakeText(row, value, kBlockTextMax, &o->title, error);
        case kCodeDestination:
            return TakeText(row, value, kBlockTextMax, &o->destination, error);
        case kCodeRun:
            return TakeText(row, value, kBlockTextMax, &o->run, error);
        case kCodeMessage:
            return TakeText(row, value, kBlockTextMax, &o->message, error);
        case kCodeComment:
            return TakeText(row, value, kCommentMax, &o->comment, error);
        case kCodeMessageStyle:
            return TakeMessageStyle(value, o, error);
        case kCodeOverwrite:
            return TakeOverwrite(value, o, error);
        case kCodeLevel:
            return TakeLevel(value, o, error);
        case 'j':
            return TakeJobs(value, o, error);
        case kCodeExclude:
            if (value.empty()) {
                *error = "--exclude needs a pattern";
                return kExitUsage;
            }
            o->walk.excludes.push_back(value);
            return kExitOk;
        case kCodeIcon:
            return TakeNonEmpty(value, "--icon needs a FILE.ico", &o->branding.iconPath, error);
        case kCodeVersionInfo:
            return AddVersionText(value, &o->branding, error) ? kExitOk : kExitUsage;
        case kCodeNumericVersion:
            return SetNumericVersionOption(value, &o->branding, error) ? kExitOk : kExitUsage;
        case kCodePasswordFile:
            o->passwordFile = value;
            return kExitOk;
        case kCodeStub:
            o->stubPath = value;
            return kExitOk;
        case kCodeProject:
            return TakeNonEmpty(value, "--project needs a FILE.toml", &o->projectPath, error);
        case kCodePrintProject:
            return TakeNonEmpty(value, "--print-project needs a FILE.toml", &o->printProjectPath, error);
        case 'q':
            o->verbosity = 0;
            return kExitOk;
        case 'v':
            o->verbosity = 2;
            return kExitOk;
    }
    *error = OptionSpelling(row) + " is not an option of this program";
    return kExitUsage;
}

// Reads the command line through getopt_long; each option goes to apply. Returns kExitOk, or the
// exit status after the message.
template <typename Apply>
int ReadCommandLine(int argc, char** argv, std::vector<std::string>* operands, Apply apply) {
    OptionTable table = BuilderOptionTable();
    GetoptArrays arrays = MakeGetoptArrays(table);
    optind = 0;  // glibc: start afresh (the line is read twice)
    opterr = 0;
    for (;;) {
        int index = -1;
        int code = getopt_long(argc, argv, arrays.shortOptions.c_str(), arrays.longOptions.data(), &index);
        if (code == -1) {
            break;
        }
        std::string given = argv[optind - 1];
        if (code == ':') {
            return FailUsage(given.substr(0, given.find('=')) + " needs a value");
        }
        if (code == '?' && given.compare(0, 2, "--") == 0) {
            std::string name = given.substr(0, given.find('='));
            bool known = name != given && FindOptionByName(table, name.substr(2));
            return FailUsage(known ? name + " takes no value" : "unknown option " + name);
        }
        if (code == '?') {
            return FailUsage(std::string("unknown option -") + static_cast<char>(optopt));
        }
        const OptionSpec* row = FindOptionByCode(table, code);
        int status = apply(*row, optarg ? std::string(optarg) : std::string());
        if (status != kExitOk) {
            return status;
        }
    }
    operands->assign(argv + optind, argv + argc);
    return kExitOk;
}

// Answers --help, --version and the completion script; notes the project files.
int ReadFirstPass(int argc, char** argv, BuilderOptions* o) {
    std::vector<std::string> operands;
    return ReadCommandLine(argc, argv, &operands, [&](const OptionSpec& row, const std::string& value) {
        std::string error;
        switch (row.code) {
            case 'h':
                fputs(kUsageHead, stdout);
                PrintOptionHelp(stdout, BuilderOptionTable());
                fputs(kUsageTail, stdout);
                fputs(kExamples, stdout);
                return -1;
            case kCodeVersion:
                printf("%s %s\n", kProgram, kVersion);
                return -1;
            case kCodeBashCompletion:
                PrintBashCompletion(stdout, kProgram, BuilderOptionTable());
                return -1;
            case kCodeManExamples:
                PrintManExamples(stdout, kExamples);
                return -1;
            case kCodeProject:
            case kCodePrintProject:
                if (ApplyValue(row, value, o, &error) != kExitOk) {
                    return FailUsage(error);
                }
        }
        return static_cast<int>(kExitOk);
    });
}

}  // namespace

OptionTable BuilderOptionTable() {
    return {Rows().data(), Rows().size()};
}

int ApplyBuilderOption(const OptionSpec& row, const std::string& value, BuilderOptions* o, std::string* error) {
    bool isSwitch = row.kind == kOptionSwitch && (ApplyBlockBit(row.code, o) || ApplySwitch(row.code, o));
    int status = isSwitch ? static_cast<int>(kExitOk) : ApplyValue(row, value, o, error);
    if (status == kExitOk && (row.flags & kOptionInProject)) {
        o->given.push_back({&row, value});
    }
    return status;
}

int ParseCommandLine(int argc, char** argv, BuilderOptions* o) {
    int status = ReadFirstPass(argc, argv, o);
    if (status != kExitOk) {
        return status;
    }
    ProjectOperands fromProject;
    if (!o->projectPath.empty()) {
        status = LoadProjectFile(o->projectPath, o, &fromProject);
        if (status != kExitOk) {
            return status;
        }
    }
    std::vector<std::string> operands;
    status = ReadCommandLine(argc, argv, &operands, [&](const OptionSpec& row, const std::string& value) {
        if (row.code == kCodeProject || row.code == kCodePrintProject) {
            return static_cast<int>(kExitOk);
        }
        std::string error;
        int applied = ApplyBuilderOption(row, value, o, &error);
        if (applied == kExitUsage) {
            return FailUsage(error);
        }
        if (applied != kExitOk) {
            PrintError(error);
        }
        return applied;
    });
    if (status != kExitOk) {
        return status;
    }
    if (operands.empty() && !o->projectPath.empty()) {
        operands = {fromProject.source, fromProject.output};
        if (operands[0].empty() || operands[1].empty()) {
            return FailUsage(o->projectPath + " gives no " + (operands[0].empty() ? "source" : "output") +
                             "; give SOURCE and OUTPUT.exe on the command line");
        }
    }
    bool printing = !o->printProjectPath.empty();
    if (operands.size() != 2 && !(printing && operands.empty())) {
        return FailUsage(o->projectPath.empty() ? "expected SOURCE and OUTPUT.exe"
                                                : "expected SOURCE and OUTPUT.exe, or neither with --project");
    }
    if (o->askPassword && !o->passwordFile.empty()) {
        return FailUsage("--password and --password-file exclude each other");
    }
    if (!operands.empty() && operands[0] == "-" && o->askPassword) {
        return FailUsage("--password reads the terminal; with SOURCE \"-\" give --password-file");
    }
    std::string error;
    if (!CheckVersionNumbers(o->branding, &error)) {
        return FailUsage(error);
    }
    if (!operands.empty()) {
        o->source = operands[0];
        o->output = operands[1];
    }
    return kExitOk;
}

bool CheckTextOptions(BuilderOptions* o) {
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
