// The shell's callback table: the engine's progress, overwrite and password entries are the dialogs'
// (extraction_run, overwrite_prompt, password_prompt); the member list entries act on the main
// dialog's selectable list 301. Messages, console input, the page pause and the password query are
// the engine's own routines: a windowed program has no console, so a console question finds no
// answer and counts as "no".
#include <windows.h>

#include "engine/engine.h"
#include "resources/resource_ids.h"
#include "shell/extraction_run.h"
#include "shell/overwrite_prompt.h"
#include "shell/password_prompt.h"
#include "shell/shell_globals.h"
#include "shell/shell_host.h"

namespace {

// Kept out of line: the three list entries share it.
__attribute__((noinline)) LRESULT SendToMemberList(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(gApp.mainDialog, IDC_MAIN_MEMBERS_SELECTABLE, message, wParam, lParam);
}

int FindListedMember(const char* name) {
    return static_cast<int>(SendToMemberList(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)));
}

int ListedMemberSelection(int index) {
    return static_cast<int>(SendToMemberList(LB_GETSEL, index, 0));
}

void DeleteListedMember(int index) {
    SendToMemberList(LB_DELETESTRING, index, 0);
}

}  // namespace

const CallbackTable kShellCallbacks = {
    PrintMessage,           // message output
    ReadInput,              // console answers: none in a windowed program
    PauseOutput,            // page pause
    QueryPassword,          // password query
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    FindListedMember,       // member list: find
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
