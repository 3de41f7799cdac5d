// The archive writer. Files up to wholeFileMax are read and compressed in one piece with
// libdeflate, which reaches levels 10 to 12 and compresses best; larger ones stream through zlib
// (level 9 at most) so that memory stays bounded. Either way a member whose Deflate data would not
// be smaller than the file is stored instead. Sizes and the CRC go into the local header, so no
// data descriptor is needed; an encrypted member's header check byte is the CRC's high byte.
#include "tools/mksfx/zip_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace {

// The unsigned 32-bit type lets these values go straight to Put16 and Put32. The version values
// are ten times the version number, so 20 is 2.0 and 10 is 1.0.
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
};
const uint64_t kSizeLimit = 0xFFFFFFFFu;  // 32-bit sizes and offsets: no ZIP64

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

// Traditional PKWARE encryption: three keys stepped by each plain byte.
struct Encryptor {
    uint32_t keys[3] = {0, 0, 0};  // set by Seed
    const z_crc_t* table = nullptr;

    // The order matters: key 1 takes the new key 0, and key 2 the new key 1. The arithmetic wraps
    // at 32 bits, as the cipher requires.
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
    // Encrypts in place. The keys step on the plain byte, which is therefore saved before it is
    // overwritten. The product cannot overflow: t is at most 0xFFFF, and 65,535 * 65,534 =
    // 4,294,770,690 still fits in 32 bits.
    void Encrypt(unsigned char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t t = (keys[2] | 2) & 0xFFFF;
            unsigned char plain = bytes[i];
            bytes[i] = static_cast<unsigned char>(plain ^ ((t * (t ^ 1)) >> 8));
            Step(plain);
        }
    }
};

// State shared by the steps of one archive. position must equal fd's file offset, because local
// offsets and the directory offset are taken from it. central collects the directory records in
// memory until WriteEnd. The compressor is freed here, but fd is closed by the function that
// opened it.
struct Writer {
    int fd = -1;
    uint64_t position = 0;
    const ZipWriterOptions* options = nullptr;
    libdeflate_compressor* compressor = nullptr;
    std::string* error = nullptr;
    std::vector<unsigned char> central;

    ~Writer() {
        if (compressor) {
            libdeflate_free_compressor(compressor);
        }
    }
};

