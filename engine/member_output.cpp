// Member decoding and output stream: the stored copy or the Deflate decoder fills the slide window,
// FlushOutput takes the CRC, reports progress and writes each window at once. The input buffer is
// trimmed to the member while it is decoded and given back afterwards, so the extraction loop finds the
// reader where the member's data end. An archive read error ends the member like an early end (51)
// and stops the run instead of ending the process.
#include "engine/member_output.h"

#include <string.h>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/file_finish.h"
#include "engine/inflate.h"
#include "engine/messages.h"
#include "engine/os.h"
#include "engine/zip_crypt.h"
#include "engine/zip_records.h"

enum { kDisplayOffset = kSlideSize / 2, kDisplayRoom = kSlideSize / 2, kNameColumn = 22 };

bool HasWildcard(const char* name) {
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' && p[1]) {
            ++p;
            continue;
        }
        if (*p == '*' || *p == '?' || *p == '[') {
            return true;
        }
    }
    return false;
}

// "[" is an ordinary character of Windows file names; only "*" and "?" can never name a file.
bool HasFileWildcard(const char* name) {
    return HasWildcard(name) && (strchr(name, '*') || strchr(name, '?'));
}

char* DisplayName(const char* name, char* buffer) {
    unsigned n = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p && n + 3 <= kDisplayRoom; ++p) {
        if (*p < 0x20) {
            buffer[n++] = '^';
            buffer[n++] = (char)(*p + 0x40);
        } else {
            buffer[n++] = (char)*p;
        }
    }
    buffer[n] = 0;
    OsAnsiToOem(buffer);
    return buffer;
}

ResultCode OpenArchiveFile(void) {
    gEngine.archiveFd = OsOpenArchive(gEngine.options.archiveFileName);
    if (gEngine.archiveFd < 0) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return kResultNotFound;
    }
    return kResultOk;
}

ResultCode OpenOutputFile(void) {
    if (gEngine.outputFile) {
        return kResultOk;  // created new by the overwrite check
    }
    OsPathStatus status;
    if (!HasFileWildcard(gEngine.name) && OsStatPath(gEngine.name, &status) == 0) {
        if (!(status.mode & kOsModeWritable)) {
            OsMakeWritable(gEngine.name);  // a failure shows in the delete that follows
        }
        if (OsDeleteFile(gEngine.name) != 0) {
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            return kResultCreateFailed;
        }
    }
    gEngine.outputFile = OsCreateOutput(gEngine.name);
    if (!gEngine.outputFile) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        return kResultCreateFailed;
    }
    return kResultOk;
}

int HandleWriteFailure(void) {
    SendDiagnostic(kMsgDiagnostic | kMsgQuestion | kMsgNewLineBefore | kMsgError);
    ReadConsoleAnswer();
    gEngine.diskFull = gEngine.answer[0] == 'y' ? 1 : 2;
    return kResultCreateFailed;
}

int FlushOutput(const uint8_t* bytes, uint32_t count) {
    if (gHost.cancelFlag) {
        return 0;
    }
    gEngine.runningCrc = UpdateCrc32(gEngine.runningCrc, bytes, count);
    if (count == 0) {
        return 0;
    }
    if (gEngine.diskFull) {
        return kResultCreateFailed;
    }
    gHost.outputByteCounter += count;
    if (gEngine.callbacks.progress(gEngine.name)) {
        gHost.cancelFlag = 1;
        return kResultCancelled;
    }
    if (!IsTestOnlyRun() && OsWriteOutput(gEngine.outputFile, bytes, count) < count) {
        return HandleWriteFailure();
    }
    return 0;
}

void LimitInputToMember(void) {
    if (gEngine.inputCount > gEngine.remainingCompressed) {
        if (gEngine.remainingCompressed < 0) {
            gEngine.remainingCompressed = 0;
        }
        gEngine.remainderPointer = gEngine.inputPointer + gEngine.remainingCompressed;
        gEngine.remainderCount = gEngine.inputCount - gEngine.remainingCompressed;
        gEngine.inputCount = gEngine.remainingCompressed;
    } else {
        gEngine.remainderCount = 0;
    }
    gEngine.remainingCompressed -= gEngine.inputCount;
}

void RestoreInputRemainder(void) {
    if (gEngine.inputCount > 0) {
        gEngine.remainingCompressed += gEngine.inputCount;
    }
    if (gEngine.remainderCount > 0) {
        // A decoder that asked past the member's end drove the remaining size below 0; those requests
        // consumed nothing, so the remainder starts where the member's bytes ended.
        int32_t remaining = gEngine.remainingCompressed > 0 ? gEngine.remainingCompressed : 0;
        gEngine.inputCount = gEngine.remainderCount + remaining;
        gEngine.inputPointer = gEngine.remainderPointer - remaining;
        gEngine.remainderCount = 0;
    } else if (gEngine.inputCount < 0) {
        gEngine.inputCount = 0;
    }
}

