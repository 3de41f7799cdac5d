// The host of the programs that drive the engine with nobody to ask (Windows tests, fuzz targets,
// benchmarks): no progress, no list, an empty password, and every existing file overwritten. It
// lives in a static library linked after the engine, so a program with a host of its own never
// takes it.
#include "engine/host.h"

HostShared gHost;

int ShowProgress(const char*) {
    return 0;
}

int AskOverwrite(const char*) {
    return 1;
}

void AskPassword(char* password, unsigned, const char*) {
    password[0] = 0;
}

int ListedMemberSelection(unsigned) {
    return 0;
}

void DeleteListedMember(unsigned) {}
