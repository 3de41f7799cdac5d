// The switches of unattended use, read from the process's command line. Portable: no <windows.h>, so
// the parsing is tested natively. Without arguments nothing is set and the program behaves as ever.
#ifndef ZAVVO_SHELL_COMMAND_LINE_H
#define ZAVVO_SHELL_COMMAND_LINE_H

enum CommandLineResult {
    kCommandLineOk = 0,       // the switches below (possibly none)
    kCommandLineHelp = 1,     // "/?": list the switches, exit 0
    kCommandLineUnknown = 2,  // an unknown switch (in unknown): list the switches after it, exit 2
};

enum : unsigned { kUnknownSwitchSize = 64 };

struct CommandLine {
    int silent;                        // /S: no window; the exit code is the engine's result code
    int noRun;                         // /NORUN: the after-extraction command is not run
    const char* folder;                // /D=: everything after it to the end of the line, or null
    char unknown[kUnknownSwitchSize];  // the first unknown word as typed, cut to 63 characters
};

// line: the whole command line as the system gives it, program name first (quoted or not).
// Switches are words separated by blanks or tabs, compared without regard to letter case; "/D="
// takes the rest of the line as the folder, blanks and all, with nothing expanded. folder then
// points into line. The first help or unknown switch decides; later words are not read.
int ParseCommandLine(const char* line, CommandLine* command);

// The arguments after the program name: the start of the first word after it.
const char* SkipProgramName(const char* line);

#endif