static void DecryptInputBuffer(void) {
    uint8_t* p = gEngine.inputPointer;
    for (int i = 0; i < gEngine.inputCount; ++i) {
        p[i] = (uint8_t)StepKeys(p[i] ^ KeystreamByte());
    }
}

int ReadInputByte(void) {
    if (gEngine.memoryMode) {
        return -1;
    }
    if (gEngine.remainingCompressed <= 0) {
        gEngine.remainingCompressed -= 1;
        gEngine.inputCount = 0;
        return -1;
    }
    if (gEngine.inputCount <= 0) {
        int got = OsReadArchive(gEngine.archiveFd, gEngine.inputBuffer, kInputSize);
        if (got <= 0) {
            if (got < 0) {
                // Treated as the end of the archive; the loop stops the run on this flag.
                SendDiagnostic(kMsgDiagnostic | kMsgError);
                gEngine.readFailed = 1;
                gEngine.remainingCompressed = 0;
            }
            gEngine.inputCount = 0;
            return -1;
        }
        gEngine.blockStart += kInputSize;
        gEngine.inputPointer = gEngine.inputBuffer;
        gEngine.inputCount = got;
        LimitInputToMember();
        if (gEngine.member->encrypted) {
            DecryptInputBuffer();
        }
    }
    gEngine.inputCount -= 1;
    return *gEngine.inputPointer++;
}

// Whole archive blocks of a stored member straight into the output window (blocks of them): the reads,
// the offset bookkeeping and the decryption that refills of the input buffer would make, in one read
// and without copying every block out of the buffer. Only for blocks wholly inside the member, so no
// remainder is set aside. Answers the bytes read, 0 at the archive's end, or -1 after a read error.
static int ReadStoredBlocks(uint8_t* target, unsigned blocks) {
    int got = OsReadArchive(gEngine.archiveFd, target, blocks * kInputSize);
    if (got <= 0) {
        if (got < 0) {
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            gEngine.readFailed = 1;
            gEngine.remainingCompressed = 0;
        }
        return got;
    }
    gEngine.remainderCount = 0;
    gEngine.remainingCompressed -= got;
    if (gEngine.member->encrypted) {
        for (int i = 0; i < got; ++i) {
            target[i] = (uint8_t)StepKeys(target[i] ^ KeystreamByte());
        }
    }
    // The input buffer ends as the refills would have left it: holding the last block read, wholly
    // consumed, with the buffer start offset naming that block (the reader may find a later position
    // in it).
    int last = (got - 1) / kInputSize * kInputSize;
    memcpy(gEngine.inputBuffer, target + last, (size_t)(got - last));
    gEngine.blockStart += last + kInputSize;
    gEngine.inputPointer = gEngine.inputBuffer + (got - last);
    gEngine.inputCount = 0;
    return got;
}

int ReadStoredRun(uint8_t* target, unsigned room) {
    unsigned blocks =
        (room < (unsigned)gEngine.remainingCompressed ? room : (unsigned)gEngine.remainingCompressed) / kInputSize;
    return ReadStoredBlocks(target, blocks);
}

// Stored data goes out in windows of kSlideSize bytes, filled in runs: what the input buffer holds is
// copied once, and whole blocks of the member are read straight into the window. The copy stops after a
// failed write and after a cancel.
static void CopyStoredMember(void) {
    uint8_t* window = gEngine.slide;
    unsigned count = 0;
    while (!gEngine.diskFull) {
        unsigned room = kSlideSize - count;
        if (gEngine.inputCount > 0) {
            unsigned n = (unsigned)gEngine.inputCount < room ? (unsigned)gEngine.inputCount : room;
            memcpy(window + count, gEngine.inputPointer, n);
            gEngine.inputPointer += n;
            gEngine.inputCount -= (int)n;
            count += n;
        } else if (!gEngine.memoryMode && room >= kInputSize && gEngine.remainingCompressed >= kInputSize) {
            unsigned blocks =
                (room < (unsigned)gEngine.remainingCompressed ? room : (unsigned)gEngine.remainingCompressed) /
                kInputSize;
            int got = ReadStoredBlocks(window + count, blocks);
            if (got <= 0) {
                break;
            }
            count += (unsigned)got;
        } else {
            int c = NextInputByte();  // refills the input buffer: the member's last block, or a full window
            if (c < 0) {
                break;
            }
            window[count++] = (uint8_t)c;
        }
        if (count == kSlideSize) {
            count = 0;
            if (FlushOutput(window, kSlideSize) == kResultCancelled) {
                break;
            }
        }
    }
    if (count) {
        FlushOutput(window, count);
    }
}

