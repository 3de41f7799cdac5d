// The callback table of the programs that drive the engine with nobody to ask (Windows tests, fuzz
// targets, benchmarks): no progress, no list, an empty password, and every existing file overwritten.
#include "tests/common/silent_host.h"

#include "engine/driver.h"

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
    nullptr,                // message output (the engine's own)
    nullptr,                // console answers: none (the engine's own)
    nullptr,                // page pause (the engine's own)
    nullptr,                // password query (the engine's own)
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
