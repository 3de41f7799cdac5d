// Resource trees: a directory is 16 bytes (the named and the id entry counts at 12 and 14) followed by
// 8-byte entries; an entry's first word is an id, or with its top bit set the offset of a counted
// UTF-16 name; its second word is, with the top bit set, the offset of a subdirectory, else that of a
// 16-byte data entry (data RVA, size, code page). Offsets count from the root directory. The tree has
// three levels: type, name, language.
#include "tools/common/pe_resources.h"

#include <algorithm>
#include <map>

#include "engine/byte_order.h"

namespace {

enum : uint32_t {
    kDirectorySize = 16,
    kEntrySize = 8,
    kDataEntrySize = 16,
    kHighBit = 0x80000000u,
    kMaxResources = 4096,  // far above any stub; bounds what a hostile tree can make us read
    // Directory entries walked: directories may share subdirectories, so a tree of few bytes can
    // name the same empty directory billions of times without ever reaching a resource.
    kMaxEntries = 3 * kMaxResources,
};

struct TreeReader {
    const std::vector<unsigned char>& section;
    size_t root;  // offset of the root directory in section
    uint32_t sectionRva;
    std::vector<Resource>* resources;
    std::string* error;
    uint32_t entries = 0;    // walked so far
    uint64_t dataBytes = 0;  // of the resources read so far
};

bool Fail(TreeReader* r, const char* text) {
    *r->error = text;
    return false;
}

bool Holds(const TreeReader& r, uint64_t offset, uint64_t size) {
    return offset <= r.section.size() && r.section.size() - offset >= size;
}

bool ReadKey(TreeReader* r, uint32_t word, ResourceKey* key) {
    key->named = (word & kHighBit) != 0;
    if (!key->named) {
        key->id = static_cast<uint16_t>(word);
        return true;
    }
    uint64_t at = r->root + (word & ~kHighBit);
    if (!Holds(*r, at, 2) || !Holds(*r, at + 2, 2ull * GetU16At(r->section, at))) {
        return Fail(r, "a resource name lies outside the resource section");
    }
    unsigned length = GetU16At(r->section, at);
    key->name.clear();
    for (unsigned i = 0; i < length; ++i) {
        key->name.push_back(static_cast<char16_t>(GetU16At(r->section, at + 2 + 2 * i)));
    }
    return true;
}

bool ReadData(TreeReader* r, uint32_t offset, Resource* resource) {
    uint64_t at = r->root + offset;
    if (!Holds(*r, at, kDataEntrySize)) {
        return Fail(r, "a resource data entry lies outside the resource section");
    }
    uint32_t rva = GetU32At(r->section, at);
    uint32_t size = GetU32At(r->section, at + 4);
    resource->codePage = GetU32At(r->section, at + 8);
    if (rva < r->sectionRva || !Holds(*r, static_cast<uint64_t>(rva) - r->sectionRva, size)) {
        return Fail(r, "resource data lies outside the resource section");
    }
    // Each resource is copied: thousands naming the same bytes of a large section would make a
    // small file take gigabytes. A written tree gives each its own bytes, so together they fit.
    if (size > r->section.size() - r->dataBytes) {
        return Fail(r, "the resources' data add up to more than the resource section holds");
    }
    r->dataBytes += size;
    const unsigned char* data = r->section.data() + (rva - r->sectionRva);
    resource->data.assign(data, data + size);
    return true;
}

// Reads the directory at offset, level 0 (types) to 2 (languages), into copies of partial.
bool ReadDirectory(TreeReader* r, uint32_t offset, int level, const Resource& partial) {
    uint64_t at = r->root + offset;
    if (!Holds(*r, at, kDirectorySize)) {
        return Fail(r, "a resource directory lies outside the resource section");
    }
    uint32_t count = GetU16At(r->section, at + 12) + GetU16At(r->section, at + 14);
    if (!Holds(*r, at + kDirectorySize, static_cast<uint64_t>(count) * kEntrySize)) {
        return Fail(r, "a resource directory runs past the resource section");
    }
    if (count > kMaxEntries - r->entries) {
        return Fail(r, "the resource tree has too many entries");
    }
    r->entries += count;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t entry = at + kDirectorySize + i * kEntrySize;
        uint32_t nameWord = GetU32At(r->section, entry);
        uint32_t target = GetU32At(r->section, entry + 4);
        Resource resource = partial;
        bool isDirectory = (target & kHighBit) != 0;
        if (isDirectory != (level < 2)) {
            return Fail(r, "the resource tree does not have three levels");
        }
        if (level == 0) {
            if (!ReadKey(r, nameWord, &resource.type)) {
                return false;
            }
        } else if (level == 1) {
            if (!ReadKey(r, nameWord, &resource.name)) {
                return false;
            }
        } else {
            resource.language = static_cast<uint16_t>(nameWord);
        }
        if (isDirectory) {
            if (!ReadDirectory(r, target & ~kHighBit, level + 1, resource)) {
                return false;
            }
            continue;
        }
        if (r->resources->size() >= kMaxResources) {
            return Fail(r, "too many resources");
        }
        if (!ReadData(r, target, &resource)) {
            return false;
        }
        r->resources->push_back(std::move(resource));
    }
    return true;
}

