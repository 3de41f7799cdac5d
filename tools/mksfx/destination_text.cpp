// The builder's check of a --destination text, token by token as the stub reads it (the stub's own
// token rule, shell/path_macro_text.h).
#include "tools/mksfx/destination_text.h"

#include <stdio.h>
#include <string.h>

#include "shell/path_macro_text.h"
#include "tools/mksfx/builder_messages.h"

namespace {

// The variables that Windows itself sets for a user's programs (upper case): a %NAME% of these is
// expected to resolve wherever the file runs (%ProgramW6432% only on 64-bit Windows).
const char* const kWindowsVariables[] = {
    "ALLUSERSPROFILE",
    "APPDATA",
    "COMMONPROGRAMFILES",
    "COMMONPROGRAMFILES(X86)",
    "COMMONPROGRAMW6432",
    "COMPUTERNAME",
    "COMSPEC",
    "DRIVERDATA",
    "HOMEDRIVE",
    "HOMEPATH",
    "HOMESHARE",
    "LOCALAPPDATA",
    "LOGONSERVER",
    "NUMBER_OF_PROCESSORS",
    "ONEDRIVE",
    "OS",
    "PATH",
    "PATHEXT",
    "PROCESSOR_ARCHITECTURE",
    "PROCESSOR_ARCHITEW6432",
    "PROCESSOR_IDENTIFIER",
    "PROCESSOR_LEVEL",
    "PROCESSOR_REVISION",
    "PROGRAMDATA",
    "PROGRAMFILES",
    "PROGRAMFILES(X86)",
    "PROGRAMW6432",
    "PSMODULEPATH",
    "PUBLIC",
    "SESSIONNAME",
    "SYSTEMDRIVE",
    "SYSTEMROOT",
    "TEMP",
    "TMP",
    "USERDNSDOMAIN",
    "USERDOMAIN",
    "USERDOMAIN_ROAMINGPROFILE",
    "USERNAME",
    "USERPROFILE",
    "WINDIR",
};

bool IsWindowsVariable(const std::string& name) {
    char upper[kVariableNameSize];
    snprintf(upper, sizeof upper, "%s", name.c_str());
    UpperCaseText(upper);
    for (const char* known : kWindowsVariables) {
        if (strcmp(known, upper) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CheckDestinationText(const std::string& cp1252) {
    for (size_t i = 0; i < cp1252.size(); i++) {
        unsigned char c = static_cast<unsigned char>(cp1252[i]);
        if (c < 0x20 || c == 0x7F) {
            char text[128];
            snprintf(text, sizeof text,
                     "--destination holds a control character (byte 0x%02X at position %zu); no folder name holds one",
                     c, i + 1);
            PrintError(text);
            return false;
        }
    }
    const char* s = cp1252.c_str();
    while (*s) {
        unsigned n = *s == '%' ? PathTokenNameLength(s) : 0;
        if (n == 0) {
            s++;
            continue;
        }
        std::string name(s + 1, n);
        if (!IsPathMacroName(name.c_str()) && !IsWindowsVariable(name)) {
            PrintWarning("--destination: %" + name +
                         "% is neither a destination macro nor a variable that Windows defines; the stub expands "
                         "it only where the variable is set, and an unattended run (/S) refuses the destination "
                         "where it is not");
        }
        s += n + 2;
    }
    return true;
}
