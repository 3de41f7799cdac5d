// The shell's callback table: what the engine reaches of the dialogs during a run.
#ifndef ZAVVO_SHELL_SHELL_HOST_H
#define ZAVVO_SHELL_SHELL_HOST_H

#include "engine/driver.h"

// Installed by start-up through ResetEngine: the progress face, the overwrite and password prompts,
// the main dialog's selectable member list.
extern const CallbackTable kShellCallbacks;

#endif
