// Path-building state and the file status record: groups of the engine state record that belong to
// output_names.cpp and file_finish.cpp. Every path in them uses "/" as separator and is CP1252 text.
#ifndef ZAVVO_ENGINE_NAMES_STATE_H
#define ZAVVO_ENGINE_NAMES_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "engine/internal.h"

// What GetFileInfo reports for an existing path: the C library's stat fields, with the three times
// replaced by the engine's own conversion so that they compare with a member's times.
struct FileStatus {
    uint32_t device;
    uint32_t inode;
    uint16_t mode;  // 0x4000 directory, 0x0100 readable, 0x0080 writable
    uint16_t linkCount;
    uint16_t owner;
    uint16_t group;
    uint32_t specialDevice;
    int32_t size;              // bytes
    int32_t accessTime;        // Unix seconds
    int32_t modificationTime;  // Unix seconds
    int32_t changeTime;        // Unix seconds; the creation time on Windows
};

enum { kKnownDirectoriesSize = 260 };  // a longer directory path is not remembered

// The volume last asked about: valid while driveRoot[0] is not 0.
struct VolumeCache {
    char driveRoot[4];  // letter, ":", "/" and NUL; compared on its first two characters
    int shortNames;     // the volume's maximum component length is 12 or less
    int localTime;      // the file system stores local times (FAT, VFAT, HPFS)
};

struct PathState {
    int32_t nameLength;    // length of the stored name when MapOutputName started
    int directoryCreated;  // AddDirectory created a directory for the current member
    char* rootPath;        // heap: the destination ending in "/"; valid while rootLength > 0
    int32_t rootLength;    // 0 = no root, paths are relative to the current directory
    char* longPath;        // heap, pathCapacity bytes: components as MapOutputName mapped them
    char* longEnd;         // the terminator of longPath
    char* shortPath;       // heap, pathCapacity bytes: the path used for every file system call
    char* shortEnd;        // the terminator of shortPath
    int32_t pathCapacity;  // bytes of each path buffer
    VolumeCache volume;    // lives for the program run; refreshed per drive letter
    // The directories a member of this run last reached: the short path up to its last directory
    // with a closing "/" (knownLength characters, no terminator); every level of it passed the link
    // test and was found or made a directory. Members of one folder follow each other in an archive,
    // so most find their directories here without a link test or a status query. Emptied at the start
    // of each run's extraction loop.
    char knownDirectories[kKnownDirectoriesSize];
    size_t knownLength;
};

#endif
