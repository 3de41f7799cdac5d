// zavvo-unsfx: lists, tests or extracts a self-extracting file (or a plain .zip) on Linux with the same
// engine the Windows stub runs, or tells what such a file will do (--info). The engine works in code
// page 1252 and builds every output path below its destination root. Like the stub, the program gives
// it the destination's full path, so the 257/259-character limits and cuts fall where the stub's do;
// only a folder whose path code page 1252 cannot hold, or that is too long for any member, is entered
// and given as "./".
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/name_match.h"
#include "engine/zip_records.h"
#include "tools/common/password_input.h"
#include "tools/common/path_text.h"
#include "tools/common/standard_streams.h"
#include "tools/common/text_cp1252.h"
#include "tools/common/zip_directory.h"
#include "tools/unsfx/file_info.h"
#include "tools/unsfx/terminal_host.h"
#include "tools/unsfx/unsfx_options.h"
#include "tools/unsfx/unsfx_system.h"

namespace {

enum : unsigned {
    kRootPathMax = 257,  // the engine's longest folder path
};

// --- Member operands -------------------------------------------------------------------------------

// A name with its pattern characters made plain.
std::string PlainPattern(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    return pattern;
}

// The engine's include list from the MEMBER operands, matched against the names of the archive's
// directory: an operand that is a member's name is that member, the name of a folder member ("dati"
// of "dati/") that folder and everything below it, anything else a pattern. Operands that take no
// member are collected in *unmatched (as given).
struct MemberSelection {
    bool given = false;                 // MEMBER operands were given: only what they take is wanted
    std::vector<std::string> patterns;  // code page 1252
    std::vector<const char*> list;      // null-terminated, into patterns
    std::vector<std::string> unmatched;
};

void SelectMembers(const std::vector<std::string>& operands,
                   const std::vector<std::string>& names,
                   MemberSelection* s) {
    s->given = !operands.empty();
    for (const std::string& operand : operands) {
        std::string name, bad;
        if (!ConvertUtf8ToCp1252(operand, &name, &bad)) {
            s->unmatched.push_back(operand);  // no member name of the engine holds such a character
            continue;
        }
        std::vector<std::string> taken;
        for (const std::string& n : names) {
            if (n == name) {
                taken = {PlainPattern(name)};
                break;
            }
            if (n == name + "/") {
                taken = {PlainPattern(n), PlainPattern(n) + "*"};
            }
        }
        if (taken.empty()) {
            taken = {name};
        }
        bool any = false;
        for (const std::string& n : names) {
            for (const std::string& pattern : taken) {
                any = any || MatchNamePattern(pattern.c_str(), n.c_str());
            }
        }
        if (!any) {
            s->unmatched.push_back(operand);
        }
        s->patterns.insert(s->patterns.end(), taken.begin(), taken.end());
    }
    for (const std::string& pattern : s->patterns) {
        s->list.push_back(pattern.c_str());
    }
    s->list.push_back(nullptr);
}

bool IsSelected(const MemberSelection& s, const std::string& name) {
    for (const std::string& pattern : s.patterns) {
        if (MatchNamePattern(pattern.c_str(), name.c_str())) {
            return true;
        }
    }
    return !s.given;
}

void WarnUnmatched(const MemberSelection& s) {
    for (const std::string& operand : s.unmatched) {
        fprintf(stderr, "%s: warning: no member is named or matches %s\n", kProgram, operand.c_str());
    }
}

// The archive's directory as the listing reads it; false with the message printed.
bool ReadDirectoryOf(const std::string& path, ZipDirectoryInfo* info, int* result) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, path.c_str(), strerror(errno));
        *result = kResultNotFound;
        return false;
    }
    std::string error;
    bool ok = ReadZipDirectory(file, info, &error);
    fclose(file);
    if (!ok) {
        fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), error.c_str());
        *result = kResultError;
    }
    return ok;
}

// --- Listing -------------------------------------------------------------------------------------