// Named keys first, ordered by name, then ids in ascending order.
bool KeyBefore(const ResourceKey& a, const ResourceKey& b) {
    if (a.named != b.named) {
        return a.named;
    }
    return a.named ? a.name < b.name : a.id < b.id;
}

struct KeyOrder {
    bool operator()(const ResourceKey& a, const ResourceKey& b) const { return KeyBefore(a, b); }
};

using LanguageMap = std::map<uint16_t, const Resource*>;
using NameMap = std::map<ResourceKey, LanguageMap, KeyOrder>;
using TypeMap = std::map<ResourceKey, NameMap, KeyOrder>;

struct TreeWriter {
    std::vector<unsigned char> out;
    uint32_t sectionRva;
    size_t directoryEnd = 0;  // where the next directory goes
    size_t dataEntryEnd = 0;  // where the next data entry goes
    size_t nameEnd = 0;       // where the next name goes
    size_t blobEnd = 0;       // where the next data goes
};

uint32_t WriteName(TreeWriter* w, const ResourceKey& key) {
    if (!key.named) {
        return key.id;
    }
    size_t at = w->nameEnd;
    PutU16At(&w->out, at, static_cast<uint32_t>(key.name.size()));
    for (size_t i = 0; i < key.name.size(); ++i) {
        PutU16At(&w->out, at + 2 + 2 * i, key.name[i]);
    }
    w->nameEnd += 2 + 2 * key.name.size();
    return static_cast<uint32_t>(at) | kHighBit;
}

uint32_t WriteData(TreeWriter* w, const Resource& resource) {
    size_t entry = w->dataEntryEnd;
    w->dataEntryEnd += kDataEntrySize;
    size_t at = w->blobEnd;
    std::copy(resource.data.begin(), resource.data.end(), w->out.begin() + at);
    w->blobEnd = (at + resource.data.size() + 7) & ~size_t{7};
    PutU32At(&w->out, entry, w->sectionRva + static_cast<uint32_t>(at));
    PutU32At(&w->out, entry + 4, static_cast<uint32_t>(resource.data.size()));
    PutU32At(&w->out, entry + 8, resource.codePage);
    return static_cast<uint32_t>(entry);
}

// Reserves a directory of count entries, of which named are named; returns its offset.
size_t BeginDirectory(TreeWriter* w, size_t count, size_t named) {
    size_t at = w->directoryEnd;
    w->directoryEnd += kDirectorySize + count * kEntrySize;
    PutU16At(&w->out, at + 12, static_cast<uint32_t>(named));
    PutU16At(&w->out, at + 14, static_cast<uint32_t>(count - named));
    return at;
}

