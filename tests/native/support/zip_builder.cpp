/*
 * Builds ZIP archives in memory, field by field, so that tests control details an ordinary packer
 * would not let them set. BuildZip appends a local record per member to the output and collects
 * the matching directory entries aside, then adds the directory and the end record. The offsets it
 * notes in ZipImage let WithDirectoryOrder cut the directory apart and join it again. Member
 * fields are written as given, with no check that they agree with each other.
 */
#include "zip_builder.h"

uint32_t ZipCrc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch. The text "123456789" gives 0xCBF43926, and
            // empty input gives 0.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// Overwrites bytes that must already exist, low byte first: 0x1234 is stored as 34 12. Add16 and
// Add32 append instead.
void PutU16(std::string* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = (char)(value & 0xFF);
    (*bytes)[at + 1] = (char)(value >> 8);
}

void PutU32(std::string* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + i] = (char)((value >> (8 * i)) & 0xFF);
    }
}

static void Add16(std::string* s, uint16_t v) {
    s->push_back((char)(v & 0xFF));
    s->push_back((char)(v >> 8));
}

static void Add32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s->push_back((char)((v >> (8 * i)) & 0xFF));
    }
}

// The traditional PKWARE cipher, written out here so the tests do not lean on the engine's.
struct PkKeys {
    uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
    // Unlike ZipCrc32 this leaves out the inversions at the start and end, as the cipher works on
    // the raw register.
    static uint32_t CrcStep(uint32_t crc, uint8_t b) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        return crc;
    }
    // The order matters: k1 uses the new k0, and k2 the new k1.
    void Update(uint8_t plain) {
        k0 = CrcStep(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcStep(k2, (uint8_t)(k1 >> 24));
    }
    uint8_t Stream() const {
        uint16_t t = (uint16_t)((k2 & 0xFFFF) | 2);
        // The unsigned cast matters: two 16-bit values near 65535 would overflow a signed int when
        // multiplied.
        return (uint8_t)(((unsigned)t * (t ^ 1)) >> 8);
    }
    uint8_t Encrypt(uint8_t plain) {
        // The stream byte must be taken before Update, because a decryptor knows the plain byte
        // only after undoing this step.
        uint8_t c = plain ^ Stream();
        Update(plain);
        return c;
    }
};

static std::string Encrypt(const ZipMember& m, uint32_t crc, const std::string& payload) {
    PkKeys keys;
    for (unsigned char c : m.password) {
        keys.Update(c);
    }
    std::string header(12, 0);
    // Fixed bytes in place of random ones give the same archive on every run.
    for (int i = 0; i < 11; ++i) {
        header[i] = (char)(0x5A + 37 * i);
    }
    // The last header byte lets a reader check the password early. It is the CRC's top byte, or
    // the high byte of the DOS time when bit 3 says the CRC follows the data.
    header[11] = (char)((m.flags & 8) ? (m.dosDateTime >> 8) & 0xFF : crc >> 24);
    std::string out;
    for (unsigned char c : header + payload) {
        out.push_back((char)keys.Encrypt(c));
    }
    return out;
}

ZipImage BuildZip(const std::vector<ZipMember>& members,
                  const std::string& prefix,
                  bool offsetsFromFileStart,
                  const std::string& comment) {
    ZipImage image;
    std::string& out = image.bytes;
    out = prefix;
    // With a prefix of 1000 bytes the first member lies at 1000; the directory records that as
    // 1000 when offsets count from the file start, and as 0 otherwise.
    uint32_t base = offsetsFromFileStart ? 0 : (uint32_t)prefix.size();
    std::string central;
    for (const ZipMember& m : members) {
        uint32_t crc = ZipCrc32(m.data);
        // packed is written as it stands, while the CRC and the full size still come from data, so
        // method has to match how packed was made.
        std::string payload = m.packed.empty() ? m.data : m.packed;
        uint16_t flags = m.flags;
        if (!m.password.empty()) {
            flags |= 1;
            // The payload grows by the 12 header bytes here, before its size is written anywhere.
            payload = Encrypt(m, crc, payload);
        }
        bool descriptor = (flags & 8) != 0;
        const std::string& localName = m.localName.empty() ? m.name : m.localName;
        uint32_t localOffset = (uint32_t)out.size();
        image.localOffsets.push_back(localOffset);
        out += std::string("PK\3\4", 4);
        out.push_back((char)m.neededVersion);
        out.push_back((char)m.neededHost);
        Add16(&out, flags);
        Add16(&out, m.method);
        Add32(&out, m.dosDateTime);
        // With a descriptor the local header holds zeros, and the real values follow the payload
        // and stand in the directory.
        Add32(&out, descriptor ? 0 : crc);
        Add32(&out, descriptor ? 0 : (uint32_t)payload.size());
        Add32(&out, descriptor ? 0 : (uint32_t)m.data.size());
        Add16(&out, (uint16_t)localName.size());
        Add16(&out, (uint16_t)m.localExtra.size());
        out += localName + m.localExtra + payload;
        if (descriptor) {
            out += std::string("PK\7\10", 4);
            Add32(&out, crc);
            Add32(&out, (uint32_t)payload.size());
            Add32(&out, (uint32_t)m.data.size());
        }
        image.centralOffsets.push_back((uint32_t)(prefix.size() + central.size()));  // fixed below
        central += std::string("PK\1\2", 4);
        central.push_back((char)m.madeByVersion);
        central.push_back((char)m.madeByHost);
        central.push_back((char)m.neededVersion);
        central.push_back((char)m.neededHost);
        Add16(&central, flags);
        Add16(&central, m.method);
        Add32(&central, m.dosDateTime);
        Add32(&central, crc);
        Add32(&central, (uint32_t)payload.size());
        Add32(&central, (uint32_t)m.data.size());
        Add16(&central, (uint16_t)m.name.size());
        Add16(&central, (uint16_t)m.centralExtra.size());
        Add16(&central, 0);
        Add16(&central, 0);
        Add16(&central, m.internalAttributes);
        Add32(&central, m.externalAttributes);
        Add32(&central, localOffset - base);
        central += m.name + m.centralExtra;
    }
    image.centralOffset = (uint32_t)out.size();
    for (uint32_t& c : image.centralOffsets) {
        // Turns the provisional offsets into real ones: with a prefix of 100 and the directory at
        // 500, an entry 60 bytes into it was noted as 160 and becomes 560.
        c += image.centralOffset - (uint32_t)prefix.size();
    }
    out += central;
    image.endOffset = (uint32_t)out.size();
    out += std::string("PK\5\6", 4);
    Add16(&out, 0);
    Add16(&out, 0);
    Add16(&out, (uint16_t)members.size());
    Add16(&out, (uint16_t)members.size());
    Add32(&out, (uint32_t)central.size());
    Add32(&out, image.centralOffset - base);
    Add16(&out, (uint16_t)comment.size());
    out += comment;
    return image;
}

