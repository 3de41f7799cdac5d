// The output-name builder: a member's name mapped to its output path below the root, the directories
// made on the way, the short-name mapping, the device-name guard and the volume questions (answered
// from a per-drive cache in gEngine.paths.volume).
#ifndef ZAVVO_ENGINE_OUTPUT_NAMES_H
#define ZAVVO_ENGINE_OUTPUT_NAMES_H

#include <stdint.h>

#include "engine/internal.h"

enum PathMode {
    kPathSetRoot = 0,
    kPathBegin = 1,
    kPathAddDirectory = 2,
    kPathAddFileName = 3,
    kPathTake = 4,
    kPathFreeRoot = 5
};
int MapOutputName(void);
int BuildOutputPath(char* text, int mode);
int SetRoot(char* folder);
int FreeRoot(void);

// Writes the 8.3 form of component at *shortEnd, terminates it and moves *shortEnd to the terminator.
// The output is at most one character longer than the component.
void MapToShortName(const char* component, char** shortEnd);

// Non-zero when Windows would open component as a device (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 and
// the superscript COM/LPT 1-3, CONIN$, CONOUT$; any case; alone, before spaces or before an extension).
int IsDeviceName(const char* component);

// The key under which Windows finds the file at path: letters in one case (ASCII and code page 1252
// alike), "\" as "/", and each component without the dots and blanks that end it, which Windows
// drops. 64 bits of FNV-1a: two paths that are different files share a key about once in 2^64 / n^2
// runs of n members.
uint64_t FoldedPathKey(const char* path);

// True when gEngine.paths.volume now describes the volume of path.
int TestVolume(const char* path);
// The volume allows only 8.3 names (maximum component length 12 or less).
int IsShortNameVolume(const char* path);
// The volume's file system stores local times (FAT, VFAT, HPFS).
int UsesLocalTime(const char* path);

#endif
