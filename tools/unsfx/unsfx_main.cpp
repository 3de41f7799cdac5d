// zavvo-unsfx: lists or extracts a self-extracting file (or a plain .zip) on Linux with the same
// engine the Windows stub runs. The engine works in code page 1252 and builds every output path
// below its destination root; the program changes into the destination folder and gives the engine
// "./" as root, so the folder's own name never has to fit code page 1252 or the 259-character paths.
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/driver.h"
#include "engine/name_charset.h"
#include "engine/zip_records.h"
#include "tools/common/password_input.h"
#include "tools/common/standard_streams.h"
#include "tools/common/text_cp1252.h"
#include "tools/common/zip_directory.h"
#include "tools/unsfx/terminal_host.h"
#include "zavvo_version.h"

namespace {

const char kProgram[] = "zavvo-unsfx";
const char kVersion[] = ZAVVO_VERSION;  // the CMake project version

// Exit statuses of the program itself; every other status is the engine's result code.
enum : int {
    kExitUsage = 2,          // wrong command line (as the builder's; the engine's 2 needs a run)
    kExitPasswordFile = 66,  // the password file cannot be read
};

const char kUsage[] =
    "Usage: zavvo-unsfx [-l | -t] [-q] [-d DIR] [-o | -n] [--password-file FILE] FILE\n"
    "Lists, tests or extracts a Zavvo self-extracting archive (or any plain .zip file) with the\n"
    "extraction engine of the Windows stub.\n"
    "  -l                    list the members: size, packed size, method, date and time, CRC-32,\n"
    "                        encryption, name\n"
    "  -t                    test: decode every member and check its CRC-32, write nothing\n"
    "  -q                    quiet: no line per member and no summary; errors still show\n"
    "  -d DIR                extract into DIR (made when missing; default: the current folder)\n"
    "  -o                    overwrite existing files without asking\n"
    "  -n                    never overwrite existing files\n"
    "  --password-file FILE  password of encrypted members: the first line of FILE (at most\n"
    "                        1,024 bytes)\n"
    "                        (without it the password is asked on the terminal, without echo)\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "Without -o or -n the program asks before it replaces a file: answer y, n, A (all) or N (none)\n"
    "on standard input; no answer keeps the file. Messages and questions go to standard error.\n"
    "\n"
    "Exit status: the engine's result code: 0 success; 1 warning (empty archive, a name cut, some\n"
    "members skipped for a wrong password); 2 error, the run went on (damaged archive or data, CRC\n"
    "error); 3 severe error; 4, 5, 6, 10 out of memory; 9 the archive cannot be found or opened;\n"
    "11 nothing to extract; 50 a file cannot be created or written (disk full); 51 the archive ends\n"
    "early; 80 cancelled (Ctrl-C); 81 members skipped as unsupported; 82 wrong password for every\n"
    "encrypted member; 220 unknown compression method. The program's own: 2 wrong usage (nothing\n"
    "run), 66 the password file cannot be read. Listing: 0, 9, or 2 when FILE is no readable ZIP\n"
    "archive. Testing (-t): the engine's result code, as for an extraction.\n";

struct Arguments {
    bool list = false;
    bool test = false;
    bool quiet = false;
    bool directoryGiven = false;
    std::string directory = ".";
    bool overwrite = false;
    bool never = false;
    std::string passwordFile;
    std::string file;
};

int FailUsage(const std::string& text) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, text.c_str(), kProgram);
    return kExitUsage;
}

// The option getopt stopped at, as the user wrote it.
std::string BadOption(char** argv, int at) {
    std::string written = at > 0 ? argv[at - 1] : "";
    if (optopt != 0 && (written.size() < 2 || written[1] != '-')) {
        return std::string("-") + static_cast<char>(optopt);
    }
    return written.substr(0, written.find('='));
}

// Returns 0 to go on, -1 after --help or --version, or kExitUsage.
int ParseArguments(int argc, char** argv, Arguments* a) {
    enum { kOptPasswordFile = 1000, kOptVersion };
    const struct option longOptions[] = {
        {"password-file", required_argument, nullptr, kOptPasswordFile},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kOptVersion},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":ltqd:onh", longOptions, nullptr)) != -1) {
        switch (c) {
            case 'l':
                a->list = true;
                break;
            case 't':
                a->test = true;
                break;
            case 'q':
                a->quiet = true;
                break;
            case 'd':
                a->directory = optarg;
                a->directoryGiven = true;
                break;
            case 'o':
                a->overwrite = true;
                break;
            case 'n':
                a->never = true;
                break;
            case kOptPasswordFile:
                a->passwordFile = optarg;
                break;
            case 'h':
                fputs(kUsage, stdout);
                return -1;
            case kOptVersion:
                printf("%s %s\n", kProgram, kVersion);
                return -1;
            case ':':
                return FailUsage("option " + BadOption(argv, optind) + " needs a value");
            default:
                return FailUsage("unknown option " + BadOption(argv, optind));
        }
    }
    if (optind + 1 != argc) {
        return FailUsage(optind == argc ? "expected a FILE"
                                        : "expected one FILE, not also " + std::string(argv[optind + 1]));
    }
    if (a->list && a->test) {
        return FailUsage("-l and -t exclude each other");
    }
    if (a->overwrite && a->never) {
        return FailUsage("-o and -n exclude each other");
    }
    if (a->directory.empty()) {
        return FailUsage("-d needs a folder");
    }
    a->file = argv[optind];
    return 0;
}

