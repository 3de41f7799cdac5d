// The builder's run of the stub's own engine over a finished self-extracting file, in test mode: every
// member decoded and its CRC-32 checked in memory, nothing written. The builder's callback table lives
// here: it answers the password, never asks anything, and notes what became of each member.
#ifndef ZAVVO_TOOLS_MKSFX_ENGINE_CHECK_H
#define ZAVVO_TOOLS_MKSFX_ENGINE_CHECK_H

#include <stdint.h>

#include <map>
#include <string>

// What the engine did with one member, keyed by its local header offset (from the archive's start).
struct CheckedMember {
    bool extracted = false;    // decoded, CRC-32 matched
    bool crcMismatch = false;  // decoded to the end, but the CRC-32 differs
    int passwordAsks = 0;      // times the engine asked for this member's password
    std::string outputName;    // the name the engine extracts it under (code page 1252)
};

struct EngineCheck {
    int result = 0;  // the engine's result code for the run
    std::map<uint32_t, CheckedMember> members;
};

// Runs the engine over path (a name the engine can open, e.g. /proc/self/fd/N). password: code page
// 1252, empty for none. progressTotal: the bytes the members decode to, for the progress line on
// standard error (0: no progress line).
void RunEngineCheck(const std::string& path, const std::string& password, uint64_t progressTotal, EngineCheck* check);

#endif
