// The archive writer. Members are compressed by a pool of threads (zip_pipeline.h), each member whole
// or, when it is larger than a piece, in pieces joined into one Deflate stream (deflate_piece.h); the
// writing thread plans the pieces ahead in the archive's order, within a bound on the file bytes held
// (zip_planner.h), and writes each as soon as it and all before it are done. The pieces depend on the
// piece size alone, so the bytes written are the same on any number of threads. A member whose
// Deflate data would not be smaller than the file is stored instead. Sizes and the CRC go into the
// local header, so no data descriptor is needed.
#include "tools/mksfx/zip_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include "tools/mksfx/zip_encryptor.h"
#include "tools/mksfx/zip_member_files.h"
#include "tools/mksfx/zip_member_records.h"
#include "tools/mksfx/zip_pipeline.h"
#include "tools/mksfx/zip_planner.h"

namespace {

enum : int {
    kPiecesAhead = 4,  // pieces' worth of file bytes held beyond one per thread, done and waiting
};

// Closes the descriptor on an early return. A negative fd is skipped, so it can wrap a failed
// open, and setting fd to -1 hands the closing back to the caller.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The pieced member being written: its record and file stay until its last piece.
struct PiecedMember {
    std::shared_ptr<ZipSourceFile> file;
    ZipEncryptor encryptor;
    uLong crc = 0;  // of the pieces written
};

struct Writer {
    int fd = -1;
    uint64_t base = 0;
    uint64_t position = 0;  // from base
    const ZipWriterOptions* options = nullptr;
    std::string* error = nullptr;
    std::vector<unsigned char> central;
    ZipPlanner planner;
};

// Returns false so that a caller can store the message and leave in one statement.
bool Fail(Writer* w, const std::string& text) {
    *w->error = text;
    return false;
}

bool WriteAt(Writer* w, const void* bytes, size_t count, uint64_t at) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = pwrite(w->fd, p, count, static_cast<off_t>(w->base + at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
        }
        p += n;
        at += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteBytes(Writer* w, const void* bytes, size_t count) {
    if (!WriteAt(w, bytes, count, w->position)) {
        return false;
    }
    w->position += count;
    return true;
}

bool WriteEncryptionHeader(Writer* w, ZipEncryptor* e, uint32_t crc) {
    unsigned char header[kZipEncryptionHeaderSize];
    if (!MakeZipEncryptionHeader(e, w->options->password, crc, header, w->error)) {
        return false;
    }
    return WriteBytes(w, header, sizeof header);
}

uint32_t MemberFlags(const Writer& w, const ZipWriterMember& m, bool hasData) {
    return ZipMemberFlags(m, !w.options->password.empty(), hasData);
}

// A whole member or a folder entry: its records, and its data as it goes into the archive, encrypted
// behind its 12-byte header when a password is given.
bool WriteWholeMember(Writer* w, ZipUnit* u) {
    const ZipWriterMember& m = *u->member;
    ZipMemberRecord r = {};
    r.localOffset = w->position;
    bool folder = m.path.empty();
    r.flags = MemberFlags(*w, m, !folder);
    r.crc = u->crc;
    r.size = u->length;
    r.method = u->deflated ? kMethodDeflate : kMethodStored;
    std::vector<unsigned char>* data = u->deflated ? &u->packed : &u->plain;
    bool encrypted = (r.flags & kFlagEncrypted) != 0;
    r.compressedSize = data->size() + (encrypted ? uint64_t{kZipEncryptionHeaderSize} : 0u);
    std::vector<unsigned char> header = MakeZipLocalHeader(m, r);
    if (!WriteBytes(w, header.data(), header.size())) {
        return false;
    }
    if (encrypted) {
        ZipEncryptor e;
        if (!WriteEncryptionHeader(w, &e, r.crc)) {
            return false;
        }
        EncryptZipBytes(&e, data->data(), data->size());
    }
    if (!WriteBytes(w, data->data(), data->size())) {
        return false;
    }
    AppendZipCentralRecord(&w->central, m, r);
    return true;
}

// A pieced member that Deflate did not shrink, written again from its local header on, stored: read
// a third time, and checked against the CRC once more.
bool RewriteStored(Writer* w, const ZipUnit& u, PiecedMember* pm, ZipMemberRecord* r) {
    r->method = kMethodStored;
    r->compressedSize = r->size + ((r->flags & kFlagEncrypted) ? uint64_t{kZipEncryptionHeaderSize} : 0u);
    w->position = r->localOffset;
    if (ftruncate(w->fd, static_cast<off_t>(w->base + r->localOffset)) != 0) {
        return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
    }
    std::vector<unsigned char> header = MakeZipLocalHeader(*u.member, *r);
    if (!WriteBytes(w, header.data(), header.size()) ||
        ((r->flags & kFlagEncrypted) && !WriteEncryptionHeader(w, &pm->encryptor, r->crc))) {
        return false;
    }
    std::vector<unsigned char> chunk(kZipReadChunkSize);
    uint32_t crc = 0;
    uint64_t seen = 0;
    for (size_t got = 0; seen < r->size; seen += got) {
        if (!ReadFileAt(pm->file->fd, chunk.data(), chunk.size(), seen, &got)) {
            return Fail(w, "cannot read " + u.member->path + ": " + strerror(errno));
        }
        if (got == 0) {
            break;
        }
        crc = libdeflate_crc32(crc, chunk.data(), got);
        if (r->flags & kFlagEncrypted) {
            EncryptZipBytes(&pm->encryptor, chunk.data(), got);
        }
        if (!WriteBytes(w, chunk.data(), got)) {
            return false;
        }
    }
    if (seen != r->size || crc != r->crc) {
        return Fail(w, ChangedWhilePacked(*u.member));
    }
    return true;
}

// One piece of a member: the first writes the local header (its sizes patched after the last), each
// its data, encrypted in turn; after the last the member is checked against the CRC read before.
bool WritePiece(Writer* w, ZipUnit* u, PiecedMember* pm, ZipMemberRecord* r) {
    const ZipWriterMember& m = *u->member;
    bool encrypted = !w->options->password.empty();
    if (u->first) {
        *r = {};
        r->localOffset = w->position;
        r->flags = MemberFlags(*w, m, true);
        r->crc = u->memberCrc;
        r->size = u->memberSize;
        r->method = u->deflated ? kMethodDeflate : kMethodStored;
        pm->file = u->file;
        pm->crc = crc32(0, nullptr, 0);
        std::vector<unsigned char> header = MakeZipLocalHeader(m, *r);
        if (!WriteBytes(w, header.data(), header.size()) ||
            (encrypted && !WriteEncryptionHeader(w, &pm->encryptor, r->crc))) {
            return false;
        }
        r->compressedSize = encrypted ? uint64_t{kZipEncryptionHeaderSize} : 0u;
    }
    std::vector<unsigned char>* data = u->deflated ? &u->packed : &u->plain;
    if (encrypted) {
        EncryptZipBytes(&pm->encryptor, data->data(), data->size());
    }
    if (!WriteBytes(w, data->data(), data->size())) {
        return false;
    }
    r->compressedSize += data->size();
    pm->crc = crc32_combine(pm->crc, u->crc, static_cast<z_off_t>(u->length));
    if (w->position > kZipSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    if (!u->last) {
        return true;
    }
    if (pm->crc != r->crc) {
        return Fail(w, ChangedWhilePacked(m));
    }
    uint64_t overhead = encrypted ? uint64_t{kZipEncryptionHeaderSize} : 0u;
    if (r->method == kMethodDeflate && r->compressedSize - overhead >= r->size && !RewriteStored(w, *u, pm, r)) {
        return false;
    }
    // The local header again, now with the method and the sizes.
    std::vector<unsigned char> header = MakeZipLocalHeader(m, *r);
    if (!WriteAt(w, header.data(), header.size(), r->localOffset)) {
        return false;
    }
    pm->file.reset();
    AppendZipCentralRecord(&w->central, m, *r);
    return true;
}

bool WriteUnit(Writer* w, ZipUnit* u, PiecedMember* pm, ZipMemberRecord* r) {
    if (!u->error.empty() || !u->failure.empty()) {
        return Fail(w, u->error.empty() ? u->failure : u->error);
    }
    if (!(u->pieced ? WritePiece(w, u, pm, r) : WriteWholeMember(w, u))) {
        return false;
    }
    if (w->position > kZipSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    return true;
}

// Plans, waits for the next unit in order, writes it, and so on to the last; then ends the threads.
bool WriteMembers(Writer* w) {
    ZipPipeline p;
    StartZipPipeline(&p, w->options->level, w->options->threads);
    PiecedMember pm;
    ZipMemberRecord r = {};
    bool ok = true;
    while (ok) {
        PlanZipUnits(&w->planner, &p);
        std::unique_ptr<ZipUnit> u = TakeNextZipUnit(&p);
        if (!u) {
            break;
        }
        ok = WriteUnit(w, u.get(), &pm, &r);
        ReleaseZipUnit(&w->planner, *u);
    }
    EndZipPipeline(&p);
    return ok;
}

bool WriteEnd(Writer* w, size_t count) {
    uint64_t centralOffset = w->position;
    if (!WriteBytes(w, w->central.data(), w->central.size())) {
        return false;
    }
    if (w->position > kZipSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    std::vector<unsigned char> end = MakeZipEndRecord(count, w->central.size(), centralOffset, w->options->comment);
    return WriteBytes(w, end.data(), end.size());
}

}  // namespace

uint64_t ZipBytesInFlightLimit(const ZipWriterOptions& options) {
    return (static_cast<uint64_t>(options.threads) + kPiecesAhead) * options.pieceSize;
}

bool WriteZipArchiveAt(const std::vector<ZipWriterMember>& members,
                       int fd,
                       uint64_t base,
                       const ZipWriterOptions& options,
                       ZipWriterReport* report,
                       std::string* error) {
    Writer w;
    w.fd = fd;
    w.base = base;
    w.options = &options;
    w.error = error;
    w.planner.members = &members;
    w.planner.pieceSize = options.pieceSize;
    if (members.size() > kZipMaxMembers) {
        return Fail(
            &w, std::to_string(members.size()) + " members, more than the 65,535 a ZIP archive without ZIP64 holds");
    }
    if (options.comment.size() > 0xFFFF) {
        return Fail(&w, "the archive comment is longer than 65,535 bytes");
    }
    if (options.level < 0 || options.level > kZipLevelMax) {
        return Fail(&w, "the compression level is 0 to 12");
    }
    if (options.threads < 1 || options.threads > kZipThreadsMax || options.pieceSize == 0) {
        return Fail(&w, "the thread count is 1 to 256");
    }
    for (const ZipWriterMember& m : members) {
        if (m.name.size() > 0xFFFF) {
            return Fail(&w, "the name " + m.name + " is longer than 65,535 bytes");
        }
    }
    w.planner.bytesInFlightLimit = ZipBytesInFlightLimit(options);
    bool ok = WriteMembers(&w) && WriteEnd(&w, members.size());
    if (report) {
        report->threads = options.threads;
        report->bytesInFlightLimit = w.planner.bytesInFlightLimit;
        report->bytesInFlightPeak = w.planner.bytesInFlightPeak;
    }
    return ok;
}

bool WriteZipArchive(const std::vector<ZipWriterMember>& members,
                     const std::string& zipPath,
                     const ZipWriterOptions& options,
                     std::string* error) {
    int fd = open(zipPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    FdCloser closer{fd};
    if (fd < 0) {
        *error = "cannot create the archive " + zipPath + ": " + strerror(errno);
        return false;
    }
    if (!WriteZipArchiveAt(members, fd, 0, options, nullptr, error)) {
        return false;
    }
    closer.fd = -1;
    if (close(fd) != 0) {
        *error = std::string("cannot write the archive: ") + strerror(errno);
        return false;
    }
    return true;
}
