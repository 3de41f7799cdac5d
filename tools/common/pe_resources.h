// The resource section of a PE image as a flat list of resources (type, name, language, data), read
// from the three-level directory tree and written back as a new section for a given RVA.
#ifndef ZAVVO_TOOLS_COMMON_PE_RESOURCES_H
#define ZAVVO_TOOLS_COMMON_PE_RESOURCES_H

#include <stdint.h>

#include <string>
#include <vector>

enum ResourceType : uint16_t {
    kResourceCursor = 1,
    kResourceIcon = 3,
    kResourceGroupCursor = 12,
    kResourceGroupIcon = 14,
    kResourceVersion = 16,
    kResourceManifest = 24,
};

// A directory key: a 16-bit id, or a name (UTF-16) when named is true.
struct ResourceKey {
    bool named = false;
    uint16_t id = 0;
    std::u16string name;
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t codePage = 0;
    std::vector<unsigned char> data;
};

bool SameResourceKey(const ResourceKey& a, const ResourceKey& b);
ResourceKey ResourceId(uint16_t id);

// Reads every resource of the section that holds the image's resource directory. section is the raw
// data of that section, sectionRva its RVA, directoryRva the directory's RVA inside it.
bool ReadResources(const std::vector<unsigned char>& section,
                   uint32_t sectionRva,
                   uint32_t directoryRva,
                   std::vector<Resource>* resources,
                   std::string* error);

// The section bytes of a resource tree placed at sectionRva: directories (named entries first, then
// ids, each in ascending order, as the loader's binary search needs), data entries, names, then data.
std::vector<unsigned char> WriteResources(std::vector<Resource> resources, uint32_t sectionRva);

#endif
