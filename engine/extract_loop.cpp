// Member selection and extraction loop: the central directory is read in batches of 64 entries; each
// batch's kept members are then visited at their local headers and written. The reader position after
// a batch's directory pass is put back before the next batch is read.
#include "engine/extract_loop.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/archive_reader.h"
#include "engine/central_directory.h"
#include "engine/engine_state.h"
#include "engine/file_finish.h"
#include "engine/member_output.h"
#include "engine/messages.h"
#include "engine/name_patterns.h"
#include "engine/os.h"
#include "engine/output_names.h"
#include "engine/security.h"
#include "engine/zip_crypt.h"
#include "engine/zip_records.h"

enum {
    kVmsMaxVersion = 42,
    kMaxVersion = 20,
    kDescriptorRoom = 24,     // the largest data descriptor: a gap this small holds no member
    kMappedFolderExists = 2,  // MapOutputName: a directory entry whose folder was there already
};

static_assert(kDescriptorRoom < 30, "a local header (30 bytes) never fits in a gap that a range grows over");

static void RaiseResult(int r) {
    if (r > gEngine.loop.result) {
        gEngine.loop.result = r;
    }
}

// The stub's shell never gives a password in advance: its lean build takes the option as null, and
// the stored-password set-up for it leaves the stub.
static const char* AdvancePassword(void) {
#if ZAVVO_LEAN
    return nullptr;
#else
    return gEngine.options.advancePassword;
#endif
}

// No answer counts as no, whatever an earlier question was answered.
static bool AnswerIsYes(void) {
    if (!ReadConsoleAnswer()) {
        return false;
    }
    return gEngine.answer[0] == 'y' || gEngine.answer[0] == 'Y';
}

int StoreMemberInfo(void) {
    MemberRecord* m = gEngine.member;
    const CentralHeader& c = gEngine.central;
    m->encrypted = (c.flags & kFlagEncrypted) != 0;
    m->sizesInDescriptor = (c.flags & kFlagDataDescriptor) != 0;
    m->text = c.internalAttributes & 1;
    m->crc32 = c.crc32;
    m->compressedSize = c.compressedSize;
    m->uncompressedSize = c.uncompressedSize;
    if (c.neededHost == kHostVms) {
        if (c.neededVersion > kVmsMaxVersion) {
            return 0;
        }
        if (!gEngine.options.alwaysOverwrite) {
            SendDiagnostic(kMsgDiagnostic | kMsgQuestion | kMsgError);
            if (!AnswerIsYes()) {
                return 0;
            }
        }
    } else if (c.neededVersion > kMaxVersion) {
        return 0;
    }
    if (c.method != kMethodStored && c.method != kMethodDeflate) {
        return 0;
    }
    unsigned attributes = c.externalAttributes & 0xFF;
    if (!(attributes & kAttrDirectory)) {
        attributes |= kAttrArchive;
    }
    m->fileAttributes = attributes;
    m->localHeaderOffset = (int32_t)c.localHeaderOffset;
    return 1;
}

static void StopDirectoryPass(void) {
    gEngine.loop.membersLeft = 0;
    gEngine.loop.directoryStopped = 1;
}

// The name patterns see the name as it now stands in the name buffer, after the conversions.
static bool IsMemberWanted(unsigned entry) {
    if (HasNamePatterns() && !IsNameSelected(gEngine.name)) {
        return false;
    }
    return gEngine.options.processAll || gEngine.callbacks.listedMemberSelection(entry) > 0;
}

// Reads one batch of central headers into the member records; sets membersLeft to 0 on a failure.
static void ReadDirectoryBatch(void) {
    gEngine.loop.kept = 0;
    while (gEngine.loop.membersLeft > 0 && gEngine.loop.kept < kBatchSize) {
        gEngine.loop.membersLeft -= 1;
        gEngine.member = &gEngine.members[gEngine.loop.kept];
        if (ReadArchiveBytes(gEngine.signature, 4) != 4) {
            gEngine.loop.result = kResultEarlyEnd;
            StopDirectoryPass();
            return;
        }
        if (memcmp(gEngine.signature, gCentralSignature, 4) != 0) {
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            gEngine.loop.result = kResultSevere;
            StopDirectoryPass();
            return;
        }
        int r = ProcessCentralHeader();
        if (r) {
            gEngine.loop.result = r;
            StopDirectoryPass();
            return;
        }
        static const int kModes[3] = {kStringName, kStringExtra, kStringSkip};
        const unsigned lengths[3] = {gEngine.central.nameLength, gEngine.central.extraLength,
                                     gEngine.central.commentLength};
        for (int i = 0; i < 3; ++i) {
            r = ReadArchiveString(lengths[i], kModes[i]);
            RaiseResult(r);
            if (r > kResultWarning) {
                SendDiagnostic(kMsgDiagnostic | kMsgError);
                StopDirectoryPass();
                return;
            }
        }
        unsigned entry = (unsigned)(gEngine.end.totalEntries - gEngine.loop.membersLeft - 1);
        if (!IsMemberWanted(entry)) {
            continue;
        }
        if (StoreMemberInfo()) {
            gEngine.member->entry = entry;
            gEngine.loop.kept += 1;
        } else {
            gEngine.loop.unsupported += 1;
        }
    }
}

