// The stub's exit codes besides the engine's result codes (engine_state.h), which an unattended run
// returns as they are. Each code of the stub's own lies outside the engine's codes, so a deployment
// script tells them apart; the README's table lists every one with its cause.
#ifndef ZAVVO_SHELL_EXIT_CODES_H
#define ZAVVO_SHELL_EXIT_CODES_H

enum ExitCode {
    kExitOk = 0,
    // Without /S: the main dialog closed before an extraction run reached the engine.
    kExitNoRun = 1,
    // Out of memory and the internal error (no rich edit library) at start-up reuse the engine's
    // codes of the same cause: 4 and 10.
    kExitNoMemory = 4,
    kExitInternalError = 10,
    kExitBadSwitch = 90,          // an unknown, repeated or malformed switch (also /? under /S)
    kExitSwitchInFolder = 91,     // the /D= folder ends in a known switch: it was meant as one
    kExitLogFailed = 92,          // the /LOG= file cannot be created
    kExitPasswordFile = 93,       // the /PWFILE= file cannot be read
    kExitProgramNotStarted = 94,  // /S: the after-extraction command could not be started
    kExitNoConfiguration = 95,    // the file holds no configuration block this stub can read
    // 96 to 99: the destination (destination.cpp's own codes).
};

#endif
