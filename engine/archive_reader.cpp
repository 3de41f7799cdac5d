// Archive locator and central directory reader: finds the end record from the end of the file, derives
// the leading-bytes count (everything in front of the archive), and reads records through the one
// 8,192-byte input buffer. Invariant: the descriptor stands right behind the bytes last read into the
// buffer, and (inputPointer - inputBuffer) + inputCount is the number of valid bytes in it.
#include "engine/archive_reader.h"

#include <stdlib.h>
#include <string.h>

#include "engine/central_directory.h"
#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/extract_loop.h"
#include "engine/member_output.h"
#include "engine/messages.h"
#include "engine/name_charset.h"
#include "engine/os.h"
#include "engine/output_names.h"
#include "engine/zip_records.h"

// Opens one archive, finds its end record, works out where the central directory really starts and
// leaves the reader there for ExtractSelectedMembers. ProcessArchive drives these steps in a fixed
// order, because each needs what the one before stored in gEngine: the file length, then the end
// record, then leadingBytes. The header and string readers take their bytes through
// ReadArchiveBytes, while SeekArchive and SkipArchiveBytes move the position through
// LoadArchivePosition. They all share blockStart, inputPointer and inputCount, so a change to one
// of these must keep the others in step. ScanExtraTimes stands apart: it works only on the bytes
// handed to it.
enum {
    // The archive comment's length is a 16-bit field, so the record starts at most 65,535 + 22 =
    // 65,557 bytes before the end of the file; this limit covers that.
    kEndSearchLimit = 66000,
    // With a tail of 18 bytes, a 22-byte record ending the file starts at least 4 bytes before the
    // block boundary, so its signature lies wholly in the previous block and the tail need not be
    // read. From 19 on the signature can cross the boundary.
    kTailMinimum = 18,  // a tail this short cannot hold a 22-byte record
    // A four-byte signature that starts on a block's last byte needs three bytes of the following
    // block.
    kHoldSize = 3,
};

