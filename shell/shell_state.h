// The shell state record: the configuration block's contents and the user's choices. One instance,
// allocated at start-up and kept until the process ends. Portable (no Windows types), so the block
// parser and the other pure shell logic build and are tested natively too.
#ifndef ZAVVO_SHELL_STATE_H
#define ZAVVO_SHELL_STATE_H

#include <stdint.h>

enum OverwritePolicy : uint8_t {
    kOverwriteAsk = 0,
    kOverwriteAll = 8,
    kOverwriteSkip = 16,
};

// Character fields are ANSI (code page 1252), always NUL-terminated. Flags hold the masked bit value
// of the block (0x04 for bit 2 ...): zero is off, anything else on; only reportSuccess is 1 or 0.
struct ShellState {
    char message[256];            // configuration message; empty when there is none
    char title[50];               // at most 49 characters; captions after start-up
    char runCommand[256];         // after-extraction command with its "><" placeholder
    char destination[256];        // proposed destination; path macros expanded once at start-up
    uint8_t hasMessage;           // message is not empty
    uint8_t messageStyle;         // 0-3: buttons and icon of the opening message box
    uint8_t hasRunCommand;        // runCommand is not empty
    uint8_t askBeforeRun;         // offer the check box that declines the action; off without a command
    uint8_t showOverwriteChoice;  // show the overwrite radio buttons
    uint8_t selectMembers;        // multiple-selection list; only selected members are extracted
    uint8_t overwritePolicy;      // OverwritePolicy: 0 ask, 8 overwrite all, 16 skip all
    uint8_t extractAtOnce;        // extract while the main dialog opens; the dialog stays hidden
    uint8_t reportSuccess;        // 1: confirm a successful extraction with a message box
    uint8_t messageInDialog;      // the message (or about text) in a rich edit box instead of the list
    uint8_t hideArchiverButton;   // keep the archiver button hidden even when the archiver is installed
    uint8_t showArchiveComment;   // show the archive comment when the member list is read
};

extern ShellState* gShell;

#endif