std::string MethodName(unsigned method) {
    if (method == kMethodStored) {
        return "Stored";
    }
    if (method == kMethodDeflate) {
        return "Deflate";
    }
    // A method without a name here shows its number, so method 12 is listed as "m12".
    return "m" + std::to_string(method);
}

int ListArchive(const Arguments& a) {
    ZipDirectoryInfo info;
    int result = 0;
    if (!ReadDirectoryOf(a.file, &info, &result)) {
        return result;
    }
    std::vector<std::string> names;
    for (const ZipMemberInfo& m : info.members) {
        names.push_back(EngineMemberName(m));
    }
    MemberSelection selection;
    SelectMembers(a.members, names, &selection);
    WarnUnmatched(selection);
    printf("    Length      Packed  Method   Date       Time      CRC-32    Enc  Name\n");
    printf("----------  ----------  -------  ---------- --------  --------  ---  ----\n");
    unsigned long long length = 0, packed = 0;
    size_t listed = 0;
    for (size_t i = 0; i < info.members.size(); ++i) {
        const ZipMemberInfo& m = info.members[i];
        if (!IsSelected(selection, names[i])) {
            continue;
        }
        std::string when = FormatDosDateTime(m.dosDateTime);
        printf("%10u  %10u  %-7s  %s  %08x  %-3s  %s\n", m.size, m.compressedSize, MethodName(m.method).c_str(),
               when.c_str(), m.crc, (m.flags & kFlagEncrypted) ? "yes" : "-", ShowableName(names[i].c_str()).c_str());
        length += m.size;
        packed += m.compressedSize;
        listed++;
    }
    printf("----------  ----------                                          ----\n");
    printf("%10llu  %10llu                                          %zu member%s\n", length, packed, listed,
           listed == 1 ? "" : "s");
    return selection.unmatched.empty() ? 0 : kResultWarning;
}

// --- Extraction ----------------------------------------------------------------------------------

bool MakeFolders(const std::string& path) {
    // Makes each leading part of the path in turn: "out/a" gives "out", then "out/a", and the loop
    // ends when start reaches 6. An absolute path yields an empty first part, which is skipped.
    // After a failure, errno still holds the cause for the caller's message, and folders already
    // made stay.
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        // EEXIST is no failure here, though the existing thing may be a plain file; the check
        // after the loop settles that for the full path.
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    struct stat st;
    // stat follows links, so a symbolic link to a folder is accepted as the destination.
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;  // mkdir's EEXIST would read "File exists"
        return false;
    }
    return true;
}

// The archive's name for the engine, in code page 1252. A path that 1252 cannot hold, that the
// engine would read as a pattern or as another file (Windows drops a name's closing dot), or that is
// too long goes through the descriptor already open.
std::string EngineArchivePath(const std::string& file, int fd) {
    char absolute[PATH_MAX];
    std::string cp1252, bad;
    if (realpath(file.c_str(), absolute) && ConvertUtf8ToCp1252(absolute, &cp1252, &bad) &&
        cp1252.find_first_of("*?[\\") == std::string::npos && cp1252.size() < kNameSize &&
        SystemReadsPathAsWritten(file)) {
        return cp1252;
    }
    return ArchivePathForEngine(file, fd);
}

// Several codes share one text, such as the four for memory; the caller prints the number beside
// it to tell them apart. Codes not named here fall to the plain "error".
const char* DescribeResult(int r) {
    switch (r) {
        case kResultWarning:
            return "warning (empty archive, a name cut, or some members skipped for a wrong password)";
        case kResultError:
            return "error: a member could not be extracted (damaged data, or a file or folder that cannot be made)";
        case kResultSevere:
            return "severe error: the archive's directory is damaged";
        case kResultNoMemory:
        case kResultPasswordMemory:
        case kResultInflateMemory:
        case kResultRootMemory:
            return "out of memory";
        case kResultNotFound:
            return "the archive cannot be found or opened";
        case kResultNothingSelected:
            return "nothing to extract";
        case kResultCreateFailed:
            return "a file cannot be created or written";
        case kResultEarlyEnd:
            return "the archive ends early";
        case kResultCancelled:
            return "cancelled";
        case kResultUnsupported:
            return "members skipped: not supported (version, system or method)";
        case kResultWrongPassword:
            return "wrong password";
        case kResultBadMethod:
            return "unknown compression method";
        default:
            return "error";
    }
}

