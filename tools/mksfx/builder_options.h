// The builder's options: what the command line gives, checked, with its texts in code page 1252.
#ifndef ZAVVO_TOOLS_MKSFX_BUILDER_OPTIONS_H
#define ZAVVO_TOOLS_MKSFX_BUILDER_OPTIONS_H

#include <stdint.h>

#include <string>

#include "tools/mksfx/branding.h"
#include "tools/mksfx/zip_input.h"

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

// Returns kExitOk, kExitUsage, or -1 when --help or --version was answered.
int ParseCommandLine(int argc, char** argv, BuilderOptions* o);

// Converts the texts to code page 1252 and checks them against the block's limits and each other.
bool CheckTextOptions(BuilderOptions* o);

#endif