// ZIP fields are little-endian, whatever the machine. Bits above the low 16 are dropped, so
// callers must have checked the range.
void Put16(std::vector<unsigned char>* b, uint32_t v) {
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first: kLocalSignature, 0x04034B50, comes out as the bytes 50 4B 03 04.
void Put32(std::vector<unsigned char>* b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Returns false so that a caller can store the message and leave in one statement.
bool Fail(Writer* w, const std::string& text) {
    *w->error = text;
    return false;
}

// Continues after short writes and interrupted calls, and moves position by what was really
// written. A write of 0 bytes counts as a failure, since repeating it could loop for ever.
bool WriteBytes(Writer* w, const void* bytes, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t n = write(w->fd, p, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
        }
        p += n;
        count -= static_cast<size_t>(n);
        w->position += static_cast<uint64_t>(n);
    }
    return true;
}

// Reads until count bytes are in or the file ends. The end of the file is not an error: the result
// is true with *got below count, and callers rely on that to recognise the last piece. False means
// that read itself failed.
bool ReadFully(int fd, unsigned char* buffer, size_t count, size_t* got) {
    *got = 0;
    while (*got < count) {
        ssize_t n = read(fd, buffer + *got, count - *got);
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

// Nine bytes when a time is present: tag, length, one flag byte and four bytes of time. The length
// field holds 5 because it leaves out the tag and itself. Without a time the result is empty and
// the headers record an extra length of 0.
std::vector<unsigned char> TimestampExtra(const ZipWriterMember& m) {
    std::vector<unsigned char> extra;
    if (m.hasUnixTime) {
        Put16(&extra, kTimestampTag);
        Put16(&extra, 5);
        extra.push_back(kTimestampModTime);
        Put32(&extra, m.unixTime);
    }
    return extra;
}

uint32_t VersionNeeded(const MemberRecord& r) {
    // The condition groups as (Deflate or encrypted) ? 20 : 10, so a member stored without a
    // password asks for version 1.0 only.
    return r.method == kMethodDeflate || (r.flags & kFlagEncrypted) ? kVersionDeflate : kVersionStored;
}

// 30 fixed bytes, then the name and the extra field. The length depends on the member alone, not
// on the record, which lets AddStreamedFile overwrite a provisional header in place.
std::vector<unsigned char> LocalHeader(const ZipWriterMember& m, const MemberRecord& r) {
    std::vector<unsigned char> h;
    std::vector<unsigned char> extra = TimestampExtra(m);
    Put32(&h, kLocalSignature);
    Put16(&h, VersionNeeded(r));
    Put16(&h, r.flags);
    Put16(&h, r.method);
    Put16(&h, m.dosTime);
    Put16(&h, m.dosDate);
    Put32(&h, r.crc);
    Put32(&h, static_cast<uint32_t>(r.compressedSize));
    Put32(&h, static_cast<uint32_t>(r.size));
    Put16(&h, static_cast<uint32_t>(m.name.size()));
    Put16(&h, static_cast<uint32_t>(extra.size()));
    h.insert(h.end(), m.name.begin(), m.name.end());
    h.insert(h.end(), extra.begin(), extra.end());
    return h;
}

// 46 fixed bytes, then name and extra field. The values shared with the local header come from the
// same record and must agree with it, so call this only when the record is final.
void AddCentralRecord(Writer* w, const ZipWriterMember& m, const MemberRecord& r) {
    std::vector<unsigned char>& c = w->central;
    std::vector<unsigned char> extra = TimestampExtra(m);
    Put32(&c, kCentralSignature);
    // 0x0300 | 20 gives 0x0314: the high byte names Unix as the host system, the low byte is the
    // version.
    Put16(&c, kMadeByUnix | kVersionDeflate);
    Put16(&c, VersionNeeded(r));
    Put16(&c, r.flags);
    Put16(&c, r.method);
    Put16(&c, m.dosTime);
    Put16(&c, m.dosDate);
    Put32(&c, r.crc);
    Put32(&c, static_cast<uint32_t>(r.compressedSize));
    Put32(&c, static_cast<uint32_t>(r.size));
    Put16(&c, static_cast<uint32_t>(m.name.size()));
    Put16(&c, static_cast<uint32_t>(extra.size()));
    Put16(&c, 0);  // comment
    Put16(&c, 0);  // disk
    Put16(&c, 0);  // internal attributes
    Put32(&c, m.externalAttributes);
    Put32(&c, static_cast<uint32_t>(r.localOffset));
    c.insert(c.end(), m.name.begin(), m.name.end());
    c.insert(c.end(), extra.begin(), extra.end());
}

// hasData is about the kind of entry, not its size: an empty file still counts as having data.
// With a password it is flagged encrypted and holds just the 12-byte header, so its compressed
// size is 12 and its size 0.
uint32_t BaseFlags(const ZipWriterMember& m, const Writer& w, bool hasData) {
    return (m.utf8Name ? uint32_t{kFlagUtf8} : 0u) |
           (hasData && !w.options->password.empty() ? uint32_t{kFlagEncrypted} : 0u);
}

// The member's data as it goes into the archive: encrypted behind its 12-byte header when a
// password is given.
bool WriteMemberData(Writer* w, MemberRecord* r, const ZipWriterMember& m, std::vector<unsigned char>* data) {
    std::vector<unsigned char> header = LocalHeader(m, *r);
    if (!WriteBytes(w, header.data(), header.size())) {
        return false;
    }
    if (r->flags & kFlagEncrypted) {
        Encryptor e;
        e.Seed(w->options->password);
        unsigned char check[kEncryptionHeaderSize];
        // Eleven random bytes come first. Without them, members under the same password would
        // start their data with the same key stream. A short draw is refused like a failed one.
        if (getrandom(check, sizeof check - 1, 0) != static_cast<ssize_t>(sizeof check - 1)) {
            return Fail(w, std::string("cannot draw the encryption header: ") + strerror(errno));
        }
        // A reader decrypts this last byte and compares it with the CRC's high byte to notice most
        // wrong passwords before unpacking. The CRC must therefore be known by now.
        check[kEncryptionHeaderSize - 1] = static_cast<unsigned char>(r->crc >> 24);
        e.Encrypt(check, sizeof check);
        e.Encrypt(data->data(), data->size());
        if (!WriteBytes(w, check, sizeof check)) {
            return false;
        }
    }
    return WriteBytes(w, data->data(), data->size());
}

// Holds the file and its compressed form in memory together, so the need is roughly twice the file
// size. With everything known before the first write, the local header is right at once.
bool AddWholeFile(Writer* w, const ZipWriterMember& m, int fd, uint64_t size, MemberRecord* r) {
    std::vector<unsigned char> plain(size);
    size_t got = 0;
    if (!ReadFully(fd, plain.data(), plain.size(), &got)) {
        return Fail(w, "cannot read " + m.path + ": " + strerror(errno));
    }
    unsigned char probe;
    size_t more = 0;
    // One further byte is requested to find a file that has grown since fstat; a shorter one shows
    // in got. Either way the size already taken would no longer match the data.
    if (got != size || !ReadFully(fd, &probe, 1, &more) || more != 0) {
        return Fail(w, m.path + " changed while it was packed");
    }
    r->crc = static_cast<uint32_t>(crc32(0, plain.data(), static_cast<uInt>(plain.size())));
    r->size = size;
    std::vector<unsigned char> packed;
    if (w->options->level > 0 && size > 0) {
        packed.resize(libdeflate_deflate_compress_bound(w->compressor, plain.size()));
        size_t n = libdeflate_deflate_compress(w->compressor, plain.data(), plain.size(), packed.data(), packed.size());
        packed.resize(n);  // 0: did not fit, which a bound rules out
    }
    // packed is empty at level 0 and for an empty file, so both are stored. Equal sizes also mean
    // stored, as Deflate would gain nothing.
    bool deflated = !packed.empty() && packed.size() < plain.size();
    r->method = deflated ? kMethodDeflate : kMethodStored;
    std::vector<unsigned char>* data = deflated ? &packed : &plain;
    // The compressed size covers the encryption header, since readers use it to find the end of
    // the data: 1,000 bytes stored with a password give 1,012 here and 1,000 in size.
    r->compressedSize = data->size() + ((r->flags & kFlagEncrypted) ? uint64_t{kEncryptionHeaderSize} : 0u);
    return WriteMemberData(w, r, m, data);
}

// Large files: a first pass for the CRC (the encryption header needs it before any data), then the
// data through zlib in chunks; when Deflate did not shrink the file, the member is written again,
// stored, from its own local header on.
bool AddStreamedFile(Writer* w, const ZipWriterMember& m, int fd, uint64_t size, MemberRecord* r) {
    std::vector<unsigned char> chunk(kChunkSize);
    std::vector<unsigned char> out(kChunkSize + 1024);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t seen = 0;
    // The break comes before the increment, so seen counts just the bytes that went into the CRC.
    for (size_t got = 0;; seen += got) {
        if (!ReadFully(fd, chunk.data(), chunk.size(), &got)) {
            return Fail(w, "cannot read " + m.path + ": " + strerror(errno));
        }
        if (got == 0) {
            break;
        }
        crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
    }
    if (seen != size) {
        return Fail(w, m.path + " changed while it was packed");
    }
    r->crc = static_cast<uint32_t>(crc);
    r->size = size;
    bool encrypted = (r->flags & kFlagEncrypted) != 0;
    // Attempt 0 compresses unless the level is 0; attempt 1 runs when that did not pay, and
    // stores. A stored attempt always leaves the loop, so r describes the attempt that stays in
    // the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool compress = attempt == 0 && w->options->level > 0;
        r->method = compress ? kMethodDeflate : kMethodStored;
        r->compressedSize = 0;
        // Rewinds the source, which the previous pass read to its end, and takes the archive back
        // to this member's start. Truncating matters on the second attempt: the stored form can be
        // shorter than the Deflate one, whose tail would otherwise remain.
        if (lseek(fd, 0, SEEK_SET) != 0 || lseek(w->fd, static_cast<off_t>(r->localOffset), SEEK_SET) < 0 ||
            ftruncate(w->fd, static_cast<off_t>(r->localOffset)) != 0) {
            return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
        }
        // WriteBytes only adds to position, so after the seek it has to be set back by hand.
        w->position = r->localOffset;
        std::vector<unsigned char> header = LocalHeader(m, *r);  // sizes patched below
        if (!WriteBytes(w, header.data(), header.size())) {
            return false;
        }
        // A new Encryptor for each attempt: the keys of a failed attempt have already moved on
        // with its data.
        Encryptor e;
        if (encrypted) {
            e.Seed(w->options->password);
            unsigned char check[kEncryptionHeaderSize];
            if (getrandom(check, sizeof check - 1, 0) != static_cast<ssize_t>(sizeof check - 1)) {
                return Fail(w, std::string("cannot draw the encryption header: ") + strerror(errno));
            }
            check[kEncryptionHeaderSize - 1] = static_cast<unsigned char>(r->crc >> 24);
            e.Encrypt(check, sizeof check);
            if (!WriteBytes(w, check, sizeof check)) {
                return false;
            }
            r->compressedSize += kEncryptionHeaderSize;
        }
        z_stream z = {};
        // The negative window size selects raw Deflate with a 32 KiB window and no zlib header or
        // trailer, which is what a ZIP member holds. Levels 10 to 12 are cut to 9, zlib's highest.
        if (compress && deflateInit2(&z, w->options->level > 9 ? 9 : w->options->level, Z_DEFLATED, -15, 9,
                                     Z_DEFAULT_STRATEGY) != Z_OK) {
            return Fail(w, "out of memory for the compressor");
        }
        // Frees zlib's state on every way out of this attempt. When storing, the pointer is null
        // and deflateEnd is not called.
        std::unique_ptr<z_stream, int (*)(z_stream*)> stream(compress ? &z : nullptr, deflateEnd);
        // The bytes packed must be the ones the first pass measured: the header holds its CRC.
        uLong packedCrc = crc32(0, nullptr, 0);
        uint64_t packedSize = 0;
        bool done = false;
        while (!done) {
            size_t got = 0;
            if (!ReadFully(fd, chunk.data(), chunk.size(), &got)) {
                return Fail(w, "cannot read " + m.path + ": " + strerror(errno));
            }
            // A short read means the end of the file. If the size is an exact multiple of the
            // chunk, one more read returns 0 bytes and ends the loop: 70 MiB takes 70 full chunks
            // and an empty one, which still lets deflate finish its stream.
            done = got < chunk.size();
            // Must come before the encryption below, which overwrites the chunk.
            packedCrc = crc32(packedCrc, chunk.data(), static_cast<uInt>(got));
            packedSize += got;
            if (!compress) {
                if (encrypted) {
                    e.Encrypt(chunk.data(), got);
                }
                if (!WriteBytes(w, chunk.data(), got)) {
                    return false;
                }
                r->compressedSize += got;
                continue;
            }
            z.next_in = chunk.data();
            z.avail_in = static_cast<uInt>(got);
            // A completely filled output buffer may mean that deflate holds more, so it is called
            // again until room is left over. Input is consumed by then, and the chunk can be
            // reused.
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                deflate(&z, done ? Z_FINISH : Z_NO_FLUSH);
                size_t produced = out.size() - z.avail_out;
                if (encrypted) {
                    e.Encrypt(out.data(), produced);
                }
                if (!WriteBytes(w, out.data(), produced)) {
                    return false;
                }
                r->compressedSize += produced;
            } while (z.avail_out == 0);
        }
        if (packedSize != size || packedCrc != crc) {
            return Fail(w, m.path + " changed while it was packed");
        }
        // The encryption header is left out of the comparison, as storing would need it too. For a
        // file of 70,000,000 bytes and a compressedSize of 70,000,005, Deflate made 69,999,993
        // bytes and is kept.
        uint64_t overhead = encrypted ? uint64_t{kEncryptionHeaderSize} : 0u;
        if (!compress || r->compressedSize - overhead < size) {
            break;
        }
    }
    // The local header again, now with the method, the CRC and the sizes.
    std::vector<unsigned char> header = LocalHeader(m, *r);
    // pwrite leaves the file offset alone, so the next member still begins at position.
    if (pwrite(w->fd, header.data(), header.size(), static_cast<off_t>(r->localOffset)) !=
        static_cast<ssize_t>(header.size())) {
        return Fail(w, std::string("cannot write the archive: ") + strerror(errno));
    }
    return true;
}

// The central record is added last, after the data is written and the limits are checked, so a
// member that fails never reaches the directory.
bool AddMember(Writer* w, const ZipWriterMember& m) {
    MemberRecord r = {};
    r.localOffset = w->position;
    bool folder = m.path.empty();
    r.flags = BaseFlags(m, *w, !folder);
    if (folder) {
        std::vector<unsigned char> header = LocalHeader(m, r);
        if (!WriteBytes(w, header.data(), header.size())) {
            return false;
        }
    } else {
        // Opened without waiting (a FIFO put in the file's place since the folder was read would
        // block for ever), then read as the regular file it must still be.
        int fd = open(m.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        FdCloser closer{fd};
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            return Fail(w, "cannot read " + m.path + ": " + strerror(errno));
        }
        // Once the type is confirmed, O_NONBLOCK is taken off again and the reads behave as
        // ordinary ones.
        if (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            return Fail(w, m.path + " is no longer a regular file");
        }
        uint64_t size = static_cast<uint64_t>(st.st_size);
        // The limit value itself is refused too, because 0xFFFFFFFF in a size field is the mark
        // that sends readers to a ZIP64 record. The check also keeps sizes within zlib's 32-bit
        // counts.
        if (size >= kSizeLimit) {
            return Fail(w, m.path + " is 4 GiB or larger; a member holds less than 4 GiB");
        }
        bool ok =
            size <= w->options->wholeFileMax ? AddWholeFile(w, m, fd, size, &r) : AddStreamedFile(w, m, fd, size, &r);
        if (!ok) {
            return false;
        }
    }
    // Catches what the size check cannot: a stored file of 4,294,967,290 bytes passes it, but its
    // encryption header brings the compressed size to 4,294,967,302, which no longer fits 32 bits.
    // This also guarantees that the next member's offset fits.
    if (w->position > kSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    AddCentralRecord(w, m, r);
    return true;
}

// Call once, after the last member. The directory's start is noted before it is written, and the
// check after it covers both its offset and its size. The end record is 22 bytes plus the comment.
bool WriteEnd(Writer* w, size_t count) {
    uint64_t centralOffset = w->position;
    if (!WriteBytes(w, w->central.data(), w->central.size())) {
        return false;
    }
    if (w->position > kSizeLimit) {
        return Fail(w, "the archive would be 4 GiB or larger");
    }
    std::vector<unsigned char> end;
    Put32(&end, kEndSignature);
    Put16(&end, 0);
    Put16(&end, 0);
    Put16(&end, static_cast<uint32_t>(count));
    Put16(&end, static_cast<uint32_t>(count));
    Put32(&end, static_cast<uint32_t>(w->central.size()));
    Put32(&end, static_cast<uint32_t>(centralOffset));
    Put16(&end, static_cast<uint32_t>(w->options->comment.size()));
    end.insert(end.end(), w->options->comment.begin(), w->options->comment.end());
    return WriteBytes(w, end.data(), end.size());
}

}  // namespace

// Arguments are checked before the open, so a refused count, comment or level leaves an existing
// file at zipPath untouched. After that, members are written one by one, then the directory. The
// first failure stops the work with *error set, and the partly written file stays in place.
bool WriteZipArchive(const std::vector<ZipWriterMember>& members,
                     const std::string& zipPath,
                     const ZipWriterOptions& options,
                     std::string* error) {
    Writer w;
    w.options = &options;
    w.error = error;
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
    // Level 0 needs no compressor; the pointer stays null and AddWholeFile tests the level before
    // using it.
    if (options.level > 0 && !(w.compressor = libdeflate_alloc_compressor(options.level))) {
        return Fail(&w, "out of memory for the compressor");
    }
    w.fd = open(zipPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    FdCloser closer{w.fd};
    if (w.fd < 0) {
        return Fail(&w, "cannot create the archive " + zipPath + ": " + strerror(errno));
    }
    for (const ZipWriterMember& m : members) {
        // The headers have 16 bits for the name's length; a longer name would be recorded with a
        // cut length and shift what follows it.
        if (m.name.size() > 0xFFFF) {
            return Fail(&w, "the name " + m.name + " is longer than 65,535 bytes");
        }
        if (!AddMember(&w, m)) {
            return false;
        }
    }
    if (!WriteEnd(&w, members.size())) {
        return false;
    }
    // The closer is disarmed first so that the descriptor is not closed twice. This close is done
    // by hand because some file systems report a failed write only here.
    closer.fd = -1;
    if (close(w.fd) != 0) {
        return Fail(&w, std::string("cannot write the archive: ") + strerror(errno));
    }
    return true;
}