// Offsets in the records are 32-bit; a sum is taken modulo 2^32 and judged by its sign.
static int32_t AddOffsets(int32_t a, int32_t b) {
    // Adding as unsigned avoids signed overflow, which is undefined in C++. A sum past 2^31 - 1
    // comes out negative, and callers that seek refuse it.
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

static void CloseArchive(void) {
    if (gEngine.archiveFd >= 0) {
        OsCloseArchive(gEngine.archiveFd);  // read only: a failed close loses nothing
    }
    gEngine.archiveFd = -1;
}

int LoadArchivePosition(int32_t r) {
    int32_t o = r % kInputSize;
    int32_t b = r - o;
    int held = (int)(gEngine.inputPointer - gEngine.inputBuffer) + gEngine.inputCount;
    if (b != gEngine.blockStart) {
        int32_t at = OsSeekArchive(gEngine.archiveFd, b);
        if (at < 0) {
            return kResultEarlyEnd;
        }
        gEngine.blockStart = at;
        held = OsReadArchive(gEngine.archiveFd, gEngine.inputBuffer, kInputSize);
        if (held < 0) {
            held = 0;
        }
    }
    // A position past the file's end (a length field that runs beyond it) leaves the reader at the end
    // of the bytes it holds: the record is cut short, and no count goes below 0.
    int result = 0;
    if (o > held || held == 0) {
        o = held;
        result = kResultEarlyEnd;
    }
    gEngine.inputPointer = gEngine.inputBuffer + o;
    gEngine.inputCount = held - o;
    return result;
}

// The offset is one written in the archive, so leadingBytes is added to get a file position.
// LocateCentralDirectory may change leadingBytes, and the same offset then leads elsewhere.
int SeekArchive(int32_t offset) {
    int32_t r = AddOffsets(offset, gEngine.leadingBytes);
    if (r < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return kResultSevere;
    }
    return LoadArchivePosition(r);
}

unsigned ReadArchiveBytes(void* destination, unsigned count) {
    uint8_t* out = (uint8_t*)destination;
    unsigned done = 0;
    while (done < count) {
        if (gEngine.inputCount <= 0) {
            int got = OsReadArchive(gEngine.archiveFd, gEngine.inputBuffer, kInputSize);
            if (got == 0) {
                return done;
            }
            if (got < 0) {
                SendDiagnostic(kMsgDiagnostic | kMsgError);
                return 0;
            }
            gEngine.blockStart += kInputSize;
            gEngine.inputPointer = gEngine.inputBuffer;
            gEngine.inputCount = got;
        }
        unsigned take = count - done;
        if (take > (unsigned)gEngine.inputCount) {
            take = (unsigned)gEngine.inputCount;
        }
        memcpy(out + done, gEngine.inputPointer, take);
        gEngine.inputPointer += take;
        gEngine.inputCount -= (int)take;
        done += take;
    }
    return done;
}

// Clearing pointer and length together makes repeated calls harmless and keeps a freed block from
// being scanned or freed again.
void ReleaseExtraField(void) {
    free(gEngine.extraField);
    gEngine.extraField = 0;
    gEngine.extraFieldLength = 0;
}

// Counts from the reader's present place. blockStart is already a file position, so leadingBytes
// must not be added here as SeekArchive does.
static int SkipArchiveBytes(unsigned length) {
    int32_t here = AddOffsets(gEngine.blockStart, (int32_t)(gEngine.inputPointer - gEngine.inputBuffer));
    int32_t r = AddOffsets(here, (int32_t)length);
    if (r < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return kResultSevere;
    }
    return LoadArchivePosition(r);
}

// A volume label of the form "NAMEPART.EXT" is stored with its dot after eight letters; the label has none.
static void DropVolumeLabelDot(char* name) {
    if (strlen(name) > 8 && name[8] == '.') {
        memmove(name + 8, name + 9, strlen(name + 9) + 1);
    }
}

static int ReadMemberName(unsigned length) {
    unsigned surplus = 0;
    if (length >= kNameSize) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        surplus = length - (kNameSize - 1);
        length = kNameSize - 1;
    }
    unsigned got = ReadArchiveBytes(gEngine.name, length);
    if (got == 0) {
        gEngine.name[0] = 0;
        return kResultEarlyEnd;
    }
    gEngine.name[got] = 0;
    const MemberRecord* m = gEngine.member;
    ConvertArchiveName(gEngine.name, kNameSize, m->utf8Name ? kFlagUtf8Name : 0,
                       kNameMadeByField | ((unsigned)m->hostNumber << 8) | m->madeByVersion);
    if (m->volumeLabel) {
        DropVolumeLabelDot(gEngine.name);
    }
    if (!surplus) {
        return 0;
    }

    // "[ %s ]\n" with the printable cut name.
    char* shown = DisplayName(gEngine.name, (char*)gEngine.slide + kSlideSize / 2);
    char* text = (char*)gEngine.slide;
    size_t n = strlen(shown);
    text[0] = '[';
    text[1] = ' ';
    memcpy(text + 2, shown, n);
    memcpy(text + 2 + n, " ]\n", 4);
    SendMessageText(text, (unsigned)(n + 5), kMsgDiagnostic | kMsgError);
    int r = SkipArchiveBytes(surplus);
    return r ? r : kResultWarning;
}

// Replaces the previous member's extra field; gEngine owns the new block until ReleaseExtraField.
static int ReadExtraField(unsigned length) {
    ReleaseExtraField();
    gEngine.extraField = (uint8_t*)malloc(length);
    if (!gEngine.extraField) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        // Without memory the field is passed over and reading goes on: the answer is 0 if the skip
        // succeeds, with no extra field held.
        return SkipArchiveBytes(length);
    }
    unsigned got = ReadArchiveBytes(gEngine.extraField, length);
    if (got == 0) {
        ReleaseExtraField();
        return kResultEarlyEnd;
    }
    // The length actually read is stored, not the one asked for, so a scan stays within bytes that
    // were filled.
    gEngine.extraFieldLength = got;
    return 0;
}

int ReadArchiveString(unsigned length, int mode) {
    if (length == 0) {
        return 0;
    }
    if (mode == kStringName) {
        return ReadMemberName(length);
    }
    if (mode == kStringExtra) {
        return ReadExtraField(length);
    }
    return SkipArchiveBytes(length);
}

// The signature has been read and tested: the rest of the header goes behind its place.
int ReadCentralHeader(void) {
    uint8_t h[kCentralHeaderSize];
    const unsigned rest = kCentralHeaderSize - kSignatureSize;
    if (ReadArchiveBytes(h + kSignatureSize, rest) != rest) {
        return kResultEarlyEnd;
    }
    UnpackCentralHeader(h, &gEngine.central);
    return 0;
}

int ProcessCentralHeader(void) {
    int r = ReadCentralHeader();
    if (r) {
        return r;
    }
    MemberRecord* m = gEngine.member;
    const CentralHeader& c = gEngine.central;
    m->hostNumber = c.madeByHost > kHostMax ? (int)kHostMax : (int)c.madeByHost;
    m->madeByVersion = c.madeByVersion;
    m->utf8Name = (c.flags & kFlagUtf8Name) != 0;
    int h = m->hostNumber;
    m->volumeLabel = (c.externalAttributes & kAttrVolumeLabel) &&
                     (h == kHostMsdos || h == kHostOs2 || h == kHostVfat || h == kHostNtfs);
    return 0;
}

