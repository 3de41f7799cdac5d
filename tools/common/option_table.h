// One table of a tool's options, read by getopt_long and written out as the option part of --help
// (which help2man turns into the man page) and as the bash completion, so the three cannot drift.
// A row without a name is a heading of the help. The builder also reads its project file through
// the rows marked kOptionInProject: the key is the long name, the value's TOML type follows the kind.
#ifndef ZAVVO_TOOLS_OPTION_TABLE_H
#define ZAVVO_TOOLS_OPTION_TABLE_H

#include <getopt.h>
#include <stdio.h>

#include <string>
#include <vector>

enum OptionKind {
    kOptionSwitch,  // no value (a TOML boolean)
    kOptionText,    // free text (a TOML string), not completed
    kOptionNumber,  // a whole number (a TOML integer); words lists the values completed
    kOptionChoice,  // one of words (a TOML string)
    kOptionFile,    // a file path; words, when given, a glob of the names completed ("*.ico")
    kOptionFolder,  // a folder path
    kOptionKeyed,   // KEY=VALUE with KEY one of words (a TOML table of strings)
};

enum OptionFlag : unsigned {
    kOptionHidden = 1,      // left out of --help and the completion (a tool's own build-time outputs)
    kOptionRepeatable = 2,  // may be given again; in a project file an array (kOptionKeyed: a table)
    kOptionInProject = 4,   // describes the file it builds, so a project file may hold it
};

struct OptionSpec {
    int code;               // what getopt_long returns: the short letter, or a code above 255
    const char* name;       // the long name without "--" ("" for a letter alone); nullptr for a heading
    char letter;            // the short form, 0 for none
    OptionKind kind;        // what its value is, for the completion and the project file
    const char* valueName;  // "TEXT", "N", "FILE.ico" as the help shows it; nullptr for a switch
    const char* words;      // completion words (or glob), blank-separated; nullptr for none
    unsigned flags;         // OptionFlag bits
    const char* help;       // the help text, lines separated by '\n'; for a heading, the heading
};

struct OptionTable {
    const OptionSpec* rows;
    size_t count;
};

// getopt_long's arrays for the table: the long options (ending in a zero row) and the short
// letters, led by ':' so that a missing value is told from an unknown option.
struct GetoptArrays {
    std::vector<option> longOptions;
    std::string shortOptions;
};
GetoptArrays MakeGetoptArrays(OptionTable table);

// getopt_long's code for the argument it stopped at, alike on every system: glibc's gives '?' for
// a value given to a switch ("--force=1"), the BSD getopt_long of MinGW gives ':' as for a missing
// value; a long option written with "=" never misses its value, so that ':' is '?'.
int PortableGetoptCode(int code, const char* given);

// The row whose getopt_long code is code, or nullptr.
const OptionSpec* FindOptionByCode(OptionTable table, int code);

// The row of the long name (without "--"), or nullptr.
const OptionSpec* FindOptionByName(OptionTable table, const std::string& name);

// The rows whose long name begins with prefix (without "--"): what getopt_long takes an
// abbreviation for, ambiguous when there are several and none is the name itself.
std::vector<const OptionSpec*> FindOptionsByPrefix(OptionTable table, const std::string& prefix);

// How the command line spells a row: "--title", or "-q" for a row with only a letter.
std::string OptionSpelling(const OptionSpec& row);

// The option part of --help: each row as "  -q, --quiet   text", the text in a column of its own.
void PrintOptionHelp(FILE* out, OptionTable table);

// A bash completion script for program: the options, the choices and kinds of their values, and file
// names for the operands.
void PrintBashCompletion(FILE* out, const char* program, OptionTable table);

// The examples of --help as help2man's include section [=EXAMPLES], in place of what help2man
// makes of them (it takes a continued line that starts with an option for an option's entry): each
// line as it stands, unfilled.
void PrintManExamples(FILE* out, const char* examples);

#endif
