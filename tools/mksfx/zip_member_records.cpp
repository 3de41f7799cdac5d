// Every member carries an extended timestamp with its modification time when it has one; the local
// and the central header share their fields from "version needed" on, so one routine puts them.
#include "tools/mksfx/zip_member_records.h"

#include "engine/byte_order.h"

namespace {

std::vector<unsigned char> TimestampExtra(const ZipWriterMember& m) {
    std::vector<unsigned char> extra;
    if (m.hasUnixTime) {
        AppendU16(&extra, kExtraTimeStamp);
        AppendU16(&extra, 5);
        extra.push_back(kZipTimestampModTime);
        AppendU32(&extra, m.unixTime);
    }
    return extra;
}

uint32_t VersionNeeded(const ZipMemberRecord& r) {
    return r.method == kMethodDeflate || (r.flags & kFlagEncrypted) ? kZipVersionDeflate : kZipVersionStored;
}

// The fields that the local and the central header share, from "version needed" to the extra
// field's length, then (after what the central header puts between) the name and the extra field.
void PutSharedFields(std::vector<unsigned char>* h, const ZipWriterMember& m, const ZipMemberRecord& r, size_t extra) {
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

}  // namespace

uint32_t ZipMemberFlags(const ZipWriterMember& m, bool password, bool hasData) {
    return (m.utf8Name ? uint32_t{kFlagUtf8Name} : 0u) | (hasData && password ? uint32_t{kFlagEncrypted} : 0u);
}

std::vector<unsigned char> MakeZipLocalHeader(const ZipWriterMember& m, const ZipMemberRecord& r) {
    std::vector<unsigned char> h;
    std::vector<unsigned char> extra = TimestampExtra(m);
    AppendU32(&h, kZipLocalSignature);
    PutSharedFields(&h, m, r, extra.size());
    PutNameAndExtra(&h, m, extra);
    return h;
}

void AppendZipCentralRecord(std::vector<unsigned char>* central, const ZipWriterMember& m, const ZipMemberRecord& r) {
    std::vector<unsigned char>& c = *central;
    std::vector<unsigned char> extra = TimestampExtra(m);
    AppendU32(&c, kZipCentralSignature);
    AppendU16(&c, kZipMadeByUnix | kZipVersionDeflate);
    PutSharedFields(&c, m, r, extra.size());
    AppendU16(&c, 0);  // comment
    AppendU16(&c, 0);  // disk
    AppendU16(&c, 0);  // internal attributes
    AppendU32(&c, m.externalAttributes);
    AppendU32(&c, static_cast<uint32_t>(r.localOffset));
    PutNameAndExtra(&c, m, extra);
}

std::vector<unsigned char> MakeZipEndRecord(size_t count,
                                            uint64_t centralSize,
                                            uint64_t centralOffset,
                                            const std::string& comment) {
    std::vector<unsigned char> end;
    AppendU32(&end, kZipEndSignature);
    AppendU16(&end, 0);  // this disk
    AppendU16(&end, 0);  // the central directory's disk
    AppendU16(&end, static_cast<uint32_t>(count));
    AppendU16(&end, static_cast<uint32_t>(count));
    AppendU32(&end, static_cast<uint32_t>(centralSize));
    AppendU32(&end, static_cast<uint32_t>(centralOffset));
    AppendU16(&end, static_cast<uint32_t>(comment.size()));
    end.insert(end.end(), comment.begin(), comment.end());
    return end;
}
