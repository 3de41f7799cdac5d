/*
 * Turns the command line into an Arguments record, or answers it at once with help, a version, a
 * completion script or a usage error. One table of rows drives the getopt arrays, the help text
 * and the completion script, so they describe the same options. ParseArguments first collects
 * flags in a getopt_long loop and only then checks how they combine, so the order in which options
 * are written does not matter to those checks. Errors go through FailUsage, which prints to
 * standard error and hands back the status to return. getopt's globals (optind, optarg, optopt)
 * carry the state between the loop and the helpers.
 */
#include "tools/unsfx/unsfx_options.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include "tools/common/option_table.h"
#include "zavvo_version.h"

// A const at namespace scope is local to its source file by default; the extern declaration in the
// included header is what makes this one visible to others.
const char kProgram[] = "zavvo-unsfx";

namespace {

const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

// getopt_long's codes of the options without a letter.
enum OptionCode : int {
    // Numbering starts above every character value, so these codes (256 to 261) cannot collide
    // with an option letter or with getopt's own '?' and ':'.
    kCodePasswordFile = 256,
    kCodeInfo,
    kCodeJson,
    kCodeVersion,
    kCodeBashCompletion,
    kCodeManExamples,
};

// Printed before the generated option list, with kUsageTail and kExamples after it; fputs writes
// them, so a percent sign here would need no doubling.
const char kUsageHead[] =
    "Usage: zavvo-unsfx [-l | -t] [-q] [-d DIR] [-o | -n] [--password-file FILE] FILE [MEMBER...]\n"
    "       zavvo-unsfx --info [--json] FILE\n"
    "Lists, tests or extracts a Zavvo self-extracting archive (or any plain .zip file) with the\n"
    "extraction engine of the Windows stub, or tells what such a file will do before it runs.\n";

const char kUsageTail[] =
    "\n"
    "MEMBER names the members to take (extract, test or list): a member's exact name is that\n"
    "member (\"setup[1].exe\" too), a folder's name that folder and all in it; anything else is a\n"
    "pattern: * any characters (/ included), ? one character, [abc] one of a set, \\ makes the\n"
    "next character plain. A MEMBER that takes nothing is a warning (exit status at least 1).\n"
    "Without -o or -n the program asks before it replaces a file: answer y, n, A (all) or N (none)\n"
    "on standard input; a file kept because no answer came (standard input ended) makes the exit\n"
    "status at least 1. Messages and questions go to standard error.\n"
    "\n"
    "Exit status: the engine's result code: 0 success; 1 warning (empty archive, a name cut, some\n"
    "members skipped for a wrong password, a MEMBER that takes nothing, a file kept for want of an\n"
    "answer); 2 error, the run went on (damaged archive or data, CRC error); 3 severe error; 4, 5,\n"
    "6, 10 out of memory; 9 the archive cannot be found or opened; 11 nothing to extract; 50 a file\n"
    "cannot be created or written (disk full); 51 the archive ends early; 80 cancelled (Ctrl-C); 81\n"
    "members skipped as unsupported; 82 wrong password for every encrypted member; 220 unknown\n"
    "compression method. The program's own: 2 wrong usage (nothing run), 66 the password file\n"
    "cannot be read. Listing and --info: 0, 9, or 2 when FILE is no readable ZIP archive (nor, for\n"
    "--info, a self-extracting file). Testing (-t): the engine's result code, as for an\n"
    "extraction.\n"
    "\n"
    "Examples:\n";

// Kept apart from kUsageTail because --man-examples prints these lines alone, while --help prints
// them last.
const char kExamples[] =
    "  zavvo-unsfx --info listino.exe\n"
    "  zavvo-unsfx -l listino.exe\n"
    "  zavvo-unsfx -d estratti -o listino.exe leggimi.txt 'documenti/*'\n";

// The first value of a row is the code that ParseArguments switches on: a new row needs a matching
// case there, or the option ends in the default branch and is refused.
const OptionSpec kRows[] = {
    {'l', "", 'l', kOptionSwitch, nullptr, nullptr, 0,
     "list the members: size, packed size, method, date and time, CRC-32,\nencryption, name"},
    {'t', "", 't', kOptionSwitch, nullptr, nullptr, 0,
     "test: decode every member and check its CRC-32, write nothing; the\n"
     "result is the one an extraction into DIR would give"},
    {'q', "", 'q', kOptionSwitch, nullptr, nullptr, 0, "quiet: no line per member and no summary; errors still show"},
    {'d', "", 'd', kOptionFolder, "DIR", nullptr, 0,
     "extract into DIR (made when missing; default: the current folder)"},
    {'o', "", 'o', kOptionSwitch, nullptr, nullptr, 0, "overwrite existing files without asking"},
    {'n', "", 'n', kOptionSwitch, nullptr, nullptr, 0, "never overwrite existing files"},
    {kCodePasswordFile, "password-file", 0, kOptionFile, "FILE", nullptr, 0,
     "password of encrypted members: the first line of FILE (at most\n"
     "1,024 bytes; without it the password is asked on the terminal,\n"
     "without echo)"},
    {kCodeInfo, "info", 0, kOptionSwitch, nullptr, nullptr, 0,
     "what FILE will do: its configuration block (title, destination,\n"
     "message, command, flags, overwrite policy), branding (icon sizes,\n"
     "version texts and numbers, manifest), signature, stub version and\n"
     "a summary of the archive"},
    {kCodeJson, "json", 0, kOptionSwitch, nullptr, nullptr, 0, "with --info: the same as one JSON object"},
    {'h', "help", 'h', kOptionSwitch, nullptr, nullptr, 0, "this text"},
    {kCodeVersion, "version", 0, kOptionSwitch, nullptr, nullptr, 0, "the version"},
    {kCodeBashCompletion, "bash-completion", 0, kOptionSwitch, nullptr, nullptr, kOptionHidden,
     "the bash completion script (the build installs it)"},
    {kCodeManExamples, "man-examples", 0, kOptionSwitch, nullptr, nullptr, kOptionHidden,
     "the examples as a section of help2man's include file (the build's man page)"},
};

OptionTable UnsfxOptionTable() {
    return {kRows, sizeof kRows / sizeof kRows[0]};
}

// Returns the exit status so that a caller can report and leave in one return statement.
int FailUsage(const std::string& text) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, text.c_str(), kProgram);
    return kExitUsage;
}

