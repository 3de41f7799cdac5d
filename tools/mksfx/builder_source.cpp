/*
 * Takes SOURCE from a path to archive bytes in the output. CheckSourceKind decides between folder
 * and .zip and refuses options that do not fit; for a folder, PrepareFolder then collects the
 * entries, which ListEntries can print or WriteArchivePart can pack. A .zip, or standard input for
 * "-", goes through CopyZipSource unread and unchanged. The copy uses WriteAllAt with explicit
 * offsets, so it does not depend on the descriptor's file position. Errors are printed where they
 * occur, and callers get only false.
 */
#include "tools/mksfx/builder_source.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tools/common/password_input.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/zip_writer.h"

namespace {

// Copies the .zip source (or standard input) into out from offset at on.
bool CopyZipSource(const std::string& source, int out, off_t at) {
    bool standardInput = source == "-";
    // The whole input is copied in one forward pass without seeking, which is why a pipe on
    // standard input will do.
    int in = standardInput ? STDIN_FILENO : open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        PrintError("cannot read " + source + ": " + strerror(errno));
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            PrintError("cannot read " + std::string(standardInput ? "standard input" : source) + ": " +
                       strerror(errno));
            ok = false;
        }
        // Reached with 0 at the end of the input or a negative n after an error; ok tells the two
        // apart.
        if (n <= 0) {
            break;
        }
        if (!WriteAllAt(out, buffer.data(), static_cast<size_t>(n), at)) {
            PrintError(std::string("cannot write the output: ") + strerror(errno));
            ok = false;
            break;
        }
        // A read may return less than the buffer holds, so the offset moves by n. Starting at
        // 4096, reads of 65536 and 100 bytes land at 4096 and 69632.
        at += n;
    }
    // Standard input was not opened here, so it is left open.
    if (!standardInput) {
        close(in);
    }
    return ok;
}

// What an operand is, by what the file system and its first bytes say: for the messages that tell
// a user which operand is which.
enum OperandKind { kOperandMissing, kOperandFolder, kOperandZip, kOperandProgram, kOperandOther };

OperandKind KindOfOperand(const std::string& path) {
    struct stat st;
    // Any failure of stat counts as missing, a folder on the path without search permission
    // included.
    if (stat(path.c_str(), &st) != 0) {
        return kOperandMissing;
    }
    if (S_ISDIR(st.st_mode)) {
        return kOperandFolder;
    }
    // A Windows program: "MZ", and at the offset its DOS header gives (at 0x3C), "PE\0\0".
    unsigned char head[0x40] = {0};
    unsigned char pe[4] = {0};
    // Only a regular file is opened; opening a FIFO for reading would wait for a writer. A file
    // that cannot be opened ends up as kOperandOther.
    int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    bool read4 = fd >= 0 && pread(fd, head, sizeof head, 0) >= 4;
    // Little-endian: the bytes 80 00 00 00 give 128. The top byte is widened to unsigned first,
    // since shifting an int of 0x80 or more by 24 would reach the sign bit. In a file shorter than
    // 64 bytes the unread part of head is zero, so a cut-off header cannot yield a random offset.
    uint32_t peAt = head[0x3C] | (head[0x3D] << 8) | (head[0x3E] << 16) | (static_cast<uint32_t>(head[0x3F]) << 24);
    bool program =
        read4 && head[0] == 'M' && head[1] == 'Z' && pread(fd, pe, 4, peAt) == 4 && memcmp(pe, "PE\0\0", 4) == 0;
    if (fd >= 0) {
        close(fd);
    }
    if (program) {
        return kOperandProgram;
    }
    // A ZIP file starts with a local file header (PK 3 4) or, when it has no members, with the end
    // record (PK 5 6). An archive with other data in front is kOperandOther, which the order check
    // lets pass.
    bool zip =
        read4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
    return zip ? kOperandZip : kOperandOther;
}