static int ReadLocalSignature(int* matches) {
    if (ReadArchiveBytes(gEngine.signature, 4) != 4) {
        return 0;
    }
    *matches = memcmp(gEngine.signature, gLocalSignature, 4) == 0;
    return 1;
}

static int32_t LocalOffset(void) {
    return (int32_t)((uint32_t)gEngine.member->localHeaderOffset + (uint32_t)gEngine.leadingBytes);
}

enum LocateOutcome { kLocated, kNextMember, kEndLoop };

// Positions the reader behind the member's local signature, retrying the first member without the
// leading-bytes count (or later members with it restored) when the signature is not where expected.
static int LocateLocalHeader(void) {
    int32_t r = LocalOffset();
    if (r < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = kResultError;
        if (gEngine.loop.tried == 1 && gEngine.leadingBytes != 0) {
            gEngine.loop.savedLeadingBytes = gEngine.leadingBytes;
            gEngine.leadingBytes = 0;
            r = gEngine.member->localHeaderOffset;
        } else {
            gEngine.loop.result = kResultSevere;
            return kNextMember;
        }
    }
    if (r < 0 || LoadArchivePosition(r) != 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = kResultSevere;
        return kNextMember;
    }
    int matches = 0;
    if (!ReadLocalSignature(&matches)) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = kResultSevere;
        return kNextMember;
    }
    if (matches) {
        return kLocated;
    }

    SendDiagnostic(kMsgDiagnostic | kMsgError);
    gEngine.loop.result = kResultError;
    int retry = (gEngine.loop.tried == 1 && gEngine.leadingBytes != 0) ||
                (gEngine.leadingBytes == 0 && gEngine.loop.savedLeadingBytes != 0);
    if (!retry) {
        return kNextMember;
    }
    if (gEngine.leadingBytes != 0) {
        gEngine.loop.savedLeadingBytes = gEngine.leadingBytes;
        gEngine.leadingBytes = 0;
    } else {
        gEngine.leadingBytes = gEngine.loop.savedLeadingBytes;
    }
    r = LocalOffset();
    if (r < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = kResultSevere;
        return kEndLoop;
    }
    if (LoadArchivePosition(r) != 0) {
        gEngine.loop.result = kResultEarlyEnd;
        return kEndLoop;
    }
    if (!ReadLocalSignature(&matches) || !matches) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = kResultSevere;
        return kNextMember;
    }
    return kLocated;
}

// Takes up the member's range, from its local signature to the end of its data (the reader stands at
// the data); 0 when those bytes overlap a member taken up before in this run or the central directory.
// Overlapping members would decode the same bytes again and again: a small archive could fill the disk.
static int TakeMemberRange(void) {
    ByteRange m;
    m.start = (uint32_t)LocalOffset();
    m.end = (uint32_t)gEngine.blockStart + (uint32_t)(gEngine.inputPointer - gEngine.inputBuffer);
    m.end += gEngine.local.compressedSize;
    if (m.end < gEngine.local.compressedSize) {
        m.end = 0xFFFFFFFFu;  // past every offset
    }
    ByteRange* last = gEngine.loop.taken + gEngine.loop.rangeCount - 1;
    for (ByteRange* r = gEngine.loop.taken; r <= last; ++r) {
        if (m.start < r->end && r->start < m.end) {
            return 0;
        }
    }
    if (m.start - last->end > kDescriptorRoom && gEngine.loop.rangeCount < kMaxRanges) {
        last[1] = m;
        gEngine.loop.rangeCount += 1;
    } else {
        if (m.start < last->start) {
            last->start = m.start;
        }
        if (m.end > last->end) {
            last->end = m.end;
        }
    }
    return 1;
}

// Local header, name and extra field; 1 when the member can go on.
static int ReadMemberHeaders(void) {
    int r = ReadLocalHeader();
    if (r) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        gEngine.loop.result = r;
        return 0;
    }
    r = ReadArchiveString(gEngine.local.nameLength, kStringName);
    RaiseResult(r);
    if (r > kResultWarning) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return 0;
    }
    ReleaseExtraField();
    r = ReadArchiveString(gEngine.local.extraLength, kStringExtra);
    RaiseResult(r);
    if (r > kResultWarning) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return 0;
    }
    if (!TakeMemberRange()) {
        RaiseResult(kResultError);
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return 0;
    }
    return 1;
}

