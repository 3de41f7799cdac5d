// What the engine asks of whoever drives it: the Windows shell, the terminal host of zavvo-unsfx and
// the test hosts each define every name below exactly once. The engine never calls a window; the
// Windows host turns these into the progress dialog, the prompts and the main dialog's member list.
#ifndef ZAVVO_ENGINE_HOST_H
#define ZAVVO_ENGINE_HOST_H

#include <stdint.h>

// The host's run state that the engine touches directly.
struct HostShared {
    uint32_t outputByteCounter;  // bytes passed to FlushOutput's progress step this run; cleared by the host
    int cancelFlag;              // set by FlushOutput when ShowProgress reports a cancel; cleared by the host
    char textBuffer[772];        // shared scratch text of the host's dialogs
};
extern HostShared gHost;

// Called once per flushed block, before it is written. Non-zero: the user cancelled.
int ShowProgress(const char* outputPath);

// Called before an existing file would be replaced under the ask policy. Non-zero: replace it.
int AskOverwrite(const char* outputPath);

// Asks for the password of memberName; leaves at most size - 1 characters, terminated, in password.
void AskPassword(char* password, unsigned size, const char* memberName);

// The selectable member list (the main dialog's list 301 on Windows): one item for every central
// directory entry, listed in the directory's order. entry counts the entries from 0 in that order, so
// the host reaches an entry's item without searching the list by name.
// ListedMemberSelection: above 0 when the entry's item is selected; 0 when it is not, or the entry
// has no item. DeleteListedMember: the entry's item leaves the list (nothing when it has none).
int ListedMemberSelection(unsigned entry);
void DeleteListedMember(unsigned entry);

#endif
