// The shell's callback table: the engine's progress, overwrite and password entries are the dialogs'
// (extraction_run, overwrite_prompt, password_prompt); the member list entries act on the main
// dialog's selectable list 301 (member_list). Messages, console input, the page pause and the password
// query are the engine's own routines: a windowed program has no console, so a console question finds
// no answer and counts as "no".
#include <windows.h>

#include "engine/driver.h"
#include "shell/extraction_run.h"
#include "shell/member_list.h"
#include "shell/overwrite_prompt.h"
#include "shell/password_prompt.h"
#include "shell/shell_globals.h"
#include "shell/shell_host.h"

const CallbackTable kShellCallbacks = {
    nullptr,                // message output (the engine's own)
    nullptr,                // console answers: none in a windowed program (the engine's own)
    nullptr,                // page pause (the engine's own)
    nullptr,                // password query (the engine's own)
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
