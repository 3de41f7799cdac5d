// .zip sources are checked with the tools' own directory reader; directory sources are walked here
// and written by the archive writer (zip_writer.h).
#include "tools/mksfx/zip_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "tools/mksfx/text_cp1252.h"
#include "tools/mksfx/zip_directory.h"
#include "tools/mksfx/zip_writer.h"

namespace {

enum : unsigned {
    kLocalHeaderSize = 30,
    kNameLimit = 259,            // the engine cuts longer member names
    kHighestNeededVersion = 20,  // the engine refuses members that need a later version
    kFlagStrongEncryption = 0x0040,
};

enum : uint32_t {
    kDosReadOnly = 0x01,
    kDosHidden = 0x02,
    kDosSystem = 0x04,
    kDosDirectory = 0x10,
    kDosArchive = 0x20,
};

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

std::string DescribeMember(const ZipMemberInfo& m) {
    return "member \"" + m.name + "\"";
}

void AddMemberWarnings(const ZipMemberInfo& m, std::vector<std::string>* warnings) {
    if (m.method != 0 && m.method != 8) {
        warnings->push_back(DescribeMember(m) + " uses compression method " + std::to_string(m.method) +
                            "; the stub extracts only stored and Deflate members");
    }
    if (m.neededVersion > kHighestNeededVersion && m.neededHost != 2) {
        warnings->push_back(DescribeMember(m) + " needs version " + std::to_string(m.neededVersion / 10) + "." +
                            std::to_string(m.neededVersion % 10) + " to extract; the stub extracts up to 2.0");
    }
    if (m.flags & kFlagStrongEncryption) {
        warnings->push_back(DescribeMember(m) + " uses strong encryption, which the stub cannot decrypt");
    }
    if (m.name.size() > kNameLimit) {
        warnings->push_back(DescribeMember(m) + " has a name longer than 259 bytes; the stub cuts it");
    }
}

bool CheckLocalHeader(FILE* file, const ZipDirectoryInfo& info, const ZipMemberInfo& m, std::string* error) {
    unsigned char header[kLocalHeaderSize];
    if (static_cast<uint64_t>(m.localOffset) + kLocalHeaderSize > info.directoryOffset ||
        fseeko(file, m.localOffset, SEEK_SET) != 0 || fread(header, 1, sizeof header, file) != sizeof header ||
        memcmp(header, "PK\3\4", 4) != 0) {
        *error = "no local header for " + DescribeMember(m) + " at offset " + std::to_string(m.localOffset);
        return false;
    }
    return true;
}

// --- Directory sources ---------------------------------------------------------------------------

struct SourceEntry {
    std::string path;  // on disk
    std::string name;  // member name, "/" separated, directories with a closing "/"
    struct stat status;
    uint32_t dosAttributes;
};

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
    const DirectorySourceOptions* options;
    std::set<std::pair<dev_t, ino_t>> ancestors;  // directories on the current path: a link back is a loop
    std::vector<SourceEntry>* entries;
    std::vector<std::string>* warnings;
    std::string* error;
};

bool WalkDirectory(WalkState* walk, const std::string& path, const std::string& prefix);