std::string WithDirectoryOrder(const ZipImage& image, const std::vector<int>& order) {
    std::string out = image.bytes.substr(0, image.centralOffset);
    std::string end = image.bytes.substr(image.endOffset);
    for (int i : order) {
        size_t from = image.centralOffsets[i];
        // An entry reaches to the start of the next one, and the last to the end record.
        size_t to = (size_t)i + 1 < image.centralOffsets.size() ? image.centralOffsets[i + 1] : image.endOffset;
        out += image.bytes.substr(from, to - from);
    }
    // order may drop or repeat entries, so the counts and the size are rewritten. The directory's
    // offset stays right because it starts at the same place.
    PutU16(&end, 8, (uint16_t)order.size());                         // entries on this disk
    PutU16(&end, 10, (uint16_t)order.size());                        // entries in all
    PutU32(&end, 12, (uint32_t)(out.size() - image.centralOffset));  // directory size
    return out + end;
}

// Each member's stored data is the whole record of the next member, and the last holds the kernel.
// With count 3 and a kernel of 100 bytes, q2 holds 100 bytes, q1 136 and q0 172, yet the records
// take only 208 bytes together.
std::string BuildQuotedOverlapZip(int count, const std::string& kernel, bool innermostFirst) {
    std::vector<std::string> names, datas;
    std::string record;  // the records of members i .. count - 1, built from the innermost out
    for (int i = count - 1; i >= 0; --i) {
        std::string name = "q" + std::to_string(i) + ".bin";
        std::string data = i == count - 1 ? kernel : record;
        std::string header("PK\3\4", 4);
        Add16(&header, 10);  // version needed
        Add16(&header, 0);   // flags
        Add16(&header, 0);   // stored
        Add32(&header, 0x58CF6000);
        Add32(&header, ZipCrc32(data));
        Add32(&header, (uint32_t)data.size());
        Add32(&header, (uint32_t)data.size());
        Add16(&header, (uint16_t)name.size());
        Add16(&header, 0);
        record = header + name + data;
        // The loop runs from the last member to the first, so inserting at the front keeps
        // names[i] and datas[i] those of member i.
        names.insert(names.begin(), name);
        datas.insert(datas.begin(), data);
    }
    std::string out = record;
    std::string central;
    uint32_t offset = 0;
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) {
        std::string e("PK\1\2", 4);
        Add16(&e, 20);  // made by
        Add16(&e, 10);  // needed
        Add16(&e, 0);
        Add16(&e, 0);
        Add32(&e, 0x58CF6000);
        Add32(&e, ZipCrc32(datas[i]));
        Add32(&e, (uint32_t)datas[i].size());
        Add32(&e, (uint32_t)datas[i].size());
        Add16(&e, (uint16_t)names[i].size());
        Add16(&e, 0);  // extra
        Add16(&e, 0);  // comment
        Add16(&e, 0);  // disk
        Add16(&e, 0);  // internal attributes
        Add32(&e, 0x20);
        Add32(&e, offset);
        entries.push_back(e + names[i]);
        // Skips the 30-byte header and the name: with "q0.bin" the second record starts at 36 and
        // the third at 72.
        offset += 30 + (uint32_t)names[i].size();  // the next record starts the data
    }
    for (int i = 0; i < count; ++i) {
        // Only the directory order changes; the nested records stay where they are.
        central += entries[innermostFirst ? count - 1 - i : i];
    }
    uint32_t centralOffset = (uint32_t)out.size();
    out += central;
    out += std::string("PK\5\6", 4);
    Add16(&out, 0);
    Add16(&out, 0);
    Add16(&out, (uint16_t)count);
    Add16(&out, (uint16_t)count);
    Add32(&out, (uint32_t)central.size());
    Add32(&out, centralOffset);
    Add16(&out, 0);
    return out;
}

ZipMember StoredMember(const std::string& name, const std::string& data) {
    ZipMember m;
    m.name = name;
    m.data = data;
    return m;
}
