// Branding an arbitrary "stub": the PE reader, the resource tree reader and writer and the version
// block reader meet hostile headers and trees. Whatever is accepted must read back as written.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/mksfx/branding.h"
#include "tools/common/pe_image.h"
#include "tools/common/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> stub(data, data + size);
    PeImage image;
    std::string error;
    if (!ReadPeImage(stub, &image, &error)) {
        return 0;
    }
    uint32_t rva, length;
    GetPeDirectory(stub, image, kPeDirectoryResource, &rva, &length);
    int index = FindPeSection(image, rva);
    if (index >= 0) {
        const PeSection& s = image.sections[index];
        std::vector<unsigned char> raw(stub.begin() + s.rawOffset, stub.begin() + s.rawOffset + s.rawSize);
        std::vector<Resource> resources;
        if (ReadResources(raw, s.virtualAddress, rva, &resources, &error)) {
            std::vector<unsigned char> written = WriteResources(resources, s.virtualAddress);
            std::vector<Resource> again;
            if (!ReadResources(written, s.virtualAddress, s.virtualAddress, &again, &error) ||
                again.size() != resources.size()) {
                __builtin_trap();  // what the writer writes, the reader reads
            }
        }
    }
    BrandingOptions options;
    AddVersionText("FileVersion=1.2.3.4", &options, &error);
    options.admin = (size & 1) != 0;
    std::vector<std::string> warnings;
    BrandStub(options, {}, &stub, &warnings, &error);
    return 0;
}
