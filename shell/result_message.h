// The message of an engine result (portable, tested natively).
#ifndef ZAVVO_SHELL_RESULT_MESSAGE_H
#define ZAVVO_SHELL_RESULT_MESSAGE_H

// Composes the message for an engine result code into buffer (size bytes, always terminated).
// Returns 0 for the code 0, which has no message, else 1.
int ComposeResultMessage(int resultCode, char* buffer, unsigned size);

#endif
