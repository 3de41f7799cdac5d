// The shell's process-wide globals besides the state record: one instance each, on the one thread.
// The engine reaches the output byte counter, the cancel flag and the text buffer through gHost
// (engine/driver.h); everything else here is the shell's own.
#ifndef ZAVVO_SHELL_GLOBALS_H
#define ZAVVO_SHELL_GLOBALS_H

#include <windows.h>

#include "engine/driver.h"
#include "shell/command_line.h"
#include "shell/shell_state.h"

enum PromptReply {
    kReplyNone = 255,
    kReplyYes = 0,
    kReplyNo = 1,  // also cancel
    kReplyYesAll = 20,
    kReplyNoAll = 21,
};

// The way from a central directory entry to its item in the selectable list (301) without a search.
// The list sorts its items, so an item's index moves as others are added and removed: each entry
// keeps its item's place among all the items listed, and a Fenwick tree over the places counts the
// items still there, so an item's index is the count of those in front of it (shell_host.cpp).
enum { kMaxListedEntries = 65535 };  // the end record's 16-bit count
enum { kListedNameSize = 516 };      // a listed name: at most 515 characters and its terminator
struct MemberListIndex {
    HWND selectable;   // list 301, looked up once by the listing
    HWND display;      // list 302
    unsigned count;    // entries listed; 0 until the listing is complete
    int deferRemoval;  // list 301 is hidden for the run: its extracted members leave it at the run's end
};

struct ShellGlobals {
    HINSTANCE instance;          // for resources and dialogs
    char* archivePath;           // heap, 256 chars: the running executable, which is also the archive
    uint32_t archiveOffset;      // file offset of the archive's first byte
    HWND mainDialog;             // stored at the start of each extraction run
    HWND progressDialog;         // the modeless EXTRACTING dialog while a run is under way
    char extractionFolder[260];  // the folder a run uses; "/" form for the engine while it runs
    uint32_t totalMemberSize;    // sum of the members' uncompressed sizes (archive listing)
    int promptMode;              // EXTRACTING dialog face: 0 progress, 1 overwrite prompt
    int promptReply;             // PromptReply
    int rememberedAnswer;        // "Non ripetere la domanda" ticked: answer from overwritePolicy
    CommandLine command;         // the switches; command.silent: no window at all, not even a failure box
    int screenDpi;               // the screen's logical pixels per inch, read once at start-up
    MemberListIndex members;     // filled by the listing; the engine's removals go through it
};

// The listing's side of MemberListIndex. PrepareMemberList looks up both lists; AddMemberName adds
// entry's name to list 301 (0 when the list cannot take it); OrderMemberList notes each entry's place
// once all count entries are listed, and fills list 302 in 301's order.
void PrepareMemberList(HWND dialog, unsigned count);
int AddMemberName(unsigned entry, const char* name);
void OrderMemberList(unsigned count);
// The items marked while deferRemoval was set leave list 301 (hidden then: nothing is redrawn).
void RemoveExtractedMembers(void);

extern ShellGlobals gApp;

#endif
