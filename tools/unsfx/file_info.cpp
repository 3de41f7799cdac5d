// The facts are gathered once into a JSON object; --json prints that object and the text form is
// written from it, so both always tell the same. Texts of the file (code page 1252 in the block,
// UTF-16 in the version block) become UTF-8; the text form also shows control characters as "?".
#include "tools/unsfx/file_info.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/byte_order.h"
#include "engine/zip_records.h"
#include "resources/sfx_layout.h"
#include "shell/config_block.h"
#include "shell/image_extent.h"
#include "tools/common/pe_image.h"
#include "tools/common/pe_resources.h"
#include "tools/common/text_cp1252.h"
#include "tools/common/version_block.h"
#include "tools/common/zip_directory.h"

using Json = nlohmann::ordered_json;

namespace {

const char kProgram[] = "zavvo-unsfx";

// An icon group resource is a 6-byte header, whose last two bytes give the count, and then 14-byte
// entries: three icons take 6 + 3 * 14 = 48 bytes.
enum : unsigned {
    kGroupHeaderSize = 6,
    kGroupEntrySize = 14,
    kBlockImageMax = 0xFFFF + 2,  // the 16-bit block length and the archive's "PK"
};

// The stream and its size as measured once by PrintFileInfo, which opens and closes the file. The
// stream's position is shared, so ReadAt seeks before it reads and leaves the position behind its
// last byte.
struct OpenFile {
    FILE* file;
    long long size;
};

// Bytes at offset; fewer at the end of the file. The count comes from the file's own headers, which
// may name any size up to 4 GiB: only what the file holds is set aside.
std::vector<unsigned char> ReadAt(const OpenFile& f, long long offset, size_t count) {
    std::vector<unsigned char> bytes;
    // An offset at or past the end gives an empty vector, not an error, so callers check the size
    // they got. A size of -1, which ftello returns when it fails, ends here too, as any offset
    // from 0 up is larger.
    if (offset < 0 || offset >= f.size || fseeko(f.file, offset, SEEK_SET) != 0) {
        return bytes;
    }
    // With 1,000 bytes in the file, offset 900 and count 65,537, this sets aside 100 bytes. The
    // subtraction cannot go below 1, since the test above let only offsets inside the file
    // through.
    bytes.resize(std::min<unsigned long long>(count, static_cast<unsigned long long>(f.size - offset)));
    bytes.resize(fread(bytes.data(), 1, count, f.file));
    return bytes;
}

// Takes a C string, so the text ends at its first NUL. The result has to be UTF-8 because the JSON
// library expects its strings in that encoding.
std::string FromCp1252(const char* text) {
    return ConvertCp1252ToUtf8(text);
}

// --- The configuration block, found as the stub finds it -----------------------------------------

const char* OverwriteName(uint8_t policy) {
    // Any value but the two named ones counts as "ask", so an unknown policy still gets a name.
    return policy == kOverwriteAll ? "all" : policy == kOverwriteSkip ? "skip" : "ask";
}

// Style 0 and any style above 2 give "OK". ReadBlock keeps the number itself beside this name, so
// an unusual style can still be told from 0.
const char* MessageButtons(uint8_t style) {
    return style == 1 ? "OK and Cancel" : style == 2 ? "Yes and No" : "OK";
}

// The block behind the image, or null when there is none the stub would read (with the reason).
Json ReadBlock(const OpenFile& f, uint32_t scanStart, std::string* why) {
    std::vector<unsigned char> window = ReadAt(f, scanStart, ZAVVO_SCAN_WINDOW);
    // In a short file ReadAt returns less than the window, yet the search below is told the full
    // window size. The zeros fill the gap, so that it does not run past the end of the vector.
    window.resize(ZAVVO_SCAN_WINDOW, 0);
    int position = FindBlockMagic(window.data(), ZAVVO_SCAN_WINDOW);
    if (position < 0) {
        *why = "no configuration block behind the stub's image";
        // The nullptr becomes a JSON null, which ReadImageFacts recognizes with is_null before it
        // stores the reason from why.
        return nullptr;
    }
    // The position counts from the start of the window, while reading and reporting need an offset
    // in the file: a scanStart of 40,960 and a position of 16 give 40,976.
    long long offset = static_cast<long long>(scanStart) + position;
    // Read anew from the block's own start, because a block that begins late in the window may
    // reach beyond it. The length is not known yet, so the largest possible image is asked for,
    // and a file that ends sooner gives less.
    std::vector<unsigned char> block = ReadAt(f, offset, kBlockImageMax);
    if (block.size() < kBlockHeaderSize) {
        *why = "the configuration block is cut short";
        return nullptr;
    }
    // The two bytes added are the "PK" of the archive that has to follow: a length field of 300
    // makes an image of 302 bytes. The size check above comes first, so that the header is there
    // to be read.
    unsigned image = GetU16At(block, kBlockLengthOffset) + 2;
    // Cuts off the archive data that was read along with the block. The minimum matters when the
    // file ends before the stated length: a plain resize would then grow the vector with zeros and
    // hide that from the parser.
    block.resize(std::min<size_t>(block.size(), image));
    ShellState state = {};
    unsigned archiveStart = 0;
    int r = ParseConfigurationBlock(block.data(), static_cast<unsigned>(block.size()), &state, &archiveStart);
    if (r != kBlockOk) {
        *why = r == kBlockWrongVersion ? "the configuration block has another format version than 2"
               : r == kBlockNoArchive  ? "no archive right behind the configuration block"
                                       : "the configuration block is damaged";
        return nullptr;
    }
    Json j;
    // The JSON type keeps its keys in the order they are set, so the order of these assignments is
    // the order in the --json output.
    j["offset"] = offset;
    // The archive's start is counted from the block's first byte, which makes it the block's
    // length as well.
    j["length"] = archiveStart;
    j["title"] = FromCp1252(state.title);
    j["destination"] = FromCp1252(state.destination);
    // Null means that the block has no message, while a message that is present but empty stays
    // "". PrintBlockText relies on the null to leave out the style and buttons.
    j["message"] = state.hasMessage ? Json(FromCp1252(state.message)) : Json(nullptr);
    j["message_style"] = state.messageStyle;
    j["message_buttons"] = state.hasMessage ? Json(MessageButtons(state.messageStyle)) : Json(nullptr);
    j["command"] = state.hasRunCommand ? Json(FromCp1252(state.runCommand)) : Json(nullptr);
    j["overwrite"] = OverwriteName(state.overwritePolicy);
    // Named as the builder's options that set them.
    Json flags;
    // PrintBlockText puts "--" before these keys to form its labels, so renaming a key changes
    // both output forms.
    flags["ask-before-run"] = state.askBeforeRun != 0;
    flags["select-members"] = state.selectMembers != 0;
    flags["show-overwrite-choice"] = state.showOverwriteChoice != 0;
    flags["extract-at-once"] = state.extractAtOnce != 0;
    // The one flag that is turned round: the block records that success is reported, the option
    // switches the report off. A reportSuccess of 1 therefore gives false here.
    flags["no-success-message"] = state.reportSuccess == 0;
    flags["message-in-dialog"] = state.messageInDialog != 0;
    flags["hide-archiver-button"] = state.hideArchiverButton != 0;
    flags["show-comment"] = state.showArchiveComment != 0;
    j["flags"] = flags;
    return j;
}

// --- Branding, from the PE resources ------------------------------------------------------------

const Resource* FindResource(const std::vector<Resource>& resources, uint16_t type) {
    // Returns the first resource of a numeric type, whatever its name or language. A type given by
    // name is passed over, since its id would mean nothing. The pointer goes into the caller's
    // vector and holds only as long as that is not changed.
    for (const Resource& r : resources) {
        if (!r.type.named && r.type.id == type) {
            return &r;
        }
    }
    return nullptr;
}

// Finds the image a group entry refers to. The group holds only descriptions, and each image is a
// resource of its own under a numeric id.
const Resource* FindIcon(const std::vector<Resource>& resources, uint16_t id) {
    for (const Resource& r : resources) {
        if (!r.type.named && r.type.id == kResourceIcon && !r.name.named && r.name.id == id) {
            return &r;
        }
    }
    return nullptr;
}

Json IconsOf(const std::vector<Resource>& resources) {
    Json icons = Json::array();
    // Only the first icon group found is described. Without one, or with one too short for its
    // header, the list is empty rather than null, and the text form prints "none".
    const Resource* group = FindResource(resources, kResourceGroupIcon);
    if (!group || group->data.size() < kGroupHeaderSize) {
        return icons;
    }
    const std::vector<unsigned char>& g = group->data;
    unsigned count = GetU16At(g, 4);
    // The count comes from the file and may claim more entries than there are. With 48 bytes and a
    // count of 5, the fourth entry would have to end at 6 + 4 * 14 = 62, so the loop stops after
    // three.
    for (unsigned i = 0; i < count && kGroupHeaderSize + (i + 1) * kGroupEntrySize <= g.size(); ++i) {
        size_t e = kGroupHeaderSize + i * kGroupEntrySize;
        // The last two bytes of an entry are the id of its image, at offsets 12 and 13 of the 14.
        const Resource* image = FindIcon(resources, static_cast<uint16_t>(GetU16At(g, e + 12)));
        Json icon;
        icon["width"] = g[e] ? g[e] : 256;  // 0 stands for 256
        icon["height"] = g[e + 1] ? g[e + 1] : 256;
        icon["bits"] = GetU16At(g, e + 6);
        // An entry whose image is missing is still listed, with png false. The size test keeps
        // memcmp within the data of a very short image.
        icon["png"] = image && image->data.size() >= 4 && memcmp(image->data.data(), "\x89PNG", 4) == 0;
        icons.push_back(icon);
    }
    return icons;
}

// The value of attribute in the first element named element; empty when absent.
std::string ManifestAttribute(const std::string& text, const char* element, const char* attribute) {
    // A plain text search, not an XML parser. In <requestedExecutionLevel level="asInvoker"/> the
    // form ' level="' is found at 24 and is 8 characters long, so the value runs from 32 to the
    // closing quote at 41.
    size_t at = text.find(std::string("<") + element);
    // When the element is not found, npos is passed on, so the one test below covers both a
    // missing element and a tag that is never closed.
    size_t close = at == std::string::npos ? at : text.find('>', at);
    if (close == std::string::npos) {
        return "";
    }
    for (char quote : {'"', '\''}) {
        // The leading space makes the whole attribute name match: a search for "version" must not
        // stop at "manifestVersion".
        std::string form = std::string(" ") + attribute + "=" + quote;
        size_t found = text.find(form, at);
        // The search runs to the end of the text, so a hit behind this tag's ">" belongs to a
        // later element and does not count. The closing quote is held to the same limit.
        if (found != std::string::npos && found < close) {
            size_t start = found + form.size();
            size_t end = text.find(quote, start);
            return end != std::string::npos && end < close ? text.substr(start, end - start) : "";
        }
    }
    return "";
}

// stubVersion is written only when there is a manifest, and may be empty even then. The caller
// passes an empty string and takes empty to mean that no version is known.
Json BrandingOf(const std::vector<Resource>& resources, std::string* stubVersion) {
    Json j;
    j["icons"] = IconsOf(resources);
    const Resource* version = FindResource(resources, kResourceVersion);
    VersionBlock block;
    if (version && ReadVersionBlock(version->data, &block)) {
        // Made an object from the start, so that a version block without texts gives {} and not
        // null, which stands for no version block at all. A name that occurs twice keeps its last
        // value.
        Json texts = Json::object();
        for (const auto& text : block.texts) {
            texts[ConvertUtf16ToUtf8(text.first)] = ConvertUtf16ToUtf8(text.second);
        }
        j["version_texts"] = texts;
        j["file_version"] = FormatNumericVersion(block, kFixedFileVersion);
        j["product_version"] = FormatNumericVersion(block, kFixedProductVersion);
    } else {
        // The keys are set even without a version block, because PrintBrandingText looks them up
        // in a const object, where the JSON library does not allow operator[] on a missing key.
        j["version_texts"] = nullptr;
        j["file_version"] = nullptr;
        j["product_version"] = nullptr;
    }
    const Resource* manifest = FindResource(resources, kResourceManifest);
    if (manifest) {
        std::string text(manifest->data.begin(), manifest->data.end());
        Json m;
        m["level"] = ManifestAttribute(text, "requestedExecutionLevel", "level");
        m["identity"] = ManifestAttribute(text, "assemblyIdentity", "name");
        m["version"] = ManifestAttribute(text, "assemblyIdentity", "version");
        // The assembly version is the stub's, branded or not: the program that runs.
        *stubVersion = m["version"].get<std::string>();
        j["manifest"] = m;
    } else {
        j["manifest"] = nullptr;
    }
    return j;
}

// --- The archive ---------------------------------------------------------------------------------

std::string MethodName(unsigned method) {
    // Methods other than these two appear by number, so method 12 becomes "m12".
    return method == kMethodStored ? "Stored" : method == kMethodDeflate ? "Deflate" : "m" + std::to_string(method);
}

Json ArchiveOf(const ZipDirectoryInfo& info) {
    Json j;
    // Sums over many members can pass 4 GiB even when each member stays below it, hence the wide
    // type.
    unsigned long long size = 0, packed = 0;
    unsigned folders = 0, encrypted = 0;
    // The map sorts by name in byte order, so "Deflate" comes before "Stored" and both before a
    // name such as "m12", whatever the order of the members.
    std::map<std::string, unsigned> methods;
    for (const ZipMemberInfo& m : info.members) {
        // A folder is known by the slash that ends its name. The test for an empty name comes
        // first because back() needs at least one character; such a member counts as a file.
        bool folder = !m.name.empty() && m.name.back() == '/';
        folders += folder;
        encrypted += (m.flags & kFlagEncrypted) != 0;
        size += m.size;
        // For an encrypted member this includes the 12-byte encryption header, so the packed total
        // can exceed the size when members are stored.
        packed += m.compressedSize;
        methods[MethodName(m.method)] += 1;
    }
    j["offset"] = info.leadingBytes;
    j["members"] = info.members.size();
    j["files"] = info.members.size() - folders;
    j["folders"] = folders;
    j["size"] = size;
    j["packed"] = packed;
    j["methods"] = methods;
    j["encrypted"] = encrypted;
    j["comment"] = FromCp1252(info.comment.c_str());
    return j;
}

// --- Gathering ----------------------------------------------------------------------------------

// The PE part: stub, signature, block and branding. False when the file is no PE image; when its
// headers begin one that cannot be read (a file cut short, a section past its end), the reason is
// the fact "stub_problem".
bool ReadImageFacts(const OpenFile& f, Json* facts) {
    std::vector<unsigned char> head = ReadAt(f, 0, kImageHeadSize);
    uint32_t scanStart = FindScanStart(head.data(), static_cast<unsigned>(head.size()));
    // Zero means that no image was recognized. Nothing is added to the facts then, which is how
    // PrintText tells a plain archive from a damaged image.
    if (scanStart == 0) {
        return false;
    }
    // Only the image itself is read into memory; the block and the archive behind it can be far
    // larger. The result may be shorter than scanStart if the file is cut.
    std::vector<unsigned char> image = ReadAt(f, 0, scanStart);
    PeImage pe;
    std::string why;
    if (!ReadPeImage(image, &pe, &why)) {
        (*facts)["stub_problem"] = why;
        return false;
    }
    uint32_t rva, size, signatureOffset, signatureSize;
    // In the PE format the security directory holds a file offset, unlike the other directories,
    // whose addresses are virtual. It can be reported as it is, while the resource address first
    // needs its section.
    GetPeDirectory(image, pe, kPeDirectorySecurity, &signatureOffset, &signatureSize);
    GetPeDirectory(image, pe, kPeDirectoryResource, &rva, &size);
    std::vector<Resource> resources;
    int index = FindPeSection(pe, rva);
    // Resources are optional. If there is no directory, no section holds it or its data is not all
    // in the image, the list stays empty, and the branding then has no icons and nulls for the
    // rest.
    if (rva != 0 && index >= 0) {
        const PeSection& s = pe.sections[index];
        // Compared by subtraction, since rawOffset + rawSize could wrap in 32 bits: 0xFFFFFF00 +
        // 0x200 would come out as 0x100 and pass. The first half makes sure that the subtraction
        // itself does not wrap.
        if (s.rawOffset <= image.size() && image.size() - s.rawOffset >= s.rawSize) {
            std::vector<unsigned char> raw(image.begin() + s.rawOffset, image.begin() + s.rawOffset + s.rawSize);
            ReadResources(raw, s.virtualAddress, rva, &resources, &why);
        }
    }
    std::string stubVersion;
    // Done before the stub's facts are put together, because the stub's version comes out of the
    // manifest read here.
    Json branding = BrandingOf(resources, &stubVersion);
    Json stub;
    stub["version"] = stubVersion.empty() ? Json(nullptr) : Json(stubVersion);
    stub["image_size"] = scanStart;
    (*facts)["stub"] = stub;
    Json signature;
    signature["present"] = signatureSize != 0;
    signature["offset"] = signatureOffset;
    signature["size"] = signatureSize;
    (*facts)["signature"] = signature;
    std::string blockWhy;
    Json block = ReadBlock(f, scanStart, &blockWhy);
    (*facts)["configuration"] = block;
    // The reason is stored only beside a null configuration. PrintText reads it in just that case,
    // so the two have to be set together.
    if (block.is_null()) {
        (*facts)["configuration_problem"] = blockWhy;
    }
    (*facts)["branding"] = branding;
    return true;
}

// --- The text form ------------------------------------------------------------------------------

std::string Shown(const Json& value) {
    // The order of the tests matters: numbers and other values go through dump, but a string has
    // to get past it, as dump would add quotes and escapes.
    if (value.is_null()) {
        return "none";
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "yes" : "no";
    }
    if (!value.is_string()) {
        return value.dump();
    }
    // The C1 controls: the bytes code page 1252 leaves unassigned, and any character of a version text.
    return ShowableText(value.get<std::string>());
}

// Labels are padded to 24 columns and longer ones are not cut; they only push their value to the
// right.
void PrintLine(const char* label, const std::string& value) {
    printf("  %-24s %s\n", label, value.c_str());
}

void PrintBlockText(const Json& block) {
    printf("Configuration block: %lld bytes at %lld\n", block["length"].get<long long>(),
           block["offset"].get<long long>());
    PrintLine("title", Shown(block["title"]));
    PrintLine("destination", Shown(block["destination"]));
    std::string message = Shown(block["message"]);
    // Without a message the buttons are null, and asking a null for a string would throw.
    if (!block["message"].is_null()) {
        message +=
            " (style " + block["message_style"].dump() + ": " + block["message_buttons"].get<std::string>() + ")";
    }
    PrintLine("message", message);
    PrintLine("command", Shown(block["command"]));
    PrintLine("overwrite", block["overwrite"].get<std::string>());
    for (const auto& flag : block["flags"].items()) {
        PrintLine(("--" + flag.key()).c_str(), Shown(flag.value()));
    }
}

void PrintBrandingText(const Json& branding) {
    printf("Branding:\n");
    std::string icons;
    for (const Json& icon : branding["icons"]) {
        // Puts the separator before each icon but the first, giving for example "32x32 32-bit,
        // 256x256 32-bit PNG".
        icons += icons.empty() ? "" : ", ";
        icons += icon["width"].dump() + "x" + icon["height"].dump() + " " + icon["bits"].dump() + "-bit" +
                 (icon["png"].get<bool>() ? " PNG" : "");
    }
    PrintLine("icon", icons.empty() ? "none" : icons);
    if (branding["version_texts"].is_null()) {
        PrintLine("version block", "none");
    } else {
        for (const auto& text : branding["version_texts"].items()) {
            PrintLine(text.key().c_str(), Shown(text.value()));
        }
        PrintLine("numeric file version", Shown(branding["file_version"]));
        PrintLine("numeric product version", Shown(branding["product_version"]));
    }
    const Json& manifest = branding["manifest"];
    PrintLine("manifest", manifest.is_null() ? "none"
                                             : "level " + Shown(manifest["level"]) + ", identity " +
                                                   Shown(manifest["identity"]) + " " + Shown(manifest["version"]));
}

void PrintArchiveText(const Json& archive) {
    // The values are fetched as the exact types the format names, since printf cannot convert
    // them. The plural "s" is left out for a count of exactly 1, so 0 gives "0 files".
    printf("Archive: at %lld, %llu member%s (%llu file%s, %llu folder%s)\n", archive["offset"].get<long long>(),
           archive["members"].get<unsigned long long>(), archive["members"] == 1 ? "" : "s",
           archive["files"].get<unsigned long long>(), archive["files"] == 1 ? "" : "s",
           archive["folders"].get<unsigned long long>(), archive["folders"] == 1 ? "" : "s");
    PrintLine("size", archive["size"].dump() + " bytes, " + archive["packed"].dump() + " packed");
    std::string methods;
    // Gives, for example, "Deflate 12, Stored 3". An archive without members has no methods and
    // shows "none".
    for (const auto& method : archive["methods"].items()) {
        methods += (methods.empty() ? "" : ", ") + method.key() + " " + method.value().dump();
    }
    PrintLine("methods", methods.empty() ? "none" : methods);
    PrintLine("encrypted members", archive["encrypted"].dump());
    if (!archive["comment"].get<std::string>().empty()) {
        PrintLine("comment", Shown(archive["comment"]));
    }
}

void PrintText(const Json& facts) {
    printf("File: %s, %lld bytes\n", Shown(facts["file"]).c_str(), facts["size"].get<long long>());
    // The stub is null whenever ReadImageFacts returned false, and then signature, configuration
    // and branding are null too, so they are touched only in this branch.
    if (!facts["stub"].is_null()) {
        const Json& stub = facts["stub"];
        if (stub["version"].is_null()) {
            printf("Stub: a PE image of %u bytes whose manifest names no version (not a Zavvo SFX stub?)\n",
                   stub["image_size"].get<unsigned>());
        } else {
            printf("Stub: Zavvo SFX %s, image %u bytes\n", Shown(stub["version"]).c_str(),
                   stub["image_size"].get<unsigned>());
        }
        const Json& signature = facts["signature"];
        if (signature["present"].get<bool>()) {
            printf("Signature: present (%u bytes at %u)\n", signature["size"].get<unsigned>(),
                   signature["offset"].get<unsigned>());
        } else {
            printf("Signature: none\n");
        }
        if (facts["configuration"].is_null()) {
            printf("Configuration block: none (%s)\n", facts["configuration_problem"].get<std::string>().c_str());
        } else {
            PrintBlockText(facts["configuration"]);
        }
        PrintBrandingText(facts["branding"]);
    } else {
        // This key exists only when an image was begun but could not be read, hence contains
        // instead of a test for null.
        if (facts.contains("stub_problem")) {
            printf("Stub: a damaged PE image (%s)\n", facts["stub_problem"].get<std::string>().c_str());
        } else {
            // Reached only with a readable archive, since PrintFileInfo has already given up on a
            // file that has neither image nor archive.
            printf("Stub: none (a plain ZIP archive)\n");
        }
    }
    if (facts["archive"].is_null()) {
        printf("Archive: none (%s)\n", facts["archive_problem"].get<std::string>().c_str());
    } else {
        PrintArchiveText(facts["archive"]);
    }
}

}  // namespace

