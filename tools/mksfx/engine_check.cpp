// The callback table of zavvo-mksfx's engine check: nobody to ask. Progress goes to a line on standard
// error when asked for, overwrite questions never come in test mode, passwords are the builder's own.
// The member in hand is known by its local header offset (CurrentMemberOffset).
#include "tools/mksfx/engine_check.h"

#include <stdio.h>
#include <string.h>

#include "engine/driver.h"

namespace {

// The run in progress.
struct CheckRun {
    EngineCheck* check;
    std::string password;    // code page 1252
    uint64_t progressTotal;  // 0: no progress line
    uint64_t progressDone;   // bytes decoded by finished flushes
    uint32_t lastCounter;    // gHost.outputByteCounter at the last flush (it wraps at 4 GiB)
    int lastPercent;
};
CheckRun gRun;

CheckedMember& CurrentMember(void) {
    return gRun.check->members[CurrentMemberOffset()];
}

// The engine's one text sent while a member is decoded is the CRC-32 report ("%-22s " and the name);
// the others are empty diagnostics or, for a name cut short, "[ name ]".
int NoteMessage(EngineState*, char* text, unsigned length, int flags) {
    if (length > 0 && text[0] != '[' && (flags & kMsgError)) {
        CurrentMember().crcMismatch = true;
    }
    return 0;
}

int ShowProgress(const char*) {
    if (gRun.progressTotal == 0) {
        return 0;
    }
    gRun.progressDone += gHost.outputByteCounter - gRun.lastCounter;
    gRun.lastCounter = gHost.outputByteCounter;
    int percent = static_cast<int>(gRun.progressDone * 100 / gRun.progressTotal);
    if (percent > 100) {
        percent = 100;
    }
    if (percent != gRun.lastPercent) {
        gRun.lastPercent = percent;
        fprintf(stderr, "\rzavvo-mksfx: checking %3d%%", percent);
        fflush(stderr);
    }
    return 0;
}

int AskOverwrite(const char*) {
    return 0;
}

// The password answers once per member: a second question means it was wrong, and the empty answer
// tells the engine to go on without it.
void AskPassword(char* password, unsigned size, const char*) {
    password[0] = 0;
    CheckedMember& m = CurrentMember();
    if (++m.passwordAsks > 1 || gRun.password.empty()) {
        return;
    }
    size_t n = gRun.password.size() < size - 1 ? gRun.password.size() : size - 1;
    memcpy(password, gRun.password.data(), n);
    password[n] = 0;
}

int ListedMemberSelection(unsigned) {
    return 1;
}

// Called once for each member extracted without error: notes the name it was extracted under.
void DeleteListedMember(unsigned) {
    CheckedMember& m = CurrentMember();
    m.extracted = true;
    m.outputName = ExtractedMemberPath();
}

const CallbackTable kCheckCallbacks = {
    NoteMessage,            // message output
    nullptr,                // console answers: none (the engine's own)
    nullptr,                // page pause (the engine's own)
    nullptr,                // password query (the engine's own)
    ShowProgress,           // progress
    AskOverwrite,           // overwrite question
    AskPassword,            // password prompt
    ListedMemberSelection,  // member list: selection
    DeleteListedMember,     // member list: removal
};

}  // namespace

void RunEngineCheck(const std::string& path, const std::string& password, uint64_t progressTotal, EngineCheck* check) {
    gRun.check = check;
    gRun.password = password;
    gRun.progressTotal = progressTotal;
    gRun.progressDone = 0;
    gRun.lastCounter = 0;
    gRun.lastPercent = -1;
    ResetEngine(&kCheckCallbacks);
    EngineOptions* options = EngineRunOptions();
    options->testOnly = 1;
    options->quietLevel = 1;
    options->processAll = 1;
    options->alwaysOverwrite = 1;  // no question about VMS members on standard input
    options->archiveFileName = path.c_str();
    options->messageArchiveName = path.c_str();
    memset(&gHost, 0, sizeof gHost);
    check->result = ExtractArchive();
    if (gRun.lastPercent >= 0) {
        fputs("\r\033[K", stderr);
    }
    for (size_t i = 0; i < gRun.password.size(); i++) {
        gRun.password[i] = 0;
    }
    gRun.password.clear();
    gRun.check = nullptr;
}
