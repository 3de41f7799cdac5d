// Helpers for the tests of the command-line tools: run a program as a user would (its own session,
// so it has no controlling terminal unless a pseudo-terminal is asked for), and make files.
#ifndef ZAVVO_TESTS_TOOL_PROCESS_H
#define ZAVVO_TESTS_TOOL_PROCESS_H

#include <string>
#include <vector>

struct ToolRun {
    int exitCode;     // the exit status, or 128 + signal; -1 when it had to be killed after the timeout
    std::string out;  // standard output (with a pseudo-terminal: everything the terminal showed)
    std::string err;  // standard error
};

// The tools' suites also run against the Windows programs under Wine: with ZAVVO_WINDOWS_TOOLS set
// to the folder of zavvo-mksfx.exe and zavvo-unsfx.exe and ZAVVO_WINDOWS_RUNNER to the program that
// runs one (tools/wine64-run), every run of a program named zavvo-mksfx or zavvo-unsfx runs the
// Windows program of that name instead, with the same arguments and folder.
bool WindowsToolsUnderTest();

// Runs argv[0] with stdin fed from input, in its own session without a terminal; cwd may be empty.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input = "", const std::string& cwd = "");

// Runs argv on a pseudo-terminal that is its controlling terminal; each answer is typed after the
// screen or standard error has shown the text of its prompt (or after 10 s). Standard error goes
// to err. "\x03" typed is Ctrl-C: the terminal sends the program SIGINT (a Windows program's console
// turns it into its Ctrl+C event). Under Wine the console draws the screen with escape sequences:
// out is the text they show, on a terminal wide enough that no line is folded.
struct TerminalAnswer {
    std::string prompt;  // wait until the output so far contains this, counting from the previous answer
    std::string typed;   // then type this (include "\n")
};
ToolRun RunToolOnTerminal(const std::vector<std::string>& argv,
                          const std::vector<TerminalAnswer>& answers,
                          const std::string& cwd = "");

// A fresh folder below the temporary folder; RemoveTree deletes it with everything in it.
std::string MakeTempFolder(const char* tag);
void RemoveTree(const std::string& path);

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);  // empty when it cannot be read
bool PathExists(const std::string& path);

// Runs a Python 3 script (for archives written by Python's zipfile); returns its exit status.
int RunPython(const std::string& script, const std::string& cwd);

#endif
