// Traditional decryption against archives written by zip at test time: the key schedule
// and header test (both check-value sources), the decryption of the buffered data, and the password
// search: the stored password, three prompts, the empty answer, a new run, the OEM and ANSI forms.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/engine_state.h"
#include "engine/zip_crypt.h"
#include "engine/zip_records.h"
#include "engine_run.h"
#include "test_host.h"

using enginetest::Quote;

namespace {

struct EncryptedMember {
    std::string header;  // the 12-byte encryption header
    std::string data;    // the rest of the member's data (stored: the cipher text of the file)
    uint16_t flags;
    uint32_t dosDateTime, crc;
};

// The first member of a ZIP file, from its local header.
bool ReadFirstMember(const std::string& zip, EncryptedMember* m) {
    const uint8_t* p = (const uint8_t*)zip.data();
    if (zip.size() < 30 || GetU32(p) != 0x04034B50u) {
        return false;
    }
    m->flags = GetU16(p + 6);
    m->dosDateTime = GetU32(p + 10);
    m->crc = GetU32(p + 14);
    uint32_t size = GetU32(p + 18);
    size_t start = 30 + GetU16(p + 26) + GetU16(p + 28);
    if (m->flags & kFlagDataDescriptor) {
        // Written to a pipe: the sizes follow the data; this test's members are stored, so the data
        // runs to the descriptor, found by its signature.
        size_t end = zip.find("PK\x07\x08", start);
        if (end == std::string::npos) {
            return false;
        }
        size = (uint32_t)(end - start);
    }
    if (start + size > zip.size() || size < 12) {
        return false;
    }
    m->header = zip.substr(start, 12);
    m->data = zip.substr(start + 12, size - 12);
    return true;
}

class ZipCryptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (system("command -v zip >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "zip is not installed";
        }
        folder_ = enginetest::MakeFolder("crypt");
        plain_ = "Zavvo: dati riservati\r\n";
        for (int i = 0; i < 300; i++) {
            plain_ += (char)('a' + i % 26);
        }
        enginetest::WriteBytes(folder_ + "/dati.txt", plain_);
        ResetEngine(&kTestHostCallbacks);
        ResetTestHost();
        gEngine.options.archiveFileName = "test.zip";
    }
    void TearDown() override {
        if (!folder_.empty()) {
            enginetest::RemoveFolder(folder_);
        }
        free(gEngine.decrypt.storedPassword);
        gEngine.decrypt.storedPassword = nullptr;
        ReleaseCrcTable();
    }

    // A stored member encrypted with password (a shell word); through a pipe when streamed.
    EncryptedMember Make(const std::string& password, bool streamed = false) {
        std::string zip = folder_ + "/a.zip";
        enginetest::RunCommand("rm -f " + Quote(zip));
        std::string command = "cd " + Quote(folder_) + " && zip -q -0 -P " + password +
                              (streamed ? " - dati.txt > a.zip" : " a.zip dati.txt");
        EXPECT_EQ(enginetest::RunCommand(command), 0);
        EncryptedMember m;
        EXPECT_TRUE(ReadFirstMember(enginetest::ReadBytes(zip), &m));
        return m;
    }

    // zip draws the encryption header at random, and a wrong password passes its one-byte check for
    // about one header in 256: a member is drawn again while one of the test's wrong (ASCII) passwords
    // would give the check value (or the value beside it, which the header test also uses).
    EncryptedMember MakeRejecting(const std::string& password,
                                  const std::vector<std::string>& wrong,
                                  bool streamed = false) {
        EncryptedMember m;
        for (int draw = 0; draw < 16; ++draw) {
            m = Make(password, streamed);
            unsigned check = LastHeaderByte(m.header, password.c_str());
            bool passes = false;
            for (const std::string& w : wrong) {
                passes = passes || (LastHeaderByte(m.header, w.c_str()) | 1) == (check | 1);
            }
            if (!passes) {
                break;
            }
        }
        return m;
    }

    // A member encrypted with password whose header the empty password passes as well (as about one
    // header in 256 does): the header drawn anew for the empty password's keys, the data left as zip wrote it.
    EncryptedMember MakePassingEmpty(const std::string& password) {
        EncryptedMember m = Make(password);
        SeedKeys("");
        for (unsigned i = 0; i < 12; i++) {
            unsigned plain = i < 11 ? 37 * i + 5 : CheckValue(m);
            m.header[i] = (char)(plain ^ (unsigned)KeystreamByte());
            StepKeys((int)plain);
        }
        return m;
    }