bool LoadPasswordFile(const std::string& path) {
    std::string utf8, error, bad;
    if (!ReadPasswordFile(path, &utf8, &error)) {
        fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return false;
    }
    // Set only once the file has been read; a failed read leaves the terminal state untouched and
    // ends the program with kExitPasswordFile.
    gTerminal.passwordFromFile = true;
    // An "é" arrives as the two bytes C3 A9 and becomes the single byte E9. One character outside
    // code page 1252 makes the whole password stay in UTF-8, never a mixture.
    if (!ConvertUtf8ToCp1252(utf8, &gTerminal.passwordText, &bad)) {
        gTerminal.passwordText = utf8;  // archives written on Linux use the UTF-8 bytes themselves
    }
    // Only the local copy is wiped; the engine's run still needs the one in gTerminal.
    WipeText(&utf8);
    return true;
}

// The real cause of a failed creation or write, from the operating-system layer's last failure.
void ReportFailureCause(int result) {
    const char* path = nullptr;
    int error = LastFailureOfWrite(&path);
    if (error == 0 || (result != kResultCreateFailed && result != kResultError && result != kResultSevere)) {
        return;
    }
    const std::string& root = gTerminal.nativeRoot;
    const char* relative = path[0] == '.' && path[1] == '/' ? path + 2 : path;
    if (!root.empty() && strncmp(path, root.c_str(), root.size()) == 0) {
        relative = path + root.size();
    }
    // ELOOP: the engine refused a symbolic link in the way (it never writes through one).
    const char* cause =
        error == ELOOP ? "a symbolic link is there; nothing is written through a link" : strerror(error);
    fprintf(stderr, "%s: cannot create or write %s%s: %s\n", kProgram, gTerminal.shownFolder.c_str(), relative, cause);
}

// The destination's full path, as a path of the file system (not resolved when it does not exist).
std::string FullPath(const std::string& directory) {
    char resolved[PATH_MAX];
    if (realpath(directory.c_str(), resolved)) {
        return resolved;
    }
    if (directory[0] == '/') {
        return directory;
    }
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + directory : directory;
}

// The engine's root: the destination's full path in code page 1252 with one closing "/", as the
// stub gives its folder. Empty when the engine cannot take that path: a character outside code page
// 1252, a "\" (a separator to the engine) or a wildcard, a path the system reads as another folder
// (on Windows, a name with a closing dot), or more than the 257 characters a folder
// path may have, which would leave no room for any member. "/" itself is none either: the engine
// takes the closing separator off its root, and nothing would be left.
std::string EngineRoot(const std::string& fullPath) {
    std::string cp1252, bad;
    if (!ConvertUtf8ToCp1252(fullPath, &cp1252, &bad) || cp1252.find_first_of("*?\\") != std::string::npos ||
        cp1252.size() > kRootPathMax || cp1252 == "/" || !SystemReadsPathAsWritten(fullPath)) {
        return "";
    }
    return cp1252 + "/";
}

void ReportUnanswered(void) {
    if (gTerminal.unanswered == 0 || gTerminal.interrupted) {
        return;
    }
    fprintf(stderr,
            "%s: no answer came (standard input ended): %d existing file%s kept; -o overwrites existing files, "
            "-n keeps them without asking\n",
            kProgram, gTerminal.unanswered, gTerminal.unanswered == 1 ? "" : "s");
}

