// Path macros of the proposed destination bound to the real Windows folders and registry; the text
// rules themselves are portable (path_macro_text.h).
#ifndef ZAVVO_SHELL_PATH_MACROS_H
#define ZAVVO_SHELL_PATH_MACROS_H

#include "shell/path_macro_text.h"

// ExpandPathMacroText with the Windows folders, the registry, the environment and the process's
// current directory. 0 when the text resolved to nothing (the dialog still shows what stands in).
int ExpandPathMacros(char* text);

#endif
