// The destination: the folder-browse dialog of command 775 and the check of every run that creates
// the folder with all its missing parents.
#ifndef ZAVVO_SHELL_DESTINATION_H
#define ZAVVO_SHELL_DESTINATION_H

#include <windows.h>

// Command 775 ("..."): the folder-browse dialog; the chosen folder goes to edit box 101.
void BrowseForDestination(HWND dialog);

// The destination check of a run: creates the folder with its missing parents and leaves it, with
// one closing "\", in folder. 1 on success, 0 after "Errore nella directory .." (owner: owner).
int CheckDestination(HWND owner, char* folder);
void ShowDirectoryError(HWND owner);

// Creates path and all its missing parents (it may lose one closing "\", in place).
void CreateFolderPath(char* path);

// True when a file search finds path ("/" become "\" in place). A path with a closing "\" counts
// only when the folder holds at least one entry.
bool FolderExists(char* path);

#endif
