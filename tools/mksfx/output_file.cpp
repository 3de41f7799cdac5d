// The output's temporary file and its one owner record. The signal handler may only use calls that are
// safe in a handler: it unlinks the path kept in a fixed buffer, restores the default action and raises
// the signal again.
#include "tools/mksfx/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "engine/byte_order.h"
#include "shell/image_extent.h"
#include "tools/common/path_text.h"
#include "tools/common/pe_image.h"
#include "tools/mksfx/output_file_system.h"
#include "tools/mksfx/zip_member_files.h"

namespace {

enum : unsigned {
    kPeChecksumField = 24 + 64,  // from the "PE" signature: the file header, then the optional header's field
};

// Takes a run's output from an early check of its target to its final place. CheckOutputTarget
// refuses unsuitable targets and fills an OutputTarget, CreateOutputTemporary opens a temporary
// file and hands out its descriptor, and FinishOutput publishes that file while DiscardOutput
// drops it. The record gTemporary ties these calls together and is also what the signal handler
// reads, so one temporary file can be in progress at a time. Its named flag tells whether a file
// still has to be unlinked. FinishOutput ends in DiscardOutput, so the earlier signal actions come
// back on success and failure alike.
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
enum { kCleanupSignalCount = sizeof kCleanupSignals / sizeof kCleanupSignals[0] };

// The temporary file of the run.
struct OutputTemporary {
    int fd;                       // open while the file is built; -1 otherwise
    char path[PATH_MAX + 32];     // its name beside the output; empty when anonymous or gone
    volatile sig_atomic_t named;  // path names a file that a signal must remove
    // The actions in force before ours, in the order of kCleanupSignals; RestoreSignalHandlers
    // relies on the same index.
    struct sigaction before[kCleanupSignalCount];
    // Lets DiscardOutput run when no handlers are in place: without it, the zeroed entries of
    // before would be installed as signal actions.
    bool handlersInstalled;
};
OutputTemporary gTemporary = {-1, {0}, 0, {}, false};

void RemoveTemporaryAndDie(int signal) {
    if (gTemporary.named) {
        unlink(gTemporary.path);
        gTemporary.named = 0;
    }
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // process when the handler returns. The parent then sees a death by that signal, not a normal
    // exit.
    raise(signal);
}

void InstallCleanupHandlers(void) {
    struct sigaction action = {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCleanupSignalCount; i++) {
        // All four signals are held back during the handler, so a second one cannot interrupt the
        // cleanup halfway.
        sigaddset(&action.sa_mask, kCleanupSignals[i]);
    }
    for (int i = 0; i < kCleanupSignalCount; i++) {
        sigaction(kCleanupSignals[i], &action, &gTemporary.before[i]);
    }
    gTemporary.handlersInstalled = true;
}

void RestoreSignalHandlers(void) {
    if (!gTemporary.handlersInstalled) {
        return;
    }
    for (int i = 0; i < kCleanupSignalCount; i++) {
        sigaction(kCleanupSignals[i], &gTemporary.before[i], nullptr);
    }
    gTemporary.handlersInstalled = false;
}

std::string FolderOf(const std::string& path) {
    return FolderOfPath(path);
}

std::string BaseNameOf(const std::string& path) {
    return BaseNameOfPath(path);
}

// The real path of the folder that will hold path, plus its last component.
bool ResolveOutputPath(const std::string& path, std::string* resolved) {
    char folder[PATH_MAX];
    // Only the folder is resolved, because the output itself need not exist yet. A missing folder
    // fails here with errno set, which the caller reports.
    if (!realpath(FolderOf(path).c_str(), folder)) {
        return false;
    }
    // realpath gives "/" for the root but no trailing slash elsewhere; dropping it here avoids
    // "//a.exe", which would not compare well.
    std::string f = folder;
    *resolved = (f == "/" ? "" : f) + "/" + BaseNameOf(path);
    return true;
}

// Both paths must already be resolved, as this compares plain text. The character behind the
// prefix decides: for the folder "/src", "/src/a.exe" is inside, while "/src2/a.exe" has '2' at
// index 4 and is not.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

bool WriteAll(int fd, const unsigned char* p, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure too, otherwise the loop could spin without
        // progress.
        if (n <= 0) {
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Reads with pread from its own offset, so the position the builder left in the descriptor does
// not matter.
bool CopyToStandardOutput(int fd, std::string* error) {
    std::vector<unsigned char> buffer(1 << 20);
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = std::string("cannot read the temporary file back: ") + strerror(errno);
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!WriteAll(STDOUT_FILENO, buffer.data(), static_cast<size_t>(n))) {
            *error = std::string("cannot write to standard output: ") + strerror(errno);
            return false;
        }
        at += n;
    }
}

// The temporary files of builds of an output: "." NAME ".part-" and the six characters mkostemp
// puts in place of its XXXXXX.
const char kPartInfix[] = ".part-";
enum { kPartRandomLength = 6 };

bool IsTemporaryNameOf(const std::string& entry, const std::string& output) {
    std::string prefix = "." + output + kPartInfix;
    return entry.size() == prefix.size() + kPartRandomLength && entry.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(entry.begin() + prefix.size(), entry.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes path when it is a regular file of this user that no build holds: a build holds its
// temporary file's lock from the moment it has made it, so an unlocked one was left by a build that
// was killed (SIGKILL, a crash, a power cut) before it could remove it.
bool RemoveIfAbandoned(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened, named;
    bool removed = false;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file that was opened: the name is never made again while it exists.
        removed = lstat(path.c_str(), &named) == 0 && SameFile(opened, named) && unlink(path.c_str()) == 0;
    }
    close(fd);
    return removed;
}

}  // namespace

bool CheckOutputTarget(const std::string& path,
                       bool force,
                       const std::vector<RunInput>& inputs,
                       const std::string& sourceFolder,
                       OutputTarget* target,
                       std::string* error) {
    target->path = path;
    target->toStandardOutput = path == "-";
    target->exists = false;
    if (target->toStandardOutput) {
        if (isatty(STDOUT_FILENO)) {
            *error = "standard output is a terminal; redirect it to a file or give OUTPUT.exe";
            return false;
        }
        return true;
    }
    struct stat st;
    // lstat looks at the name itself, so a link is seen as a link. When it fails, ENOENT alone is
    // acceptable: the output is simply new.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            *error = path + " is a symbolic link; give the file itself (a link is never followed or replaced)";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            *error = path + " is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *error = path + " is not a regular file (a device, a FIFO or a socket); it is never replaced";
            return false;
        }
        for (const RunInput& in : inputs) {
            // Device and inode identify the file itself, so an input is recognised under another
            // spelling of its path or through a hard link.
            if (in.device == st.st_dev && in.inode == st.st_ino) {
                *error = "OUTPUT.exe " + path + " is " + in.role + " (" + in.path + ")";
                return false;
            }
        }
        // Read-only by its mode as well as for this user: root may write any file, yet a file without
        // write bits was made read-only on purpose (a CI job often runs as root).
        bool readOnly = (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
        if (readOnly && !force) {
            *error = path + " is read-only; give --force to replace it";
            return false;
        }
        target->exists = true;
    } else if (errno != ENOENT) {
        *error = "cannot use " + path + ": " + strerror(errno);
        return false;
    }
    std::string resolved;
    if (!ResolveOutputPath(path, &resolved)) {
        *error = "cannot use the folder of " + path + ": " + strerror(errno);
        return false;
    }
    if (!sourceFolder.empty()) {
        char source[PATH_MAX];
        if (realpath(sourceFolder.c_str(), source) && IsInsideFolder(resolved, source)) {
            *error =
                "OUTPUT.exe " + path + " lies inside the SOURCE folder " + sourceFolder + "; write it somewhere else";
            return false;
        }
    }
    return true;
}

