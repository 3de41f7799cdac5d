// The engine's view of the main dialog's selectable member list (list 301), and the index that takes
// a central directory entry to its item with one list call: the listing adds the entries in the
// directory's order, the engine extracts them in that order and names each by its place in it.
#include <windows.h>

#include "engine/host.h"
#include "resources/resource_ids.h"
#include "shell/shell_globals.h"

namespace {

const uint16_t kGone = 0xFFFF;  // the place of an entry whose item was deleted; places end at 65,534

unsigned LowestBit(unsigned i) {
    return i & (0u - i);
}

// Every slot of the tree at 1: node i covers the LowestBit(i) slots up to slot i (1-based).
void FillTree(void) {
    MemberListIndex& m = gApp.members;
    for (unsigned i = 1; i <= m.count; i++)
        m.present[i] = (uint16_t)LowestBit(i);
}

void ClearSlot(unsigned slot) {
    MemberListIndex& m = gApp.members;
    for (unsigned i = slot + 1; i <= m.count; i += LowestBit(i))
        m.present[i]--;
}

// Slots at 1 in front of slot (slots from 0).
unsigned CountBefore(unsigned slot) {
    unsigned n = 0;
    for (unsigned i = slot; i; i -= LowestBit(i))
        n += gApp.members.present[i];
    return n;
}

// The slot at 1 that has rank slots at 1 in front of it (rank below their count).
unsigned FindSlot(unsigned rank) {
    MemberListIndex& m = gApp.members;
    unsigned step = 1;
    while (step * 2 <= m.count)
        step *= 2;
    unsigned i = 0;
    for (; step; step /= 2) {
        if (i + step <= m.count && m.present[i + step] <= rank) {
            i += step;
            rank -= m.present[i];
        }
    }
    return i;
}

// The entry's item's index in the list now, or -1 when it has none.
int ListedIndex(unsigned entry) {
    MemberListIndex& m = gApp.members;
    if (entry >= m.count || m.place[entry] == kGone)
        return -1;
    return (int)CountBefore(m.place[entry]);
}

}  // namespace

int PrepareMemberList(HWND dialog, unsigned count) {
    MemberListIndex& m = gApp.members;
    m.selectable = GetDlgItem(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    m.display = GetDlgItem(dialog, IDC_MAIN_MEMBERS_DISPLAY);
    // One block for the process: the places, then the tree's count + 1 nodes.
    m.place = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), 0, (2 * count + 1) * sizeof(uint16_t)));
    if (!m.place)
        return 0;
    m.present = m.place + count;
    m.count = count;
    return 1;
}

int AddMemberName(unsigned entry, const char* name) {
    MemberListIndex& m = gApp.members;
    LRESULT index = SendMessageA(m.selectable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(m.display, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (index < 0)
        return 0;  // LB_ERR or LB_ERRSPACE: the list would not match the directory
    m.place[entry] = static_cast<uint16_t>(index);
    return 1;
}

// Entry k was added at index place[k] among the k items before it. Taken back from the last entry to
// the first, the last one added sits at its index among the final places; without it, the one before
// it sits at its index among the places still free, and so on.
void OrderMemberList(void) {
    MemberListIndex& m = gApp.members;
    FillTree();  // every place free
    for (unsigned k = m.count; k-- > 0;) {
        unsigned slot = FindSlot(m.place[k]);
        m.place[k] = static_cast<uint16_t>(slot);
        ClearSlot(slot);
    }
    FillTree();  // every item listed
}

int ListedMemberSelection(unsigned entry) {
    int index = ListedIndex(entry);
    return index < 0 ? 0 : static_cast<int>(SendMessageA(gApp.members.selectable, LB_GETSEL, index, 0));
}

void DeleteListedMember(unsigned entry) {
    int index = ListedIndex(entry);
    if (index < 0)
        return;
    SendMessageA(gApp.members.selectable, LB_DELETESTRING, index, 0);
    ClearSlot(gApp.members.place[entry]);
    gApp.members.place[entry] = kGone;
}