// The overwrite policy for an existing output file; true when the member is to be written.
// A new file is created here at once: one look-up of its name, where a status query and then the
// create would each search the folder (a search that reads the whole folder under Wine, whose names
// are matched without regard to case). OpenOutputFile takes the file as it is.
static bool MayWriteOutput(void) {
    gEngine.outputFile = OsCreateNewOutput(gEngine.name);
    if (gEngine.outputFile) {
        return true;
    }
    if (CheckExistingFile(gEngine.name) < 0) {
        return true;
    }
    if (gEngine.options.neverOverwrite) {
        return false;
    }
    if (gEngine.options.alwaysOverwrite) {
        return true;
    }
    return gEngine.callbacks.overwrite(gEngine.name) != 0;
}

// Only the Windows file layer folds names; in the stub the answer is the constant 1.
static inline int NamesFoldToOneFile(void) {
#if defined(_WIN32)
    return 1;
#else
    return 0;
#endif
}

// Notes the current member's output path (the name buffer); true when a member written before in
// this run has the same key, that is, when Windows takes both for one file.
static bool NoteFoldedPath(void) {
    if (!gEngine.loop.folds) {
        uint32_t slots = 64;
        while (slots < 2u * gEngine.end.totalEntries) {
            slots *= 2;
        }
        gEngine.loop.folds = (uint64_t*)calloc(slots, sizeof(uint64_t));
        if (!gEngine.loop.folds) {
            return false;
        }
        gEngine.loop.foldMask = slots - 1;
    }
    uint64_t key = FoldedPathKey(gEngine.name) | 1;  // 0 marks a free slot
    uint64_t* slot;
    // At most totalEntries slots are taken, half the table: the probe always meets a free one.
    for (uint32_t i = (uint32_t)key & gEngine.loop.foldMask;; i = (i + 1) & gEngine.loop.foldMask) {
        slot = gEngine.loop.folds + i;
        if (!*slot) {
            break;
        }
        if (*slot == key) {
            return true;
        }
    }
    *slot = key;
    return false;
}

// The member mapped to its output path: the overwrite policy, then its data; kEndLoop ends the run.
static int WriteMappedMember(void) {
    if (!IsTestOnlyRun() && !MayWriteOutput()) {
        return kNextMember;
    }
    gEngine.diskFull = 0;
    int r = ExtractMember();
    RaiseResult(r);
    // A failed archive read ends the run: what follows in the archive cannot be trusted to be read.
    if (gEngine.diskFull > 1 || r == kResultCancelled || gEngine.readFailed) {
        return kEndLoop;
    }
    if (r == 0) {
        gEngine.callbacks.deleteListedMember(gEngine.member->entry);  // its item, whatever its output path
    }
    return kNextMember;
}

// One kept member of the batch; kEndLoop ends the whole run.
static int ExtractBatchMember(void) {
    gEngine.loop.tried += 1;
    int where = LocateLocalHeader();
    if (where != kLocated) {
        return where;
    }
    if (!ReadMemberHeaders()) {
        return kNextMember;
    }
    if (gEngine.member->encrypted) {
        int r = CheckMemberPassword(AdvancePassword());
        if (gEngine.readFailed) {
            RaiseResult(kResultEarlyEnd);
            return kEndLoop;
        }
        if (r == 1) {
            gEngine.loop.wrongPassword += 1;
            if (!gEngine.options.quietLevel) {
                SendDiagnostic(kMsgDiagnostic | kMsgError);
            }
            return kNextMember;
        }
        if (r) {
            RaiseResult(r);
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            return kNextMember;
        }
    }
    int r = MapOutputName();
    if (r == kResultDirectoryEntry || r == kMappedFolderExists) {
        gEngine.loop.folderEntries += 1;
    }
    if (r > kResultWarning) {
        if (r == kResultVolumeLabel) {
            SendDiagnostic(kMsgDiagnostic | kMsgError);
        }
        if (r != kResultDirectoryEntry && r != kResultVolumeLabel && r != kResultError) {
            RaiseResult(kResultError);
        }
        return kNextMember;
    }
    // Windows folds names (letter case, dots and blanks at a component's end): two members of
    // different names can be one file there. Elsewhere different names are different files.
    int folded = NamesFoldToOneFile() && NoteFoldedPath();
    where = WriteMappedMember();
    // Only the stub folds names, and it has no channel for a diagnostic text (a window-less
    // program's standard streams lead nowhere, and it keeps no log): the warning alone says it.
    if (folded) {
        RaiseResult(kResultWarning);
    }
    return where;
}

