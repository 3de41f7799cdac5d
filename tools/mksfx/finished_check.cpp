#include "tools/mksfx/finished_check.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "engine/driver.h"
#include "engine/zip_records.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/builder_source.h"
#include "tools/mksfx/engine_check.h"
#include "tools/mksfx/output_file.h"

std::string ShowableName(const std::string& cp1252) {
    return ShowableText(ConvertCp1252ToUtf8(cp1252));
}

namespace {

bool IsFolderOrLabel(const ZipMemberInfo& m) {
    char last = m.name.empty() ? 0 : m.name.back();
    return last == '/' || last == '\\' || (m.externalAttributes & kAttrVolumeLabel);
}

void AddNameWarnings(const ZipMemberInfo& m, const CheckedMember& c, std::vector<std::string>* warnings) {
    std::string cp1252, bad;
    if ((m.flags & kFlagUtf8Name) && !ConvertUtf8ToCp1252(m.name, &cp1252, &bad)) {
        warnings->push_back(DescribeMember(m) + " holds " + bad +
                            ", which Windows code page 1252 cannot hold; the stub writes \"_\" for it");
        return;
    }
    if (c.outputName != EngineMemberName(m)) {
        warnings->push_back(DescribeMember(m) + " is extracted as \"" + ShowableName(c.outputName) +
                            "\" (Windows cannot use the name as it stands)");
    }
}

// A path as Windows compares it: without regard to case (the letters of code page 1252), and with the
// dots and spaces that end a component dropped, as the file system drops them.
std::string WindowsNameKey(const std::string& cp1252) {
    std::string key, component;
    auto endComponent = [&]() {
        size_t last = component.find_last_not_of(". ");
        key += last == std::string::npos ? component : component.substr(0, last + 1);
        component.clear();
    };
    for (char ch : cp1252) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\') {
            endComponent();
            key.push_back('/');
            continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c = static_cast<unsigned char>(c - 0x20);
        } else if (c == 0x9A || c == 0x9C || c == 0x9E) {  // s, oe, z with caron
            c = static_cast<unsigned char>(c - 0x10);
        } else if (c == 0xFF) {  // y with diaeresis
            c = 0x9F;
        }
        component.push_back(static_cast<char>(c));
    }
    endComponent();
    return key;
}

// Two members that Windows takes for one file: the second replaces the first (or its user is asked),
// which a case-sensitive folder ("LEGGIMI" and "leggimi") gives without anyone noticing.
void AddSameFileWarnings(const std::vector<std::pair<const ZipMemberInfo*, std::string>>& extracted,
                         std::vector<std::string>* warnings) {
    std::map<std::string, const ZipMemberInfo*> first;
    for (const auto& e : extracted) {
        auto inserted = first.emplace(WindowsNameKey(e.second), e.first);
        if (!inserted.second) {
            warnings->push_back(DescribeMember(*e.first) + " and " + DescribeMember(*inserted.first->second) +
                                " are the same file on Windows; the stub extracts one over the other");
        }
    }
}

// Why the stub would not extract the member whose directory entry passed, from the engine's run.
// The encryption header's check byte passes one wrong password in 256: such a password shows only as
// a CRC-32 mismatch, which therefore cannot tell a wrong password from damaged data.
std::string ReasonEngineFailed(const ZipMemberInfo& m, const CheckedMember* c) {
    if (c && c->passwordAsks > 1) {
        return "the password does not open it";
    }
    if (c && c->crcMismatch && (m.flags & kFlagEncrypted)) {
        return "the password does not open it, or its data are damaged (they do not match their CRC-32)";
    }
    if (c && c->crcMismatch) {
        return "damaged: its data do not match their CRC-32";
    }
    return "damaged: the stub's engine cannot decode it";
}

bool HasLocalHeaderAt(FILE* file, int64_t at) {
    unsigned char signature[4];
    return fseeko(file, at, SEEK_SET) == 0 && fread(signature, 1, 4, file) == 4 && signature[0] == 'P' &&
           signature[1] == 'K' && signature[2] == kSigLocal3 && signature[3] == kSigLocal4;
}

}  // namespace

// Checks the finished file in fd as the stub will see it: the archive's records, then the engine's
// test run with the password. Refusals name the member and the reason.
FinishedFileVerdict CheckFinishedFile(const BuilderOptions& o,
                                      int fd,
                                      int64_t base,
                                      const std::string& password,
                                      ZipDirectoryInfo* info,
                                      std::vector<std::string>* refusals,
                                      std::vector<std::string>* warnings) {
    std::string sourceName = o.source == "-" ? "standard input" : o.source;
    std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(dup(fd), "rb"), fclose);
    std::string error;
    if (!file || !ReadPlacedArchive(file.get(), base, sourceName, info, &error)) {
        refusals->push_back(file ? error : std::string("cannot read the output back: ") + strerror(errno));
        return file && info->zip64Locator ? kMembersRefused : kNoArchive;  // ZIP64: an archive, one the stub refuses
    }
    if (info->zip64Locator) {
        refusals->push_back(sourceName + " holds ZIP64 records, which the stub does not read");
    }
    if (info->moreThanRecorded) {
        refusals->push_back(sourceName +
                            " holds more than 65,535 entries; the stub reads only as many as its 16-bit count says");
    }
    std::vector<bool> structural(info->members.size(), false);
    uint64_t total = 0;
    for (size_t i = 0; i < info->members.size(); i++) {
        const ZipMemberInfo& m = info->members[i];
        std::string reason = ReasonStubRefusesMember(m);
        if (reason.empty() && !HasLocalHeaderAt(file.get(), base + m.localOffset)) {
            reason = "damaged: no local header at offset " + std::to_string(m.localOffset);
        }
        if (!reason.empty()) {
            refusals->push_back(DescribeMember(m) + ": " + reason);
            structural[i] = true;
        }
        total += m.size;
    }
    EngineCheck check;
    RunEngineCheck(OutputTemporaryPath(), password, WantsProgressLine(o, total, info->members.size()) ? total : 0,
                   &check);
    std::vector<std::pair<const ZipMemberInfo*, std::string>> extracted;  // with the name it gets
    for (size_t i = 0; i < info->members.size(); i++) {
        const ZipMemberInfo& m = info->members[i];
        if (structural[i] || IsFolderOrLabel(m)) {
            continue;
        }
        auto found = check.members.find(m.localOffset);
        const CheckedMember* c = found == check.members.end() ? nullptr : &found->second;
        if ((m.flags & kFlagEncrypted) && password.empty()) {
            warnings->push_back(DescribeMember(m) +
                                " is encrypted; give --password-file to let the check decode it (not checked)");
            continue;
        }
        if (!c || !c->extracted) {
            refusals->push_back(DescribeMember(m) + ": " + ReasonEngineFailed(m, c));
            continue;
        }
        AddNameWarnings(m, *c, warnings);
        extracted.emplace_back(&m, c->outputName);
        if (o.verbosity > 1) {
            fprintf(stderr, "%s: checked %s\n", kProgram, DescribeMember(m).c_str());
        }
    }
    AddSameFileWarnings(extracted, warnings);
    bool handled =
        check.result <= kResultWarning || check.result == kResultUnsupported || check.result == kResultWrongPassword;
    if (refusals->empty() && !handled) {
        refusals->push_back("the stub's engine stops on " + sourceName + " with result " +
                            std::to_string(check.result));
    }
    return refusals->empty() ? kFileAccepted : kMembersRefused;
}