// --- Listing -------------------------------------------------------------------------------------

std::string MethodName(unsigned method) {
    if (method == kMethodStored) {
        return "Stored";
    }
    if (method == kMethodDeflate) {
        return "Deflate";
    }
    return "m" + std::to_string(method);
}

// The member name as the engine extracts it: the same conversion, then UTF-8 for the terminal.
std::string ListedName(const ZipMemberInfo& m) {
    std::string name = m.name;
    name.push_back(0);
    unsigned host = m.madeByHost > unsigned{kHostMax} ? unsigned{kHostMax} : m.madeByHost;
    ConvertArchiveName(&name[0], static_cast<unsigned>(name.size()), m.flags,
                       kNameMadeByField | (host << 8) | m.madeByVersion);
    return ShowableName(name.c_str());
}

int ListArchive(const Arguments& a) {
    FILE* file = fopen(a.file.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, a.file.c_str(), strerror(errno));
        return kResultNotFound;
    }
    ZipDirectoryInfo info;
    std::string error;
    bool ok = ReadZipDirectory(file, &info, &error);
    fclose(file);
    if (!ok) {
        fprintf(stderr, "%s: %s: %s\n", kProgram, a.file.c_str(), error.c_str());
        return kResultError;
    }
    printf("    Length      Packed  Method   Date       Time      CRC-32    Enc  Name\n");
    printf("----------  ----------  -------  ---------- --------  --------  ---  ----\n");
    unsigned long long length = 0, packed = 0;
    for (const ZipMemberInfo& m : info.members) {
        std::string when = FormatDosDateTime(m.dosDateTime);
        printf("%10u  %10u  %-7s  %s  %08x  %-3s  %s\n", m.size, m.compressedSize, MethodName(m.method).c_str(),
               when.c_str(), m.crc, (m.flags & kFlagEncrypted) ? "yes" : "-", ListedName(m).c_str());
        length += m.size;
        packed += m.compressedSize;
    }
    printf("----------  ----------                                          ----\n");
    printf("%10llu  %10llu                                          %zu member%s\n", length, packed,
           info.members.size(), info.members.size() == 1 ? "" : "s");
    return 0;
}

// --- Extraction ----------------------------------------------------------------------------------

bool MakeFolders(const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        start = slash + 1;
    }
    struct stat st;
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
// engine would read as a pattern, or that is too long goes through the descriptor already open.
std::string EngineArchivePath(const std::string& file, int fd) {
    char absolute[PATH_MAX];
    std::string cp1252, bad;
    if (realpath(file.c_str(), absolute) && ConvertUtf8ToCp1252(absolute, &cp1252, &bad) &&
        cp1252.find_first_of("*?[\\") == std::string::npos && cp1252.size() < kNameSize) {
        return cp1252;
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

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
    gTerminal.passwordFromFile = true;
    if (!ConvertUtf8ToCp1252(utf8, &gTerminal.passwordText, &bad)) {
        gTerminal.passwordText = utf8;  // archives written on Linux use the UTF-8 bytes themselves
    }
    WipeText(&utf8);
    return true;
}

// The real cause of a failed creation or write, from the operating-system layer's last failure.
void ReportFailureCause(int result) {
    const char* path = nullptr;
    int error = LastWriteFailure(&path);
    if (error == 0 || (result != kResultCreateFailed && result != kResultError && result != kResultSevere)) {
        return;
    }
    const char* relative = path[0] == '.' && path[1] == '/' ? path + 2 : path;
    // ELOOP: the engine refused a symbolic link in the way (it never writes through one).
    const char* cause =
        error == ELOOP ? "a symbolic link is there; nothing is written through a link" : strerror(error);
    fprintf(stderr, "%s: cannot create or write %s%s: %s\n", kProgram, gTerminal.shownFolder.c_str(), relative, cause);
}

int ExtractFile(const Arguments& a) {
    if (!a.passwordFile.empty() && !LoadPasswordFile(a.passwordFile)) {
        return kExitPasswordFile;
    }
    int fd = open(a.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, a.file.c_str(), strerror(errno));
        return kResultNotFound;
    }
    std::string archive = EngineArchivePath(a.file, fd);
    if (!a.test && (!MakeFolders(a.directory) || chdir(a.directory.c_str()) != 0)) {
        fprintf(stderr, "%s: cannot use the folder %s: %s\n", kProgram, a.directory.c_str(), strerror(errno));
        close(fd);
        return kResultSevere;
    }
    gTerminal.quiet = a.quiet;
    gTerminal.testing = a.test;
    gTerminal.shownFolder = a.directoryGiven && !a.test ? a.directory + (a.directory.back() == '/' ? "" : "/") : "";
    char root[] = "./";  // SetRoot removes the closing "/" in place
    std::string messageName = archive;
    ResetEngine(&kTerminalCallbacks);
    EngineOptions* options = EngineRunOptions();
    options->destinationFolder = a.test ? nullptr : root;
    options->testOnly = a.test ? 1 : 0;
    options->neverOverwrite = a.never ? 1 : 0;
    options->alwaysOverwrite = a.overwrite || a.test ? 1 : 0;
    options->quietLevel = 1;
    options->processAll = 1;
    options->extract = a.test ? 0 : 1;
    options->archiveFileName = archive.c_str();
    options->messageArchiveName = messageName.c_str();
    memset(&gHost, 0, sizeof gHost);
    ClearWriteFailure();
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
    return arguments.list ? ListArchive(arguments) : ExtractFile(arguments);
}
