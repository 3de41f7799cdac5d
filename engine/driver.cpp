// The front door (driver.h): the one engine state record, its reset with the driver's callbacks, a run
// from buffers to release, and the queries a driver makes during a run.
#define ZAVVO_ENGINE_ABSOLUTE  // the record's own file (engine_state.h)
#include "engine/driver.h"

#include <stdlib.h>
#include <string.h>

#include "engine/archive_reader.h"
#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/inflate.h"
#include "engine/messages.h"
#include "engine/os.h"
#include "engine/output_names.h"

ZAVVO_IN_BSS EngineState gEngine;
ZAVVO_IN_BSS HostShared gHost;

#if defined(ZAVVO_LEAN) && defined(__i386__)
char* EngineRecordBase(void) {
    return (char*)&gEngine + kEngineBaseOffset;
}
#endif

// Only the last two bytes are constant in the image; ExtractArchive writes "PK" in front.
uint8_t gCentralSignature[4] = {0, 0, 1, 2};
uint8_t gLocalSignature[4] = {0, 0, 3, 4};
uint8_t gEndSignature[4] = {0, 0, 5, 6};

static const char kStar[] = "*";
static const char* const kIncludeAll[] = {kStar, 0};
static const char* const kExcludeNone[] = {0};

// The driver's table, with the engine's own routines where it leaves an entry empty. Read from the
// driver's record, which is a constant in every driver, so the choice is made when the program is built.
static void InstallCallbacks(const CallbackTable* driver) {
    CallbackTable* c = &gEngine.callbacks;
    *c = *driver;
    c->message = driver->message ? driver->message : PrintMessage;
    c->input = driver->input ? driver->input : ReadInput;
    c->pause = driver->pause ? driver->pause : PauseOutput;
    c->password = driver->password ? driver->password : QueryPassword;
}

void ResetEngine(const CallbackTable* driver) {
    // The extra-field copy outlives a run (it is replaced by the next one read); a reset drops it.
    free(gEngine.extraField);
    memset(&gEngine, 0, sizeof gEngine);
    gEngine.options.includeList = kIncludeAll;
    gEngine.options.excludeList = kExcludeNone;
    gEngine.member = &gEngine.members[0];
    gEngine.lineStart = 1;
    gEngine.archiveFd = -1;
    InstallCallbacks(driver);
}

EngineOptions* EngineRunOptions(void) {
    return &gEngine.options;
}

static void CompleteSignatures(void) {
    gCentralSignature[0] = gLocalSignature[0] = gEndSignature[0] = 'P';
    gCentralSignature[1] = gLocalSignature[1] = gEndSignature[1] = 'K';
}

int ExtractArchive(void) {
    gEngine.inputBuffer = (uint8_t*)malloc(kInputAllocation);
    gEngine.outputBuffer = (uint8_t*)malloc(kOutputAllocation);
    if (!gEngine.inputBuffer || !gEngine.outputBuffer) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
        free(gEngine.inputBuffer);
        free(gEngine.outputBuffer);
        gEngine.inputBuffer = gEngine.outputBuffer = 0;
        return kResultNoMemory;
    }
    gEngine.holdArea = gEngine.inputBuffer + kInputSize;
    gEngine.readFailed = 0;
    CompleteSignatures();
    OsInitTimeZone();

    int r = ProcessArchive();
    if (r == kResultNotFound) {
        gEngine.options.archiveFileName = gEngine.options.messageArchiveName;
    }
    int result = r;
    if (r == kResultArchiveIsFolder) {
        result = kResultNotFound;
    }
    if (r == kResultNotFound) {
        SendDiagnostic(kMsgDiagnostic | kMsgError);
    }
    ReleaseEngine();
    return result;
}

void ReleaseEngine(void) {
    ReleaseFixedTables();
    FreeRoot();
    if (gEngine.crcTable) {
        ReleaseCrcTable();
        gEngine.crcTable = 0;
    }
    free(gEngine.decrypt.storedPassword);
    gEngine.decrypt.storedPassword = 0;
    free(gEngine.outputBuffer);
    free(gEngine.inputBuffer);
    gEngine.outputBuffer = gEngine.inputBuffer = 0;
    gEngine.holdArea = 0;
    gEngine.inputPointer = 0;
    gEngine.inputCount = 0;
}

const char* ExtractedMemberPath(void) {
    const char* path = gEngine.name;
    const char* folder = gEngine.options.destinationFolder;
    if (folder && folder[0]) {
        const char* hit = strstr(path, folder);
        if (hit) {
            path = hit + strlen(folder);
            if (*path) {
                ++path;  // the separator behind the folder
            }
        }
    }
    return path;
}

uint32_t CurrentMemberOffset(void) {
    return (uint32_t)gEngine.member->localHeaderOffset;
}

#ifdef ZAVVO_KEEPS_WRITE_FAILURES
int LastWriteFailure(const char** nativePath) {
    return OsLastFailure(nativePath);
}

void ClearWriteFailure(void) {
    OsClearLastFailure();
}
#endif
