// The shell's process-wide globals besides the state record: one instance each, on the one thread.
// The engine reaches the output byte counter, the cancel flag and the text buffer through gHost
// (engine/driver.h); everything else here is the shell's own.
#ifndef ZAVVO_SHELL_GLOBALS_H
#define ZAVVO_SHELL_GLOBALS_H

// In .bss by name: with -fdata-sections MinGW's compiler gives zero-initialised globals sections of
// initialised data, which take their size in the file.
#define ZAVVO_ZERO_DATA __attribute__((section(".bss")))

#include <windows.h>

#include "engine/driver.h"
#include "shell/command_line.h"
#include "shell/member_list.h"
#include "shell/shell_state.h"

enum PromptReply {
    kReplyNone = 255,
    kReplyYes = 0,
    kReplyNo = 1,  // also cancel
    kReplyYesAll = 20,
    kReplyNoAll = 21,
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
    int destinationResolved;     // the configured destination named a folder (0: a stand-in or nothing)
    int dialogExitCode;          // without /S: 1 until an extraction run has ended, then its result code
    int screenDpi;               // the screen's logical pixels per inch, read once at start-up
    MemberListIndex members;     // filled by the listing; the engine's removals go through it
};

extern ShellGlobals gApp;

#endif
