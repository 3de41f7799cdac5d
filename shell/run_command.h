// Text rules of the after-extraction command: the "><" placeholder for the extraction folder, the
// "|" between target and parameters, and the INF installer's command line. Portable, tested natively.
#ifndef ZAVVO_SHELL_RUN_COMMAND_H
#define ZAVVO_SHELL_RUN_COMMAND_H

enum : unsigned {
    kRunCommandSize = 256,  // target and parameters: 255 characters each and the terminator
    kInfCommandSize = 600,  // the installer's line: its program's full path, the section and the INF path
};

enum InstallerPlatform {
    kPlatformWindows95 = 1,  // VER_PLATFORM_WIN32_WINDOWS: rundll.exe and setupx.dll
    kPlatformNt = 2,         // VER_PLATFORM_WIN32_NT: rundll32.exe and setupapi.dll
};

// True when the command, as configured, names an INF file (".INF" anywhere, any letter case).
bool IsInfCommand(const char* command);

// Splits command at its first "|" into target and parameters (kRunCommandSize bytes each), then
// puts folder and a "\" in place of every "><", absorbing one "\" that follows the placeholder.
// The split comes first, so no folder text can move it. The folder goes in as plain text, quoted
// nowhere: a configuration that passes it to a program parsing its arguments quotes it itself
// (and ends it with "." so that its "\" does not escape the closing quote). Returns 0, leaving
// nothing to run, when either part would not fit.
int ExpandRunCommand(const char* command, const char* folder, char* target, char* parameters);

// The line that installs the INF file infPath: programFolder is where rundll.exe (Windows 95 family)
// or rundll32.exe (NT family) lives; parameters ".ntx86" (any case) selects the NT-decorated section
// on NT. Returns 0 when the platform has no installer or the line does not fit in size bytes.
int BuildInfCommandLine(int platform,
                        const char* programFolder,
                        const char* infPath,
                        const char* parameters,
                        char* line,
                        unsigned size);

#endif
