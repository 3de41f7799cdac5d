// The log of /LOG=FILE: a UTF-8 text file of one line per event, "label: text", each line written
// to the file as it happens (no buffer of the program's own), so a run that is killed leaves every
// line up to its last event. Texts come in the ANSI code page, as everything in the shell, and are
// converted; the system's reason for a Windows error comes from the system in its own language.
// Nothing is written when no log is open: callers never test for one. Writing a line may change the
// thread's last error: read it first.
#ifndef ZAVVO_SHELL_RUN_LOG_H
#define ZAVVO_SHELL_RUN_LOG_H

// Creates (or empties) the log file. 1 when it is open; 0 when it cannot be created, with the
// system's error in GetLastError.
int OpenRunLog(const char* path);
// 1 while a log is open.
int IsRunLogOpen(void);
void CloseRunLog(void);

// "label: text" (a null text writes the label alone; a text is cut to 700 characters).
void LogLine(const char* label, const char* text);
// "label: text: <the system's text for error> (error N)"; error 0 writes LogLine's line.
void LogSystemError(const char* label, const char* text, unsigned long error);
// "label: number".
void LogNumber(const char* label, long number);

#endif