// SOURCE comes first: a missing or a program SOURCE before a folder or an archive is the operands
// swapped. A program as SOURCE is a self-extracting file (or another program), which the builder
// does not take apart.
bool CheckOperandOrder(const BuilderOptions& o) {
    OperandKind source = KindOfOperand(o.source);
    // Standard output cannot be mistaken for a SOURCE, so "-" is treated like a file that does not
    // exist yet.
    OperandKind output = o.output == "-" ? kOperandMissing : KindOfOperand(o.output);
    // For "out.exe folder", with out.exe not yet there, source is missing and output is a folder,
    // so the message gives the command with the two exchanged.
    if ((source == kOperandMissing || source == kOperandProgram) &&
        (output == kOperandFolder || output == kOperandZip)) {
        PrintError("SOURCE comes first: " + o.output + " is " +
                   (output == kOperandFolder ? "a folder" : "a ZIP archive") + ", so it is the SOURCE; give " +
                   kProgram + " [options] " + o.output + " " + o.source);
        return false;
    }
    if (source == kOperandProgram) {
        PrintError(o.source +
                   " is a Windows program (a self-extracting file?), not a ZIP archive or a folder; give the folder "
                   "or the .zip it was made from (zavvo-unsfx -d FOLDER " +
                   o.source + " extracts a self-extracting file's members)");
        return false;
    }
    // A missing SOURCE whose OUTPUT is no folder or archive passes here; the stat in
    // CheckSourceKind reports it with the system's reason.
    return true;
}

}  // namespace

