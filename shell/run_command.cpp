// Text rules of the after-extraction command (portable).
#include "shell/run_command.h"

#include <string.h>

#include "shell/path_macro_text.h"
#include "shell/texts.h"

namespace {

// A bounded output text: appends stop at the buffer's end and remember that something was lost.
struct TextWriter {
    char* text;
    unsigned used;
    unsigned size;
    int overflow;
};

void PutCharacter(TextWriter* out, char c) {
    if (out->used + 1 >= out->size) {
        out->overflow = 1;
        return;
    }
    out->text[out->used++] = c;
    out->text[out->used] = 0;
}

void PutText(TextWriter* out, const char* text) {
    while (*text)
        PutCharacter(out, *text++);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Closes a quote the expansion opened. Backslashes just before the closing quote are doubled:
// the argument parser would otherwise read the last one as escaping the quote.
void CloseAddedQuote(TextWriter* out) {
    unsigned trailing = 0;
    while (trailing < out->used && out->text[out->used - 1 - trailing] == '\\')
        ++trailing;
    while (trailing--)
        PutCharacter(out, '\\');
    PutCharacter(out, '"');
}

// Writes text[0, length) with every placeholder expanded. quoteBlankFolder: the text is a
// parameter list, where the folder must stay inside one argument.
int ExpandPart(const char* text, unsigned length, const char* folder, char* output, int quoteBlankFolder) {
    TextWriter out = {output, 0, kRunCommandSize, 0};
    output[0] = 0;
    unsigned folderLength = static_cast<unsigned>(strlen(folder));
    int folderHasBlank = 0;
    for (const char* f = folder; *f; ++f)
        folderHasBlank |= IsBlank(*f);

    int insideQuotes = 0;  // a quote of the configuration is open
    int addedQuote = 0;    // we opened a quote at argumentStart that is still open
    unsigned argumentStart = 0;
    for (unsigned i = 0; i < length;) {
        if (text[i] == '>' && i + 1 < length && text[i + 1] == '<') {
            if (quoteBlankFolder && folderHasBlank && !insideQuotes && !addedQuote && out.used + 1 < out.size) {
                memmove(out.text + argumentStart + 1, out.text + argumentStart, out.used - argumentStart + 1);
                out.text[argumentStart] = '"';
                ++out.used;
                addedQuote = 1;
            }
            PutText(&out, folder);
            if (folderLength == 0 || folder[folderLength - 1] != '\\')
                PutCharacter(&out, '\\');
            i += 2;
            if (i < length && text[i] == '\\')
                ++i;
            continue;
        }
        char c = text[i++];
        if (c == '"')
            insideQuotes = !insideQuotes;
        if (IsBlank(c) && !insideQuotes) {
            if (addedQuote)
                CloseAddedQuote(&out);
            addedQuote = 0;
            PutCharacter(&out, c);
            argumentStart = out.used;
            continue;
        }
        PutCharacter(&out, c);
    }
    if (addedQuote)
        CloseAddedQuote(&out);
    return !out.overflow;
}

}  // namespace

bool IsInfCommand(const char* command) {
    return FindTextNoCase(command, kInfExtension) != nullptr;
}

int ExpandRunCommand(const char* command, const char* folder, char* target, char* parameters) {
    const char* bar = strchr(command, '|');
    unsigned targetLength = static_cast<unsigned>(bar ? bar - command : strlen(command));
    const char* rest = bar ? bar + 1 : "";
    if (ExpandPart(command, targetLength, folder, target, 0) &&
        ExpandPart(rest, static_cast<unsigned>(strlen(rest)), folder, parameters, 1)) {
        return 1;
    }
    target[0] = 0;
    parameters[0] = 0;
    return 0;
}

int BuildInfCommandLine(int platform,
                        const char* programFolder,
                        const char* infPath,
                        const char* parameters,
                        char* line,
                        unsigned size) {
    TextWriter out = {line, 0, size, 0};
    line[0] = 0;
    if (platform != kPlatformWindows95 && platform != kPlatformNt)
        return 0;
    // The installer is named by its full path, quoted: a program of the same name beside the
    // archive or in the current folder must never be the one started.
    int nt = platform == kPlatformNt;
    if (*programFolder) {
        PutCharacter(&out, '"');
        PutText(&out, programFolder);
        if (line[out.used - 1] != '\\')
            PutCharacter(&out, '\\');
    }
    PutText(&out, nt ? kInstallerProgramNt : kInstallerProgram95);
    if (*programFolder)
        PutCharacter(&out, '"');
    PutText(&out, nt ? kInstallerEntryNt : kInstallerEntry95);
    // The parameter text only chooses the decoration, and only on NT; anything else is dropped.
    if (nt && strlen(parameters) == sizeof(kInfNtDecoration) - 1 && FindTextNoCase(parameters, kInfNtDecoration)) {
        PutText(&out, kInfNtDecoration);
    }
    PutText(&out, kInfRebootMode);
    PutText(&out, infPath);
    return !out.overflow;
}
