// zavvo-unsfx's command line: its option table (tools/common/option_table.h), behind getopt_long,
// --help, the man page and the bash completion.
#ifndef ZAVVO_TOOLS_UNSFX_UNSFX_OPTIONS_H
#define ZAVVO_TOOLS_UNSFX_UNSFX_OPTIONS_H

#include <string>
#include <vector>

extern const char kProgram[];

// Exit statuses of the program itself; every other status is the engine's result code.
enum : int {
    kExitUsage = 2,          // wrong command line (as the builder's; the engine's 2 needs a run)
    kExitPasswordFile = 66,  // the password file cannot be read
};

struct Arguments {
    bool list = false;
    bool test = false;
    bool quiet = false;
    bool directoryGiven = false;
    std::string directory = ".";
    bool overwrite = false;
    bool never = false;
    std::string passwordFile;
    bool info = false;
    bool json = false;
    std::string file;
    std::vector<std::string> members;  // MEMBER operands, UTF-8
};

// Returns 0 to go on, -1 after --help, --version or the completion script, or kExitUsage after
// the message.
int ParseArguments(int argc, char** argv, Arguments* a);

#endif
