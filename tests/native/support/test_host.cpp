// The callback table of every native test program; answers come from gTestHost.
#include "test_host.h"

#include <string.h>
#include <strings.h>

#include "engine/engine.h"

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
        if (m.deleted)
            out.push_back(m.name);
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

// Like LB_FINDSTRING from the top: the first item that begins with name, ignoring letter case.
int FindListedMember(const char* name) {
    size_t n = strlen(name);
    int index = 0;
    for (const ListedMember& m : gTestHost.listed) {
        if (!m.deleted) {
            if (m.name.size() >= n && strncasecmp(m.name.c_str(), name, n) == 0)
                return index;
            ++index;
        }
    }
    return -1;
}

ListedMember* VisibleMember(int index) {
    for (ListedMember& m : gTestHost.listed) {
        if (!m.deleted && index-- == 0)
            return &m;
    }
    return nullptr;
}

int ListedMemberSelection(int index) {
    ListedMember* m = VisibleMember(index);
    return m && m->selected ? 1 : 0;
}

void DeleteListedMember(int index) {
    if (ListedMember* m = VisibleMember(index))
        m->deleted = true;
}

}  // namespace

const CallbackTable kTestHostCallbacks = {
    PrintMessage,           // message output
    ReadInput,              // console answers: none
    PauseOutput,            // page pause
    QueryPassword,          // password query
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    FindListedMember,       // member list: find
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
