// The overwrite prompt: the EXTRACTING dialog's prompt face and the engine's overwrite entry.
#ifndef ZAVVO_SHELL_OVERWRITE_PROMPT_H
#define ZAVVO_SHELL_OVERWRITE_PROMPT_H

#include <windows.h>

// WM_INITDIALOG of the prompt face: the question for the path in the text buffer, the answer buttons.
INT_PTR ShowPromptFace(HWND dialog);

// The engine's overwrite entry: asks whether outputPath is replaced, or answers from the policy the
// user chose for all files. Non-zero: replace it.
int AskOverwrite(const char* outputPath);

#endif
