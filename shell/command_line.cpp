// The switches of unattended use: /S, /D=FOLDER, /NORUN and /?, in the form installers use. The
// program name is skipped as the C runtime does: up to the closing quote when it starts with one,
// else up to the first blank.
#include "shell/command_line.h"

#include <string.h>

namespace {

int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 1 when the word [word, end) is name, without regard to letter case or quotes.
int WordIs(const char* word, const char* end, const char* name) {
    for (; word < end; ++word) {
        if (*word == '"')
            continue;
        if (ToUpperAscii(*word) != *name++)
            return 0;
    }
    return !*name;
}

// 1 when the text at word begins with prefix, without regard to letter case.
int BeginsWith(const char* word, const char* prefix) {
    for (; *prefix; ++word, ++prefix) {
        if (ToUpperAscii(*word) != *prefix)
            return 0;
    }
    return 1;
}

void KeepUnknown(CommandLine* command, const char* word, const char* end) {
    size_t length = static_cast<size_t>(end - word);
    if (length > kUnknownSwitchSize - 1)
        length = kUnknownSwitchSize - 1;
    memcpy(command->unknown, word, length);
    command->unknown[length] = 0;
}

// The folder of "/D=" without quotes and without the blanks at its end, which Windows drops from
// a name. Cut to the buffer only after the end is known, so that a cut text is never shortened
// to an acceptable length.
void KeepFolder(CommandLine* command, const char* text) {
    char* out = command->folderText;
    unsigned length = 0;
    unsigned end = 0;  // the length up to the last character that is no blank
    for (; *text; ++text) {
        if (*text == '"')
            continue;
        if (length < kCommandFolderSize - 1)
            out[length] = *text;
        ++length;
        if (!IsBlank(*text))
            end = length;
    }
    if (end > kCommandFolderSize - 1)
        end = kCommandFolderSize - 1;
    out[end] = 0;
    command->folder = out;
}

}  // namespace

const char* SkipProgramName(const char* line) {
    const char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p && !IsBlank(*p))
            ++p;
    }
    return SkipBlanks(p);
}

int ParseCommandLine(const char* line, CommandLine* command) {
    memset(command, 0, sizeof *command);
    const char* p = line ? SkipProgramName(line) : "";
    while (*p) {
        const char* word = *p == '"' ? p + 1 : p;
        if (BeginsWith(word, "/D=")) {
            KeepFolder(command, word + 3);
            return kCommandLineOk;
        }
        const char* end = p;
        while (*end && !IsBlank(*end))
            ++end;
        if (WordIs(p, end, "/S")) {
            command->silent = 1;
        } else if (WordIs(p, end, "/NORUN")) {
            command->noRun = 1;
        } else if (WordIs(p, end, "/?")) {
            return kCommandLineHelp;
        } else {
            KeepUnknown(command, p, end);
            return kCommandLineUnknown;
        }
        p = SkipBlanks(end);
    }
    return kCommandLineOk;
}
