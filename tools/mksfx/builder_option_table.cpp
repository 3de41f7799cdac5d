#include "tools/mksfx/builder_option_table.h"

#include <string>
#include <vector>

#include "tools/mksfx/branding.h"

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

namespace {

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

}  // namespace

OptionTable BuilderOptionTable() {
    return {Rows().data(), Rows().size()};
}
