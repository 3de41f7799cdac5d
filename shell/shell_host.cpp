// The engine's view of the main dialog's selectable member list (list 301).
#include <windows.h>

#include "engine/host.h"
#include "resources/resource_ids.h"
#include "shell/shell_globals.h"

namespace {

LRESULT SendToMemberList(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessageA(gApp.mainDialog, IDC_MAIN_MEMBERS_SELECTABLE, message, wParam, lParam);
}

}  // namespace

int FindListedMember(const char* name) {
    return static_cast<int>(SendToMemberList(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)));
}

int ListedMemberSelection(int index) {
    return static_cast<int>(SendToMemberList(LB_GETSEL, index, 0));
}

void DeleteListedMember(int index) {
    SendToMemberList(LB_DELETESTRING, index, 0);
}
