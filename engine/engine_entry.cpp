// Engine entry: the one engine state record, its reset, a run from buffers to release, and the default
// callback routines. Diagnostics in this system are almost all empty texts; the calls are still made
// with their flags, because PrintMessage may end a line even for an empty text.
#include <stdlib.h>
#include <string.h>

#include "engine/engine.h"
#include "engine/os.h"

ZAVVO_IN_BSS EngineState gEngine;
ZAVVO_IN_BSS HostShared gHost;

// Only the last two bytes are constant in the image; ExtractArchive writes "PK" in front.
uint8_t gCentralSignature[4] = {0, 0, 1, 2};
uint8_t gLocalSignature[4] = {0, 0, 3, 4};
uint8_t gEndSignature[4] = {0, 0, 5, 6};

static const char kStar[] = "*";
static const char* const kIncludeAll[] = {kStar, 0};
static const char* const kExcludeNone[] = {0};

EngineState* ResetEngine(const CallbackTable* driver) {
    // The extra-field copy outlives a run (it is replaced by the next one read); a reset drops it.
    free(gEngine.extraField);
    memset(&gEngine, 0, sizeof gEngine);
    gEngine.options.includeList = kIncludeAll;
    gEngine.options.excludeList = kExcludeNone;
    gEngine.member = &gEngine.members[0];
    gEngine.lineStart = 1;
    gEngine.archiveFd = -1;
    gEngine.callbacks = *driver;
    return &gEngine;
}

int SendMessageText(char* text, unsigned length, int flags) {
    return gEngine.callbacks.message(&gEngine, text, length, flags);
}

void SendDiagnostic(int flags) {
    char empty[2] = {0, 0};  // room for the line feed PrintMessage may append
    SendMessageText(empty, 0, flags);
}

// The stub asks no console questions: a windowed program has nobody at its standard input, and a
// redirected one must not decide what a user was never shown. Every question finds no answer there.
int ReadConsoleAnswer(void) {
#if ZAVVO_LEAN
    return 0;
#else
    int count = kAnswerReadLength + 1;
    return gEngine.callbacks.input(&gEngine, gEngine.answer, &count, kMsgQuestion);
#endif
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
    if (r == kResultNotFound)
        gEngine.options.archiveFileName = gEngine.options.messageArchiveName;
    int result = r;
    if (r == kResultArchiveIsFolder)
        result = kResultNotFound;
    if (r == kResultNotFound)
        SendDiagnostic(kMsgDiagnostic | kMsgError);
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
    free(gEngine.outputBuffer2);
    gEngine.outputBuffer2 = 0;
    free(gEngine.outputBuffer);
    free(gEngine.inputBuffer);
    gEngine.outputBuffer = gEngine.inputBuffer = 0;
    gEngine.holdArea = 0;
    gEngine.inputPointer = 0;
    gEngine.inputCount = 0;
}

// The text is writable and has room for one appended line feed.
int PrintMessage(EngineState* engine, char* text, unsigned length, int flags) {
    int stream = (flags & kMsgError) ? 1 : 0;
    if (flags & kMsgNewLineAfter) {
        if ((length == 0 && !engine->lineStart) || (length != 0 && text[length - 1] != '\n'))
            text[length++] = '\n';
    }
    if ((flags & kMsgNewLineBefore) && !engine->lineStart) {
        OsWriteStd(stream, "\n", 1);
        OsFlushStd(stream);
        engine->lineStart = 1;
    }
    if (length == 0)
        return 0;
    if (OsWriteStd(stream, text, length) < length)
        return 1;
    OsFlushStd(stream);
    engine->lineStart = text[length - 1] == '\n';
    return 0;
}

// No console: every question finds no answer.
int ReadInput(EngineState*, char*, int* count, int) {
    *count = 0;
    return 0;
}

static int IsPauseEnd(int key) {
    return key == '\r' || key == '\n' || key == ' ' || key == 'q' || key == 'Q' || key < 0;
}

void PauseOutput(EngineState* engine, const char* prompt, int flags) {
    if (!engine->lineStart)
        OsWriteStd(1, "\n", 1);
    OsWriteStd(1, prompt, (unsigned)strlen(prompt));
    OsFlushStd(1);
    int key = ReadConsoleKey();
    if (flags & 1) {
        while (!IsPauseEnd(key))
            key = ReadConsoleKey();
    }
    if (key == 'q' || key == 'Q')
        OsExitProcess(0);
    engine->lineStart = 1;
}

int QueryPassword(EngineState* engine, int* retries, char* password, int size, const char*, const char* memberName) {
    if (*retries == 0)
        *retries = 2;
    else
        --*retries;
    password[0] = 0;
    engine->callbacks.askPassword(password, (unsigned)size, memberName);
    password[size - 1] = 0;
    return password[0] ? 0 : -2;
}
