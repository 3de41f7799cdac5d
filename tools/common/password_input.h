// Passwords for the tools never come from the command line, where other users can read them:
// they are typed on the terminal without echo, or read from the first line of a file.
#ifndef ZAVVO_TOOLS_PASSWORD_INPUT_H
#define ZAVVO_TOOLS_PASSWORD_INPUT_H

#include <string>

// Shows prompt on the controlling terminal (/dev/tty) and reads one line with echo off; the line
// end is dropped. Returns false when there is no terminal or reading fails (end of input).
bool ReadPasswordFromTerminal(const char* prompt, std::string* password);

enum : unsigned { kPasswordFileLineMax = 1024 };

// The first line of the file, without its line end ("\n" or "\r\n"); a first line longer than
// kPasswordFileLineMax bytes is an error.
bool ReadPasswordFile(const std::string& path, std::string* password, std::string* error);

// Overwrites the text before it is released.
void WipeText(std::string* text);

#endif
