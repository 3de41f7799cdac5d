// The shell's callback table: the engine's progress, overwrite and password entries are the dialogs'
// (extraction_run, overwrite_prompt, password_prompt); the member list entries act on the main
// dialog's selectable list 301 (member_list). The message entry feeds the log; console input, the
// page pause and the password query are the engine's own routines: a windowed program has no
// console, so a console question finds no answer and counts as "no".
#include <windows.h>
#include <string.h>

#include "engine/driver.h"
#include "shell/extraction_run.h"
#include "shell/member_list.h"
#include "shell/overwrite_prompt.h"
#include "shell/password_prompt.h"
#include "shell/shell_globals.h"
#include "shell/shell_host.h"
#include "shell/run_log.h"
#include "shell/texts.h"

// What the log learns of the members, through the entries that see them. The engine's diagnostics
// carry no text here, so a member's failure is told by an error diagnostic while the member is in
// hand (its path is the one the engine names), and its reason by the thread's last Windows error:
// cleared at each step the shell sees (a member done, a line logged), it then holds what failed
// since; data that does not decode leaves none. A failure may send several diagnostics: one line
// per member.
namespace {

ZAVVO_ZERO_DATA char gFailedPath[kNameSize];  // the member whose failure was logged last

// The standard streams lead nowhere in a windowed program: only the log hears of diagnostics.
int ReportMessage(EngineState*, char*, unsigned, int flags) {
    DWORD error = GetLastError();
    const char* path = ExtractedMemberPath();
    if ((flags & kMsgError) && strcmp(path, gFailedPath)) {
        lstrcpynA(gFailedPath, path, kNameSize);
        LogSystemError(kLogFailed, path, error);
        SetLastError(0);
    }
    return 0;
}

void ReportExtracted(unsigned entry) {
    LogLine(kLogExtracted, ExtractedMemberPath());
    SetLastError(0);
    DeleteListedMember(entry);
}

}  // namespace

const CallbackTable kShellCallbacks = {
    ReportMessage,          // message output: the log's failed lines
    nullptr,                // console answers: none in a windowed program (the engine's own)
    nullptr,                // page pause (the engine's own)
    nullptr,                // password query (the engine's own)
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    ReportExtracted,        // member list: removal, and the log's extracted line
};
