// The member lists of the main dialog: the index from a central directory entry to its item in the
// selectable list 301, which the listing fills and the engine's member list entries use.
#ifndef ZAVVO_SHELL_MEMBER_LIST_H
#define ZAVVO_SHELL_MEMBER_LIST_H

#include <windows.h>

enum { kMaxListedEntries = 65535 };  // the end record's 16-bit count
enum { kListedNameSize = 516 };      // a listed name: at most 515 characters and its terminator

// Lives in gApp (shell_globals.h).
struct MemberListIndex {
    HWND selectable;   // list 301, looked up once by the listing
    HWND display;      // list 302
    unsigned count;    // entries listed; 0 until the listing is complete
    int deferRemoval;  // list 301 is hidden for the run: its extracted members leave it at the run's end
};

// The listing's side. PrepareMemberList looks up both lists; AddMemberName adds entry's name to list 301
// (0 when the list cannot take it); OrderMemberList notes each entry's place once all count entries
// are listed, and fills list 302 in 301's order.
void PrepareMemberList(HWND dialog, unsigned count);
int AddMemberName(unsigned entry, const char* name);
void OrderMemberList(unsigned count);
// The items marked while deferRemoval was set leave list 301 (hidden then: nothing is redrawn).
void RemoveExtractedMembers(void);

// The engine's side (the callback table's member list entries, driver.h): is the entry's item
// selected; the entry's item leaves the list, or is marked to leave it while the removal is deferred.
int ListedMemberSelection(unsigned entry);
void DeleteListedMember(unsigned entry);

#endif
