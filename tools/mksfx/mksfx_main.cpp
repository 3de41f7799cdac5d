// zavvo-mksfx: writes a self-extracting file: the stub (exactly the scan-start size), the
// configuration block at that offset, then the ZIP archive appended as it is. The archive's offsets
// keep counting from its own first byte; the engine derives the bytes in front of it from the end
// record, and the stub's listing adds the archive offset it read from the block.
// Before the output appears, the stub's own engine runs over the finished file exactly as the stub
// will see it (engine_check.cpp): an archive the stub would not extract completely is
// refused (finished_check.cpp). The output appears only when everything worked (output_file.cpp).
// The options are read in builder_options.cpp; SOURCE is packed or copied in builder_source.cpp.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "resources/sfx_layout.h"
#include "tools/mksfx/block_writer.h"
#include "tools/mksfx/builder_messages.h"
#include "tools/mksfx/builder_options.h"
#include "tools/mksfx/builder_source.h"
#include "tools/mksfx/branding.h"
#include "tools/mksfx/finished_check.h"
#include "tools/mksfx/output_file.h"
#include "tools/mksfx/project_file.h"
#include "tools/common/password_input.h"
#include "tools/common/standard_streams.h"
#include "tools/mksfx/stub_search.h"
#include "tools/common/text_cp1252.h"
#include "tools/mksfx/zip_input.h"
#include "tools/mksfx/zip_writer.h"

namespace {

enum : unsigned {
    kPasswordMax = 80,  // the stub's password entry keeps 80 characters
};
// This is 2,147,483,647 bytes. RunBuilder compares it with the whole output, so stub and
// configuration block count against it as well as the archive.
const long long kLargestFile = 0x7FFFFFFF;  // the engine's file offsets are signed 32-bit
// 16 << 20 is 16,777,216 bytes. ReadWholeFile can return somewhat more than this, so
// BrandLoadedStub compares the size again after reading.
const long long kIconFileMax = 16 << 20;    // far above any real icon; a bound on what is read

// --- Files ---------------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, long long limit) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        PrintError("cannot read " + path + ": " + strerror(errno));
        return false;
    }
    bytes->clear();
    unsigned char buffer[65536];
    size_t n;
    // The limit stops the reading but is not reported as an error. A block is added while the size
    // is still at or below the limit, so the result can exceed it by up to 65,536 bytes and the
    // function still returns true. The caller has to compare the size to notice a file that is too
    // large.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && static_cast<long long>(bytes->size()) <= limit) {
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end of the file and on a failure; ferror tells them apart and
    // must be asked before the stream is closed.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        PrintError("cannot read " + path + ": " + strerror(errno));
        return false;
    }
    return true;
}

// stubPath goes in as the request and serves as the place for the result. LoadZavvoStub then opens
// that path, and CollectInputs later uses it to keep OUTPUT from being the stub, so this has to
// run before CollectInputs.
bool LoadStub(BuilderOptions* o, std::vector<unsigned char>* stub) {
    std::string error;
    if (!FindStub(o->stubPath, &o->stubPath, &error) || !LoadZavvoStub(o->stubPath, stub, &error)) {
        PrintError(error);
        return false;
    }
    return true;
}

// Hands the password back in code page 1252 after checking what the stub's entry can take. On
// failure the converted text is wiped here; on success the caller owns it and must wipe it, which
// RunBuilder does after the engine check.
bool ReadPassword(const BuilderOptions& o, std::string* cp1252) {
    std::string typed;
    if (!o.passwordFile.empty()) {
        std::string error;
        if (!ReadPasswordFile(o.passwordFile, &typed, &error)) {
            PrintError(error);
            return false;
        }
    } else {
        std::string again;
        if (!ReadPasswordFromTerminal("Password: ", &typed) || !ReadPasswordFromTerminal("Password again: ", &again)) {
            PrintError("no terminal to ask the password on; use --password-file FILE");
            WipeText(&typed);
            return false;
        }
        // The comparison is kept in a variable so that the second copy can be wiped before the
        // result is acted on, whichever way it went.
        bool same = typed == again;
        WipeText(&again);
        if (!same) {
            WipeText(&typed);
            PrintError("the two passwords differ");
            return false;
        }
    }
    std::string bad;
    bool ok = ConvertUtf8ToCp1252(typed, cp1252, &bad);
    // The typed text is wiped directly after the conversion, ahead of the checks below, so none of
    // the refusals can leave it behind.
    WipeText(&typed);
    if (!ok) {
        PrintError("the password holds a character that Windows code page 1252 cannot hold");
    } else if (cp1252->empty()) {
        PrintError("the password is empty");
        ok = false;
    } else if (cp1252->find('\0') != std::string::npos) {
        PrintError("the password holds a NUL byte, which the stub's password entry cannot take");
        ok = false;
    } else if (cp1252->size() > kPasswordMax) {
        PrintError("the password is " + std::to_string(cp1252->size()) +
                   " characters long; the stub accepts at most 80");
        ok = false;
    }
    // Covers each refusal above, including a failed conversion that may already have written part
    // of the text.
    if (!ok) {
        WipeText(cp1252);
    }
    return ok;
}

