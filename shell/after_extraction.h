// What the self-extractor starts: the after-extraction command and the archiver Vellicor.
#ifndef ZAVVO_SHELL_AFTER_EXTRACTION_H
#define ZAVVO_SHELL_AFTER_EXTRACTION_H

#include <windows.h>

// Carries out the after-extraction command. 1 when the program was started.
int RunAfterExtraction(const char* command);

// Command 10: starts the archiver with the quoted archive path and ends the dialog, or says why not.
void OpenWithArchiver(HWND dialog);

#endif
