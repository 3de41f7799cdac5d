// The archive writer. Members are compressed by a pool of threads, each member whole or, when it is
// larger than a piece, in pieces joined into one Deflate stream (deflate_piece.h), every piece with
// libdeflate at the level asked; the main thread plans the pieces ahead in the archive's order,
// within a bound on the file bytes held, and writes each as soon as it and all before it are done.
// The pieces depend on the piece size alone, so the bytes written are the same on any number of
// threads. A member whose Deflate data would not be smaller than the file is stored instead.
// Sizes and the CRC go into the local header, so no data descriptor is needed; an encrypted member's
// header check byte is the CRC's high byte.
#include "tools/mksfx/zip_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/byte_order.h"
#include "tools/mksfx/deflate_piece.h"

namespace {

enum : uint32_t {
    kLocalSignature = 0x04034B50,
    kCentralSignature = 0x02014B50,
    kEndSignature = 0x06054B50,
    kFlagEncrypted = 0x0001,
    kFlagUtf8 = 0x0800,
    kMethodStored = 0,
    kMethodDeflate = 8,
    kVersionDeflate = 20,  // 2.0: Deflate, folders, encryption
    kVersionStored = 10,
    kMadeByUnix = 3 << 8,  // external attributes carry the Unix mode in their high half
    kTimestampTag = 0x5455,
    kTimestampModTime = 0x01,
    kEncryptionHeaderSize = 12,
    kMaxMembers = 65535,  // the end record's 16-bit count, read as a real count (no ZIP64 records)
    kChunkSize = 1 << 20,
    kPiecesAhead = 4,  // pieces' worth of file bytes held beyond one per thread, done and waiting
};
const uint64_t kSizeLimit = 0xFFFFFFFFu;  // 32-bit sizes and offsets: no ZIP64

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Traditional PKWARE encryption: three keys stepped by each plain byte.
struct Encryptor {
    uint32_t keys[3] = {0, 0, 0};  // set by Seed
    const z_crc_t* table = nullptr;

    void Step(unsigned char plain) {
        keys[0] = table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813 + 1;
        keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
    }
    void Seed(const std::string& password) {
        table = get_crc_table();
        keys[0] = 0x12345678;
        keys[1] = 0x23456789;
        keys[2] = 0x34567890;
        for (unsigned char c : password) {
            Step(c);
        }
    }
    void Encrypt(unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t t = (keys[2] | 2) & 0xFFFF;
            unsigned char plain = bytes[i];
            bytes[i] = static_cast<unsigned char>(plain ^ ((t * (t ^ 1)) >> 8));
            Step(plain);
        }
    }
};