// Expects converted texts, and a block of at least kBlockMaxSize bytes. The casts to unsigned lose
// nothing, as CheckTextOptions has held each text to kBlockTextMax. A style of -1 is passed on
// unchanged. The length returned here decides where the archive begins.
bool MakeBlock(const BuilderOptions& o, unsigned char* block, unsigned* length) {
    BlockFields fields;
    fields.options1 = o.options1;
    fields.options2 = o.options2;
    fields.title = {o.title.cp1252.data(), static_cast<unsigned>(o.title.cp1252.size())};
    fields.destination = {o.destination.cp1252.data(), static_cast<unsigned>(o.destination.cp1252.size())};
    fields.command = {o.run.cp1252.data(), static_cast<unsigned>(o.run.cp1252.size())};
    fields.message = {o.message.cp1252.data(), static_cast<unsigned>(o.message.cp1252.size())};
    fields.messageStyle = o.messageStyle;
    int result = WriteConfigurationBlock(&fields, block, kBlockMaxSize, length);
    if (result != kWriteOk) {
        PrintError("cannot write the configuration block (error " + std::to_string(result) + ")");
        return false;
    }
    return true;
}

// The run's inputs by device and inode, which OUTPUT must not be.
std::vector<RunInput> CollectInputs(const BuilderOptions& o) {
    std::vector<RunInput> inputs;
    const std::pair<const char*, std::string> named[] = {
        {"the stub", o.stubPath},
        {"the password file", o.passwordFile},
        {"the icon", o.branding.iconPath},
        {"the project file", o.projectPath},
        {"the SOURCE archive", o.source == "-" ? std::string() : o.source},
    };
    for (const auto& n : named) {
        struct stat st;
        if (!n.second.empty() && stat(n.second.c_str(), &st) == 0) {
            inputs.push_back({n.first, n.second, st.st_dev, st.st_ino});
        }
    }
    struct stat in;
    if (o.source == "-" && fstat(STDIN_FILENO, &in) == 0 && S_ISREG(in.st_mode)) {
        inputs.push_back({"standard input", "-", in.st_dev, in.st_ino});
    }
    return inputs;
}

// The kind of an image file that is not an icon, by its signature; nullptr for anything else. An
// icon file has no signature of its own (it begins with its reserved word 0 and its type 1).
const char* ImageKindOf(const std::vector<unsigned char>& bytes) {
    auto begins = [&](const char* signature, size_t length, size_t at = 0) {
        return bytes.size() >= at + length && memcmp(bytes.data() + at, signature, length) == 0;
    };
    if (begins("\x89PNG\r\n\x1A\n", 8)) {
        return "a PNG image";
    }
    if (begins("\xFF\xD8\xFF", 3)) {
        return "a JPEG image";
    }
    if (begins("GIF8", 4)) {
        return "a GIF image";
    }
    if (begins("BM", 2)) {
        return "a BMP image";
    }
    if (begins("RIFF", 4) && begins("WEBP", 4, 8)) {
        return "a WebP image";
    }
    if (begins("II*\0", 4) || begins("MM\0*", 4)) {
        return "a TIFF image";
    }
    std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 512));
    if (head.find("<svg") != std::string::npos) {
        return "an SVG image";
    }
    return nullptr;
}

// Gives the stub the publisher's icon, version texts and execution level; the block then follows the
// branded image, which may be longer than the scan start.
bool BrandLoadedStub(const BuilderOptions& o, std::vector<unsigned char>* stub) {
    std::vector<unsigned char> icon;
    std::string error;
    if (!o.branding.iconPath.empty()) {
        if (!ReadWholeFile(o.branding.iconPath, &icon, kIconFileMax)) {
            return false;
        }
        if (static_cast<long long>(icon.size()) > kIconFileMax) {
            PrintError(o.branding.iconPath + " is larger than 16 MiB: not an icon");
            return false;
        }
        const char* image = ImageKindOf(icon);
        if (image) {
            PrintError(o.branding.iconPath + " is " + image +
                       ", not an icon file (.ico); make one from it, with several sizes, for example with: convert " +
                       o.branding.iconPath + " -define icon:auto-resize=256,48,32,16 FILE.ico");
            return false;
        }
        if (!CheckIconFile(icon, &error)) {
            PrintError(o.branding.iconPath + ": " + error);
            return false;
        }
    }
    std::vector<std::string> warnings;
    bool ok = BrandStub(o.branding, icon, stub, &warnings, &error);
    PrintWarnings(warnings);
    if (!ok) {
        PrintError(error);
    }
    return ok;
}