// Writes all count bytes from offset at on, going on after short writes; the descriptor's own
// position does not move. A count of 0 succeeds without a call.
bool WriteAllAt(int fd, const void* bytes, size_t count, off_t at) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = pwrite(fd, p, count, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 is a failure too, because repeating a write that makes no progress could
        // loop forever.
        if (n <= 0) {
            return false;
        }
        p += n;
        at += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// SOURCE_DATE_EPOCH: -1 when unset; false for a value that is not a number of seconds.
bool ReadSourceDateEpoch(int64_t* epoch) {
    *epoch = -1;
    const char* text = getenv("SOURCE_DATE_EPOCH");
    // An empty variable is treated as unset.
    if (!text || !*text) {
        return true;
    }
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // value would look like an error.
    errno = 0;
    long long value = strtoll(text, &end, 10);
    // Negative values are refused, which keeps -1 free to mean unset. On failure *epoch is still
    // -1.
    if (errno != 0 || *end != 0 || value < 0) {
        PrintError(std::string("SOURCE_DATE_EPOCH is \"") + text + "\"; it must be a number of seconds since 1970");
        return false;
    }
    *epoch = value;
    return true;
}

// A progress line on standard error while it is a terminal and the work is large enough to wait for.
bool WantsProgressLine(const BuilderOptions& o, uint64_t bytes, size_t entries) {
    const uint64_t kLargeBytes = 32ull << 20;
    const size_t kLargeEntries = 2000;
    // Either size is enough: 32 MiB of data, or 2000 entries even if they are tiny.
    return o.verbosity > 0 && isatty(STDERR_FILENO) && (bytes >= kLargeBytes || entries >= kLargeEntries);
}

// Walks and checks a folder SOURCE; entries are what will be packed.
bool PrepareFolder(const BuilderOptions& o, std::vector<SourceEntry>* entries) {
    std::vector<std::string> warnings;
    std::string error;
    bool ok = WalkSourceFolder(o.source, o.walk, entries, &warnings, &error);
    // Printed before the result is looked at, so that the warnings are not lost when the walk
    // fails.
    PrintWarnings(warnings);
    if (ok && !CheckFolderLimits(*entries, &error)) {
        ok = false;
    }
    if (!ok) {
        // For "a\nb" (size 3) the first round prints "a" with end 1, the second starts at 2, where
        // find gives npos and min makes it 3, and prints "b"; line is then 4 and the loop ends.
        for (size_t line = 0, end; line < error.size() + 1; line = end + 1) {  // one error a line
            end = std::min(error.find('\n', line), error.size());
            PrintError(error.substr(line, end - line));
        }
        return false;
    }
    if (entries->empty()) {
        PrintWarning("the folder " + o.source + " is empty; the archive has no members");
    }
    return true;
}

// The names go to standard output and the total to standard error, so the list can be piped
// without the summary. Only regular files add to the byte count.
void ListEntries(const std::vector<SourceEntry>& entries) {
    unsigned long long bytes = 0;
    for (const SourceEntry& e : entries) {
        printf("%s\n", e.name.c_str());
        if (S_ISREG(e.status.st_mode)) {
            bytes += static_cast<unsigned long long>(e.status.st_size);
        }
    }
    fprintf(stderr, "%s: %zu entr%s, %llu bytes, would be packed\n", kProgram, entries.size(),
            entries.size() == 1 ? "y" : "ies", bytes);
}

// Writes the archive part behind the stub and block: the folder packed, or the .zip copied.
bool WriteArchivePart(const BuilderOptions& o,
                      const std::vector<SourceEntry>& entries,
                      const std::string& password,
                      int64_t epoch,
                      int fd,
                      int64_t base) {
    struct stat st;
    // If stat fails here, folder is false and CopyZipSource reports the failure when it opens the
    // path. For a .zip the entries, password and epoch are not used.
    bool folder = o.source != "-" && stat(o.source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!folder) {
        return CopyZipSource(o.source, fd, base);
    }
    PackOptions pack;
    pack.password = password;
    pack.comment = o.comment.cp1252;
    pack.sourceDateEpoch = epoch;
    pack.level = o.level;
    pack.threads = o.jobs;
    if (o.verbosity > 1) {
        pack.onMember = [](const SourceEntry& e) { fprintf(stderr, "%s: adding %s\n", kProgram, e.name.c_str()); };
        pack.onPacked = [](const ZipWriterReport& r) {
            fprintf(stderr, "%s: compressed on %d threads, at most %.1f MiB of file data held (limit %.0f MiB)\n",
                    kProgram, r.threads, r.bytesInFlightPeak / 1048576.0, r.bytesInFlightLimit / 1048576.0);
        };
    }
    uint64_t bytes = 0;
    for (const SourceEntry& e : entries) {
        bytes += S_ISREG(e.status.st_mode) ? static_cast<uint64_t>(e.status.st_size) : 0;
    }
    // Only at verbosity 1: with -v the line for each member would be written into the unfinished
    // progress line.
    bool progress = o.verbosity == 1 && WantsProgressLine(o, bytes, entries.size());
    if (progress) {
        fprintf(stderr, "%s: packing %zu entries, %llu bytes ...", kProgram, entries.size(),
                static_cast<unsigned long long>(bytes));
        fflush(stderr);
    }
    std::vector<std::string> warnings;
    std::string error;
    bool ok = PackFolderEntries(entries, fd, base, pack, &warnings, &error);
    // Wipes the copy made for packing as soon as it is no longer needed, on success and failure
    // alike; the caller's password is a const reference and remains the caller's to wipe.
    WipeText(&pack.password);
    if (progress) {
        // Returns to the first column and erases the line, before warnings or an error are
        // printed, so that they do not run on behind it.
        fputs("\r\033[K", stderr);
    }
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
    }
    return ok;
}

// Refuses the combinations that do not fit the source's kind.
bool CheckSourceKind(const BuilderOptions& o, bool* folder) {
    *folder = false;
    if (o.source != "-" && !CheckOperandOrder(o)) {
        return false;
    }
    if (o.source != "-") {
        // stat follows symbolic links, so a link to a folder counts as a folder.
        struct stat st;
        if (stat(o.source.c_str(), &st) != 0) {
            PrintError("cannot read " + o.source + ": " + strerror(errno));
            return false;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            PrintError(o.source + " is neither a .zip file nor a folder");
            return false;
        }
        *folder = S_ISDIR(st.st_mode);
    }
    // Tests given and not the text, so --comment "" is refused for a .zip as well. Standard input
    // falls under the same rule, since *folder stays false for it.
    if (!*folder && o.comment.given) {
        PrintError("--comment needs a folder as SOURCE; a .zip source is copied as it is");
        return false;
    }
    if (!*folder && (!o.walk.excludes.empty() || o.walk.excludeVcs || o.walk.followOutsideLinks)) {
        PrintError("--exclude, --exclude-vcs and --follow-outside-links need a folder as SOURCE");
        return false;
    }
    return true;
}