    // What the last byte of the decrypted header must equal: the DOS time's high byte when the sizes
    // follow the data (zip writes encrypted members so), else the CRC's top byte.
    static unsigned CheckValue(const EncryptedMember& m) {
        return m.flags & kFlagDataDescriptor ? (m.dosDateTime >> 8) & 0xFF : m.crc >> 24;
    }

    // The last byte of the decrypted encryption header: what the one-byte check compares.
    static unsigned LastHeaderByte(const std::string& header, const char* password) {
        SeedKeys(password);
        unsigned plain = 0;
        for (unsigned i = 0; i < 12; i++) {
            plain = ((uint8_t)header[i] ^ KeystreamByte()) & 0xFF;
            StepKeys((int)plain);
        }
        return plain;
    }

    // Puts the member where CheckMemberPassword finds it: its data in the input buffer, followed by
    // bytes of the next record, and its local header fields in the records.
    void Present(const EncryptedMember& m) {
        std::string bytes = m.header + m.data + "PK\x03\x04 next";
        buffer_.assign(bytes.begin(), bytes.end());
        buffer_.resize(kInputAllocation);
        gEngine.inputBuffer = buffer_.data();
        gEngine.inputPointer = buffer_.data();
        gEngine.inputCount = (int)bytes.size();
        gEngine.remainingCompressed = (int32_t)(m.header.size() + m.data.size());
        gEngine.member = &gEngine.members[0];
        gEngine.member->encrypted = 1;
        gEngine.member->sizesInDescriptor = (m.flags & kFlagDataDescriptor) != 0;
        gEngine.local.dosDateTime = m.dosDateTime;
        gEngine.local.crc32 = m.crc;
        snprintf(gEngine.name, sizeof gEngine.name, "dati.txt");
    }
    // The member's data as the buffer now holds it.
    std::string Buffered() const { return std::string((const char*)gEngine.inputPointer, plain_.size()); }

    std::string folder_, plain_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

TEST_F(ZipCryptTest, HeaderTestAndBufferedData) {
    // zip marks its encrypted members with the data-descriptor flag, so the check value is the high
    // byte of the DOS time. The same header checked through the CRC instead: a local CRC whose top
    // byte is that value passes, another one fails.
    for (bool streamed : {false, true}) {
        EncryptedMember m = MakeRejecting("segreto", {"Segreto"}, streamed);
        ASSERT_TRUE(m.flags & kFlagDataDescriptor);
        const unsigned timeHigh = (m.dosDateTime >> 8) & 0xFF;
        struct Row {
            bool descriptor;
            uint32_t crc;
            int expect;
        } rows[] = {
            {true, 0, 0},                                     // the local CRC field holds 0: not used
            {false, (uint32_t)timeHigh << 24 | 0x123456, 0},  // CRC top byte = the check value
            {false, (uint32_t)(timeHigh ^ 1) << 24, -1},
        };
        for (const Row& row : rows) {
            Present(m);
            gEngine.member->sizesInDescriptor = row.descriptor;
            gEngine.local.crc32 = row.crc;
            // Past the header, as CheckMemberPassword leaves the input.
            gEngine.inputPointer += 12;
            gEngine.inputCount -= 12;
            gEngine.remainingCompressed -= 12;
            const uint8_t* header = (const uint8_t*)m.header.data();
            EXPECT_EQ(TestPasswordHeader(header, "Segreto"), -1);
            EXPECT_EQ(Buffered(), m.data.substr(0, plain_.size())) << "a failed test leaves the data alone";
            EXPECT_EQ(TestPasswordHeader(header, "segreto"), row.expect) << streamed;
            EXPECT_EQ(Buffered() == plain_, row.expect == 0) << streamed;
            // Only the member's bytes are decrypted: the next record's bytes stay as they were.
            EXPECT_EQ(std::string((const char*)gEngine.inputPointer + m.data.size(), 4), "PK\x03\x04");
        }
    }
}

TEST_F(ZipCryptTest, PasswordSearchAcrossMembers) {
    const std::vector<std::string> wrong = {"sbagliata", "uno", "x", "y", "z"};
    EncryptedMember first = MakeRejecting("uno", {"sbagliata"}), second = Make("uno");
    EncryptedMember other = MakeRejecting("due", wrong);
    gTestHost.passwords = {"sbagliata", "uno", "x", "y", "z"};
    gEngine.newArchive = 1;

    Present(first);  // a wrong entry, then the right one: two prompts
    EXPECT_EQ(CheckMemberPassword(nullptr), 0);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 2u);
    EXPECT_EQ(Buffered(), plain_);
    EXPECT_EQ(gEngine.newArchive, 0);