namespace {

// Takes the temporary file's lock, which tells other builds of the same output that it is in use
// (RemoveIfAbandoned). Between mkostemp and the lock another build may find the file unlocked and
// remove it: false then, and the caller makes a new one.
bool HoldTemporary(int fd, const char* path) {
    struct stat held, named;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return true;  // a file system without locks: the file is used, and never cleaned up
        }
    }
    return fstat(fd, &held) == 0 && lstat(path, &named) == 0 && SameFile(held, named);
}

}  // namespace

std::vector<std::string> RemoveAbandonedTemporaries(const OutputTarget& target) {
    std::vector<std::string> removed;
    if (target.toStandardOutput) {
        return removed;
    }
    std::string folder = FolderOf(target.path);
    std::string name = BaseNameOf(target.path);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return removed;
    }
    std::vector<std::string> found;
    while (struct dirent* d = readdir(dir)) {
        if (IsTemporaryNameOf(d->d_name, name)) {
            found.push_back(d->d_name);
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& entry : found) {
        std::string path = folder + "/" + entry;
        if (RemoveIfAbandoned(path)) {
            removed.push_back(path);
        }
    }
    return removed;
}

int CreateOutputTemporary(const OutputTarget& target, bool anonymous, std::string* error) {
    std::string pattern;
    if (anonymous) {
        pattern = AnonymousTemporaryPattern();
    } else {
        pattern = FolderOf(target.path) + "/." + BaseNameOf(target.path) + ".part-XXXXXX";
    }
    if (pattern.size() >= sizeof gTemporary.path) {
        *error = "the path " + target.path + " is too long";
        return -1;
    }
    InstallCleanupHandlers();
    // Blocked while the name is made and recorded, so a signal never leaves a file the handler misses.
    sigset_t block, saved;
    sigemptyset(&block);
    for (int s : kCleanupSignals) {
        sigaddset(&block, s);
    }
    sigprocmask(SIG_BLOCK, &block, &saved);
    int fd = -1;
    int saved_errno = 0;
    // A few tries: another build removes a file only between its making and its lock, so a name that
    // is never held as made says that the file system answers for another file than the one made.
    enum { kTemporaryTries = 16 };
    bool made = false;
    for (int attempt = 0; !made && attempt < kTemporaryTries; attempt++) {
        memcpy(gTemporary.path, pattern.c_str(), pattern.size() + 1);
        fd = mkostemp(gTemporary.path, O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
        saved_errno = errno;
        made = fd < 0 || anonymous || HoldTemporary(fd, gTemporary.path);
        if (!made) {
            close(fd);  // another build removed it before the lock was taken: make another
        }
    }
    if (!made) {
        fd = -1;
        saved_errno = EIO;
    }
    if (fd >= 0 && anonymous && !KeepsAnonymousName()) {
        unlink(gTemporary.path);
    } else if (fd >= 0) {
        gTemporary.named = 1;
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (fd < 0) {
        RestoreSignalHandlers();
        *error = "cannot create a file in the folder of " +
                 (anonymous ? std::string("the temporary files") : target.path) + ": " + strerror(saved_errno);
        gTemporary.path[0] = 0;
        return -1;
    }
    gTemporary.fd = fd;
    return fd;
}

bool StoreOutputChecksum(int fd, std::string* error) {
    unsigned char head[kImageHeadSize];
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        *error = "cannot read the output back for its checksum";
        return false;
    }
    uint32_t pe = GetU32(head + 0x3C);
    if (pe > sizeof head - kPeChecksumField - 4 || memcmp(head + pe, "PE\0\0", 4) != 0) {
        *error = "the output has no PE header to hold its checksum";
        return false;
    }
    PeChecksum sum;
    StartPeChecksum(&sum, pe + kPeChecksumField);
    std::vector<unsigned char> block(1 << 20);  // a multiple of 4: the words stay aligned
    for (uint64_t at = 0;;) {
        size_t got = 0;
        if (!ReadFileAt(fd, block.data(), block.size(), at, &got)) {
            *error = std::string("cannot read the output back for its checksum: ") + strerror(errno);
            return false;
        }
        AddPeChecksumBytes(&sum, block.data(), got);
        if (got < block.size()) {
            break;  // the end of the file
        }
        at += got;
    }
    uint32_t value = FinishPeChecksum(sum);
    unsigned char field[4];
    PutU32(field, value);
    if (pwrite(fd, field, 4, pe + kPeChecksumField) != 4) {
        *error = std::string("cannot write the output's checksum: ") + strerror(errno);
        return false;
    }
    return true;
}

bool FinishOutput(const OutputTarget& target, std::string* error) {
    bool ok = true;
    if (target.toStandardOutput) {
        ok = CopyToStandardOutput(gTemporary.fd, error);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(gTemporary.fd, 0777 & ~mask) != 0 || fsync(gTemporary.fd) != 0) {
            *error = "cannot write " + target.path + ": " + strerror(errno);
            ok = false;
        }
    }
    if (close(gTemporary.fd) != 0 && ok) {
        *error = "cannot write " + target.path + ": " + strerror(errno);
        ok = false;
    }
    gTemporary.fd = -1;
    struct stat st;
    if (ok && !target.toStandardOutput && lstat(target.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Put there while the file was built (a link, a FIFO): still never replaced.
        *error = target.path +
                 " is no longer a regular file (it was replaced while the output was built); it is not "
                 "replaced";
        ok = false;
    }
    if (ok && !target.toStandardOutput) {
        if (rename(gTemporary.path, target.path.c_str()) != 0) {
            *error = "cannot write " + target.path + ": " + strerror(errno);
            ok = false;
        } else {
            gTemporary.named = 0;
            SyncFolder(FolderOf(target.path));
        }
    }
    DiscardOutput();
    return ok;
}

// May be called repeatedly or with nothing open: fd, named and handlersInstalled each guard their
// step. The handlers go last, so a signal during the cleanup still finds them.
void DiscardOutput(void) {
    if (gTemporary.fd >= 0) {
        close(gTemporary.fd);
        gTemporary.fd = -1;
    }
    if (gTemporary.named) {
        unlink(gTemporary.path);
        gTemporary.named = 0;
    }
    gTemporary.path[0] = 0;
    RestoreSignalHandlers();
}

std::string OutputTemporaryPath(void) {
    return PathOfTemporary(gTemporary.fd, gTemporary.path);
}
