/*
 * Fills a BuilderOptions from argv by reading the line twice over one option table. The first pass
 * answers the options that only print and notes the project paths; the project is then loaded, and
 * the second pass applies the line's own options on top of it. ApplyBuilderOption handles a single
 * option: a switch sets a bit or a bool, the rest go to ApplyValue, which checks and converts.
 * Failures travel up as an exit status with the reason in *error, and ParseCommandLine reports
 * them. CheckTextOptions compares the finished texts with each other, so it belongs after a
 * successful parse.
 */
#include "tools/mksfx/builder_options.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "engine/driver.h"
#include "resources/sfx_layout.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/builder_option_table.h"
#include "tools/mksfx/destination_text.h"
#include "tools/mksfx/project_file.h"
#include "tools/mksfx/zip_writer.h"
#include "zavvo_version.h"

namespace {

const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

enum : unsigned {
    kCommentMax = 65535,  // 16-bit comment length
};

// A text option converted now, so that its error names where it was given.
int TakeText(const OptionSpec& row, const std::string& value, unsigned limit, TextOption* t, std::string* error) {
    std::string bad;
    // The option counts as given even when its value is empty, so that a later check can tell
    // --comment "" from no --comment at all.
    t->utf8 = value;
    t->given = true;
    if (!ConvertUtf8ToCp1252(value, &t->cp1252, &bad)) {
        *error = OptionSpelling(row) + ": " + bad + " cannot be written in Windows code page 1252";
        return kExitError;
    }
    // The limit applies to the converted bytes, not to the UTF-8 ones: a euro sign is three bytes
    // in value but one in cp1252.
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
    // The empty value needs its own test: strtol turns it into 0 with *end at the terminator,
    // which would pass as level 0. Trailing text such as "9x" stops at the x and is refused. A
    // number too large for long comes back as LONG_MAX or LONG_MIN, so the range test catches it
    // without errno.
    if (value.empty() || *end != 0 || level < 0 || level > kZipLevelMax) {
        *error = "--level takes 0 (store) to 12 (smallest)";
        return kExitUsage;
    }
    o->level = static_cast<int>(level);
    return kExitOk;
}

// Accepts 1 up to kZipThreadsMax. The 0 that stands for one thread per processor is only the
// field's default; given by hand, it is refused.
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
    // Both bits are cleared first, so that a later --overwrite replaces an earlier one instead of
    // adding to it. With "all" from the project and "ask" on the command line, neither bit is
    // left, and that is how "ask" is stored.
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
    // Exactly one digit is accepted, so "03" and "+1" are refused. The stored style is 0 to 3,
    // which keeps it apart from the default -1, meaning no style was given.
    if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
        *error = "--message-style takes 0, 1, 2 or 3";
        return kExitUsage;
    }
    o->messageStyle = value[0] - '0';
    return kExitOk;
}

// Stores value in *field unless it is empty; on refusal *field keeps what it had. For the project
// paths an empty string means that the option was not given, so an empty value must not get
// through as if it were a path.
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
    // The rows point into this very *o, so the array is built anew on each call and cannot be
    // static.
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
        // Bits are only ever set here. A switch turned on by the project file therefore stays on,
        // whatever the command line says.
        if (b.code == code) {
            *b.field |= b.bit;
            return true;
        }
    }
    // False means only that the code is not in this list; the caller then tries ApplySwitch and
    // after it ApplyValue.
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

// Handles the options that take a value, and also -q and -v, which are in neither switch list.
// Most cases overwrite their field, so the last one given wins. The helpers that return bool fill
// *error themselves, and their false becomes kExitUsage.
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
            // Patterns accumulate: those given on the command line are added behind the ones
            // already in the list.
            o->walk.excludes.push_back(value);
            return kExitOk;
        case kCodeIcon:
            return TakeNonEmpty(value, "--icon needs a FILE.ico", &o->branding.iconPath, error);
        case kCodeVersionInfo:
            return AddVersionText(value, &o->branding, error) ? kExitOk : kExitUsage;
        case kCodeNumericVersion:
            return SetNumericVersionOption(value, &o->branding, error) ? kExitOk : kExitUsage;
        case kCodePasswordFile:
            // Empty, it would leave the file without encryption ("--password-file $FILE", FILE unset).
            return TakeNonEmpty(value, "--password-file needs a FILE", &o->passwordFile, error);
        case kCodeStub:
            o->stubPath = value;
            return kExitOk;
        case kCodeProject:
            return TakeNonEmpty(value, "--project needs a FILE.toml", &o->projectPath, error);
        case kCodePrintProject:
            return TakeNonEmpty(value, "--print-project needs a FILE.toml", &o->printProjectPath, error);
        case 'q':
            // -q and -v share one field, so the later of the two decides: "-q -v" ends at 2.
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
        // Kept for the messages: after a long option, optind stands behind the word or words just
        // read, so optind - 1 is the last of them.
        std::string given = argv[optind - 1];
        code = PortableGetoptCode(code, given.c_str());
        if (code == ':') {
            return FailUsage(given.substr(0, given.find('=')) + " needs a value");
        }
        // getopt_long reports every refused long option with the same '?', so the table is
        // searched again to find out which kind of mistake it was.
        if (code == '?' && given.compare(0, 2, "--") == 0) {
            // An abbreviation of several names, or a value given to a switch (its name or its
            // abbreviation), else a name of no option.
            std::string name = given.substr(0, given.find('='));
            std::vector<const OptionSpec*> rows = FindOptionsByPrefix(table, name.substr(2));
            const OptionSpec* exact = FindOptionByName(table, name.substr(2));
            // An exact name is never ambiguous, even when it begins other names: "--password" also
            // begins "--password-file". "--pass" has no exact match and names both in the message.
            // A bare "--" before the "=" has no name to look up and goes on as unknown.
            if (rows.size() > 1 && !exact && name.size() > 2) {
                std::string names;
                for (const OptionSpec* row : rows) {
                    names += (names.empty() ? "" : ", ") + OptionSpelling(*row);
                }
                return FailUsage(name + " is ambiguous: " + names);
            }
            // name differs from given only when there was an "=". "--password=x" finds the exact
            // switch, so the message says that it takes no value; a name that matches nothing is
            // reported as unknown.
            bool known = name != given && (exact || rows.size() == 1);
            return FailUsage(known ? OptionSpelling(exact ? *exact : *rows[0]) + " takes no value"
                                   : "unknown option " + name);
        }
        if (code == '?') {
            return FailUsage(std::string("unknown option -") + static_cast<char>(optopt));
        }
        const OptionSpec* row = FindOptionByCode(table, code);
        // optarg is null for an option without a value, and a std::string must not be built from a
        // null pointer, so the empty string stands in.
        int status = apply(*row, optarg ? std::string(optarg) : std::string());
        // Any status but kExitOk ends the reading at once, including the -1 with which the first
        // pass reports a question answered.
        if (status != kExitOk) {
            return status;
        }
    }
    // When getopt_long returns -1, optind is the index of the first operand.
    operands->assign(argv + optind, argv + argc);
    return kExitOk;
}