    Present(second);  // the stored password fits: no prompt
    EXPECT_EQ(CheckMemberPassword(nullptr), 0);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 2u);
    EXPECT_EQ(Buffered(), plain_);

    Present(other);  // another password: three prompts at most, then the member is skipped
    EXPECT_EQ(CheckMemberPassword(nullptr), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 5u);
    EXPECT_STREQ(gEngine.decrypt.storedPassword, "z");  // the next member is tried with the last entry
    EXPECT_EQ(gEngine.decrypt.noMorePrompts, 0);
}

TEST_F(ZipCryptTest, EmptyAnswerStopsThePrompts) {
    EncryptedMember a = MakeRejecting("alfa", {""}), b = MakeRejecting("beta", {""});
    gTestHost.passwords = {"", "beta", "beta"};
    gEngine.newArchive = 1;
    Present(a);
    EXPECT_EQ(CheckMemberPassword(nullptr), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
    EXPECT_EQ(gEngine.decrypt.noMorePrompts, 1);
    Present(b);  // the stored (empty) password fails: skipped without a prompt
    EXPECT_EQ(CheckMemberPassword(nullptr), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
    // A new run starts without a stored password, so its first encrypted member is asked for.
    gEngine.newArchive = 1;
    Present(b);
    EXPECT_EQ(CheckMemberPassword(nullptr), 0);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 2u);
    EXPECT_EQ(Buffered(), plain_);
}

// A declined prompt leaves the empty password, which is never tried: a member whose header it would
// pass is skipped, not decoded with the wrong keys (and then reported as damaged), at the prompt and
// for the later members alike.
TEST_F(ZipCryptTest, TheEmptyPasswordIsNeverTried) {
    EncryptedMember a = MakePassingEmpty("alfa"), b = MakePassingEmpty("beta");
    ASSERT_EQ(LastHeaderByte(a.header, ""), CheckValue(a));
    gTestHost.passwords = {""};
    gEngine.newArchive = 1;
    Present(a);
    EXPECT_EQ(CheckMemberPassword(nullptr), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
    Present(b);
    EXPECT_EQ(CheckMemberPassword(nullptr), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
    // An empty password given in advance is not tried either.
    gEngine.newArchive = 1;
    Present(a);
    EXPECT_EQ(CheckMemberPassword(""), 1);
    EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
}

TEST_F(ZipCryptTest, OemAndAnsiFormsOfThePassword) {
    struct Row {
        const char* archivePassword;  // printf escapes, as the archive's tool took the bytes
        const char* typed;            // what the user typed (code page 1252)
    };
    const Row rows[] = {
        {"perch\\202", "perch\xE9"},  // archive made with the OEM (850) form, typed in ANSI
        {"perch\\351", "perch\x82"},  // archive made with the ANSI form, typed in OEM
        {"perch\\351", "perch\xE9"},  // the same form
    };
    // A form tried before the right one passes the one-byte check of a random header about once
    // in 256 archives and decrypts garbage, as the format allows; a fresh archive is drawn then,
    // and a row that keeps failing is a real fault.
    for (const Row& row : rows) {
        int result = -1;
        bool plainBack = false;
        for (int attempt = 0; attempt < 4 && !plainBack; ++attempt) {
            ResetTestHost();
            gTestHost.passwords = {row.typed};
            EncryptedMember m = Make("\"$(printf '" + std::string(row.archivePassword) + "')\"");
            gEngine.newArchive = 1;
            Present(m);
            result = CheckMemberPassword(nullptr);
            plainBack = result == 0 && Buffered() == plain_;
        }
        EXPECT_EQ(result, 0) << row.archivePassword;
        EXPECT_TRUE(plainBack) << row.archivePassword;
        EXPECT_EQ(gTestHost.passwordAskedFor.size(), 1u);
    }
}

TEST_F(ZipCryptTest, HeaderCutShortFailsTheTest) {
    // The member's data end inside the header: the seven missing bytes read as 0xFF. zip draws the
    // header at random, so about one archive in 256 still matches the check byte by chance; a fresh
    // archive is drawn then, and a test that keeps passing the check is a real fault.
    int result = -1;
    for (int attempt = 0; attempt < 4 && result != 1; ++attempt) {
        EncryptedMember m = Make("corto");
        m.header = m.header.substr(0, 5);
        m.data.clear();
        gTestHost.passwords = {"corto"};
        gEngine.newArchive = 1;
        Present(m);
        result = CheckMemberPassword(nullptr);
    }
    EXPECT_EQ(result, 1);
}
