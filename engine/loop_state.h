// The extraction loop's group of the engine state record (extract_loop.cpp): the counters of one call
// and the archive bytes its members were taken from.
#ifndef ZAVVO_ENGINE_LOOP_STATE_H
#define ZAVVO_ENGINE_LOOP_STATE_H

#include <stdint.h>

enum { kMaxRanges = 32 };  // ranges of taken archive bytes kept apart; beyond that the last one grows

// Archive bytes [start, end) as file offsets.
struct ByteRange {
    uint32_t start;
    uint32_t end;
};

// Counters of one call, and the archive bytes its members were taken from.
struct LoopCounters {
    int membersLeft;
    int kept;
    int tried;
    int unsupported;
    int wrongPassword;
    int folderEntries;     // tried members that only make a folder: no member that succeeded for the password rule
    int directoryStopped;  // the directory pass ended at a failure, not at the end record's count
    int32_t savedLeadingBytes;
    int result;
    // Invariant: the central directory (to the end record) and the local record and data of every
    // member taken up in this run lie inside one of taken[0 .. rangeCount). Ranges only grow: a member
    // that begins within kDescriptorRoom behind the last range, or any member once all ranges are in
    // use, makes the last range grow over it and the gap between them, so an overlap is never missed.
    // In record order each member begins where the one before it ended, so the whole archive is one
    // range or a few; the price of the bound, a member refused because it lies wholly in a gap a range
    // grew over, needs more than kMaxRanges separate runs of taken members (a selection with holes, a
    // directory out of record order) and then a member of such a hole.
    ByteRange taken[kMaxRanges];
    int rangeCount;
    // The files written in this run by their FoldedPathKey, to tell two members that Windows takes for
    // one file: a table of the run's own (16 bytes a member, at most 65,535 members), the one
    // departure from the engine's constant memory. foldMask + 1 slots, a power of two at least twice
    // the directory's entries; null until the first file (and when it cannot be had: no check then).
    uint64_t* folds;
    uint32_t foldMask;
};

#endif
