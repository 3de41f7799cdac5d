// Folder sources are walked here and written by the archive writer (zip_writer.h) into a file without
// a name, then copied behind the stub and the block; .zip sources are read with the tools' own
// directory reader where they were copied.
#include "tools/mksfx/zip_input.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <linux/msdos_fs.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/zip_records.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/zip_writer.h"

namespace {

// Supplies the ZIP archive that stands at a given offset of an output file, and checks it. A
// folder is walked into a sorted list of entries, the list is held against the format's limits,
// and it is then packed into a nameless temporary file whose bytes are copied to the offset. An
// archive that was copied there ready-made is instead read back, and its start and directory
// position are compared with that offset. Members from its directory can then be tested one by one
// for what the stub is unable to extract, with a printable name for the message.
enum : unsigned {
    kMaxEntries = 65535,         // the end record's 16-bit count; more needs ZIP64 records
    kHighestNeededVersion = 20,  // the engine skips members that need a later version
    kVmsHighestVersion = 42,     // ... or, written on VMS, a version above 4.2
    kFlagStrongEncryption = 0x0040,
    kMethodAes = 99,
    kExtendedTimestampModTime = 0x01,
};
const uint64_t kMemberSizeLimit = 0xFFFFFFFFull;  // a 32-bit size of all ones defers to ZIP64

enum : uint32_t {
    kDosReadOnly = 0x01,
    kDosHidden = 0x02,
    kDosSystem = 0x04,
    kDosDirectory = 0x10,
};

// Version-control folders and files, matched on the last path component at any depth.
const char* const kVcsNames[] = {
    ".git",   ".gitignore",  ".gitattributes", ".gitmodules", ".svn",     ".hg",       ".hgignore",  ".hgtags",
    ".hgsub", ".hgsubstate", ".bzr",           ".bzrignore",  ".bzrtags", "CVS",       ".cvsignore", "RCS",
    "SCCS",   "_darcs",      ".arch-ids",      "{arch}",      ".pijul",   ".fslckout", "_FOSSIL_",   ".repo",
};

bool HasSignature(const uint8_t* p, uint8_t third, uint8_t fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// --- Folder walk ---------------------------------------------------------------------------------

// FAT file systems keep the DOS attributes; elsewhere only read-only is known, from the mode. The
// archive bit, which every new or changed file gets, says nothing of the file and is not carried
// (the Windows builder leaves it out too, so a tree gives the same bytes on both). fd: the entry
// opened for reading (the ioctl fails off FAT), or -1.
uint32_t ReadDosAttributes(int fd, const struct stat& st) {
    uint32_t attributes = S_ISDIR(st.st_mode) ? uint32_t{kDosDirectory} : 0u;
    if (!(st.st_mode & S_IWUSR)) {
        attributes |= kDosReadOnly;
    }
    uint32_t fat = 0;
    if (fd >= 0 && ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
        attributes |= fat & (kDosReadOnly | kDosHidden | kDosSystem);
    }
    return attributes;
}

struct WalkState {
    const FolderWalkOptions* options;
    std::string realFolder;                       // the folder's real path: links must stay below it
    std::set<std::pair<dev_t, ino_t>> ancestors;  // folders on the current path: a link back is a loop
    std::vector<SourceEntry>* entries;
    std::vector<std::string>* warnings;
    std::string* error;
    std::vector<std::string> badLinks;  // every link that cannot be packed: all are reported, then the walk fails
};

bool IsExcluded(const WalkState& walk, const std::string& relative, const std::string& component) {
    if (walk.options->excludeVcs) {
        for (const char* vcs : kVcsNames) {
            if (component == vcs) {
                return true;
            }
        }
    }
    // With flags 0 a * also matches slashes, so "*.o" leaves out "src/a.o". The pattern must match
    // the whole relative path: "build" leaves out the top-level build but not "src/build". Folders
    // are compared without their final slash, so "build/" does not match the folder build.
    for (const std::string& pattern : walk.options->excludes) {
        if (fnmatch(pattern.c_str(), relative.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// Comparing the beginning is not enough: "/src2/a" starts with "/src", but the character after it
// is '2' and not a slash. The root needs its own case because its name already ends in the slash.
bool IsBelow(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// A symbolic link is followed when it leads inside the folder, or when the user allowed the outside.
// A link that cannot be followed is noted and left out, so that one run names every such link.
bool CheckLink(WalkState* walk, const std::string& path) {
    char target[PATH_MAX];
    if (!realpath(path.c_str(), target)) {
        walk->badLinks.push_back("cannot read " + path + ": a symbolic link that leads nowhere (" + strerror(errno) +
                                 ")");
        return false;
    }
    if (!walk->options->followOutsideLinks && !IsBelow(target, walk->realFolder)) {
        walk->badLinks.push_back(path + " is a symbolic link to " + target +
                                 ", outside SOURCE; give --follow-outside-links to pack what it leads to");
        return false;
    }
    return true;
}

// Declared ahead because AddSourceEntry and WalkFolder call each other, once for each level of
// folders.
bool WalkFolder(WalkState* walk, const std::string& path, const std::string& prefix);

bool AddSourceEntry(WalkState* walk, const std::string& path, const std::string& name) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !CheckLink(walk, path)) {
        return true;  // the walk goes on to find the other bad links; it fails at its end
    }
    if (stat(path.c_str(), &st) != 0) {
        *walk->error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (walk->ancestors.count({st.st_dev, st.st_ino})) {
            walk->warnings->push_back("left out " + path + ": a link back to a folder that contains it");
            return true;
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        walk->entries->push_back({path, name + "/", st, ReadDosAttributes(fd, st)});
        if (fd >= 0) {
            close(fd);
        }
        return WalkFolder(walk, path, name + "/");
    }
    if (!S_ISREG(st.st_mode)) {
        walk->warnings->push_back("left out " + path + ": not a regular file or folder");
        return true;
    }
    // Opened once: to find now that it can be read, and for its DOS attributes.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *walk->error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    walk->entries->push_back({path, name, st, ReadDosAttributes(fd, st)});
    close(fd);
    return true;
}

bool WalkFolder(WalkState* walk, const std::string& path, const std::string& prefix) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        *walk->error = "cannot read the folder " + path + ": " + strerror(errno);
        return false;
    }
    struct stat self;
    fstat(dirfd(dir), &self);
    std::vector<std::string> names;
    // All names are collected and the folder is closed before anything below it is visited, so
    // deep trees do not hold one open descriptor per level.
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) {
            names.push_back(d->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());  // bytewise: the same order on every machine and locale
    // The folder must be registered before its entries are visited, or a link back to it would not
    // be noticed. It is removed again on failure too, since the loop leaves by break and not by
    // return.
    walk->ancestors.insert({self.st_dev, self.st_ino});
    bool ok = true;
    for (const std::string& n : names) {
        // An excluded folder is never handed on, so everything below it is left out as well,
        // without being read.
        if (IsExcluded(*walk, prefix + n, n)) {
            continue;
        }
        if (!AddSourceEntry(walk, path + "/" + n, prefix + n)) {
            ok = false;
            break;
        }
    }
    walk->ancestors.erase({self.st_dev, self.st_ino});
    return ok;
}

// --- Packing -------------------------------------------------------------------------------------

// DOS date and time in UTC, held to the range DOS can express (1980 to 2107).
void ToDosDateTime(time_t t, uint16_t* date, uint16_t* time) {
    // As an example, 2024-03-01 12:34:56 UTC gives the date (44 << 9) | (3 << 5) | 1 = 22625 and
    // the time (12 << 11) | (34 << 5) | 28 = 25692. An odd second is rounded down, as the time
    // counts in steps of two.
    struct tm tm;
    if (!gmtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        *time = 0;
        return;
    }
    // tm_year counts from 1900, so 207 is 2107, and 127 is the largest year the seven bits can
    // hold. Later times become 2107-12-31 23:59:58.
    if (tm.tm_year > 207) {
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Folders and files with an execute bit 0755, other files 0644; no write bits when read-only.
uint32_t NormalisedMode(const struct stat& st) {
    uint32_t mode = S_ISDIR(st.st_mode) ? (S_IFDIR | 0755) : (st.st_mode & 0111) ? (S_IFREG | 0755) : (S_IFREG | 0644);
    if (!(st.st_mode & S_IWUSR)) {
        // Turns 0755 into 0555 and 0644 into 0444.
        mode &= ~0222u;
    }
    return mode;
}

// Names on Linux are UTF-8 by convention: names outside ASCII are stored as UTF-8 with the UTF-8
// flag, which the engine decodes to code page 1252. Other bytes are stored as they are. The characters
// the stub cannot write are reported by the engine check.
bool ChooseUtf8Name(const SourceEntry& e, std::vector<std::string>* warnings) {
    std::string cp1252;
    std::string bad;
    bool nonAscii = std::any_of(e.name.begin(), e.name.end(), [](char c) { return (c & 0x80) != 0; });
    // The conversion is run for its verdict and the converted bytes are dropped. The test depends
    // on the words "not UTF-8" in the message of ConvertUtf8ToCp1252: if they change there,
    // malformed names would be flagged as UTF-8 here.
    if (ConvertUtf8ToCp1252(e.name, &cp1252, &bad) || bad.find("not UTF-8") == std::string::npos) {
        return nonAscii;
    }
    warnings->push_back("the name " + e.path + " is not UTF-8; it is stored as it is");
    return false;
}

ZipWriterMember MakeWriterMember(const SourceEntry& e, const PackOptions& options, std::vector<std::string>* warnings) {
    ZipWriterMember m;
    m.name = e.name;
    m.utf8Name = ChooseUtf8Name(e, warnings);
    // A folder's path stays empty, as it has no contents to read.
    if (!S_ISDIR(e.status.st_mode)) {
        m.path = e.path;
    }
    time_t when = e.status.st_mtime;
    // Only times later than the limit are moved: with a limit of 1,000, a time of 2,000 becomes
    // 1,000 and 500 stays. A negative limit switches this off.
    if (options.sourceDateEpoch >= 0 && when > options.sourceDateEpoch) {
        when = static_cast<time_t>(options.sourceDateEpoch);
    }
    ToDosDateTime(when, &m.dosDate, &m.dosTime);
    // The extended timestamp gives the exact modification time in UTC; it holds only 32-bit times.
    if (when >= 0 && when <= 0x7FFFFFFF) {
        m.hasUnixTime = true;
        m.unixTime = static_cast<uint32_t>(when);
    }
    // Unix mode in the high half, DOS bits in the low: a 0644 file with the archive bit gives
    // 0x81A40020, a 0755 folder 0x41ED0010.
    m.externalAttributes = (NormalisedMode(e.status) << 16) | e.dosAttributes;
    return m;
}

// The processors this process may run on: the default number of compressing threads.
int CountProcessors() {
    cpu_set_t set;
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n < 1) {
        n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    }
    return n < 1 ? 1 : n > kZipThreadsMax ? kZipThreadsMax : n;
}

}  // namespace

bool WalkSourceFolder(const std::string& folder,
                      const FolderWalkOptions& options,
                      std::vector<SourceEntry>* entries,
                      std::vector<std::string>* warnings,
                      std::string* error) {
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real)) {
        *error = "cannot read the folder " + folder + ": " + strerror(errno);
        return false;
    }
    WalkState walk = {&options, real, {}, entries, warnings, error, {}};
    if (!WalkFolder(&walk, folder, "")) {
        return false;
    }
    for (const std::string& link : walk.badLinks) {
        *error += (error->empty() ? "" : "\n") + link;
    }
    return walk.badLinks.empty();
}

bool CheckFolderLimits(const std::vector<SourceEntry>& entries, std::string* error) {
    // Index 65,535 is the 65,536th entry, so the lookup for the message is valid exactly when this
    // condition holds.
    if (entries.size() > kMaxEntries) {
        *error =
            "SOURCE holds more than 65,535 files and folders, the most a self-extracting file can list; "
            "the first beyond the limit is " +
            entries[kMaxEntries].path;
        return false;
    }
    for (const SourceEntry& e : entries) {
        // 4,294,967,295 itself is refused because that value in a 32-bit size field means the size
        // is in a ZIP64 record.
        if (S_ISREG(e.status.st_mode) && static_cast<uint64_t>(e.status.st_size) >= kMemberSizeLimit) {
            *error = e.path + " is " + std::to_string(e.status.st_size) +
                     " bytes; the stub extracts only members under 4 GiB (at most 4,294,967,294 bytes)";
            return false;
        }
    }
    return true;
}

bool PackFolderEntries(const std::vector<SourceEntry>& entries,
                       int fd,
                       int64_t base,
                       const PackOptions& options,
                       std::vector<std::string>* warnings,
                       std::string* error) {
    std::vector<ZipWriterMember> members;
    for (const SourceEntry& e : entries) {
        members.push_back(MakeWriterMember(e, options, warnings));
        if (options.onMember) {
            options.onMember(e);
        }
    }
    ZipWriterOptions writer;
    writer.level = options.level;
    writer.password = options.password;
    writer.comment = options.comment;
    writer.threads = options.threads > 0 ? options.threads : CountProcessors();
    ZipWriterReport report;
    bool ok = WriteZipArchiveAt(members, fd, static_cast<uint64_t>(base), writer, &report, error);
    if (options.onPacked) {
        options.onPacked(report);
    }
    return ok;
}

bool ReadPlacedArchive(FILE* file,
                       int64_t base,
                       const std::string& source,
                       ZipDirectoryInfo* info,
                       std::string* error) {
    uint8_t start[4] = {0, 0, 0, 0};
    // An archive normally begins with a local header, an empty one directly with its end record.
    // After a short read neither counts as found.
    bool readStart = fseeko(file, base, SEEK_SET) == 0 && fread(start, 1, 4, file) == 4;
    bool local = readStart && HasSignature(start, kSigLocal3, kSigLocal4);
    bool end = readStart && HasSignature(start, kSigEnd3, kSigEnd4);
    std::string why;
    // info can be used even after a failure because ReadZipDirectory resets it first. The ZIP64
    // reason is named before the general ones as it is the most exact.
    if (!ReadZipDirectory(file, info, &why)) {
        *error = info->zip64Locator ? source + " holds ZIP64 records, which the stub does not read"
                 : local || end     ? source + " is not a usable ZIP archive: " + why
                                    : source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    if (!local && !end) {
        // leadingBytes counts from the start of the output, so base is taken off to get the bytes
        // inside the source: 62,000 with a base of 50,000 means 12,000.
        int64_t extra = info->leadingBytes - base;
        *error = extra > 0 && !info->offsetsFromFileStart
                     ? source + " holds " + std::to_string(extra) +
                           " bytes in front of its ZIP archive (a self-extracting file?); give the plain archive"
                     : source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    // Offsets must count from the archive's first byte. With base 50,000, a directory offset of
    // 900, a size of 100 and the end record at 51,000, leadingBytes is 50,000 and the archive
    // passes.
    if (info->leadingBytes != base || info->offsetsFromFileStart) {
        *error = source + ": the central directory is not where its end record says (" +
                 std::to_string(info->leadingBytes - base) +
                 " bytes stand between the directory and the end record: ZIP64 records, a second archive or "
                 "damage)";
        return false;
    }
    // Reached with an end record at the very start that nevertheless claims entries.
    if (info->totalEntries > 0 && !local) {
        *error = source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    return true;
}

// Gives the first reason that applies, or an empty string when no test objects. The order decides
// the wording: AES has its own method number and would otherwise be reported as an unknown
// compression method.
std::string ReasonStubRefusesMember(const ZipMemberInfo& m) {
    if (m.method == kMethodAes) {
        return "AES encryption, which the stub cannot decrypt";
    }
    if (m.flags & kFlagStrongEncryption) {
        return "strong encryption, which the stub cannot decrypt";
    }
    if (m.method != kMethodStored && m.method != kMethodDeflate) {
        return "compression method " + std::to_string(m.method) + "; the stub extracts only stored and Deflate members";
    }
    // Tested before the general ZIP64 case so that the message can give the real size when the
    // extra field holds one.
    if (m.zip64Size >= kMemberSizeLimit) {
        return std::to_string(m.zip64Size) + " bytes; the stub extracts only members under 4 GiB";
    }
    if (m.zip64Extra || m.size == 0xFFFFFFFFu || m.compressedSize == 0xFFFFFFFFu || m.localOffset == 0xFFFFFFFFu) {
        return "ZIP64 records, which the stub does not read";
    }
    // Versions are stored as ten times major plus minor, so 45 is shown as 4.5. The limit depends
    // on the host that the member names.
    unsigned highest = m.neededHost == kHostVms ? kVmsHighestVersion : kHighestNeededVersion;
    if (m.neededVersion > highest) {
        return "needs version " + std::to_string(m.neededVersion / 10) + "." + std::to_string(m.neededVersion % 10) +
               " to extract; the stub extracts up to " + std::to_string(highest / 10) + "." +
               std::to_string(highest % 10);
    }
    if (m.name.empty()) {
        return "no name, so the stub cannot list it";
    }
    return "";
}

std::string DescribeMember(const ZipMemberInfo& m) {
    return "member \"" + ShowableText((m.flags & kFlagUtf8Name) ? m.name : ConvertCp1252ToUtf8(m.name)) + "\"";
}
