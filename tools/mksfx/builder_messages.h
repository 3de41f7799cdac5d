// The builder's messages: errors always, warnings unless -q, each line naming the program.
#ifndef ZAVVO_TOOLS_MKSFX_BUILDER_MESSAGES_H
#define ZAVVO_TOOLS_MKSFX_BUILDER_MESSAGES_H

#include <string>
#include <vector>

extern const char kProgram[];

enum ExitCode { kExitOk = 0, kExitError = 1, kExitUsage = 2 };

// -q silences warnings and the summary; errors always show.
struct MessageState {
    int verbosity = 1;  // 0 -q (errors only), 1 normal, 2 -v (every member)
};
extern MessageState gMessages;

void PrintError(const std::string& text);
void PrintWarning(const std::string& text);
void PrintWarnings(const std::vector<std::string>& warnings);
// Prints text and the hint to --help; returns kExitUsage.
int FailUsage(const std::string& text);

#endif