int RunBuilder(BuilderOptions* o) {
    bool folder = false;
    if (!CheckTextOptions(o) || !CheckSourceKind(*o, &folder)) {
        return kExitError;
    }
    unsigned char block[kBlockMaxSize];
    unsigned blockLength = 0;
    std::vector<unsigned char> stub;
    if (!MakeBlock(*o, block, &blockLength) || !LoadStub(o, &stub)) {
        return kExitError;
    }
    if (o->branding.Any() && !BrandLoadedStub(*o, &stub)) {
        return kExitError;
    }
    OutputTarget target;
    std::string error;
    if (!o->dryRun &&
        !CheckOutputTarget(o->output, o->force, CollectInputs(*o), folder ? o->source : "", &target, &error)) {
        PrintError(error);
        return kExitError;
    }
    std::vector<SourceEntry> entries;
    if (folder && !PrepareFolder(*o, &entries)) {
        return kExitError;
    }
    if (folder && o->dryRun) {
        ListEntries(entries);
        return kExitOk;
    }
    int64_t epoch = -1;
    if (!ReadSourceDateEpoch(&epoch)) {
        return kExitError;
    }
    std::string password;
    if ((o->askPassword || !o->passwordFile.empty()) && !ReadPassword(*o, &password)) {
        return kExitError;
    }
    if (o->dryRun) {
        target.path = o->output;
        target.toStandardOutput = true;
    }
    for (const std::string& removed : RemoveAbandonedTemporaries(target)) {
        PrintWarning("removed " + removed + ", the temporary file of a build that did not end");
    }
    int fd = CreateOutputTemporary(target, target.toStandardOutput, &error);
    if (fd < 0) {
        WipeText(&password);
        PrintError(error);
        return kExitError;
    }
    const int64_t base = static_cast<int64_t>(stub.size()) + blockLength;
    bool ok = WriteAllAt(fd, stub.data(), stub.size(), 0) && WriteAllAt(fd, block, blockLength, stub.size());
    if (!ok) {
        PrintError(std::string("cannot write the output: ") + strerror(errno));
    }
    ok = ok && WriteArchivePart(*o, entries, password, epoch, fd, base);
    ZipDirectoryInfo info;
    std::vector<std::string> refusals, warnings;
    FinishedFileVerdict verdict =
        ok ? CheckFinishedFile(*o, fd, base, password, &info, &refusals, &warnings) : kFileAccepted;
    for (const std::string& r : refusals) {
        PrintError(r);
    }
    if (verdict == kMembersRefused) {
        PrintError("refused: the stub would not extract this archive completely; nothing written");
    }
    ok = ok && verdict == kFileAccepted;
    WipeText(&password);
    PrintWarnings(warnings);
    struct stat written;
    long long total = ok && fstat(fd, &written) == 0 ? static_cast<long long>(written.st_size) : 0;
    if (ok && total > kLargestFile) {
        PrintError("the output would be " + std::to_string(total) + " bytes; a self-extracting file holds at most " +
                   std::to_string(kLargestFile) + " bytes");
        ok = false;
    }
    if (ok && o->dryRun) {
        for (const ZipMemberInfo& m : info.members) {
            printf("%s\n", ShowableName(EngineMemberName(m)).c_str());
        }
        fprintf(stderr, "%s: %s checked: %zu members the stub extracts\n", kProgram,
                o->source == "-" ? "standard input" : o->source.c_str(), info.members.size());
        DiscardOutput();
        return kExitOk;
    }
    if (ok && !StoreOutputChecksum(fd, &error)) {
        PrintError(error);
        ok = false;
    }
    if (ok && !FinishOutput(target, &error)) {
        PrintError(error);
        ok = false;
    }
    if (!ok) {
        DiscardOutput();
        return kExitError;
    }
    if (o->verbosity > 0) {
        FILE* report = target.toStandardOutput ? stderr : stdout;
        fprintf(report, "%s: wrote %s (%lld bytes: stub %zu, configuration block %u, archive %lld)\n", kProgram,
                target.toStandardOutput ? "standard output" : o->output.c_str(), total, stub.size(), blockLength,
                total - base);
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned closed = OpenClosedStandardStreams();
    BuilderOptions options;
    int parsed = ParseCommandLine(argc, argv, &options);
    if (parsed != kExitOk) {
        return parsed < 0 ? kExitOk : parsed;
    }
    if (options.output == "-" && (closed & kClosedStandardOutput)) {
        PrintError("standard output is closed; give OUTPUT.exe or redirect standard output to a file");
        return kExitError;
    }
    if (options.source == "-" && (closed & kClosedStandardInput)) {
        PrintError("standard input is closed; give SOURCE or redirect a .zip to standard input");
        return kExitError;
    }
    gMessages.verbosity = options.verbosity;
    if (!options.printProjectPath.empty()) {
        return CheckTextOptions(&options) ? WriteProjectFile(options.printProjectPath, options) : kExitError;
    }
    return RunBuilder(&options);
}
