// The destination: the folder-browse dialog of command 775 and the check of every run that creates
// the folder with all its missing parents.
#ifndef ZAVVO_SHELL_DESTINATION_H
#define ZAVVO_SHELL_DESTINATION_H

#include <windows.h>

// Command 775 ("..."): the folder-browse dialog; the chosen folder goes to edit box 101.
void BrowseForDestination(HWND dialog);

// Exit codes of an unattended run refused for its destination, before anything is extracted: the
// range that exit_codes.h leaves to the destination, in this order (the log's texts follow it).
enum DestinationExit {
    kExitDestinationUnresolved = 96,  // the destination resolves to nothing (no registry value, an empty text)
    kExitDestinationNotMade = 97,     // the folder cannot be made (no such drive, no right, over 259 characters)
    kExitDestinationIsFile = 98,      // a file of that name stands where the folder should be
};

// The destination check of a run: drops blanks at the end of folder (no Windows name ends with
// one), creates the folder with its missing parents and leaves it, with one closing "\", in folder.
// 1 on success, 0 after "Errore nella directory .." (owner: owner).
int CheckDestination(HWND owner, char* folder);

// The destination of an unattended run, into the extraction folder: text is the /D= folder, or the
// configured destination as expanded (resolved: whether it named a folder). 0 when the folder is
// there to extract into, else the DestinationExit code; nothing is shown in any case.
int PrepareSilentDestination(const char* text, int resolved);
void ShowDirectoryError(HWND owner);

// Creates path and all its missing parents (it may lose one closing "\", in place).
void CreateFolderPath(char* path);

// True when a file search finds path ("/" become "\" in place). A path with a closing "\" counts
// only when the folder holds at least one entry.
bool FolderExists(char* path);

#endif