// Returns 0 when an image or an archive was found, 2 when neither was, and 9 when the file cannot
// be opened. Errors go to stderr, so stdout carries nothing but the facts.
int PrintFileInfo(const std::string& path, bool json) {
    OpenFile f = {fopen(path.c_str(), "rb"), 0};
    if (!f.file) {
        fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, path.c_str(), strerror(errno));
        return 9;
    }
    fseeko(f.file, 0, SEEK_END);
    f.size = ftello(f.file);
    Json facts;
    facts["file"] = path;
    facts["size"] = f.size;
    // Setting the nulls first also fixes the place of these keys in the output, whatever order
    // ReadImageFacts fills them in. The problem keys are added later and so come after them.
    for (const char* part : {"stub", "signature", "configuration", "branding"}) {
        facts[part] = nullptr;  // a plain ZIP archive has none of them
    }
    bool image = ReadImageFacts(f, &facts);
    ZipDirectoryInfo directory;
    std::string error;
    // ReadAt has left the stream at some other position, perhaps at its end; rewind also clears
    // the end-of-file and error marks.
    rewind(f.file);
    // Tried whatever the image gave, so the archive in a file with a damaged stub is still
    // described.
    bool archive = ReadZipDirectory(f.file, &directory, &error);
    fclose(f.file);
    facts["archive"] = archive ? ArchiveOf(directory) : Json(nullptr);
    if (!archive) {
        facts["archive_problem"] = error;
    }
    // Comes before the general case below, which would also match, so that the reason the image
    // could not be read is not lost. An image without an archive is no failure: it is printed with
    // the archive's problem.
    if (!image && !archive && facts.contains("stub_problem")) {
        fprintf(stderr, "%s: %s is a damaged PE image (%s) without a ZIP archive: %s\n", kProgram, path.c_str(),
                facts["stub_problem"].get<std::string>().c_str(), error.c_str());
        return 2;
    }
    if (!image && !archive) {
        fprintf(stderr, "%s: %s is neither a self-extracting file nor a ZIP archive: %s\n", kProgram, path.c_str(),
                error.c_str());
        return 2;
    }
    if (json) {
        // A file name that is not UTF-8 is shown with U+FFFD, never refused.
        printf("%s\n", facts.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
        PrintText(facts);
    }
    return 0;
}