// The signature has been read and tested: the rest of the header goes behind its place.
int ReadLocalHeader(void) {
    uint8_t h[kLocalHeaderSize];
    const unsigned rest = kLocalHeaderSize - kSignatureSize;
    if (ReadArchiveBytes(h + kSignatureSize, rest) != rest) {
        return kResultEarlyEnd;
    }
    LocalHeader& l = gEngine.local;
    l.neededVersion = h[kLocalNeededVersion];
    l.neededHost = h[kLocalNeededHost];
    l.flags = GetU16(h + kLocalFlags);
    l.method = GetU16(h + kLocalMethod);
    l.dosDateTime = GetU32(h + kLocalDosDateTime);
    l.crc32 = GetU32(h + kLocalCrc);
    l.compressedSize = GetU32(h + kLocalCompressedSize);
    l.uncompressedSize = GetU32(h + kLocalUncompressedSize);
    l.nameLength = GetU16(h + kLocalNameLength);
    l.extraLength = GetU16(h + kLocalExtraLength);
    // Bit 3: the local fields may be zero; the central directory's copy is the one to trust.
    if (l.flags & kFlagDataDescriptor) {
        l.crc32 = gEngine.member->crc32;
        l.compressedSize = gEngine.member->compressedSize;
        l.uncompressedSize = gEngine.member->uncompressedSize;
    }
    gEngine.remainingCompressed = (int32_t)l.compressedSize;
    gEngine.uncompressedSize = l.uncompressedSize;
    return 0;
}

// The single-byte test spares the memcmp call at positions that cannot match.
static int IsEndSignatureAt(const uint8_t* p) {
    return p[0] == 0x50 && memcmp(p, gEndSignature, 4) == 0;
}

// Scans positions from high down to 0 in the loaded block; on a hit the reader stands on it.
static int ScanForEndSignature(int high) {
    // Going downwards makes the last signature in the block win. A negative start, as with a file
    // shorter than 22 bytes, skips the loop and answers -1.
    for (int p = high; p >= 0; --p) {
        if (IsEndSignatureAt(gEngine.inputBuffer + p)) {
            gEngine.inputPointer = gEngine.inputBuffer + p;
            gEngine.inputCount -= p;
            return p;
        }
    }
    return -1;
}

static int ReadBlockAt(int32_t start, unsigned count) {
    gEngine.blockStart = start;
    if (OsSeekArchive(gEngine.archiveFd, start) != start) {
        return -1;
    }
    int got = OsReadArchive(gEngine.archiveFd, gEngine.inputBuffer, count);
    gEngine.inputPointer = gEngine.inputBuffer;
    gEngine.inputCount = got > 0 ? got : 0;
    return got;
}

// Must run after a block is scanned and before the one in front of it is loaded: the scan still
// needs the hold bytes of the block behind, and the load overwrites the bytes to keep.
static void KeepHoldBytes(void) {
    memcpy(gEngine.holdArea, gEngine.inputBuffer, kHoldSize);
}

static int ReportEndNotFound(void) {
    // "[%s]\n" with the archive file name.
    char* text = (char*)gEngine.slide;
    const char* name = gEngine.options.archiveFileName ? gEngine.options.archiveFileName : "";
    size_t n = strlen(name);
    if (n > kSlideSize - 4) {
        n = kSlideSize - 4;
    }
    text[0] = '[';
    memcpy(text + 1, name, n);
    memcpy(text + 1 + n, "]\n", 3);
    if (gEngine.options.quietLevel) {
        SendMessageText(text, (unsigned)(n + 3), kMsgDiagnostic | kMsgError);
    }
    SendDiagnostic(kMsgDiagnostic | kMsgError);
    return kResultError;
}