static void ReportCrcMismatch(void) {
    // "%-22s " with the display name.
    char* shown = DisplayName(gEngine.name, (char*)gEngine.slide + kDisplayOffset);
    char* text = (char*)gEngine.slide;
    size_t n = strlen(shown);
    memcpy(text, shown, n);
    while (n < kNameColumn) {
        text[n++] = ' ';
    }
    text[n++] = ' ';
    text[n] = 0;
    SendMessageText(text, (unsigned)n, kMsgDiagnostic | kMsgError);
    SendDiagnostic(kMsgDiagnostic | kMsgError);
    if (gEngine.member->encrypted) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
    }
}

int ExtractMember(void) {
    gEngine.runningCrc = 0;
    int testOnly = IsTestOnlyRun();
    if (!testOnly) {
        ResultCode opened = OpenOutputFile();
        if (opened != kResultOk) {
            return opened;
        }
    }
    LimitInputToMember();
    int result = 0;
    switch (gEngine.local.method) {
        case kMethodStored:
            CopyStoredMember();
            break;
        case kMethodDeflate:
            result = ResultOfDecode(DecodeDeflate());
            if (result == kResultError) {
                SendDiagnostic(kMsgDiagnostic | kMsgError);
            }
            break;
        default:
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            if (!testOnly) {
                OsCloseOutput(gEngine.outputFile);  // nothing was written: the close has nothing to report
            }
            gEngine.outputFile = 0;
            RestoreInputRemainder();
            return kResultBadMethod;
    }
    if (!testOnly) {
        CloseOutputFile();
    }
    if (gHost.cancelFlag) {
        result = kResultCancelled;
    } else if (gEngine.readFailed) {
        result = kResultEarlyEnd;
    } else if (gEngine.diskFull >= 2) {
        SendDiagnostic(kMsgDiagnostic | kMsgNewLineBefore | kMsgError);
        result = kResultCreateFailed;
    } else if (gEngine.diskFull == 1) {
        result = kResultWarning;
    }
    if (result > kResultWarning) {
        RestoreInputRemainder();
        return result;
    }
    if (gEngine.runningCrc != gEngine.local.crc32) {
        ReportCrcMismatch();
        result = kResultError;
    }
    RestoreInputRemainder();
    return result;
}

int WriteMemoryOutput(const uint8_t* bytes, uint32_t count) {
    if (count > gEngine.memoryRoom) {
        return kResultCreateFailed;
    }
    memcpy(gEngine.memoryTarget, bytes, count);
    gEngine.memoryTarget += count;
    gEngine.memoryRoom -= count;
    gEngine.outputCount += count;
    return 0;
}

enum { kBlockHeader = 6 };  // method (2 bytes) and CRC-32 (4 bytes) in front of the data

int ExtractMemoryBlock(uint8_t* target, uint32_t targetSize, const uint8_t* block, uint32_t blockSize) {
    if (blockSize < kBlockHeader) {
        return kResultError;
    }
    uint8_t* savedPointer = gEngine.inputPointer;
    int savedCount = gEngine.inputCount;
    int32_t savedRemaining = gEngine.remainingCompressed;
    uint32_t dataSize = blockSize - kBlockHeader;

    gEngine.inputPointer = (uint8_t*)block + kBlockHeader;
    gEngine.inputCount = (int)dataSize;
    gEngine.remainingCompressed = (int32_t)dataSize;
    gEngine.memoryMode = 1;
    gEngine.memoryTarget = target;
    gEngine.memoryRoom = targetSize;
    int result = 0;
    switch (GetU16(block)) {
        case kMethodStored:
            if (dataSize > targetSize) {
                result = kResultCreateFailed;
            } else {
                memcpy(target, block + kBlockHeader, dataSize);
                gEngine.outputCount = dataSize;
            }
            break;
        case kMethodDeflate:
            gEngine.outputCount = 0;
            result = ResultOfDecode(DecodeDeflate());
            if (result == kResultError) {
                SendDiagnostic(kMsgDiagnostic | kMsgError);
            }
            break;
        default:
            SendDiagnostic(kMsgDiagnostic | kMsgError);
            result = kResultError;
            break;
    }
    gEngine.inputPointer = savedPointer;
    gEngine.inputCount = savedCount;
    gEngine.remainingCompressed = savedRemaining;
    gEngine.memoryMode = 0;
    if (result == 0 && UpdateCrc32(0, target, gEngine.outputCount) != GetU32(block + 2)) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        result = kResultError;
    }
    return result;
}
