// Output names and directories: a member's stored name becomes a path below the destination root,
// component by component, creating the directories on the way. Two paths are built side by side: the
// long one as mapped, and the short one (8.3 components on short-name volumes) that every file-system
// call uses. A component never names a parent, a device or a stream, so the result stays below the root.
#include "engine/output_names.h"

#include <stdlib.h>
#include <string.h>

#include "engine/engine_state.h"
#include "engine/member_output.h"
#include "engine/os.h"
#include "engine/security.h"

namespace {

const int kMaxDirectoryPath = 257;  // a longer directory path fails the member
const int kMaxPath = 259;           // a longer file path is cut
const int kVolumeTextSize = 260;

int IsSeparator(char c) {
    return c == '/' || c == '\\';
}

int IsDriveForm(const char* path) {
    return ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
}

// Components made only of dots and spaces (or nothing) add no level on Windows: "." and ".." are
// relative, and trailing dots and spaces are trimmed, so ". ." or ".. " could still reach the parent.
int NamesNoLevel(const char* component) {
    return component[strspn(component, ". ")] == 0;
}

// Puts "_" in front of a component that would open a device, in place (one byte of room needed).
void GuardDeviceName(char* component) {
    if (IsDeviceName(component)) {
        memmove(component + 1, component, strlen(component) + 1);
        component[0] = '_';
    }
}

// Appends component at *end, in short form when asked, and guards the result against device names.
// Answers 0 when the component as it finally stands names no level (the short form of a name that
// begins with eight spaces is spaces only).
int AppendComponent(char** end, const char* component, int shortForm) {
    char* start = *end;
    if (shortForm) {
        MapToShortName(component, end);
    } else {
        strcpy(start, component);
    }
    GuardDeviceName(start);
    *end = start + strlen(start);
    return !NamesNoLevel(start);
}

void AppendSeparator(char** end) {
    *(*end)++ = '/';
    **end = 0;
}

void ReleasePaths() {
    PathState& p = gEngine.paths;
    free(p.longPath);
    free(p.shortPath);
    p.longPath = p.longEnd = p.shortPath = p.shortEnd = 0;
}

int BeginPath() {
    PathState& p = gEngine.paths;
    // Room for the root, every character of the name, a "_" per component and the separators.
    p.pathCapacity = p.rootLength + 2 * p.nameLength + 8;
    p.longPath = (char*)malloc(p.pathCapacity);
    p.shortPath = (char*)malloc(p.pathCapacity);
    if (!p.longPath || !p.shortPath) {
        ReleasePaths();
        return kResultRootMemory;
    }
    if (gEngine.member->volumeLabel) {  // volume labels are never applied
        ReleasePaths();
        return kResultVolumeLabel;
    }
    p.longPath[0] = 0;
    if (p.rootLength > 0) {
        strcpy(p.longPath, p.rootPath);
    }
    strcpy(p.shortPath, p.longPath);
    p.longEnd = p.longPath + strlen(p.longPath);
    p.shortEnd = p.shortPath + strlen(p.shortPath);
    return 0;
}

// What is at path: 0 a directory, 3 something else, -1 nothing. Only the kind is asked for (every
// member asks about its directories, and times would cost calls of their own); the attributes answer
// where the C library cannot (a drive root, a closing separator).
int FindDirectory(const char* path) {
    OsPathStatus found;
    if (OsStatPath(path, &found) == 0) {
        return (found.mode & kOsModeDirectory) ? 0 : 3;
    }
    uint32_t attributes = OsGetFileAttributes(path);
    if (attributes == kOsNoAttributes) {
        return -1;
    }
    return (attributes & 0x10) ? 0 : 3;
}

// Finds or creates the directory at path: 0 when it is there, 3 when it cannot be made or a file is
// in the way. No wildcard shortcut: an output name never holds "*" or "?", and a name with "[" must
// find its directory like any other.
int EnsureDirectory(char* path, int* created) {
    int found = FindDirectory(path);
    if (found >= 0) {
        return found;
    }
    if (OsMakeDirectory(path) != 0) {
        return 3;
    }
    *created = 1;
    return 0;
}

// A directory path has at most kMaxDirectoryPath characters (AddDirectory checks the long path, and
// the short one is never longer): it fits the known directories with its closing "/".
static_assert(kKnownDirectoriesSize > kMaxDirectoryPath + 1, "a directory path and its separator fit");

// Whether the directory path of n characters at path is a level of the known directories.
int IsKnownDirectory(const char* path, size_t n) {
    PathState& p = gEngine.paths;
    return n < p.knownLength && p.knownDirectories[n] == '/' && memcmp(p.knownDirectories, path, n) == 0;
}

// The directory path of n characters at path becomes the known directories.
void RememberDirectory(const char* path, size_t n) {
    PathState& p = gEngine.paths;
    memcpy(p.knownDirectories, path, n);
    p.knownDirectories[n] = '/';
    p.knownLength = n + 1;
}

int AddDirectory(const char* component) {
    PathState& p = gEngine.paths;
    int level = AppendComponent(&p.longEnd, component, 0);
    level &= AppendComponent(&p.shortEnd, component, IsShortNameVolume(p.longPath));
    int tooLong = p.longEnd - p.longPath > kMaxDirectoryPath;
    int result = 0;
    if (!level) {
        result = 3;
    } else if (tooLong) {
        result = 4;  // before anything is created at this level
    } else if (!IsTestOnlyRun()) {
        // A level of the known directories passed the link test in this run and is not asked again
        // while the members stay below it; a level the path reaches anew is tested. The test guards
        // against links that stand in the destination when the run reaches them: no test by name can
        // guard against another program that turns a folder into a link between the test and the
        // write (a test per member only narrowed that window), and this run makes no links.
        size_t n = (size_t)(p.shortEnd - p.shortPath);
        if (!IsKnownDirectory(p.shortPath, n)) {
            result = OsIsSymbolicLink(p.shortPath) ? 3 : EnsureDirectory(p.shortPath, &p.directoryCreated);
            if (result == 0) {
                RememberDirectory(p.shortPath, n);
            }
        }
    }
    if (result) {
        ReleasePaths();
        return result;
    }
    AppendSeparator(&p.longEnd);
    AppendSeparator(&p.shortEnd);
    return 0;
}

// The component after the last separator of a path.
char* LastComponent(char* path) {
    char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Cuts a path at kMaxPath characters. The guards hold for the name as cut: "dir/console.txt" cut to
// "dir/con" gets its "_", and the character that makes room for it comes off the end ("dir/_co"); a
// name that begins with "_" is never a device, and stays none after any cut. level: whether the final
// name named a level before the cut. Answers 0, 1 when the path was cut, 3 when the final name as it
// now stands names no level ("name/.." would be the parent directory, "name/ " the directory itself).
int CutPath(char* path, char** end, int level) {
    int cut = *end - path > kMaxPath;
    if (cut) {
        path[kMaxPath] = 0;
        char* last = LastComponent(path);
        GuardDeviceName(last);  // the buffer held more than kMaxPath + 1 bytes before the cut
        path[kMaxPath] = 0;
        *end = path + strlen(path);
        level = !NamesNoLevel(last);
    }
    return level ? cut : 3;
}

// 0, 1 when the path was cut, 3 (paths released) when the file name names no level.
int AddFileName(const char* component) {
    PathState& p = gEngine.paths;
    int r = CutPath(p.longPath, &p.longEnd, AppendComponent(&p.longEnd, component, 0));
    r |= CutPath(p.shortPath, &p.shortEnd, AppendComponent(&p.shortEnd, component, IsShortNameVolume(p.longPath)));
    if (r > 1) {
        ReleasePaths();
        return 3;
    }
    return r;
}

// Copies the short path into buffer (a name buffer of kNameSize bytes) and releases both paths.
int TakePath(char* buffer) {
    PathState& p = gEngine.paths;
    strncpy(buffer, p.shortPath, kNameSize - 1);
    buffer[kNameSize - 1] = 0;
    ReleasePaths();
    return 0;
}

// A trailing ";" followed by decimal digits only (possibly none) is a version suffix.
void CutVersionSuffix(char* semicolon) {
    if (semicolon && semicolon[1 + strspn(semicolon + 1, "0123456789")] == 0) {
        *semicolon = 0;
    }
}

}  // namespace

int IsDeviceName(const char* component) {
    // The base name up to the first dot, trailing spaces ignored, as Windows compares it.
    size_t n = strcspn(component, ".");
    while (n > 0 && component[n - 1] == ' ') {
        n--;
    }
    char base[8];
    if (n < 3 || n > 7) {
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        char c = component[i];
        base[i] = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    base[n] = 0;
    if (n == 3) {
        return strstr("CON PRN AUX NUL", base) != 0 && strchr(base, ' ') == 0;
    }
    if (n == 4) {
        // COM and LPT with a digit, or with the superscripts 1 to 3 (CP1252 B9, B2, B3).
        return (memcmp(base, "COM", 3) == 0 || memcmp(base, "LPT", 3) == 0) &&
               ((unsigned)(base[3] - '0') < 10 || strchr("\xB9\xB2\xB3", base[3]) != 0);
    }
    return strcmp(base, "CONIN$") == 0 || strcmp(base, "CONOUT$") == 0;
}

int MapOutputName(void) {
    PathState& p = gEngine.paths;
    char* name = gEngine.name;
    p.directoryCreated = 0;
    p.nameLength = (int32_t)strlen(name);
    int result = BuildOutputPath(0, kPathBegin);
    if (result) {
        return result;
    }

    char work[kNameSize + 2];  // one component and the room of a device guard
    char* w = work;
    char* semicolon = 0;
    int space = -1;  // what a space becomes; decided at the first space
    for (const char* s = name; *s; s++) {
        char c = *s;
        if (IsSeparator(c)) {
            *w = 0;
            if (!NamesNoLevel(work)) {
                result = BuildOutputPath(work, kPathAddDirectory);
                if (result > 1) {
                    return result;
                }
            }
            w = work;
            semicolon = 0;
            continue;
        }
        if ((unsigned char)c < 0x20) {
            continue;
        }
        if (strchr(":\"*<>?|", c)) {
            c = '_';  // no drive letters, streams or wildcards
        } else if (c == ' ') {
            // The stored name is relative: this asks about the current directory's volume.
            if (space < 0) {
                space = IsShortNameVolume(name) ? '_' : ' ';
            }
            c = (char)space;
        } else if (c == ';') {
            semicolon = w;
        }
        *w++ = c;
    }
    *w = 0;
    CutVersionSuffix(semicolon);

    if (p.nameLength > 0 && IsSeparator(name[p.nameLength - 1])) {  // a directory entry
        BuildOutputPath(name, kPathTake);
        if (!p.directoryCreated) {
            return 2;
        }
        unsigned attributes = gEngine.member->fileAttributes;
        if (attributes & 0x6F) {
            OsSetFileAttributes(name, attributes & 0x7F);
        }
        RestoreSecurity(name, gEngine.extraField, gEngine.extraFieldLength);
        return kResultDirectoryEntry;
    }
    if (BuildOutputPath(work, kPathAddFileName) > 1) {
        return 3;  // an empty final name, or one of dots and spaces
    }
    BuildOutputPath(name, kPathTake);
    return 0;
}

int SetRoot(char* folder) {
    PathState& p = gEngine.paths;
    p.rootLength = 0;
    if (!folder) {
        return 0;
    }
    int n = (int)strlen(folder);
    if (n == 0) {
        return 0;
    }
    int drive = IsDriveForm(folder);
    int removed = 0;
    if (IsSeparator(folder[n - 1])) {  // the caller's text loses its closing separator
        folder[--n] = 0;
        removed = 1;
    }
    int bareDrive = drive && n == 2;
    int created = 0;
    // Only the last level is created; a test run takes the root as its paths' start and makes nothing.
    if (!bareDrive && !IsTestOnlyRun() && EnsureDirectory(folder, &created)) {
        return 3;
    }
    char* root = (char*)malloc(n + 3);
    if (!root) {
        return kResultRootMemory;
    }
    memcpy(root, folder, n);
    if (bareDrive && !removed) {
        root[n++] = '.';  // "C:" is the current directory of drive C
    }
    root[n++] = '/';
    root[n] = 0;
    p.rootPath = root;
    p.rootLength = n;
    return 0;
}

int FreeRoot(void) {
    PathState& p = gEngine.paths;
    if (p.rootLength > 0) {
        free(p.rootPath);
        p.rootPath = 0;
        p.rootLength = 0;
    }
    return 0;
}

int BuildOutputPath(char* text, int mode) {
    switch (mode & 7) {
        case kPathSetRoot:
            return SetRoot(text);
        case kPathBegin:
            return BeginPath();
        case kPathAddDirectory:
            return AddDirectory(text);
        case kPathAddFileName:
            return AddFileName(text);
        case kPathTake:
            return TakePath(text);
        case kPathFreeRoot:
            return FreeRoot();
    }
    return 99;
}

void MapToShortName(const char* component, char** shortEnd) {
    char* start = *shortEnd;
    char* out = start;
    char* dot = 0;
    int leadingDot = 0;
    for (const char* c = component; *c; c++) {
        if (strchr("+,;=[]", *c)) {
            *out++ = '_';
            continue;
        }
        if (*c != '.') {
            *out++ = *c;
            continue;
        }
        if (out == start) {
            if (c[1] == 0) {
                continue;  // a lone final dot
            }
            if (c == component && c[1] == '.' && c[2] == 0) {
                *out++ = '.';  // ".." stays ".."
                c++;
            } else {
                *out++ = '_';  // a leading dot: "_" and, provisionally, the dot
                leadingDot = 1;
            }
        } else if (leadingDot) {
            // A second dot: the provisional one after the leading "_" goes, this one is the dot.
            leadingDot = 0;
            memmove(start + 1, start + 2, out - (start + 2));
            out--;
        }
        dot = out;
        *out++ = '_';
    }
    if (!dot) {
        // No dot: a last "_" serves as one when base and extension would not fit 8 characters otherwise.
        char* u = 0;
        for (char* q = start; q < out; q++) {
            if (*q == '_') {
                u = q;
            }
        }
        int before = u ? (int)(u - start) : 0;
        int after = u ? (int)(out - u - 1) : 0;
        if (u && (before < 8 ? before : 8) + (after < 3 ? after : 3) > 8) {
            dot = u;
        } else if (out - start > 8) {
            out = start + 8;
        }
    }
    if (dot) {
        *dot = '.';
        if (dot - start > 8) {
            int tail = (int)(out - dot) < 4 ? (int)(out - dot) : 4;  // the dot and at most 3 characters
            memmove(start + 8, dot, tail);
            dot = start + 8;
            out = dot + tail;
        } else if (out - dot > 4) {
            out = dot + 4;
        }
        if (dot > start && dot[-1] == ' ') {
            dot[-1] = '_';
        }
    }
    *out = 0;
    *shortEnd = out;
}

uint64_t FoldedPathKey(const char* path) {
    uint64_t key = 0xCBF29CE484222325u;
    for (const unsigned char* s = (const unsigned char*)path; *s; s++) {
        unsigned c = *s;
        if (c == '.' || c == ' ') {
            // Dots and blanks that end a component are no part of its name.
            const unsigned char* next = s;
            while (*next == '.' || *next == ' ') {
                next++;
            }
            if (!*next || IsSeparator((char)*next)) {
                s = next - 1;
                continue;
            }
        }
        if (c == '\\') {
            c = '/';
        } else if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c -= 0x20;
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {  // s and z with caron, oe
            c -= 0x10;
        } else if (c == 0xFF) {  // y with diaeresis
            c = 0x9F;
        }
        key = (key ^ c) * 0x100000001B3u;
    }
    return key;
}

int TestVolume(const char* path) {
#if !defined(_WIN32)
    // No drive roots: the POSIX layer's volume query fails, so a relative name's volume is unknown
    // without its full path, which would cost a getcwd for every member that asks (the space rule).
    if (path[0] != '/') {
        return 0;
    }
#endif
    VolumeCache& cache = gEngine.paths.volume;
    if (IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] && !IsSeparator(path[2])) {
        return 0;  // network
    }
    char full[kVolumeTextSize];
    if (!IsDriveForm(path)) {
        if (!OsGetFullPathName(path, full, sizeof full)) {
            return 0;
        }
        path = full;
    }
    if (cache.driveRoot[0] && cache.driveRoot[0] == path[0] && cache.driveRoot[1] == path[1]) {
        return 1;
    }
    cache.driveRoot[0] = path[0];
    cache.driveRoot[1] = path[1];
    cache.driveRoot[2] = '/';
    cache.driveRoot[3] = 0;
    uint32_t maxComponent = 0;
    uint32_t flags = 0;
    char fsName[kVolumeTextSize];
    if (!OsGetVolumeInformation(cache.driveRoot, &maxComponent, &flags, fsName, sizeof fsName)) {
        cache.driveRoot[0] = 0;
        return 0;
    }
    cache.shortNames = maxComponent <= 12;
    for (char* q = fsName; *q; q++) {
        if (*q >= 'a' && *q <= 'z') {
            *q -= 32;
        }
    }
    // "FAT" on three characters: FAT12, FAT16, FAT32 all store local times.
    cache.localTime = !strncmp(fsName, "VFAT", 4) || !strncmp(fsName, "HPFS", 4) || !strncmp(fsName, "FAT", 3);
    return 1;
}

int IsShortNameVolume(const char* path) {
    return TestVolume(path) && gEngine.paths.volume.shortNames;
}

int UsesLocalTime(const char* path) {
    return TestVolume(path) && gEngine.paths.volume.localTime;
}
