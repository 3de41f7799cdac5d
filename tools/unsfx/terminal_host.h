// The terminal host of zavvo-unsfx: the engine's callback table answered on a terminal. Overwrite and
// console questions read standard input; passwords come from a file or from the terminal without
// echo; Ctrl-C during a run cancels it through the progress entry.
#ifndef ZAVVO_TOOLS_UNSFX_TERMINAL_HOST_H
#define ZAVVO_TOOLS_UNSFX_TERMINAL_HOST_H

#include <signal.h>

#include <string>

#include "engine/driver.h"

enum OverwriteAnswer { kAnswerAsk = 0, kAnswerAll, kAnswerNone };

struct TerminalHost {
    int overwriteAnswer;                // OverwriteAnswer: what the user chose for all files
    bool passwordFromFile;              // passwordText holds the password file's first line
    std::string passwordText;           // code page 1252 (or the raw bytes when 1252 cannot hold them)
    std::string lastPasswordMember;     // the member the last password was given for
    int extractedMembers;               // members written (or tested) without error this run
    std::string shownFolder;            // put before a path in prompts and lines: "DIR/" as written, or ""
    std::string engineRoot;             // the engine's root, code page 1252, with its closing "/"
    std::string nativeRoot;             // the same as a path of the file system; empty for "./"
    int unanswered;                     // existing files kept because standard input ended
    bool quiet;                         // -q: no line per member
    bool testing;                       // -t: members are decoded, not written
    volatile sig_atomic_t interrupted;  // Ctrl-C during the run
};

extern TerminalHost gTerminal;

// Installed through ResetEngine for every extraction run.
extern const CallbackTable kTerminalCallbacks;

// Text of the engine (code page 1252) made fit for the terminal: UTF-8, control characters as "?".
std::string ShowableName(const char* cp1252);

// An output path of the engine (below its root) as the user names it: "DIR/name".
std::string ShownPath(const char* cp1252);

// Ctrl-C cancels the run at the next flushed block; a second Ctrl-C ends the program at once.
void CatchInterrupt(void);
void ReleaseInterrupt(void);

#endif
