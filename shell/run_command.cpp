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
    while (*text) {
        PutCharacter(out, *text++);
    }
}

// Writes text[0, length) with every placeholder replaced by folder and a "\" (none when the folder
// ends with one), absorbing one "\" that follows the placeholder. Plain text: nothing is quoted or
// escaped, so a program that reads its raw command line gets the folder exactly as it is.
int ExpandPart(const char* text, unsigned length, const char* folder, char* output) {
    TextWriter out = {output, 0, kRunCommandSize, 0};
    output[0] = 0;
    unsigned folderLength = static_cast<unsigned>(strlen(folder));
    for (unsigned i = 0; i < length;) {
        if (text[i] == '>' && i + 1 < length && text[i + 1] == '<') {
            PutText(&out, folder);
            if (folderLength == 0 || folder[folderLength - 1] != '\\') {
                PutCharacter(&out, '\\');
            }
            i += 2;
            if (i < length && text[i] == '\\') {
                ++i;
            }
            continue;
        }
        PutCharacter(&out, text[i++]);
    }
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
    if (ExpandPart(command, targetLength, folder, target) &&
        ExpandPart(rest, static_cast<unsigned>(strlen(rest)), folder, parameters)) {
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
    if (platform != kPlatformWindows95 && platform != kPlatformNt) {
        return 0;
    }
    // The installer is named by its full path, quoted: a program of the same name beside the
    // archive or in the current folder must never be the one started.
    int nt = platform == kPlatformNt;
    if (*programFolder) {
        PutCharacter(&out, '"');
        PutText(&out, programFolder);
        if (line[out.used - 1] != '\\') {
            PutCharacter(&out, '\\');
        }
    }
    PutText(&out, nt ? kInstallerProgramNt : kInstallerProgram95);
    if (*programFolder) {
        PutCharacter(&out, '"');
    }
    PutText(&out, nt ? kInstallerEntryNt : kInstallerEntry95);
    // The parameter text only chooses the decoration, and only on NT; anything else is dropped.
    if (nt && strlen(parameters) == sizeof(kInfNtDecoration) - 1 && FindTextNoCase(parameters, kInfNtDecoration)) {
        PutText(&out, kInfNtDecoration);
    }
    PutText(&out, kInfRebootMode);
    PutText(&out, infPath);
    return !out.overflow;
}
