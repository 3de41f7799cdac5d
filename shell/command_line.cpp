// The switches of unattended use: /S, /D=FOLDER, /NORUN, /LOG=FILE, /PWFILE=FILE and /?, in the forms installers and
// launchers use. The
// program name is skipped as the C runtime does: up to the closing quote when it starts with one,
// else up to the first blank.
#include "shell/command_line.h"

#include <string.h>

namespace {

int IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) {
        ++p;
    }
    return p;
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 1 when the word [word, end) is name, without regard to letter case or quotes.
int WordIs(const char* word, const char* end, const char* name) {
    for (; word < end; ++word) {
        if (*word == '"') {
            continue;
        }
        if (ToUpperAscii(*word) != *name++) {
            return 0;
        }
    }
    return !*name;
}

// 1 when the text at word begins with prefix, without regard to letter case.
int BeginsWith(const char* word, const char* prefix) {
    for (; *prefix; ++word, ++prefix) {
        if (ToUpperAscii(*word) != *prefix) {
            return 0;
        }
    }
    return 1;
}

void KeepUnknown(CommandLine* command, const char* word, const char* end) {
    size_t length = static_cast<size_t>(end - word);
    if (length > kUnknownSwitchSize - 1) {
        length = kUnknownSwitchSize - 1;
    }
    memcpy(command->unknown, word, length);
    command->unknown[length] = 0;
}

// The text of [text, stop) without quotes and without the blanks at its end, which Windows drops
// from a name, into out (size bytes). A backslash right before a quote escapes it, as the C runtime
// reads an argument ("\\"" as launchers and Python's subprocess write it), except before the last
// quote, which closes the text: since no Windows name holds a quote, that backslash is the name's
// ("/D=C:\\" names C:\\). Cut to the buffer only after the end is known, so that a cut text is never
// shortened to an acceptable length.
const char* KeepText(char* out, unsigned size, const char* text, const char* stop) {
    const char* lastQuote = nullptr;
    for (const char* p = text; p < stop; ++p) {
        if (*p == '"') {
            lastQuote = p;
        }
    }
    unsigned length = 0;
    unsigned end = 0;  // the length up to the last character that is no blank
    for (; text < stop; ++text) {
        if (*text == '"' || (*text == '\\' && text[1] == '"' && text + 1 != lastQuote)) {
            continue;
        }
        if (length < size - 1) {
            out[length] = *text;
        }
        ++length;
        if (!IsBlank(*text)) {
            end = length;
        }
    }
    if (end > size - 1) {
        end = size - 1;
    }
    out[end] = 0;
    return out;
}

}  // namespace

const char* SkipProgramName(const char* line) {
    const char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            ++p;
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (*p && !IsBlank(*p)) {
            ++p;
        }
    }
    return SkipBlanks(p);
}

int ParseCommandLine(const char* line, CommandLine* command) {
    memset(command, 0, sizeof *command);
    int result = kCommandLineOk;
    const char* p = line ? SkipProgramName(line) : "";
    while (*p) {
        const char* word = *p == '"' ? p + 1 : p;
        if (BeginsWith(word, "/D=")) {
            const char* folder = KeepText(command->folderText, kCommandFolderSize, word + 3, word + strlen(word));
            command->folder = folder;
            // A switch at the folder's end ("/NORUN", "/S") was meant as one: /D= was not written last.
            // "/" divides a path, so no folder's last word after a blank begins with it. A /S among the
            // words after a blank was meant as one too: then the refusal shows nothing.
            const char* last = nullptr;  // the blank before the last word
            int meantSilent = 0;
            for (const char* s = folder; *s; ++s) {
                if (IsBlank(*s)) {
                    last = s;
                    meantSilent |= s[1] == '/' && ToUpperAscii(s[2]) == 'S';
                }
            }
            if (last && last[1] == '/') {
                command->silent |= meantSilent;
                KeepUnknown(command, last + 1, last + strlen(last));
                result = kCommandLineSwitchInFolder;
            }
            break;
        }
        const char* end = p;
        int quoted = 0;  // blanks inside quotes are the word's
        while (*end && (quoted || !IsBlank(*end))) {
            quoted ^= *end++ == '"';
        }
        // A word meant as /S ("-S", "/S/NORUN" and the like) makes the run silent even when it is
        // at fault: such a line never opens a window.
        if (BeginsWith(word, "/S") || BeginsWith(word, "-S")) {
            command->silent = 1;
        }
        if (BeginsWith(word, "/LOG=") && !command->logFile &&
            *KeepText(command->logText, kCommandFolderSize, word + 5, end)) {
            command->logFile = command->logText;
        } else if (BeginsWith(word, "/PWFILE=") && !command->passwordFile &&
                   *KeepText(command->passwordText, kCommandFolderSize, word + 8, end)) {
            command->passwordFile = command->passwordText;
        } else if ((WordIs(p, end, "/S") || WordIs(p, end, "/NORUN")) &&
                   !(command->given & (1 << (ToUpperAscii(word[1]) == 'N')))) {
            // A switch given twice is at fault: the line was not written as meant.
            command->given |= 1 << (ToUpperAscii(word[1]) == 'N');
            command->noRun = command->given >> 1;
        } else if (WordIs(p, end, "/?")) {
            if (result == kCommandLineOk) {
                KeepUnknown(command, p, end);  // the word at fault under /S
                result = kCommandLineHelp;
            }
        } else if (result != kCommandLineUnknown) {
            KeepUnknown(command, p, end);
            result = kCommandLineUnknown;
        }
        p = SkipBlanks(end);
    }
    return result;
}
