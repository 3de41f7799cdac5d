// The callback table of every native test program; answers come from gTestHost.
#include "test_host.h"

#include <string.h>

#include "engine/driver.h"

TestHost gTestHost;

void ResetTestHost() {
    gTestHost = TestHost();
    memset(&gHost, 0, sizeof gHost);
}

void AddListedMember(const std::string& name, bool selected) {
    gTestHost.listed.push_back({name, selected, false});
}

std::vector<std::string> DeletedMembers() {
    std::vector<std::string> out;
    for (const ListedMember& m : gTestHost.listed) {
        if (m.deleted) {
            out.push_back(m.name);
        }
    }
    return out;
}

namespace {

int ShowProgress(const char*) {
    ++gTestHost.progressCalls;
    return gTestHost.cancelAtProgress != 0 && gTestHost.progressCalls == gTestHost.cancelAtProgress;
}

int AskOverwrite(const char* outputPath) {
    gTestHost.overwriteAsked.push_back(outputPath);
    return gTestHost.overwriteAnswer;
}

void AskPassword(char* password, unsigned size, const char* memberName) {
    size_t asked = gTestHost.passwordAskedFor.size();
    gTestHost.passwordAskedFor.push_back(memberName);
    std::string answer = asked < gTestHost.passwords.size() ? gTestHost.passwords[asked] : "";
    size_t n = answer.size() < size - 1 ? answer.size() : size - 1;
    memcpy(password, answer.data(), n);
    password[n] = 0;
}

// Items stand for the central directory entries in their order: entry i is listed[i].
int ListedMemberSelection(unsigned entry) {
    return entry < gTestHost.listed.size() && !gTestHost.listed[entry].deleted && gTestHost.listed[entry].selected;
}

void DeleteListedMember(unsigned entry) {
    if (entry < gTestHost.listed.size()) {
        gTestHost.listed[entry].deleted = true;
    }
}

}  // namespace

const CallbackTable kTestHostCallbacks = {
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