int FindEndRecord(int searchLength) {
    int32_t length = gEngine.archiveLength;
    int p = -1;
    memset(gEngine.holdArea, 0, kHoldSize);
    if (length <= kInputSize) {
        if (ReadBlockAt(0, (unsigned)length) < length) {
            return ReportEndNotFound();
        }
        p = ScanForEndSignature(length - kEndRecordSize);
    } else {
        int32_t tail = length % kInputSize;
        int32_t start = length - tail;
        gEngine.blockStart = start;
        if (tail > kTailMinimum) {
            if (ReadBlockAt(start, (unsigned)tail) < tail) {
                return ReportEndNotFound();
            }
            p = ScanForEndSignature(tail - kEndRecordSize);
            KeepHoldBytes();
        }
        int blocks = (searchLength - tail + kInputSize - 1) / kInputSize;
        for (int i = 1; i <= blocks && p < 0; ++i) {
            start = gEngine.blockStart - kInputSize;
            if (start < 0) {
                break;
            }
            if (ReadBlockAt(start, kInputSize) < kInputSize) {
                return ReportEndNotFound();
            }
            // Positions near the block's end read on into the hold area: the next block's first bytes.
            p = ScanForEndSignature(kInputSize - 1);
            KeepHoldBytes();
        }
    }
    if (p < 0) {
        return ReportEndNotFound();
    }

    gEngine.realEndOffset = AddOffsets(gEngine.blockStart, p);
    uint8_t e[kEndRecordSize];
    if (ReadArchiveBytes(e, kEndRecordSize) != kEndRecordSize) {
        return kResultEarlyEnd;
    }
    UnpackEndRecord(e, &gEngine.end);
    gEngine.expectedEndOffset = (int32_t)(gEngine.end.directoryOffset + gEngine.end.directorySize);
    return 0;
}

static int ReadSignature(void) {
    return ReadArchiveBytes(gEngine.signature, 4) == 4;
}

static int IsCentralSignature(void) {
    return memcmp(gEngine.signature, gCentralSignature, 4) == 0;
}

// Opens the archive and checks what it is; 0, 9 or 76.
static int OpenArchive(void) {
    const char* path = gEngine.options.archiveFileName;
    OsPathStatus status;
    if (!path || HasFileWildcard(path) || OsStatPath(path, &status) != 0) {
        return kResultNotFound;
    }
    if (status.mode & kOsModeDirectory) {
        return kResultArchiveIsFolder;
    }
    gEngine.archiveLength = status.size;
    return OpenArchiveFile();
}

// Settles where the central directory really is; the result so far (0, 1, 2) or a failure above 2.
// Answers kResultOk with *empty set when the archive has no members.
static int LocateCentralDirectory(int* empty) {
    int result = 0;
    EndRecord& e = gEngine.end;
    gEngine.leadingBytes = (int32_t)((uint32_t)gEngine.realEndOffset - (uint32_t)gEngine.expectedEndOffset);
    if (gEngine.leadingBytes < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        result = kResultError;
    } else if (gEngine.leadingBytes > 0 && e.directoryOffset == 0 && e.directorySize != 0) {
        e.directoryOffset = (uint32_t)gEngine.leadingBytes;
        gEngine.leadingBytes = 0;
        result = kResultError;
    }
    if (gEngine.expectedEndOffset == 0 && e.directorySize == 0) {
        *empty = 1;
        return result > kResultWarning ? result : kResultWarning;
    }
    int r = SeekArchive((int32_t)e.directoryOffset);
    if (r) {
        return r;
    }
    if (!ReadSignature() || !IsCentralSignature()) {
        // The offsets may already count from the start of the file.
        gEngine.leadingBytes = 0;
        r = SeekArchive((int32_t)e.directoryOffset);
        if (r) {
            return r;
        }
        if (!ReadSignature() || !IsCentralSignature()) {
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            return kResultSevere;
        }
        result = kResultError;
    }
    r = SeekArchive((int32_t)e.directoryOffset);
    return r ? r : result;
}

int ProcessArchive(void) {
    int r = OpenArchive();
    if (r) {
        return r;
    }
    if (!gEngine.crcTable) {
        gEngine.crcTable = AcquireCrcTable();
        if (!gEngine.crcTable) {
            CloseArchive();
            return kResultNoMemory;
        }
    }
    if (gEngine.options.destinationFolder && gEngine.options.extract) {
        gEngine.createDirectories = 1;
        r = SetRoot(gEngine.options.destinationFolder);
        if (r > kResultError) {
            CloseArchive();
            return r;
        }
    }
    gEngine.blockStart = 0;
    gEngine.inputPointer = gEngine.inputBuffer;
    gEngine.inputCount = 0;

    int32_t window = gEngine.archiveLength < kEndSearchLimit ? gEngine.archiveLength : kEndSearchLimit;
    r = FindEndRecord(window);
    if (r) {
        CloseArchive();
        return r;
    }
    // The archive comment is shown only at quiet level 0, which no host uses: it is not read.
    int empty = 0;
    int result = LocateCentralDirectory(&empty);
    if (empty || result > kResultError) {
        CloseArchive();
        return result;
    }
    r = ExtractSelectedMembers();
    if (r > result) {
        result = r;
    }
    CloseArchive();
    return result;
}
