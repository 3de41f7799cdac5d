// The switches of unattended use, read from the process's command line. Portable: no <windows.h>, so
// the parsing is tested natively. Without arguments nothing is set and the program behaves as ever.
#ifndef ZAVVO_SHELL_COMMAND_LINE_H
#define ZAVVO_SHELL_COMMAND_LINE_H

enum CommandLineResult {
    kCommandLineOk = 0,              // the switches below (possibly none)
    kCommandLineHelp = 1,            // "/?": list the switches, exit 0 (none under /S)
    kCommandLineUnknown = 2,         // an unknown word (in unknown): list the switches after it (none under /S)
    kCommandLineSwitchInFolder = 3,  // the /D= folder ends in a switch (in unknown): as an unknown word
};

enum : unsigned { kUnknownSwitchSize = 64, kCommandFolderSize = 261 };

struct CommandLine {
    int silent;                        // /S, or a word meant as /S: no window at all
    int noRun;                         // /NORUN: the after-extraction command is not run
    int given;                         // the switches seen: /S 1, /NORUN 2 (a second one is at fault)
    const char* folder;                // /D=: folderText, or null without /D=
    const char* logFile;               // /LOG=: logText, or null without /LOG=
    const char* passwordFile;          // /PWFILE=: passwordText, or null without /PWFILE=
    char unknown[kUnknownSwitchSize];  // the first unknown word as typed, cut to 63 characters
    // The /D= folder cut to 260 characters: a longer one stays longer than any folder the
    // destination checks accept (259), so it is refused as the whole would be.
    char folderText[kCommandFolderSize];
    char logText[kCommandFolderSize];  // cut as the folder: a longer path is refused by Windows
    char passwordText[kCommandFolderSize];
};

// line: the whole command line as the system gives it, program name first (quoted or not).
// Switches are words separated by blanks or tabs outside quotes, compared without regard to letter
// case and without the quotes that programs put around arguments ("/S"). "/D=" (or "\"/D=") takes the rest of the line
// as the folder, blanks and all, with nothing expanded, so it stands last; quotes and blanks at its end are left out,
// since no folder name holds them, and a backslash before a quote escapes it but before the last one
// ("/D=C:\a b", /D="C:\a b" and "/D=\"C:\a b\"" name C:\a b). Every word before /D= is read: the
// first unknown one decides, a word that begins with /S or -S makes the run silent all the same. A
// folder whose last word is a switch ("/D=C:\x /NORUN") was written in the wrong order: refused.
// /LOG= and /PWFILE= take the rest of their word, quotes dropped ("/LOG=C:\a b\x.log" and
// /LOG="C:\a b\x.log"); an empty or second one is a word at fault, as a second /S or /NORUN is.
int ParseCommandLine(const char* line, CommandLine* command);

// The arguments after the program name: the start of the first word after it.
const char* SkipProgramName(const char* line);

#endif
