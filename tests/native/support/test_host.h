// The engine host of the native tests: a callback table with scriptable answers to the progress,
// overwrite and password questions, and a member list that stands in for the main dialog's selectable
// list. Messages, console answers (none), the pause and the password query are the engine's own.
#ifndef ZAVVO_TESTS_TEST_HOST_H
#define ZAVVO_TESTS_TEST_HOST_H

#include <string>
#include <vector>

#include "engine/driver.h"

struct ListedMember {
    std::string name;
    bool selected;
    bool deleted;  // removed by the engine after an error-free extraction
};

struct TestHost {
    int progressCalls = 0;
    int cancelAtProgress = 0;  // 0 = never; otherwise ShowProgress answers "cancel" on this call
    int overwriteAnswer = 1;   // what AskOverwrite answers
    std::vector<std::string> overwriteAsked;
    std::vector<std::string> passwords;  // answers to the password prompts, in order; "" when exhausted
    std::vector<std::string> passwordAskedFor;
    std::vector<ListedMember> listed;  // item i stands for central directory entry i
};

extern TestHost gTestHost;

// The test host's table (messages, console input, the pause and the password query are the engine's
// own routines). A test that needs another answer copies it and replaces one entry.
extern const CallbackTable kTestHostCallbacks;

// Clears the script and the host's run state (gHost).
void ResetTestHost();
// Adds the item of the next central directory entry.
void AddListedMember(const std::string& name, bool selected);
// Names of the list items the engine deleted, in list order.
std::vector<std::string> DeletedMembers();

#endif
