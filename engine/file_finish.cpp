// Finishing an output file (attributes, times, security) and the status queries on existing paths.
// Times reported for an existing file go through the same conversion as a member's, so the two compare.
#include "engine/file_finish.h"

#include <string.h>

#include "engine/engine_state.h"
#include "engine/extra_times.h"
#include "engine/file_times.h"
#include "engine/os.h"
#include "engine/output_names.h"
#include "engine/security.h"

namespace {

const uint32_t kAttributeReadOnly = 0x01;
const uint32_t kAttributeDirectory = 0x10;

uint64_t MemberFileTime(int32_t t, int local) {
    uint64_t f = UnixTimeToFileTime(t);
    if (local) {
        AdjustForLocalVolume(t, &f);
    }
    return f;
}

// The modification time of the member's extended time stamp, if its local extra field has one.
int ExtraModificationTime(int32_t* modification) {
    UnixTimes times;
    if (!gEngine.extraField ||
        !(ScanExtraTimes(gEngine.extraField, gEngine.extraFieldLength, 0, gEngine.local.dosDateTime, &times, 0) &
          kExtraModTime)) {
        return 0;
    }
    *modification = times.modification;
    return 1;
}

}  // namespace

unsigned GetMemberFileTimes(uint64_t* modification, uint64_t* access, uint64_t* creation) {
    int local = UsesLocalTime(gEngine.name);
    UnixTimes times;
    unsigned flags = 0;
    if (gEngine.extraField) {
        flags = ScanExtraTimes(gEngine.extraField, gEngine.extraFieldLength, 0, gEngine.local.dosDateTime, &times, 0) &
                (kExtraModTime | kExtraAccessTime | kExtraCreateTime);
    }
    if (flags & kExtraModTime) {
        *modification = MemberFileTime(times.modification, local);
        if (flags & kExtraAccessTime) {
            *access = MemberFileTime(times.access, local);
        }
        if (flags & kExtraCreateTime) {
            *creation = MemberFileTime(times.creation, local);
        }
        return flags;
    }
    *modification = *access = MemberFileTime(DosDateTimeToUnix(gEngine.local.dosDateTime), local);
    return kExtraModTime | kExtraAccessTime;
}

void CloseOutputFile(void) {
    const char* path = gEngine.name;
    uint64_t modification, access, creation;
    unsigned flags = GetMemberFileTimes(&modification, &access, &creation);
    // The times go on the handle still open for writing: no second open of the file, and they are
    // set before the attributes, so a read-only member still gets them. The flags always hold the
    // modification time; a handle of -1 (none) only makes the call fail.
    OsWriteFileTimes(OsOutputHandle(gEngine.outputFile), (flags & kExtraCreateTime) ? &creation : 0,
                     (flags & kExtraAccessTime) ? &access : 0, (flags & kExtraModTime) ? &modification : 0);
    OsCloseOutput(gEngine.outputFile);
    gEngine.outputFile = 0;
    unsigned attributes = gEngine.member->fileAttributes;
    if (attributes & 0x5F) {
        OsSetFileAttributes(path, attributes & 0x7F);  // the archive bit alone: no call
    }
    if (gEngine.extraField) {
        RestoreSecurity(path, gEngine.extraField, gEngine.extraFieldLength);
    }
}

int GetFileInfo(const char* path, FileStatus* status) {
    OsPathStatus found;
    if (OsStatPath(path, &found) != 0) {
        // The C library cannot report some directories (a drive root, a trailing separator).
        uint32_t attributes = OsGetFileAttributes(path);
        if (attributes == kOsNoAttributes || !(attributes & kAttributeDirectory)) {
            return -1;
        }
        memset(status, 0, sizeof *status);
        status->accessTime = status->modificationTime = status->changeTime = DosDateTimeToUnix(kRootDirectoryDosTime);
        status->mode = 0x4100 | ((attributes & kAttributeReadOnly) ? 0 : 0x0080);
        return 0;
    }
    status->device = found.device;
    status->inode = found.inode;
    status->mode = found.mode;
    status->linkCount = found.links;
    status->owner = found.owner;
    status->group = found.group;
    status->specialDevice = found.specialDevice;
    status->size = found.size;
    status->accessTime = found.accessTime;
    status->modificationTime = found.modificationTime;
    status->changeTime = found.changeTime;

    int local = UsesLocalTime(path);
    uint64_t creation, access, lastWrite;
    if (OsReadFileTimes(path, &creation, &access, &lastWrite) != 0) {
        return 0;  // directories keep the library's
    }
    int32_t (*convert)(uint64_t) = local ? FileTimeToUnixViaDos : FileTimeToUnixTime;
    status->modificationTime = convert(lastWrite);
    status->accessTime = access ? convert(access) : status->modificationTime;
    status->changeTime = creation ? convert(creation) : status->modificationTime;
    return 0;
}

int CheckExistingFile(const char* name) {
    // No wildcard test: output names never hold "*" or "?", and "[" is an ordinary character whose file
    // must be found (else it would be replaced without the overwrite policy being asked).
    FileStatus& existing = gEngine.fileStatus;
    if (GetFileInfo(name, &existing) != 0) {
        return -1;
    }
    int32_t modification;
    if (ExtraModificationTime(&modification)) {
        return modification <= existing.modificationTime;
    }
    int32_t e = existing.modificationTime;
    if ((e & 1) && e < 0x7FFFFFFF) {
        e++;  // DOS times have 2-second steps: an odd time rounds up
    }
    return DosDateTimeToUnix(gEngine.local.dosDateTime) <= e;
}