bool AddSourceEntry(WalkState* walk, const std::string& path, const std::string& name) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *walk->error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    const auto& outputs = walk->options->outputFiles;
    const auto& temporaries = walk->options->temporaryFiles;
    if (std::find(outputs.begin(), outputs.end(), id) != outputs.end()) {
        walk->warnings->push_back("left out " + path + ": it is the output file");
        return true;
    }
    if (std::find(temporaries.begin(), temporaries.end(), id) != temporaries.end()) {
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (walk->ancestors.count({st.st_dev, st.st_ino})) {
            walk->warnings->push_back("left out " + path + ": a link back to a folder that contains it");
            return true;
        }
        walk->entries->push_back({path, name + "/", st, ReadDosAttributes(path, st)});
        return WalkDirectory(walk, path, name + "/");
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

bool WalkDirectory(WalkState* walk, const std::string& path, const std::string& prefix) {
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
    std::sort(names.begin(), names.end());
    walk->ancestors.insert({self.st_dev, self.st_ino});
    bool ok = true;
    for (const std::string& n : names) {
        if (!AddSourceEntry(walk, path + "/" + n, prefix + n)) {
            ok = false;
            break;
        }
    }
    walk->ancestors.erase({self.st_dev, self.st_ino});
    return ok;
}

// DOS date and time in local time, held to the range DOS can express (1980 to 2107).
void ToDosDateTime(time_t t, uint16_t* date, uint16_t* time) {
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        *time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Names on Linux are UTF-8 by convention: names outside ASCII are stored as UTF-8 with the UTF-8
// flag, which the engine decodes to code page 1252. Other bytes are stored as they are.
bool ChooseUtf8Name(const SourceEntry& e, std::vector<std::string>* warnings) {
    std::string cp1252;
    std::string bad;
    if (ConvertUtf8ToCp1252(e.name, &cp1252, &bad)) {
        return std::any_of(e.name.begin(), e.name.end(), [](char c) { return (c & 0x80) != 0; });
    }
    if (bad.find("not UTF-8") != std::string::npos) {
        warnings->push_back("the name " + e.path + " is not UTF-8; it is stored as it is");
        return false;
    }
    warnings->push_back("the name " + e.path + " holds " + bad +
                        ", which Windows code page 1252 cannot show; the stub writes \"_\" for it");
    return true;
}

ZipWriterMember MakeWriterMember(const SourceEntry& e, std::vector<std::string>* warnings) {
    ZipWriterMember m;
    m.name = e.name;
    m.utf8Name = ChooseUtf8Name(e, warnings);
    if (e.name.size() > kNameLimit) {
        warnings->push_back("the member name " + e.name + " is longer than 259 bytes; the stub cuts it");
    }
    if (!S_ISDIR(e.status.st_mode)) {
        m.path = e.path;
    }
    ToDosDateTime(e.status.st_mtime, &m.dosDate, &m.dosTime);
    // The extended timestamp gives the exact modification time in UTC; it holds only 32-bit times.
    if (e.status.st_mtime >= 0 && e.status.st_mtime <= 0x7FFFFFFF) {
        m.hasUnixTime = true;
        m.unixTime = static_cast<uint32_t>(e.status.st_mtime);
    }
    uint32_t mode = e.status.st_mode & (S_IFMT | 07777);
    m.externalAttributes = (mode << 16) | e.dosAttributes;
    return m;
}

}  // namespace

bool CheckZipSource(const std::string& path, std::vector<std::string>* warnings, std::string* error) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    unsigned char start[4] = {0, 0, 0, 0};
    size_t got = fread(start, 1, 4, file.get());
    ZipDirectoryInfo info;
    std::string why;
    if (got < 4 || !(memcmp(start, "PK\3\4", 4) == 0 || memcmp(start, "PK\5\6", 4) == 0)) {
        if (!ReadZipDirectory(file.get(), &info, &why)) {
            *error = path + " is not a ZIP archive (it does not begin with a ZIP local header)";
        } else if (info.leadingBytes > 0 && !info.offsetsFromFileStart) {
            *error = path + " holds " + std::to_string(info.leadingBytes) +
                     " bytes in front of its ZIP archive (a self-extracting file?); give the plain archive";
        } else {
            *error = path + " holds data in front of its ZIP archive; give the plain archive";
        }
        return false;
    }
    if (!ReadZipDirectory(file.get(), &info, &why)) {
        *error = path + " is not a usable ZIP archive: " + why;
        return false;
    }
    if (info.leadingBytes != 0 || info.offsetsFromFileStart) {
        *error = path + ": " + std::to_string(info.leadingBytes) +
                 " bytes stand between the central directory and the end record (ZIP64 records or damage)";
        return false;
    }
    if (info.totalEntries > 0 && memcmp(start, "PK\3\4", 4) != 0) {
        *error = path + " is not a ZIP archive (it does not begin with a ZIP local header)";
        return false;
    }
    for (const ZipMemberInfo& m : info.members) {
        if (m.name.empty()) {
            *error = path + " has a member without a name, which the stub cannot list";
            return false;
        }
        if (!CheckLocalHeader(file.get(), info, m, &why)) {
            *error = path + ": " + why;
            return false;
        }
        AddMemberWarnings(m, warnings);
    }
    return true;
}

bool ZipDirectorySource(const std::string& directory,
                        const std::string& zipPath,
                        const DirectorySourceOptions& options,
                        std::vector<std::string>* warnings,
                        std::string* error) {
    std::vector<SourceEntry> entries;
    WalkState walk = {&options, {}, &entries, warnings, error};
    if (!WalkDirectory(&walk, directory, "")) {
        return false;
    }
    if (entries.empty()) {
        warnings->push_back("the folder " + directory + " is empty; the archive has no members");
    }
    std::vector<ZipWriterMember> members;
    for (const SourceEntry& e : entries) {
        members.push_back(MakeWriterMember(e, warnings));
    }
    ZipWriterOptions writer;
    writer.level = options.level;
    writer.password = options.password;
    writer.comment = options.comment;
    return WriteZipArchive(members, zipPath, writer, error);
}