int ExtractFile(const Arguments& a) {
    if (!a.passwordFile.empty() && !LoadPasswordFile(a.passwordFile)) {
        return kExitPasswordFile;
    }
    MemberSelection selection;
    if (!a.members.empty()) {
        ZipDirectoryInfo info;
        int result = 0;
        if (!ReadDirectoryOf(a.file, &info, &result)) {
            return result;
        }
        std::vector<std::string> names;
        for (const ZipMemberInfo& m : info.members) {
            names.push_back(EngineMemberName(m));
        }
        SelectMembers(a.members, names, &selection);
        WarnUnmatched(selection);
    }
    int fd = open(a.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, a.file.c_str(), strerror(errno));
        return kResultNotFound;
    }
    std::string archive = EngineArchivePath(a.file, fd);
    if (!a.test && !MakeFolders(a.directory)) {
        fprintf(stderr, "%s: cannot use the folder %s: %s\n", kProgram, a.directory.c_str(), strerror(errno));
        close(fd);
        return kResultSevere;
    }
    std::string full = FullPath(a.directory);
    std::string root = EngineRoot(full);
    gTerminal.nativeRoot = root.empty() ? "" : full + "/";
    if (root.empty()) {
        // The engine cannot name the folder itself: it works below it, from inside.
        root = "./";
        if (!a.test && chdir(a.directory.c_str()) != 0) {
            fprintf(stderr, "%s: cannot use the folder %s: %s\n", kProgram, a.directory.c_str(), strerror(errno));
            close(fd);
            return kResultSevere;
        }
    }
    gTerminal.engineRoot = root;
    gTerminal.quiet = a.quiet;
    gTerminal.testing = a.test;
    gTerminal.shownFolder = a.directoryGiven ? a.directory + (a.directory.back() == '/' ? "" : "/") : "";
    std::vector<char> rootText(root.begin(), root.end());
    rootText.push_back(0);  // SetRoot removes the closing "/" in place
    std::string messageName = archive;
    ResetEngine(&kTerminalCallbacks);
    EngineOptions* options = EngineRunOptions();
    // A test run maps every name below the same root, so its answer is the extraction's; it only
    // creates nothing.
    options->destinationFolder = rootText.data();
    options->testOnly = a.test ? 1 : 0;
    options->neverOverwrite = a.never ? 1 : 0;
    options->alwaysOverwrite = a.overwrite ? 1 : 0;
    options->quietLevel = 1;
    options->processAll = 1;
    options->extract = 1;
    options->archiveFileName = archive.c_str();
    options->messageArchiveName = messageName.c_str();
    if (selection.given) {
        // Operands that take nothing leave an empty list, which the count of 1 makes match nothing.
        options->includeList = selection.list.data();
        options->includeCount = std::max<unsigned>(1, static_cast<unsigned>(selection.patterns.size()));
    }
    memset(&gHost, 0, sizeof gHost);
    ClearFailureOfWrite();
    CatchInterrupt();
    int result = ExtractArchive();
    ReleaseInterrupt();
    close(fd);
    if (!a.quiet) {
        if (a.test) {
            printf("%s: %d member%s tested without error in %s\n", kProgram, gTerminal.extractedMembers,
                   gTerminal.extractedMembers == 1 ? "" : "s", a.file.c_str());
        } else {
            printf("%s: %d member%s extracted into %s\n", kProgram, gTerminal.extractedMembers,
                   gTerminal.extractedMembers == 1 ? "" : "s", a.directory.c_str());
        }
    }
    if (result != 0) {
        ReportFailureCause(result);
        fprintf(stderr, "%s: %s (result %d)\n", kProgram, DescribeResult(result), result);
    }
    ReportUnanswered();
    // Warnings of the program's own raise the result as the engine's combine: the larger one stays.
    if ((gTerminal.unanswered > 0 || !selection.unmatched.empty()) && result < kResultWarning) {
        result = kResultWarning;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardStreams();  // a closed standard input reads as no answer, never as the archive
    Arguments arguments;
    int parsed = ParseArguments(argc, argv, &arguments);
    if (parsed != 0) {
        return parsed < 0 ? 0 : parsed;
    }
    if (arguments.info) {
        return PrintFileInfo(arguments.file, arguments.json);
    }
    return arguments.list ? ListArchive(arguments) : ExtractFile(arguments);
}