// The option getopt stopped at, as the user wrote it.
std::string BadOption(char** argv, int at) {
    std::string written = at > 0 ? argv[at - 1] : "";
    // A letter is named alone even inside a cluster: for -qx with x unknown, optopt is 'x' and the
    // result is "-x". A word starting with "--" must not come this way, since optopt may then hold
    // a code such as 258, which does not fit a char.
    if (optopt != 0 && (written.size() < 2 || written[1] != '-')) {
        return std::string("-") + static_cast<char>(optopt);
    }
    // Drops an attached value: "--json=1" becomes "--json". Without '=' find returns npos and
    // substr keeps the whole word.
    return written.substr(0, written.find('='));
}

}  // namespace

// Returns 0 to go on, -1 after --help or --version, or kExitUsage.
int ParseArguments(int argc, char** argv, Arguments* a) {
    OptionTable table = UnsfxOptionTable();
    // Must outlive the loop, because getopt_long reads these arrays on every call.
    GetoptArrays arrays = MakeGetoptArrays(table);
    // Silences getopt's own messages; FailUsage words the errors instead.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, arrays.shortOptions.c_str(), arrays.longOptions.data(), nullptr)) != -1) {
        switch (PortableGetoptCode(c, optind > 0 ? argv[optind - 1] : "")) {
            case 'l':
                a->list = true;
                break;
            case 't':
                a->test = true;
                break;
            case 'q':
                a->quiet = true;
                break;
            case 'd':
                a->directory = optarg;
                // Recorded separately because "-d ." leaves the same text as the default, and the
                // --info check below must still notice it.
                a->directoryGiven = true;
                break;
            case 'o':
                a->overwrite = true;
                break;
            case 'n':
                a->never = true;
                break;
            case kCodePasswordFile:
                // An empty name is refused here because an empty passwordFile later means that the
                // option was not given.
                if (!*optarg) {
                    return FailUsage("--password-file needs a FILE");
                }
                a->passwordFile = optarg;
                break;
            case kCodeInfo:
                a->info = true;
                break;
            case kCodeJson:
                a->json = true;
                break;
            case 'h':
                fputs(kUsageHead, stdout);
                PrintOptionHelp(stdout, table);
                fputs(kUsageTail, stdout);
                fputs(kExamples, stdout);
                // Leaves before the checks below, so --help needs no FILE and works beside options
                // that would otherwise conflict.
                return -1;
            case kCodeVersion:
                printf("%s %s\n", kProgram, kVersion);
                return -1;
            case kCodeBashCompletion:
                PrintBashCompletion(stdout, kProgram, table);
                return -1;
            case kCodeManExamples:
                PrintManExamples(stdout, kExamples);
                return -1;
            case ':':
                return FailUsage("option " + BadOption(argv, optind) + " needs a value");
            default: {
                // A value given to a switch (by its name or an abbreviation), else no option.
                std::string bad = BadOption(argv, optind);
                // BadOption has already cut the value off, so the '=' is looked for in the
                // original word. For "--json=1", bad is "--json", the '=' is found and "json" is
                // looked up in the table. The size test leaves out a bare "--", which has no name
                // to look up.
                bool valued = bad.size() > 2 && bad.compare(0, 2, "--") == 0 && strchr(argv[optind - 1], '=');
                std::vector<const OptionSpec*> rows;
                if (valued) {
                    rows = FindOptionsByPrefix(table, bad.substr(2));
                }
                // Only a single match identifies the switch; with none or several, the word is
                // reported as unknown.
                if (rows.size() == 1) {
                    return FailUsage("option " + OptionSpelling(*rows[0]) + " takes no value");
                }
                return FailUsage("unknown option " + bad);
            }
        }
    }
    // Comes first among these checks: the later ones, and the assignment of FILE, rely on
    // argv[optind] being an operand.
    if (optind == argc) {
        return FailUsage("expected a FILE");
    }
    if (a->list && a->test) {
        return FailUsage("-l and -t exclude each other");
    }
    if (a->json && !a->info) {
        return FailUsage("--json goes with --info");
    }
    if (a->info && (a->list || a->test || a->directoryGiven || a->overwrite || a->never || !a->passwordFile.empty())) {
        return FailUsage("--info takes only --json and FILE");
    }
    // FILE is known to exist here, so a mismatch means at least one more operand and argv[optind +
    // 1] can be quoted.
    if (a->info && optind + 1 != argc) {
        return FailUsage("--info takes one FILE, not also " + std::string(argv[optind + 1]));
    }
    if (a->overwrite && a->never) {
        return FailUsage("-o and -n exclude each other");
    }
    // The default is ".", so the text is empty only when -d was given an empty value.
    if (a->directory.empty()) {
        return FailUsage("-d needs a folder");
    }
    a->file = argv[optind];
    // With argc 5 and optind 2, FILE is argv[2] and the members are argv[3] and argv[4]. With FILE
    // last, both ends of the range are equal and the list is empty.
    a->members.assign(argv + optind + 1, argv + argc);
    return 0;
}
