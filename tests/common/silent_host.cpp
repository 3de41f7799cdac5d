// The callback table of the programs that drive the engine with nobody to ask (Windows tests, fuzz
// targets, benchmarks): no progress, no list, an empty password, and every existing file overwritten.
#include "tests/common/silent_host.h"

#include "engine/engine.h"

namespace {

int ShowProgress(const char*) {
    return 0;
}

int AskOverwrite(const char*) {
    return 1;
}

void AskPassword(char* password, unsigned, const char*) {
    password[0] = 0;
}

int ListedMemberSelection(unsigned) {
    return 0;
}

void DeleteListedMember(unsigned) {}

}  // namespace

const CallbackTable kSilentCallbacks = {
    PrintMessage,           // message output
    ReadInput,              // console answers: none
    PauseOutput,            // page pause
    QueryPassword,          // password query
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
