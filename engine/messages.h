// The engine's messages and console questions: its own routines for the first four entries of the
// callback table (installed by ResetEngine where a driver leaves them empty), and the calls the engine
// makes through those entries.
#ifndef ZAVVO_ENGINE_MESSAGES_H
#define ZAVVO_ENGINE_MESSAGES_H

#include "engine/engine_state.h"
#include "engine/internal.h"

// Writes text to standard output, or standard error with kMsgError; the text buffer must have room for
// one appended line feed.
int PrintMessage(EngineState* engine, char* text, unsigned length, int flags);
// No console: every question finds no answer.
int ReadInput(EngineState* engine, char* buffer, int* count, int flags);
// The page pause on the console; "q" ends the program.
void PauseOutput(EngineState* engine, const char* prompt, int flags);
// Asks for the member's password through the askPassword entry; 0 with a password, -2 without.
int QueryPassword(EngineState* engine,
                  int* retries,
                  char* password,
                  int size,
                  const char* archiveName,
                  const char* memberName);
// Sends text (may be empty) through the message callback; the text buffer must have room for one more byte.
int SendMessageText(char* text, unsigned length, int flags);
// Sends an empty diagnostic: the failure points of the engine whose texts are empty.
void SendDiagnostic(int flags);
// Reads the answer to a console question through the input callback into the answer buffer, which
// keeps its previous content when nothing could be read. Non-zero when an answer was read.
int ReadConsoleAnswer(void);

#endif
