// The callback table of programs that drive the engine with nobody to ask.
#ifndef ZAVVO_TESTS_SILENT_HOST_H
#define ZAVVO_TESTS_SILENT_HOST_H

#include "engine/driver.h"

// Never cancels, replaces every existing file, gives an empty password, lists no member; messages,
// console input, the pause and the password query are the engine's own routines.
extern const CallbackTable kSilentCallbacks;

#endif