struct ReaderPosition {
    int32_t blockStart;
    long pointerOffset;
    int count;
};

static int RunBatches(void) {
    while (gEngine.loop.membersLeft > 0) {
        ReadDirectoryBatch();
        ReaderPosition saved = {gEngine.blockStart, (long)(gEngine.inputPointer - gEngine.inputBuffer),
                                gEngine.inputCount};
        for (int i = 0; i < gEngine.loop.kept; ++i) {
            gEngine.member = &gEngine.members[i];
            if (ExtractBatchMember() == kEndLoop) {
                return 0;
            }
        }
        // Unchecked: the directory pass read this very block moments ago. Should the seek or the read
        // fail now (a device error), the next batch's central signature test meets other bytes.
        gEngine.blockStart = OsSeekArchive(gEngine.archiveFd, saved.blockStart);
        OsReadArchive(gEngine.archiveFd, gEngine.inputBuffer, kInputSize);
        gEngine.inputPointer = gEngine.inputBuffer + saved.pointerOffset;
        gEngine.inputCount = saved.count;
    }
    return 1;
}

// The end record's 16-bit count wraps: 65,537 members are counted as 1. Central headers that still
// follow the last record read, before the end record, are counted (never extracted: the count is all
// the directory promises) and named in a diagnostic; the run then ends with at least a warning. The
// stub's lean build only looks for one.
static void ReportUnreadRecords(void) {
    uint8_t h[kCentralHeaderSize];
    unsigned left = 0;
    while ((uint32_t)gEngine.blockStart + (uint32_t)(gEngine.inputPointer - gEngine.inputBuffer) + kCentralHeaderSize <=
               (uint32_t)gEngine.realEndOffset &&
           ReadArchiveBytes(h, kCentralHeaderSize) == kCentralHeaderSize && memcmp(h, gCentralSignature, 4) == 0 &&
           ReadArchiveString(CentralVariableLengthAt(h), kStringSkip) == 0) {
        left += 1;
#if ZAVVO_LEAN
        break;  // the stub has no channel for the diagnostic (see ExtractBatchMember): one record tells
#endif
    }
    if (left == 0) {
        return;
    }
#if !ZAVVO_LEAN
    // Three numbers of at most 10 digits: far inside the slide window it is written into.
    char* text = (char*)gEngine.slide;
    unsigned counted = gEngine.end.totalEntries;
    int n = sprintf(text, "[ central directory records %u to %u unread: the end record counts %u ]\n", counted + 1,
                    counted + left, counted);
    SendMessageText(text, (unsigned)n, kMsgDiagnostic | kMsgError);
#endif
    RaiseResult(kResultWarning);
}

static int FinalResult(void) {
    int r = gEngine.loop.result;
    if (gEngine.loop.tried == 0 && r <= kResultWarning) {
        return gEngine.loop.unsupported > 0 ? kResultUnsupported : kResultNothingSelected;
    }
    // Folder entries give nothing a password opens: a file whose encrypted members all failed is
    // refused as a whole even when it makes folders.
    if (gEngine.loop.wrongPassword > 0 &&
        gEngine.loop.tried == gEngine.loop.wrongPassword + gEngine.loop.folderEntries && r <= kResultWarning) {
        return kResultWrongPassword;
    }
    if (gEngine.loop.unsupported > 0 && r <= kResultWarning) {
        return kResultUnsupported;
    }
    if (gEngine.loop.wrongPassword > 0 && r == 0) {
        return kResultWarning;
    }
    return r;
}

int ExtractSelectedMembers(void) {
    memset(&gEngine.loop, 0, sizeof gEngine.loop);
    // The reader stands at the central directory, which runs to the end record: no member's bytes.
    gEngine.loop.taken[0].start = (uint32_t)gEngine.blockStart + (uint32_t)(gEngine.inputPointer - gEngine.inputBuffer);
    gEngine.loop.taken[0].end = (uint32_t)gEngine.realEndOffset + kEndRecordSize;
    gEngine.loop.rangeCount = 1;
    gEngine.member = &gEngine.members[0];
    gEngine.loop.membersLeft = gEngine.end.totalEntries;
    gEngine.newArchive = 1;
    gEngine.paths.knownLength = 0;  // what earlier runs found may since have gone
    int finished = RunBatches();
    free(gEngine.loop.folds);
    if (finished && !gEngine.loop.directoryStopped) {
        ReportUnreadRecords();
    }
    FlushDirectorySecurity();
    return finished ? FinalResult() : gEngine.loop.result;
}
