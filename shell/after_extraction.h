// What the self-extractor starts: the after-extraction command and the archiver Vellicor.
#ifndef ZAVVO_SHELL_AFTER_EXTRACTION_H
#define ZAVVO_SHELL_AFTER_EXTRACTION_H

#include <windows.h>

// Carries out the after-extraction command, and logs it. Under /S it waits for what it started,
// where Windows gives a process to wait for (a program, or the program a document is opened with),
// and returns its exit code; 0 for an INF installation, for a document handed to a program that
// was already running, and for every run without /S; kExitProgramNotStarted when nothing could be
// started.
int RunAfterExtraction(const char* command);

// Command 10: starts the archiver with the quoted archive path and ends the dialog, or says why not.
void OpenWithArchiver(HWND dialog);

#endif