// Answers --help, --version and the completion script; notes the project files.
int ReadFirstPass(int argc, char** argv, BuilderOptions* o) {
    std::vector<std::string> operands;
    // Options not listed here are passed over without a look at their values, so "--level 99
    // --help" still prints the help. Unknown names and missing values do fail in this pass, before
    // a project file is opened. The operands are read and dropped; the second pass collects them
    // again.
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

int ApplyBuilderOption(const OptionSpec& row, const std::string& value, BuilderOptions* o, std::string* error) {
    // The order matters: the switch lists are tried first, and a switch found in neither, such as
    // -q, falls through to ApplyValue.
    bool isSwitch = row.kind == kOptionSwitch && (ApplyBlockBit(row.code, o) || ApplySwitch(row.code, o));
    int status = isSwitch ? static_cast<int>(kExitOk) : ApplyValue(row, value, o, error);
    // Only options accepted without error are recorded, and only those flagged for the project
    // file. The entry holds the address of row, not a copy, so the row has to live as long as
    // o->given is used.
    if (status == kExitOk && (row.flags & kOptionInProject)) {
        o->given.push_back({&row, value});
    }
    return status;
}

// Merges project file and command line into *o, then checks what can be judged only when both are
// in. The steps depend on each other: the project path must be known before loading, and loading
// must come before the second pass so that the line's values replace the project's.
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
        // Both paths were stored by the first pass, and the project is already loaded.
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
    // The project's operands are taken as a pair, and only when the line has none. A lone SOURCE
    // on the line is not completed with the project's output; it fails the count below.
    if (operands.empty() && !o->projectPath.empty()) {
        operands = {fromProject.source, fromProject.output};
        if (operands[0].empty() || operands[1].empty()) {
            return FailUsage(o->projectPath + " gives no " + (operands[0].empty() ? "source" : "output") +
                             "; give SOURCE and OUTPUT.exe on the command line");
        }
    }
    bool printing = !o->printProjectPath.empty();
    // Two operands are required, except that --print-project may go without any, since it can
    // write the options alone. One operand is refused even then.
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
    // Checked here and not option by option, because the branding can come partly from the project
    // and partly from the line.
    if (!CheckVersionNumbers(o->branding, &error)) {
        return FailUsage(error);
    }
    // With --print-project and no operands, source and output stay empty.
    if (!operands.empty()) {
        o->source = operands[0];
        o->output = operands[1];
    }
    return kExitOk;
}

// Returns false at the first error, after printing it; the warnings leave the result true and the
// options unchanged.
bool CheckTextOptions(BuilderOptions* o) {
    if (!CheckDestinationText(o->destination.cp1252)) {
        return false;
    }
    // cp1252 has one byte for each character, so size() is the number of characters the message
    // speaks of.
    if (o->title.cp1252.size() > kBlockTitleShown) {
        PrintWarning("--title has " + std::to_string(o->title.cp1252.size()) +
                     " characters; the stub shows only the first 49 and cuts the rest");
    }
    // The cast is needed where char is signed: a message that starts with a euro sign (0x80) would
    // otherwise compare as -128 and be refused as a style byte.
    if (!o->message.cp1252.empty() && o->messageStyle < 0 && static_cast<unsigned char>(o->message.cp1252[0]) <= 3) {
        PrintError(
            "--message begins with a byte 0-3, which the stub would read as the message style; give "
            "--message-style");
        return false;
    }
    // An empty --message counts as none here, since the test looks at the text and not at the
    // given flag.
    if (o->messageStyle >= 0 && o->message.cp1252.empty()) {
        PrintError("--message-style needs a --message");
        return false;
    }
    if ((o->options1 & kOptAskBeforeRun) && o->run.cp1252.empty()) {
        PrintWarning("--ask-before-run has no effect without --run");
    }
    return true;
}
