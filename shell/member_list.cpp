// The way from a central directory entry to its item in the selectable list (301) without a search,
// and list 302 beside it. The list sorts its items, so an item's index moves as others are added and
// removed: each entry keeps its item's place among all the items listed, and a Fenwick tree over the
// places counts the items still there, so an item's index is the count of those in front of it. The
// listing adds the entries in the central directory's order and the engine names each by its place
// in it (engine/central_directory.h says why the numbers agree).
#include "shell/member_list.h"

#include <windows.h>

#include "resources/resource_ids.h"
#include "shell/shell_globals.h"
#include "shell/shell_state.h"

namespace {

// Uninitialised storage (no file bytes) for the most entries an end record can count.
unsigned gPlace[kMaxListedEntries];           // per entry: its item's place among all the items listed
unsigned gPresent[kMaxListedEntries + 1];     // Fenwick tree (1-based) over the places: 1 per item listed
unsigned char gExtracted[kMaxListedEntries];  // per place: extracted while the removal was deferred

unsigned LowestBit(unsigned i) {
    return i & (0u - i);
}

// Slots at 1 in front of slot (slots from 0).
unsigned CountBefore(unsigned slot) {
    unsigned n = 0;
    for (unsigned i = slot; i; i -= LowestBit(i)) {
        n += gPresent[i];
    }
    return n;
}

void RemoveSlot(unsigned slot) {
    MemberListIndex& m = gApp.members;
    SendMessageA(m.selectable, LB_DELETESTRING, CountBefore(slot), 0);
    for (unsigned i = slot + 1; i <= m.count; i += LowestBit(i)) {
        gPresent[i]--;
    }
}

}  // namespace

int ListedMemberSelection(unsigned entry) {
    MemberListIndex& m = gApp.members;
    if (entry >= m.count) {
        return 0;
    }
    return static_cast<int>(SendMessageA(m.selectable, LB_GETSEL, CountBefore(gPlace[entry]), 0));
}

// Called once for each entry extracted: its item is still in the list. A hidden list only notes it:
// the list moves every item behind a removed one, and members extracted in the sorted order would
// each move all the items still listed.
void DeleteListedMember(unsigned entry) {
    MemberListIndex& m = gApp.members;
    if (entry >= m.count) {
        return;
    }
    unsigned slot = gPlace[entry];
    if (m.deferRemoval) {
        gExtracted[slot] = 1;
    } else {
        RemoveSlot(slot);
    }
}

// The list the main dialog shows (the other is hidden before the listing). Only it has its redrawing
// switched: the default window procedure makes a hidden window visible when its redrawing is
// switched on, and a hidden list draws nothing anyway.
static HWND ShownMemberList(void) {
    return gShell->selectMembers ? gApp.members.selectable : gApp.members.display;
}

// Both lists take their items with room made for them at once, the shown one with redrawing off:
// each insertion would otherwise update the scroll bar and invalidate the list, and the item array
// grow by steps.
void PrepareMemberList(HWND dialog, unsigned count) {
    MemberListIndex& m = gApp.members;
    m.selectable = GetDlgItem(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    m.display = GetDlgItem(dialog, IDC_MAIN_MEMBERS_DISPLAY);
    SendMessageA(m.selectable, LB_INITSTORAGE, count, 0);
    SendMessageA(m.display, LB_INITSTORAGE, count, 0);
    SendMessageA(ShownMemberList(), WM_SETREDRAW, FALSE, 0);
}

// Each item of list 301 carries its entry's number, so the sorted list itself tells, once every
// entry is in it, which item stands at which place. List 302 gets its items once 301 is complete.
int AddMemberName(unsigned entry, const char* name) {
    MemberListIndex& m = gApp.members;
    LRESULT index = SendMessageA(m.selectable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (index < 0) {
        return 0;  // LB_ERR or LB_ERRSPACE: the list would not match the directory
    }
    SendMessageA(m.selectable, LB_SETITEMDATA, index, entry);
    return 1;
}

// List 302 takes 301's items in 301's sorted order, each appended without a search of its own
// (LB_INSERTSTRING never sorts): the same items in the same order as if each had been added sorted.
void OrderMemberList(unsigned count) {
    MemberListIndex& m = gApp.members;
    // The list keeps its text in UTF-16 and hands it back in the ANSI code page, where it can grow:
    // a name cut behind a lead byte takes two bytes for that byte, an invalid byte under the UTF-8
    // code page three (U+FFFD). Each byte listed is at most one UTF-16 unit, each unit at most three
    // bytes back.
    char name[3 * (kListedNameSize - 1) + 1];
    for (unsigned i = 0; i < count; i++) {
        unsigned entry = static_cast<unsigned>(SendMessageA(m.selectable, LB_GETITEMDATA, i, 0));
        // Read once, the number goes: an item without data leaves the list without a WM_DELETEITEM
        // sent to the dialog.
        SendMessageA(m.selectable, LB_SETITEMDATA, i, 0);
        if (entry < count) {
            gPlace[entry] = i;
        }
        gPresent[i + 1] = LowestBit(i + 1);  // node i + 1 covers its lowest bit's count of slots
        if (SendMessageA(m.selectable, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name)) >= 0) {
            SendMessageA(m.display, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        }
    }
    m.count = count;
    SendMessageA(ShownMemberList(), WM_SETREDRAW, TRUE, 0);
}

// From the last place to the first: a removal leaves the indices of the items in front of it as they
// were, and moves none of the items already removed. The list is hidden, so it repaints nothing.
void RemoveExtractedMembers(void) {
    MemberListIndex& m = gApp.members;
    for (unsigned slot = m.count; slot-- > 0;) {
        if (gExtracted[slot]) {
            RemoveSlot(slot);
        }
        gExtracted[slot] = 0;
    }
    m.deferRemoval = 0;
}
