// ExtractArchive on arbitrary bytes, extracting below a temporary folder: no crash, no sanitizer
// report, and nothing written anywhere in that folder but the destination (the archive file itself
// excepted). The working directory is an empty folder beside it, which must stay empty.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/driver.h"
#include "tests/common/silent_host.h"

static int gFlushes;

// A decoded size limit keeps Deflate bombs from filling the disk: the run is cancelled instead.
static int ShowProgress(const char*) {
    return ++gFlushes > 64;
}
static void AskPassword(char* password, unsigned size, const char*) {
    snprintf(password, size, "%s", "pw");
}
static int ListedMemberSelection(unsigned entry) {
    return (entry & 1) == 0;  // the even entries are selected
}

// The silent table with a member list, a password and a size limit.
static CallbackTable FuzzCallbacks(void) {
    CallbackTable callbacks = kSilentCallbacks;
    callbacks.progress = ShowProgress;
    callbacks.askPassword = AskPassword;
    callbacks.listedMemberSelection = ListedMemberSelection;
    return callbacks;
}

static std::string gRoot;  // everything of one run lives below here

static void RemoveBelow(const std::string& path, bool keepTop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) {
                    RemoveBelow(path + "/" + e->d_name, false);
                }
            }
            closedir(d);
        }
        if (!keepTop) {
            rmdir(path.c_str());
        }
    } else {
        unlink(path.c_str());
    }
}

// Aborts when the root holds anything but the archive, the destination and the empty working folder.
static void CheckNothingOutside(void) {
    DIR* d = opendir(gRoot.c_str());
    if (!d) {
        abort();
    }
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!strcmp(n, ".") || !strcmp(n, "..") || !strcmp(n, "a.zip") || !strcmp(n, "dest") || !strcmp(n, "cwd")) {
            continue;
        }
        fprintf(stderr, "written outside the destination: %s\n", n);
        abort();
    }
    closedir(d);
    DIR* c = opendir((gRoot + "/cwd").c_str());
    if (!c) {
        abort();
    }
    while (dirent* e = readdir(c)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) {
            fprintf(stderr, "written into the working folder: %s\n", e->d_name);
            abort();
        }
    }
    closedir(c);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/zavvo-extract-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) {
        abort();
    }
    gRoot = pattern;
    mkdir((gRoot + "/cwd").c_str(), 0755);
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char archive[512], folder[512];
    snprintf(archive, sizeof archive, "%s/a.zip", gRoot.c_str());
    snprintf(folder, sizeof folder, "%s/dest/", gRoot.c_str());
    FILE* f = fopen(archive, "wb");
    if (!f) {
        abort();
    }
    if (size) {
        fwrite(data, 1, size, f);
    }
    fclose(f);
    RemoveBelow(gRoot + "/dest", false);
    mkdir((gRoot + "/dest").c_str(), 0755);

    memset(&gHost, 0, sizeof gHost);
    gFlushes = 0;
    static const CallbackTable callbacks = FuzzCallbacks();
    ResetEngine(&callbacks);
    EngineOptions& o = *EngineRunOptions();
    o.destinationFolder = folder;
    o.archiveFileName = archive;
    o.messageArchiveName = archive;
    o.extract = 1;
    o.quietLevel = 1;
    // The first byte picks the selection mode and the overwrite policy, so both loops get fuzzed.
    o.processAll = size == 0 || (data[0] & 1) == 0;
    o.alwaysOverwrite = size && (data[0] & 2);
    o.neverOverwrite = size && (data[0] & 4);
    // The working folder changes only around the run: libFuzzer's own paths may be relative.
    int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || chdir((gRoot + "/cwd").c_str()) != 0) {
        abort();
    }
    ExtractArchive();
    if (fchdir(here) != 0) {
        abort();
    }
    close(here);
    CheckNothingOutside();
    return 0;
}
