// The callback table of a terminal. The member list of the Windows dialog has no counterpart here:
// every member is wanted (processAll), and the removal of each extracted member's item only counts
// and shows it.
#include "tools/unsfx/terminal_host.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "engine/driver.h"
#include "tools/common/password_input.h"
#include "tools/common/text_cp1252.h"

TerminalHost gTerminal;

namespace {

struct sigaction gInterruptBefore;
int gNullInput = -1;  // /dev/null, put in place of standard input by a Ctrl-C

// A Ctrl-C that comes between a question and the read of its answer would leave that read waiting
// for ever: standard input becomes /dev/null, so the read, pending or still to come, ends at once.
void NoteInterrupt(int) {
    gTerminal.interrupted = 1;
    if (gNullInput >= 0) {
        dup2(gNullInput, STDIN_FILENO);
    }
    sigaction(SIGINT, &gInterruptBefore, nullptr);  // a second Ctrl-C ends the program
}

// Reads one answer line from standard input; false at the end of the input.
bool ReadAnswer(char* line, size_t size) {
    if (!fgets(line, static_cast<int>(size), stdin)) {
        return false;
    }
    line[strcspn(line, "\r\n")] = 0;
    return true;
}

}  // namespace

std::string ShowableName(const char* cp1252) {
    std::string text;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp1252); *p; p++) {
        text.push_back(*p < 0x20 || *p == 0x7F ? '?' : static_cast<char>(*p));
    }
    std::string shown = ConvertCp1252ToUtf8(text);
    // The C1 controls (the unassigned bytes of 1252) would be terminal commands too.
    std::string safe;
    for (size_t i = 0; i < shown.size(); i++) {
        if (static_cast<unsigned char>(shown[i]) == 0xC2 && i + 1 < shown.size() &&
            static_cast<unsigned char>(shown[i + 1]) < 0xA0) {
            safe.push_back('?');
            i++;
        } else {
            safe.push_back(shown[i]);
        }
    }
    return safe;
}

std::string ShownPath(const char* cp1252) {
    const std::string& root = gTerminal.engineRoot;
    const char* relative = cp1252;
    if (!root.empty() && strncmp(cp1252, root.c_str(), root.size()) == 0) {
        relative += root.size();
    } else if (cp1252[0] == '.' && cp1252[1] == '/') {
        relative += 2;
    }
    return gTerminal.shownFolder + ShowableName(relative);
}

void CatchInterrupt(void) {
    if (gNullInput < 0) {
        gNullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    struct sigaction action = {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gInterruptBefore);
}

void ReleaseInterrupt(void) {
    if (!gTerminal.interrupted) {
        sigaction(SIGINT, &gInterruptBefore, nullptr);
    }
}

namespace {

int ShowProgress(const char*) {
    return gTerminal.interrupted ? 1 : 0;
}

int AskOverwrite(const char* outputPath) {
    if (gTerminal.overwriteAnswer != kAnswerAsk) {
        return gTerminal.overwriteAnswer == kAnswerAll;
    }
    if (gTerminal.unanswered > 0) {  // standard input has ended: nothing will answer
        gTerminal.unanswered++;
        return 0;
    }
    std::string name = ShownPath(outputPath);
    for (;;) {
        fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one: ", name.c_str());
        fflush(stderr);
        char line[64];
        if (!ReadAnswer(line, sizeof line) || gTerminal.interrupted) {
            fprintf(stderr, "\n");
            gTerminal.unanswered++;  // told once, after the run
            return 0;
        }
        if (strcmp(line, "y") == 0 || strcmp(line, "yes") == 0) {
            return 1;
        }
        if (strcmp(line, "n") == 0 || strcmp(line, "no") == 0) {
            return 0;
        }
        if (strcmp(line, "A") == 0) {
            gTerminal.overwriteAnswer = kAnswerAll;
            return 1;
        }
        if (strcmp(line, "N") == 0) {
            gTerminal.overwriteAnswer = kAnswerNone;
            return 0;
        }
    }
}

// A password file answers once per member: when the engine asks again for the same member, its
// password was wrong, and the empty answer tells the engine to stop asking for this run.
void AskPassword(char* password, unsigned size, const char* memberName) {
    password[0] = 0;
    std::string member = memberName ? memberName : "";
    std::string typed;
    if (gTerminal.passwordFromFile) {
        if (member != gTerminal.lastPasswordMember) {
            typed = gTerminal.passwordText;
        }
    } else {
        std::string prompt = "password for " + ShowableName(member.c_str()) + ": ";
        std::string utf8;
        if (!ReadPasswordFromTerminal(prompt.c_str(), &utf8)) {
            fprintf(stderr, "zavvo-unsfx: no terminal to ask the password on; use --password-file FILE\n");
        }
        std::string bad;
        if (!ConvertUtf8ToCp1252(utf8, &typed, &bad)) {
            typed = utf8;  // archives written on Linux use the UTF-8 bytes themselves
        }
        WipeText(&utf8);
    }
    gTerminal.lastPasswordMember = member;
    size_t n = typed.size() < size - 1 ? typed.size() : size - 1;
    memcpy(password, typed.data(), n);
    password[n] = 0;
    WipeText(&typed);
}

int ListedMemberSelection(unsigned) {
    return 1;
}

// Called after each member written without error: shows its output path below the extraction folder.
void DeleteListedMember(unsigned) {
    gTerminal.extractedMembers++;
    if (!gTerminal.quiet) {
        printf(gTerminal.testing ? "  %s  OK\n" : "  %s\n", ShownPath(ExtractedMemberPath()).c_str());
        fflush(stdout);
    }
}

// The engine's console questions (a VMS member, a failed write): one line of standard input, cut
// to the room the engine gives; nothing read leaves the buffer as it was.
int ReadConsoleLine(EngineState*, char* buffer, int* count, int) {
    char line[256];
    if (*count <= 0 || !ReadAnswer(line, sizeof line)) {
        *count = 0;
        return 0;
    }
    size_t n = strlen(line);
    if (n >= static_cast<size_t>(*count)) {
        n = static_cast<size_t>(*count) - 1;
    }
    memcpy(buffer, line, n);
    buffer[n] = 0;
    *count = static_cast<int>(n);
    return 1;
}

}  // namespace

const CallbackTable kTerminalCallbacks = {
    nullptr,                // message output (the engine's own)
    ReadConsoleLine,        // console answers: standard input
    nullptr,                // page pause (the engine's own)
    nullptr,                // password query (the engine's own)
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};
