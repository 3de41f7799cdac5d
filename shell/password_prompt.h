// The password prompt: the modal PASSWD dialog behind the engine's password entry.
#ifndef ZAVVO_SHELL_PASSWORD_PROMPT_H
#define ZAVVO_SHELL_PASSWORD_PROMPT_H

#include <windows.h>

// Dialog procedure of PASSWD: the member name in the caption, the masked entry.
INT_PTR CALLBACK PasswordDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows PASSWD for memberName; leaves at most size - 1 characters, terminated, in password (empty
// when the user cancelled).
void AskPassword(char* password, unsigned size, const char* memberName);

// Keeps the first line of the /PWFILE= file as the password every prompt answers with; 0 when the
// file cannot be read.
int ReadPasswordFile(const char* path);

#endif