// A member's open file, shared by its pieces and closed when the last of them lets go.
struct SourceFile {
    int fd = -1;
    ~SourceFile() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// One piece of work in the archive's order: a folder entry (no file), a whole member, or one piece of
// a member larger than a piece.
struct Unit {
    const ZipWriterMember* member = nullptr;
    std::shared_ptr<SourceFile> file;  // a pieced member's, opened when planned; a whole one's while read
    uint64_t offset = 0;               // of the piece in the file
    uint64_t length = 0;
    bool pieced = false;  // one of several pieces
    bool first = true;
    bool last = true;
    uint64_t memberSize = 0;  // the whole file's
    uint32_t memberCrc = 0;   // a pieced member's, from the read before its pieces
    std::string error;        // set when planned: the member cannot be packed
    // Set by the thread that took it.
    bool done = false;
    std::string failure;
    uint32_t crc = 0;  // of this unit's bytes
    bool deflated = false;
    std::vector<unsigned char> plain;   // the bytes as stored, when not deflated
    std::vector<unsigned char> packed;  // the Deflate data, when deflated
};

// The units planned and not yet written, shared by the writing thread and the compressing ones.
struct Pipeline {
    std::mutex lock;
    std::condition_variable planned;          // a unit was planned, or the run ends
    std::condition_variable finished;         // a unit was done
    std::deque<std::unique_ptr<Unit>> units;  // the front is the next to write
    size_t taken = 0;                         // units from the front that a thread took
    bool ending = false;
    int level = 0;
};

// The pieced member being written: its record and file stay until its last piece.
struct PiecedMember {
    std::shared_ptr<SourceFile> file;
    Encryptor encryptor;
    uLong crc = 0;  // of the pieces written
};

struct Writer {
    int fd = -1;
    uint64_t base = 0;
    uint64_t position = 0;  // from base
    const ZipWriterOptions* options = nullptr;
    std::string* error = nullptr;
    std::vector<unsigned char> central;
    // Planning, on the writing thread.
    const std::vector<ZipWriterMember>* members = nullptr;
    size_t nextMember = 0;
    std::shared_ptr<SourceFile> plannedFile;  // the pieced member being planned
    uint64_t plannedOffset = 0;
    uint64_t plannedSize = 0;
    uint32_t plannedCrc = 0;
    bool planningStopped = false;
    size_t unitsInFlight = 0;
    uint64_t bytesInFlight = 0;
    uint64_t bytesInFlightPeak = 0;
    uint64_t bytesInFlightLimit = 0;
};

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

bool ReadFullyAt(int fd, unsigned char* buffer, size_t count, uint64_t at, size_t* got) {
    *got = 0;
    while (*got < count) {
        ssize_t n = pread(fd, buffer + *got, count - *got, static_cast<off_t>(at + *got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

// What a member's records need once its data is known.
struct MemberRecord {
    uint32_t flags;
    uint32_t method;
    uint32_t crc;
    uint64_t compressedSize;  // with the encryption header
    uint64_t size;
    uint64_t localOffset;
};

std::vector<unsigned char> TimestampExtra(const ZipWriterMember& m) {
    std::vector<unsigned char> extra;
    if (m.hasUnixTime) {
        AppendU16(&extra, kTimestampTag);
        AppendU16(&extra, 5);
        extra.push_back(kTimestampModTime);
        AppendU32(&extra, m.unixTime);
    }
    return extra;
}

uint32_t VersionNeeded(const MemberRecord& r) {
    return r.method == kMethodDeflate || (r.flags & kFlagEncrypted) ? kVersionDeflate : kVersionStored;
}

// The fields that the local and the central header share, from "version needed" to the extra
// field's length, then (after what the central header puts between) the name and the extra field.
void PutSharedFields(std::vector<unsigned char>* h, const ZipWriterMember& m, const MemberRecord& r, size_t extra) {
    AppendU16(h, VersionNeeded(r));
    AppendU16(h, r.flags);
    AppendU16(h, r.method);
    AppendU16(h, m.dosTime);
    AppendU16(h, m.dosDate);
    AppendU32(h, r.crc);
    AppendU32(h, static_cast<uint32_t>(r.compressedSize));
    AppendU32(h, static_cast<uint32_t>(r.size));
    AppendU16(h, static_cast<uint32_t>(m.name.size()));
    AppendU16(h, static_cast<uint32_t>(extra));
}

void PutNameAndExtra(std::vector<unsigned char>* h, const ZipWriterMember& m, const std::vector<unsigned char>& extra) {
    h->insert(h->end(), m.name.begin(), m.name.end());
    h->insert(h->end(), extra.begin(), extra.end());
}

std::vector<unsigned char> LocalHeader(const ZipWriterMember& m, const MemberRecord& r) {
    std::vector<unsigned char> h;
    std::vector<unsigned char> extra = TimestampExtra(m);
    AppendU32(&h, kLocalSignature);
    PutSharedFields(&h, m, r, extra.size());
    PutNameAndExtra(&h, m, extra);
    return h;
}

void AddCentralRecord(Writer* w, const ZipWriterMember& m, const MemberRecord& r) {
    std::vector<unsigned char>& c = w->central;
    std::vector<unsigned char> extra = TimestampExtra(m);
    AppendU32(&c, kCentralSignature);
    AppendU16(&c, kMadeByUnix | kVersionDeflate);
    PutSharedFields(&c, m, r, extra.size());
    AppendU16(&c, 0);  // comment
    AppendU16(&c, 0);  // disk
    AppendU16(&c, 0);  // internal attributes
    AppendU32(&c, m.externalAttributes);
    AppendU32(&c, static_cast<uint32_t>(r.localOffset));
    PutNameAndExtra(&c, m, extra);
}

// Seeds e with the password and writes the member's 12-byte encryption header: 11 random bytes and
// the CRC's high byte, which a reader checks the password against.
bool WriteEncryptionHeader(Writer* w, Encryptor* e, uint32_t crc) {
    e->Seed(w->options->password);
    unsigned char check[kEncryptionHeaderSize];
    if (getrandom(check, sizeof check - 1, 0) != static_cast<ssize_t>(sizeof check - 1)) {
        return Fail(w, std::string("cannot draw the encryption header: ") + strerror(errno));
    }
    check[kEncryptionHeaderSize - 1] = static_cast<unsigned char>(crc >> 24);
    e->Encrypt(check, sizeof check);
    return WriteBytes(w, check, sizeof check);
}

uint32_t BaseFlags(const ZipWriterMember& m, const Writer& w, bool hasData) {
    return (m.utf8Name ? uint32_t{kFlagUtf8} : 0u) |
           (hasData && !w.options->password.empty() ? uint32_t{kFlagEncrypted} : 0u);
}

// --- Opening the files --------------------------------------------------------------------------

// Opened without waiting (a FIFO put in the file's place since the folder was read would block for
// ever), then read as the regular file it must still be.
bool OpenMemberFile(const ZipWriterMember& m, std::shared_ptr<SourceFile>* file, uint64_t* size, std::string* error) {
    auto opened = std::make_shared<SourceFile>();
    opened->fd = open(m.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (opened->fd < 0 || fstat(opened->fd, &st) != 0) {
        *error = "cannot read " + m.path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) || fcntl(opened->fd, F_SETFL, fcntl(opened->fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = m.path + " is no longer a regular file";
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    if (*size >= kSizeLimit) {
        *error = m.path + " is 4 GiB or larger; a member holds less than 4 GiB";
        return false;
    }
    *file = opened;
    return true;
}

// The size a member is planned with, from its name: the thread that reads a whole member opens it
// then (no file is held open while it waits) and refuses it when the size has changed since.
bool FindMemberSize(const ZipWriterMember& m, uint64_t* size, std::string* error) {
    struct stat st;
    if (stat(m.path.c_str(), &st) != 0) {
        *error = "cannot read " + m.path + ": " + strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = m.path + " is no longer a regular file";
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    if (*size >= kSizeLimit) {
        *error = m.path + " is 4 GiB or larger; a member holds less than 4 GiB";
        return false;
    }
    return true;
}

// --- Compressing threads -------------------------------------------------------------------------

std::string ChangedWhilePacked(const Unit& u) {
    return u.member->path + " changed while it was packed";
}

// Reads the unit's bytes, takes their CRC and compresses them; a whole member that Deflate does not
// shrink keeps its plain bytes to be stored.
void CompressUnit(Unit* u, libdeflate_compressor* compressor, int level) {
    if (u->member->path.empty() || !u->error.empty()) {
        return;  // a folder entry, or a member whose error the writer reports
    }
    if (!u->pieced) {
        uint64_t size = 0;
        if (!OpenMemberFile(*u->member, &u->file, &size, &u->failure)) {
            return;
        }
        if (size != u->length) {
            u->failure = ChangedWhilePacked(*u);
            return;
        }
    }
    u->plain.resize(u->length);
    size_t got = 0;
    if (!ReadFullyAt(u->file->fd, u->plain.data(), u->plain.size(), u->offset, &got)) {
        u->failure = "cannot read " + u->member->path + ": " + strerror(errno);
        return;
    }
    unsigned char probe;
    size_t more = 0;
    if (got != u->length || (!u->pieced && (!ReadFullyAt(u->file->fd, &probe, 1, u->length, &more) || more != 0))) {
        u->failure = ChangedWhilePacked(*u);
        return;
    }
    if (!u->pieced) {
        u->file.reset();  // a pieced member's file stays open for the writer, which may store it anew
    }
    u->crc = libdeflate_crc32(0, u->plain.data(), u->plain.size());
    if (level == 0 || u->length == 0) {
        return;
    }
    if (!compressor) {
        u->failure = "out of memory for the compressor";
        return;
    }
    if (!CompressPiece(compressor, u->plain.data(), u->plain.size(), u->last, &u->packed)) {
        u->failure = "the compressor's output for " + u->member->path + " does not read back";
        return;
    }
    // A pieced member is stored only when all its pieces together do not shrink it.
    u->deflated = u->pieced || u->packed.size() < u->plain.size();
    std::vector<unsigned char>().swap(u->deflated ? u->plain : u->packed);
    u->packed.shrink_to_fit();  // the bound's room back, while the unit waits for its turn
}

void RunCompressingThread(Pipeline* p) {
    libdeflate_compressor* compressor = p->level > 0 ? libdeflate_alloc_compressor(p->level) : nullptr;
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->planned.wait(hold, [p] { return p->ending || p->taken < p->units.size(); });
        if (p->ending) {
            break;
        }
        Unit* u = p->units[p->taken++].get();
        hold.unlock();
        CompressUnit(u, compressor, p->level);
        hold.lock();
        u->done = true;
        p->finished.notify_all();
    }
    hold.unlock();
    if (compressor) {
        libdeflate_free_compressor(compressor);
    }
}

// --- Planning, on the writing thread -------------------------------------------------------------

// A pieced member's CRC, read before its pieces: the local header needs it before their data when
// the member is encrypted, and the pieces are checked against it.
bool ReadWholeCrc(const ZipWriterMember& m, int fd, uint64_t size, uint32_t* crc, std::string* error) {
    std::vector<unsigned char> chunk(kChunkSize);
    uint32_t sum = 0;
    uint64_t seen = 0;
    for (size_t got = 0;; seen += got) {
        if (!ReadFullyAt(fd, chunk.data(), chunk.size(), seen, &got)) {
            *error = "cannot read " + m.path + ": " + strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        sum = libdeflate_crc32(sum, chunk.data(), got);
    }
    if (seen != size) {
        *error = m.path + " changed while it was packed";
        return false;
    }
    *crc = sum;
    return true;
}

// The next unit in the archive's order: a piece of the member being planned, else the next member.
std::unique_ptr<Unit> PlanNextUnit(Writer* w) {
    auto u = std::make_unique<Unit>();
    if (w->plannedFile) {
        const ZipWriterMember& m = (*w->members)[w->nextMember - 1];
        u->member = &m;
        u->file = w->plannedFile;
        u->pieced = true;
        u->first = false;
    } else {
        const ZipWriterMember& m = (*w->members)[w->nextMember++];
        u->member = &m;
        if (m.path.empty()) {
            return u;  // a folder entry
        }
        uint64_t size = 0;
        if (!FindMemberSize(m, &size, &u->error)) {
            return u;
        }
        w->plannedSize = size;
        w->plannedOffset = 0;
        if (size > w->options->pieceSize) {
            std::shared_ptr<SourceFile> file;
            if (!OpenMemberFile(m, &file, &size, &u->error) ||
                (size != w->plannedSize && !(u->error = m.path + " changed while it was packed").empty()) ||
                !ReadWholeCrc(m, file->fd, size, &w->plannedCrc, &u->error)) {
                return u;
            }
            u->file = file;
            w->plannedFile = file;
            u->pieced = true;
        }
    }
    u->offset = w->plannedOffset;
    u->length = w->plannedSize - w->plannedOffset;
    u->memberSize = w->plannedSize;
    if (u->pieced) {
        u->memberCrc = w->plannedCrc;
        if (u->length > w->options->pieceSize) {
            u->length = w->options->pieceSize;
            u->last = false;
        }
        w->plannedOffset += u->length;
        if (u->last) {
            w->plannedFile.reset();
        }
    }
    return u;
}

bool MorePlanned(const Writer& w) {
    return !w.planningStopped && (w.plannedFile || w.nextMember < w.members->size());
}

// Plans units while the bound on the bytes held allows (one unit always, so that a run goes on).
void PlanUnits(Writer* w, Pipeline* p) {
    while (MorePlanned(*w)) {
        uint64_t next = w->plannedFile ? w->plannedSize - w->plannedOffset : 0;
        if (!w->plannedFile && !(*w->members)[w->nextMember].path.empty()) {
            next = w->options->pieceSize;  // at most; its size is not known yet
        }
        if (next > w->options->pieceSize) {
            next = w->options->pieceSize;
        }
        if (w->unitsInFlight > 0 && w->bytesInFlight + next > w->bytesInFlightLimit) {
            return;
        }
        std::unique_ptr<Unit> u = PlanNextUnit(w);
        if (!u->error.empty()) {
            w->planningStopped = true;  // reported when the writer reaches it
        }
        w->unitsInFlight++;
        w->bytesInFlight += u->length;
        if (w->bytesInFlight > w->bytesInFlightPeak) {
            w->bytesInFlightPeak = w->bytesInFlight;
        }
        std::lock_guard<std::mutex> hold(p->lock);
        p->units.push_back(std::move(u));
        p->planned.notify_one();
    }
}

// --- Writing -------------------------------------------------------------------------------------

// A whole member or a folder entry: its records, and its data as it goes into the archive, encrypted
// behind its 12-byte header when a password is given.
bool WriteWholeMember(Writer* w, Unit* u) {
    const ZipWriterMember& m = *u->member;
    MemberRecord r = {};
    r.localOffset = w->position;
    bool folder = m.path.empty();
    r.flags = BaseFlags(m, *w, !folder);
    r.crc = u->crc;
    r.size = u->length;
    r.method = u->deflated ? kMethodDeflate : kMethodStored;
    std::vector<unsigned char>* data = u->deflated ? &u->packed : &u->plain;
    bool encrypted = (r.flags & kFlagEncrypted) != 0;
    r.compressedSize = data->size() + (encrypted ? uint64_t{kEncryptionHeaderSize} : 0u);
    std::vector<unsigned char> header = LocalHeader(m, r);
    if (!WriteBytes(w, header.data(), header.size())) {
        return false;
    }
    if (encrypted) {
        Encryptor e;
        if (!WriteEncryptionHeader(w, &e, r.crc)) {
            return false;
        }
        e.Encrypt(data->data(), data->size());
    }
    if (!WriteBytes(w, data->data(), data->size())) {
        return false;
    }
    AddCentralRecord(w, m, r);
    return true;
}

// A pieced member that Deflate did not shrink, written again from its local header on, stored: read
// a third time, and checked against the CRC once more.
bool RewriteStored(Writer* w, const Unit& u, PiecedMember* pm, MemberRecord* r) {
    r->method = kMethodStored;
    r->compressedSize = r->size + ((r->flags & kFlagEncrypted) ? uint64_t{kEncryptionHeaderSize} : 0u);
    w->position = r->localOffset;
    if (ftruncate(w->fd, static_cast<off_t>(w->base + r->localOffset)) != 0) {
        return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
    }
    std::vector<unsigned char> header = LocalHeader(*u.member, *r);
    if (!WriteBytes(w, header.data(), header.size()) ||
        ((r->flags & kFlagEncrypted) && !WriteEncryptionHeader(w, &pm->encryptor, r->crc))) {
        return false;
    }
    std::vector<unsigned char> chunk(kChunkSize);
    uint32_t crc = 0;
    uint64_t seen = 0;
    for (size_t got = 0; seen < r->size; seen += got) {
        if (!ReadFullyAt(pm->file->fd, chunk.data(), chunk.size(), seen, &got)) {
            return Fail(w, "cannot read " + u.member->path + ": " + strerror(errno));
        }
        if (got == 0) {
            break;
        }
        crc = libdeflate_crc32(crc, chunk.data(), got);
        if (r->flags & kFlagEncrypted) {
            pm->encryptor.Encrypt(chunk.data(), got);
        }
        if (!WriteBytes(w, chunk.data(), got)) {
            return false;
        }
    }
    if (seen != r->size || crc != r->crc) {
        return Fail(w, ChangedWhilePacked(u));
    }
    return true;
}

// One piece of a member: the first writes the local header (its sizes patched after the last), each
// its data, encrypted in turn; after the last the member is checked against the CRC read before.
bool WritePiece(Writer* w, Unit* u, PiecedMember* pm, MemberRecord* r) {
    const ZipWriterMember& m = *u->member;
    bool encrypted = !w->options->password.empty();
    if (u->first) {
        *r = {};
        r->localOffset = w->position;
        r->flags = BaseFlags(m, *w, true);
        r->crc = u->memberCrc;
        r->size = u->memberSize;
        r->method = u->deflated ? kMethodDeflate : kMethodStored;
        pm->file = u->file;
        pm->crc = crc32(0, nullptr, 0);
        std::vector<unsigned char> header = LocalHeader(m, *r);
        if (!WriteBytes(w, header.data(), header.size()) ||
            (encrypted && !WriteEncryptionHeader(w, &pm->encryptor, r->crc))) {
            return false;
        }
        r->compressedSize = encrypted ? uint64_t{kEncryptionHeaderSize} : 0u;
    }
    std::vector<unsigned char>* data = u->deflated ? &u->packed : &u->plain;
    if (encrypted) {
        pm->encryptor.Encrypt(data->data(), data->size());
    }
    if (!WriteBytes(w, data->data(), data->size())) {
        return false;
    }
    r->compressedSize += data->size();
    pm->crc = crc32_combine(pm->crc, u->crc, static_cast<z_off_t>(u->length));
    if (w->position > kSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    if (!u->last) {
        return true;
    }
    if (pm->crc != r->crc) {
        return Fail(w, ChangedWhilePacked(*u));
    }
    uint64_t overhead = encrypted ? uint64_t{kEncryptionHeaderSize} : 0u;
    if (r->method == kMethodDeflate && r->compressedSize - overhead >= r->size && !RewriteStored(w, *u, pm, r)) {
        return false;
    }
    // The local header again, now with the method and the sizes.
    std::vector<unsigned char> header = LocalHeader(m, *r);
    if (!WriteAt(w, header.data(), header.size(), r->localOffset)) {
        return false;
    }
    pm->file.reset();
    AddCentralRecord(w, m, *r);
    return true;
}

bool WriteUnit(Writer* w, Unit* u, PiecedMember* pm, MemberRecord* r) {
    if (!u->error.empty() || !u->failure.empty()) {
        return Fail(w, u->error.empty() ? u->failure : u->error);
    }
    if (!(u->pieced ? WritePiece(w, u, pm, r) : WriteWholeMember(w, u))) {
        return false;
    }
    if (w->position > kSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    return true;
}

// Plans, waits for the next unit in order, writes it, and so on to the last; then ends the threads.
bool WriteMembers(Writer* w) {
    Pipeline p;
    p.level = w->options->level;
    std::vector<std::thread> threads;
    for (int i = 0; i < w->options->threads; i++) {
        threads.emplace_back(RunCompressingThread, &p);
    }
    PiecedMember pm;
    MemberRecord r = {};
    bool ok = true;
    while (ok) {
        PlanUnits(w, &p);
        std::unique_ptr<Unit> u;
        {
            std::unique_lock<std::mutex> hold(p.lock);
            if (p.units.empty()) {
                break;
            }
            p.finished.wait(hold, [&p] { return p.units.front()->done; });
            u = std::move(p.units.front());
            p.units.pop_front();
            p.taken--;
        }
        ok = WriteUnit(w, u.get(), &pm, &r);
        w->unitsInFlight--;
        w->bytesInFlight -= u->length;
    }
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.ending = true;
    }
    p.planned.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
    return ok;
}

bool WriteEnd(Writer* w, size_t count) {
    uint64_t centralOffset = w->position;
    if (!WriteBytes(w, w->central.data(), w->central.size())) {
        return false;
    }
    if (w->position > kSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    std::vector<unsigned char> end;
    AppendU32(&end, kEndSignature);
    AppendU16(&end, 0);
    AppendU16(&end, 0);
    AppendU16(&end, static_cast<uint32_t>(count));
    AppendU16(&end, static_cast<uint32_t>(count));
    AppendU32(&end, static_cast<uint32_t>(w->central.size()));
    AppendU32(&end, static_cast<uint32_t>(centralOffset));
    AppendU16(&end, static_cast<uint32_t>(w->options->comment.size()));
    end.insert(end.end(), w->options->comment.begin(), w->options->comment.end());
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
    w.members = &members;
    if (members.size() > kMaxMembers) {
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
    w.bytesInFlightLimit = ZipBytesInFlightLimit(options);
    bool ok = WriteMembers(&w) && WriteEnd(&w, members.size());
    if (report) {
        report->threads = options.threads;
        report->bytesInFlightLimit = w.bytesInFlightLimit;
        report->bytesInFlightPeak = w.bytesInFlightPeak;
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
