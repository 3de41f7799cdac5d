// The engine's messages and console questions: its default routines for the message, input, pause and
// password entries of the callback table, and the calls made through them. Diagnostics are almost all
// empty texts; the calls are still made with their flags, because PrintMessage may end a line even for
// an empty text.
#include "engine/messages.h"

#include <string.h>

#include "engine/os.h"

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

// The text is writable and has room for one appended line feed.
int PrintMessage(EngineState* engine, char* text, unsigned length, int flags) {
    int stream = (flags & kMsgError) ? 1 : 0;
    if (flags & kMsgNewLineAfter) {
        if ((length == 0 && !engine->lineStart) || (length != 0 && text[length - 1] != '\n')) {
            text[length++] = '\n';
        }
    }
    if ((flags & kMsgNewLineBefore) && !engine->lineStart) {
        OsWriteStd(stream, "\n", 1);
        OsFlushStd(stream);
        engine->lineStart = 1;
    }
    if (length == 0) {
        return 0;
    }
    if (OsWriteStd(stream, text, length) < length) {
        return 1;
    }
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
    if (!engine->lineStart) {
        OsWriteStd(1, "\n", 1);
    }
    OsWriteStd(1, prompt, (unsigned)strlen(prompt));
    OsFlushStd(1);
    int key = ReadConsoleKey();
    if (flags & 1) {
        while (!IsPauseEnd(key)) {
            key = ReadConsoleKey();
        }
    }
    if (key == 'q' || key == 'Q') {
        OsExitProcess(0);
    }
    engine->lineStart = 1;
}

int QueryPassword(EngineState* engine, int* retries, char* password, int size, const char*, const char* memberName) {
    if (*retries == 0) {
        *retries = 2;
    } else {
        --*retries;
    }
    password[0] = 0;
    engine->callbacks.askPassword(password, (unsigned)size, memberName);
    password[size - 1] = 0;
    return password[0] ? 0 : -2;
}
