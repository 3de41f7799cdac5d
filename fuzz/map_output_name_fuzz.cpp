// MapOutputName on arbitrary stored names below a scratch root: the mapped path stays inside the name
// buffer, begins with the root, holds no component that names a parent, a stream or a device, and
// nothing appears on disk beside the root. The directories an input created are removed after it.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine_state.h"
#include "engine/output_names.h"
#include "tests/common/silent_host.h"

namespace {

char gBase[64];       // scratch folder; must hold only "root" after every input
char gRoot[96];       // gBase + "/root"
char gRootText[100];  // handed to SetRoot with its closing "/"

void RemoveBelow(const char* path, int keep) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        chmod(path, 0700);
        if (DIR* d = opendir(path)) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) {
                    continue;
                }
                char child[4096];
                snprintf(child, sizeof child, "%s/%s", path, e->d_name);
                RemoveBelow(child, 0);
            }
            closedir(d);
        }
        if (!keep) {
            rmdir(path);
        }
    } else {
        unlink(path);
    }
}

void CheckBaseHoldsOnlyRoot() {
    DIR* d = opendir(gBase);
    if (!d) {
        abort();
    }
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && strcmp(e->d_name, "root")) {
            abort();
        }
    }
    closedir(d);
}

void CheckPath(const char* path) {
    size_t rootLength = strlen(gRoot);
    if (strncmp(path, gRoot, rootLength) != 0 || path[rootLength] != '/') {
        abort();
    }
    const char* p = path + rootLength + 1;
    while (*p) {
        size_t n = strcspn(p, "/");
        char component[kNameSize];
        memcpy(component, p, n);
        component[n] = 0;
        if (n == 0 && p[n]) {
            abort();  // no empty component inside the path
        }
        if (component[strspn(component, ". ")] == 0 && n) {
            abort();  // no ".", "..", ". ."
        }
        if (strpbrk(component, ":\\*?\"<>|")) {
            abort();  // no drive, stream or wildcard
        }
        if (IsDeviceName(component)) {
            abort();
        }
        for (size_t i = 0; i < n; i++) {
            if ((unsigned char)component[i] < 0x20) {
                abort();
            }
        }
        p += n;
        if (*p == '/') {
            p++;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    snprintf(gBase, sizeof gBase, "/tmp/zavvo-names-fuzz-XXXXXX");
    if (!mkdtemp(gBase)) {
        abort();
    }
    snprintf(gRoot, sizeof gRoot, "%s/root", gBase);
    mkdir(gRoot, 0700);
    if (chdir(gRoot) != 0) {
        abort();  // relative paths, if any slipped through, would land here
    }
    ResetEngine(&kSilentCallbacks);
    gEngine.member = &gEngine.members[0];
    snprintf(gRootText, sizeof gRootText, "%s/", gRoot);
    if (SetRoot(gRootText) != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    gEngine.member->volumeLabel = 0;
    gEngine.member->fileAttributes = 0x20 | (data[0] & 0x10);
    size_t n = size - 1 < kNameSize - 1 ? size - 1 : kNameSize - 1;
    memcpy(gEngine.name, data + 1, n);
    gEngine.name[n] = 0;
    int result = MapOutputName();
    if (memchr(gEngine.name, 0, kNameSize) == 0) {
        abort();
    }
    if (result == 0 || result == 2 || result == kResultDirectoryEntry) {
        CheckPath(gEngine.name);
    }
    if (gEngine.paths.longPath || gEngine.paths.shortPath) {
        abort();  // every outcome released its paths
    }
    CheckBaseHoldsOnlyRoot();
    RemoveBelow(gRoot, 1);
    return 0;
}
