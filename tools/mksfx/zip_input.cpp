// Folder sources are packed with libzip, which writes Deflate, the traditional PKWARE cipher and the
// records the engine reads, through a source of our own that writes into the output's temporary file
// at an offset; .zip sources are read with the tools' own directory reader where they were copied.
#include "tools/mksfx/zip_input.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <linux/msdos_fs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/zip_records.h"
#include "tools/mksfx/text_cp1252.h"

namespace {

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
    kDosArchive = 0x20,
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

// FAT file systems keep the DOS attributes; elsewhere only read-only is known, from the mode.
uint32_t ReadDosAttributes(const std::string& path, const struct stat& st) {
    uint32_t attributes = S_ISDIR(st.st_mode) ? uint32_t{kDosDirectory} : 0u;
    if (!(st.st_mode & S_IWUSR)) {
        attributes |= kDosReadOnly;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        uint32_t fat = 0;
        if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
            attributes |= fat & (kDosReadOnly | kDosHidden | kDosSystem | kDosArchive);
        }
        close(fd);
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
};

bool IsExcluded(const WalkState& walk, const std::string& relative, const std::string& component) {
    if (walk.options->excludeVcs) {
        for (const char* vcs : kVcsNames) {
            if (component == vcs) {
                return true;
            }
        }
    }
    for (const std::string& pattern : walk.options->excludes) {
        if (fnmatch(pattern.c_str(), relative.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

bool IsBelow(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

// A symbolic link is followed when it leads inside the folder, or when the user allowed the outside.
bool CheckLink(WalkState* walk, const std::string& path) {
    char target[PATH_MAX];
    if (!realpath(path.c_str(), target)) {
        *walk->error = "cannot read " + path + ": a symbolic link that leads nowhere (" + strerror(errno) + ")";
        return false;
    }
    if (!walk->options->followOutsideLinks && !IsBelow(target, walk->realFolder)) {
        *walk->error = path + " is a symbolic link to " + target +
                       ", outside SOURCE; give --follow-outside-links to pack what it leads to";
        return false;
    }
    return true;
}

bool WalkFolder(WalkState* walk, const std::string& path, const std::string& prefix);

bool AddSourceEntry(WalkState* walk, const std::string& path, const std::string& name) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !CheckLink(walk, path)) {
        return false;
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
        walk->entries->push_back({path, name + "/", st, ReadDosAttributes(path, st)});
        return WalkFolder(walk, path, name + "/");
    }
    if (!S_ISREG(st.st_mode)) {
        walk->warnings->push_back("left out " + path + ": not a regular file or folder");
        return true;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *walk->error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    close(fd);
    walk->entries->push_back({path, name, st, ReadDosAttributes(path, st)});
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
    while (struct dirent* d = readdir(dir)) {
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0) {
            names.push_back(d->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());  // bytewise: the same order on every machine and locale
    walk->ancestors.insert({self.st_dev, self.st_ino});
    bool ok = true;
    for (const std::string& n : names) {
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
void ToDosDateTime(time_t t, zip_uint16_t* date, zip_uint16_t* time) {
    struct tm tm;
    if (!gmtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        *time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        *date = static_cast<zip_uint16_t>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<zip_uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = static_cast<zip_uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<zip_uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Folders and files with an execute bit 0755, other files 0644; no write bits when read-only.
uint32_t NormalisedMode(const struct stat& st) {
    uint32_t mode = S_ISDIR(st.st_mode) ? (S_IFDIR | 0755) : (st.st_mode & 0111) ? (S_IFREG | 0755) : (S_IFREG | 0644);
    if (!(st.st_mode & S_IWUSR)) {
        mode &= ~0222u;
    }
    return mode;
}

// Names on Linux are UTF-8 by convention: libzip then sets the UTF-8 flag for names outside ASCII,
// which the engine decodes to code page 1252. Other bytes are stored as they are. The characters the
// stub cannot write are reported by the engine check.
zip_flags_t ChooseNameEncoding(const SourceEntry& e, std::vector<std::string>* warnings) {
    std::string cp1252;
    std::string bad;
    if (ConvertUtf8ToCp1252(e.name, &cp1252, &bad) || bad.find("not UTF-8") == std::string::npos) {
        return ZIP_FL_ENC_UTF_8;
    }
    warnings->push_back("the name " + e.path + " is not UTF-8; it is stored as it is");
    return ZIP_FL_ENC_RAW;
}

bool SetMemberDetails(zip_t* archive,
                      zip_int64_t index,
                      const SourceEntry& e,
                      const PackOptions& options,
                      std::string* error) {
    time_t when = e.status.st_mtime;
    if (options.sourceDateEpoch >= 0 && when > options.sourceDateEpoch) {
        when = static_cast<time_t>(options.sourceDateEpoch);
    }
    zip_uint16_t date;
    zip_uint16_t time;
    ToDosDateTime(when, &date, &time);
    bool ok = zip_file_set_dostime(archive, index, time, date, 0) == 0;
    // The extended timestamp gives the exact modification time in UTC; it holds only 32-bit times.
    if (ok && when >= 0 && when <= 0x7FFFFFFF) {
        uint32_t t = static_cast<uint32_t>(when);
        zip_uint8_t stamp[5] = {kExtendedTimestampModTime, static_cast<zip_uint8_t>(t),
                                static_cast<zip_uint8_t>(t >> 8), static_cast<zip_uint8_t>(t >> 16),
                                static_cast<zip_uint8_t>(t >> 24)};
        ok = zip_file_extra_field_set(archive, index, kExtraTimeStamp, ZIP_EXTRA_FIELD_NEW, stamp, sizeof stamp,
                                      ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
    }
    ok = ok && zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                                (NormalisedMode(e.status) << 16) | e.dosAttributes) == 0;
    if (ok && !S_ISDIR(e.status.st_mode)) {
        ok = zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9) == 0;
        if (ok && !options.password.empty()) {
            ok = zip_file_set_encryption(archive, index, ZIP_EM_TRAD_PKWARE, options.password.c_str()) == 0;
        }
    }
    if (!ok) {
        *error = "cannot add " + e.path + ": " + zip_strerror(archive);
    }
    return ok;
}

bool AddEntryToArchive(zip_t* archive,
                       const SourceEntry& e,
                       const PackOptions& options,
                       std::vector<std::string>* warnings,
                       std::string* error) {
    zip_flags_t encoding = ChooseNameEncoding(e, warnings);
    zip_int64_t index;
    if (S_ISDIR(e.status.st_mode)) {
        index = zip_dir_add(archive, e.name.substr(0, e.name.size() - 1).c_str(), encoding);
    } else {
        zip_source_t* source = zip_source_file(archive, e.path.c_str(), 0, -1);
        index = source ? zip_file_add(archive, e.name.c_str(), source, encoding) : -1;
        if (source && index < 0) {
            zip_source_free(source);
        }
    }
    if (index < 0) {
        *error = "cannot add " + e.path + ": " + zip_strerror(archive);
        return false;
    }
    if (options.onMember) {
        options.onMember(e);
    }
    return SetMemberDetails(archive, index, e, options, error);
}

// A libzip source that writes the archive into fd from base on. libzip asks for the archive's present
// state first (empty), then writes it in one pass with seeks back to finished local headers.
// libzip writes a header field by field: the bytes are gathered and written in runs.
struct PlacedArchive {
    int fd;
    int64_t base;
    int64_t size;               // bytes of the archive written so far (the file's length less base)
    int64_t position;           // write position, from base
    int64_t pendingStart;       // where the gathered bytes go, from base
    std::vector<char> pending;  // bytes written by libzip and not yet by us
    zip_error_t error;
};

enum : size_t { kPendingLimit = 1 << 16 };

zip_int64_t FailPlaced(PlacedArchive* a, int code) {
    zip_error_set(&a->error, code, errno);
    return -1;
}

bool FlushPending(PlacedArchive* a) {
    size_t done = 0;
    while (done < a->pending.size()) {
        ssize_t n = pwrite(a->fd, a->pending.data() + done, a->pending.size() - done, a->base + a->pendingStart + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    a->pending.clear();
    return true;
}

zip_int64_t PlacedArchiveCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    PlacedArchive* a = static_cast<PlacedArchive*>(state);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_REMOVE, static_cast<zip_source_cmd_t>(-1));
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = static_cast<zip_uint64_t>(a->size);
            st->valid = ZIP_STAT_SIZE;
            return sizeof *st;
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&a->error, data, length);
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_COMMIT_WRITE:
            return FlushPending(a) ? 0 : FailPlaced(a, ZIP_ER_WRITE);
        case ZIP_SOURCE_READ: {
            if (!FlushPending(a)) {
                return FailPlaced(a, ZIP_ER_WRITE);
            }
            ssize_t n = pread(a->fd, data, length, a->base + a->position);
            if (n < 0) {
                return FailPlaced(a, ZIP_ER_READ);
            }
            a->position += n;
            return n;
        }
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            a->pending.clear();
            if (ftruncate(a->fd, a->base) != 0) {
                return FailPlaced(a, ZIP_ER_WRITE);
            }
            a->size = a->position = 0;
            return 0;
        case ZIP_SOURCE_WRITE: {
            int64_t pendingEnd = a->pendingStart + static_cast<int64_t>(a->pending.size());
            if ((!a->pending.empty() && a->position != pendingEnd) || a->pending.size() + length > kPendingLimit) {
                if (!FlushPending(a)) {
                    return FailPlaced(a, ZIP_ER_WRITE);
                }
            }
            if (a->pending.empty()) {
                a->pendingStart = a->position;
            }
            const char* p = static_cast<const char*>(data);
            a->pending.insert(a->pending.end(), p, p + length);
            a->position += static_cast<int64_t>(length);
            a->size = std::max(a->size, a->position);
            if (a->pending.size() >= kPendingLimit && !FlushPending(a)) {
                return FailPlaced(a, ZIP_ER_WRITE);
            }
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            zip_int64_t to = zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(a->position), static_cast<zip_uint64_t>(a->size), data, length, &a->error);
            if (to < 0) {
                return -1;
            }
            a->position = to;
            return 0;
        }
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_TELL_WRITE:
            return a->position;
        default:
            zip_error_set(&a->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

bool WriteAllAt(int fd, const void* bytes, size_t count, int64_t at) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        at += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// libzip removes an archive without members instead of writing one, so the empty archive (a lone
// end record) is written here; the comment is code page 1252 text for the stub's message box, which
// libzip (UTF-8 comments only) cannot take, so it goes behind the end record libzip wrote.
bool WriteEndRecordComment(int fd, int64_t end, bool empty, const std::string& comment, std::string* error) {
    uint8_t record[kEndRecordSize] = {'P', 'K', kSigEnd3, kSigEnd4};
    if (!empty && pread(fd, record, sizeof record, end - kEndRecordSize) != static_cast<ssize_t>(sizeof record)) {
        *error = std::string("cannot read the archive back: ") + strerror(errno);
        return false;
    }
    if (!empty && (!HasSignature(record, kSigEnd3, kSigEnd4) || GetU16(record + kEndCommentLength) != 0)) {
        *error = "libzip wrote no end record where it belongs";
        return false;
    }
    record[kEndCommentLength] = static_cast<uint8_t>(comment.size());
    record[kEndCommentLength + 1] = static_cast<uint8_t>(comment.size() >> 8);
    int64_t at = empty ? end : end - kEndRecordSize;
    if (!WriteAllAt(fd, record, sizeof record, at) ||
        !WriteAllAt(fd, comment.data(), comment.size(), at + kEndRecordSize)) {
        *error = std::string("cannot write the output: ") + strerror(errno);
        return false;
    }
    return true;
}

void ReportProgress(zip_t*, double done, void* state) {
    (*static_cast<const std::function<void(double)>*>(state))(done);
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
    WalkState walk = {&options, real, {}, entries, warnings, error};
    return WalkFolder(&walk, folder, "");
}

bool CheckFolderLimits(const std::vector<SourceEntry>& entries, std::string* error) {
    if (entries.size() > kMaxEntries) {
        *error =
            "SOURCE holds more than 65,535 files and folders, the most a self-extracting file can list; "
            "the first beyond the limit is " +
            entries[kMaxEntries].path;
        return false;
    }
    for (const SourceEntry& e : entries) {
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
    if (entries.empty()) {
        return WriteEndRecordComment(fd, base, true, options.comment, error);
    }
    PlacedArchive placed = {fd, base, 0, 0, 0, {}, {}};
    zip_error_init(&placed.error);
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t* source = zip_source_function_create(PlacedArchiveCallback, &placed, &openError);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!archive) {
        *error = std::string("cannot start the archive: ") + zip_error_strerror(&openError);
        if (source) {
            zip_source_free(source);
        }
        zip_error_fini(&openError);
        zip_error_fini(&placed.error);
        return false;
    }
    zip_error_fini(&openError);
    if (options.onProgress) {
        zip_register_progress_callback_with_state(archive, 0.01, ReportProgress, nullptr,
                                                  const_cast<std::function<void(double)>*>(&options.onProgress));
    }
    bool ok = true;
    for (const SourceEntry& e : entries) {
        if (!AddEntryToArchive(archive, e, options, warnings, error)) {
            ok = false;
            break;
        }
    }
    if (ok && zip_close(archive) != 0) {
        *error = std::string("cannot write the archive: ") + zip_strerror(archive);
        ok = false;
    }
    if (!ok) {
        zip_discard(archive);
    }
    zip_error_fini(&placed.error);
    return ok && WriteEndRecordComment(fd, base + placed.size, false, options.comment, error);
}

bool ReadPlacedArchive(FILE* file,
                       int64_t base,
                       const std::string& source,
                       ZipDirectoryInfo* info,
                       std::string* error) {
    uint8_t start[4] = {0, 0, 0, 0};
    bool readStart = fseeko(file, base, SEEK_SET) == 0 && fread(start, 1, 4, file) == 4;
    bool local = readStart && HasSignature(start, kSigLocal3, kSigLocal4);
    bool end = readStart && HasSignature(start, kSigEnd3, kSigEnd4);
    std::string why;
    if (!ReadZipDirectory(file, info, &why)) {
        *error = info->zip64Locator ? source + " holds ZIP64 records, which the stub does not read"
                 : local || end     ? source + " is not a usable ZIP archive: " + why
                                    : source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    if (!local && !end) {
        int64_t extra = info->leadingBytes - base;
        *error = extra > 0 && !info->offsetsFromFileStart
                     ? source + " holds " + std::to_string(extra) +
                           " bytes in front of its ZIP archive (a self-extracting file?); give the plain archive"
                     : source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    if (info->leadingBytes != base || info->offsetsFromFileStart) {
        *error = source + ": the central directory is not where its end record says (" +
                 std::to_string(info->leadingBytes - base) +
                 " bytes stand between the directory and the end record: ZIP64 records, a second archive or "
                 "damage)";
        return false;
    }
    if (info->totalEntries > 0 && !local) {
        *error = source + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    return true;
}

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
    if (m.zip64Size >= kMemberSizeLimit) {
        return std::to_string(m.zip64Size) + " bytes; the stub extracts only members under 4 GiB";
    }
    if (m.zip64Extra || m.size == 0xFFFFFFFFu || m.compressedSize == 0xFFFFFFFFu || m.localOffset == 0xFFFFFFFFu) {
        return "ZIP64 records, which the stub does not read";
    }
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
    std::string shown = (m.flags & kFlagUtf8Name) ? m.name : ConvertCp1252ToUtf8(m.name);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return "member \"" + shown + "\"";
}
