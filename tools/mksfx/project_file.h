// The project file: the options that describe one self-extracting file, its SOURCE and OUTPUT, in
// TOML under the options' own long names, so that a release lives in the publisher's repository.
//
//     source = "listino"                # paths relative to the project file's folder
//     output = "listino.exe"
//     title = "Listino 2025"
//     destination = '%TEMP%\listino'
//     overwrite = "all"                 # a choice or a text: a string
//     level = 12                        # a number: an integer
//     extract-at-once = true            # a switch: true (false leaves it off)
//     exclude = ["*.bak", "bozze"]      # a repeatable option: an array
//
//     [version-info]                    # KEY=VALUE options: a table
//     CompanyName = "Cartiera Ùmbra"
//
// Options of one run (-q, -v, --force, --dry-run, --stub, the password's source, the project files
// themselves) have no key. The command line's options are applied after the file's, so they
// override it; its repeatable options add to the file's.
#ifndef ZAVVO_TOOLS_MKSFX_PROJECT_FILE_H
#define ZAVVO_TOOLS_MKSFX_PROJECT_FILE_H

#include <string>

#include "tools/mksfx/builder_options.h"

struct ProjectOperands {
    std::string source;  // as the builder opens it (the file's folder prepended), or empty
    std::string output;
};

// Reads path into o and operands. An error names the file, the line and the key; returns kExitOk,
// or kExitUsage / kExitError after the message.
int LoadProjectFile(const std::string& path, BuilderOptions* o, ProjectOperands* operands);

// Writes the project file equivalent to o (its options as given, SOURCE and OUTPUT) to path ("-":
// standard output), each path relative to path's folder. Returns kExitOk, or kExitError after the
// message.
int WriteProjectFile(const std::string& path, const BuilderOptions& o);

#endif
