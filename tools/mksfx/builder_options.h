// The builder's options: one table (tools/common/option_table.h) behind the command line, --help,
// the man page, the bash completion and the project file; the values checked, with the texts in
// code page 1252.
#ifndef ZAVVO_TOOLS_MKSFX_BUILDER_OPTIONS_H
#define ZAVVO_TOOLS_MKSFX_BUILDER_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/common/option_table.h"
#include "tools/mksfx/branding.h"
#include "tools/mksfx/zip_input.h"

struct TextOption {
    std::string utf8;    // as given
    std::string cp1252;  // as written
    bool given = false;
};

// One option of the file as it was given (the project file's, then the command line's), in order:
// what --print-project writes back. Paths are as the builder opens them.
struct GivenOption {
    const OptionSpec* row;
    std::string value;
};

struct BuilderOptions {
    TextOption title;
    TextOption destination;
    TextOption run;
    TextOption message;
    TextOption comment;
    int messageStyle = -1;
    int level = kZipLevelDefault;
    int jobs = 0;  // -j: compression threads; 0: one per processor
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
    std::string projectPath;       // --project FILE.toml, or empty
    std::string printProjectPath;  // --print-project FILE.toml, or empty
    std::vector<GivenOption> given;
};

// Applies one option of the table with its value (empty for a switch). Returns kExitOk, or after
// writing the reason to *error (which begins with the option's spelling "--name"), kExitUsage for a
// value the option refuses, kExitError for a text that cannot be written.
int ApplyBuilderOption(const OptionSpec& row, const std::string& value, BuilderOptions* o, std::string* error);

// Returns kExitOk, kExitUsage or kExitError (after the message), or -1 when --help, --version or
// the completion script was answered.
int ParseCommandLine(int argc, char** argv, BuilderOptions* o);

// Checks the texts against each other and against the options they need.
bool CheckTextOptions(BuilderOptions* o);

#endif