void SetEntry(TreeWriter* w, size_t directory, size_t index, uint32_t name, uint32_t target) {
    PutU32At(&w->out, directory + kDirectorySize + index * kEntrySize, name);
    PutU32At(&w->out, directory + kDirectorySize + index * kEntrySize + 4, target);
}

template <typename Map>
size_t NamedCount(const Map& map) {
    size_t named = 0;
    for (const auto& item : map) {
        named += item.first.named ? 1 : 0;
    }
    return named;
}

}  // namespace

bool SameResourceKey(const ResourceKey& a, const ResourceKey& b) {
    return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

ResourceKey ResourceId(uint16_t id) {
    ResourceKey key;
    key.id = id;
    return key;
}

bool ReadResources(const std::vector<unsigned char>& section,
                   uint32_t sectionRva,
                   uint32_t directoryRva,
                   std::vector<Resource>* resources,
                   std::string* error) {
    TreeReader reader{section, directoryRva - sectionRva, sectionRva, resources, error};
    resources->clear();
    if (directoryRva < sectionRva) {
        return Fail(&reader, "the resource directory lies outside its section");
    }
    if (!ReadDirectory(&reader, 0, 0, Resource())) {
        return false;
    }
    // The loader finds one resource per type, name and language; a tree that names one twice would
    // lose one of them when written again.
    TypeMap tree;
    for (const Resource& r : *resources) {
        if (!tree[r.type][r.name].emplace(r.language, &r).second) {
            return Fail(&reader, "the resource tree holds a resource twice");
        }
    }
    return true;
}

std::vector<unsigned char> WriteResources(std::vector<Resource> resources, uint32_t sectionRva) {
    TypeMap tree;
    for (const Resource& r : resources) {
        tree[r.type][r.name][r.language] = &r;
    }
    size_t directories = kDirectorySize + tree.size() * kEntrySize;
    size_t dataEntries = 0;
    size_t names = 0;
    size_t blobs = 0;
    for (const auto& type : tree) {
        directories += kDirectorySize + type.second.size() * kEntrySize;
        names += type.first.named ? 2 + 2 * type.first.name.size() : 0;
        for (const auto& name : type.second) {
            directories += kDirectorySize + name.second.size() * kEntrySize;
            names += name.first.named ? 2 + 2 * name.first.name.size() : 0;
            for (const auto& language : name.second) {
                dataEntries += kDataEntrySize;
                blobs += (language.second->data.size() + 7) & ~size_t{7};
            }
        }
    }
    TreeWriter w;
    w.sectionRva = sectionRva;
    w.dataEntryEnd = directories;
    w.nameEnd = directories + dataEntries;
    w.blobEnd = (w.nameEnd + names + 7) & ~size_t{7};
    w.out.assign(w.blobEnd + blobs, 0);
    size_t root = BeginDirectory(&w, tree.size(), NamedCount(tree));
    size_t typeIndex = 0;
    for (const auto& type : tree) {
        size_t typeDirectory = BeginDirectory(&w, type.second.size(), NamedCount(type.second));
        SetEntry(&w, root, typeIndex++, WriteName(&w, type.first), static_cast<uint32_t>(typeDirectory) | kHighBit);
        size_t nameIndex = 0;
        for (const auto& name : type.second) {
            size_t nameDirectory = BeginDirectory(&w, name.second.size(), 0);
            SetEntry(&w, typeDirectory, nameIndex++, WriteName(&w, name.first),
                     static_cast<uint32_t>(nameDirectory) | kHighBit);
            size_t languageIndex = 0;
            for (const auto& language : name.second) {
                SetEntry(&w, nameDirectory, languageIndex++, language.first, WriteData(&w, *language.second));
            }
        }
    }
    return w.out;
}
