#include "tools/mksfx/builder_messages.h"

#include <stdio.h>

const char kProgram[] = "zavvo-mksfx";

MessageState gMessages;

void PrintError(const std::string& text) {
    fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
}

void PrintWarning(const std::string& text) {
    if (gMessages.verbosity > 0) {
        fprintf(stderr, "%s: warning: %s\n", kProgram, text.c_str());
    }
}

void PrintWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) {
        PrintWarning(w);
    }
}

int FailUsage(const std::string& text) {
    PrintError(text);
    fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return kExitUsage;
}
