// Restoring Windows NT security descriptors from a member's extra field. Off unless the engine option
// restoreSecurity is set, which the stub's shell never does; the Win32 calls live in os_win32_security.cpp.
#include "engine/security.h"

#include <stdlib.h>

#include "engine/engine_state.h"
#include "engine/member_output.h"
#include "engine/os.h"
#include "engine/zip_records.h"

namespace {

// Block data: descriptor length (4), version (1), then the block ExtractMemoryBlock decodes:
// method (2), CRC-32 (4), compressed descriptor.
enum {
    kSecurityLength = 0,
    kSecurityVersion = 4,
    kSecurityMemoryBlock = 5,
    kSecurityHeaderSize = 11,  // through the CRC-32
};
// A self-relative descriptor holds at most two SIDs and two ACLs of at most 64 KiB each.
const uint32_t kMaxDescriptorLength = 0x21000;

}  // namespace

int DecodeSecurityBlock(const char* path, const SecurityRequest* request, const uint8_t* data, unsigned size) {
    if (size < 5 || data[kSecurityVersion] != 0) {
        return 0;
    }
    uint32_t length = GetU32(data + kSecurityLength);
    if (length && size <= kSecurityHeaderSize) {
        return 79;
    }
    // A block without method and CRC, or an empty descriptor, holds nothing to decode.
    if (size < kSecurityHeaderSize || length == 0) {
        return 0;
    }
    if (length > kMaxDescriptorLength) {
        return 79;
    }
    uint8_t* descriptor = (uint8_t*)malloc(length);
    if (!descriptor) {
        return 7;
    }
    int result = ExtractMemoryBlock(descriptor, length, data + kSecurityMemoryBlock, size - kSecurityMemoryBlock);
    if (result == 0) {
        OsApplySecurityDescriptor(path, request, descriptor, length);
    }
    free(descriptor);
    return result;
}

// The stub's shell never sets the restore option: its lean build takes it as the constant 0, so the
// security layer and its imports (token privileges, kernel object security, the set-up mutex and
// locks) stay out of the stub. zavvo-unsfx and the tests set it at run time.
static int RestoreOption(void) {
#if ZAVVO_LEAN
    return 0;
#else
    return gEngine.options.restoreSecurity;
#endif
}

int RestoreSecurity(const char* path, const uint8_t* extra, unsigned length) {
    int option = RestoreOption();
    if (!option) {
        return 0;
    }
    int result = 0;
    while (result == 0 && extra && length >= 4) {
        unsigned tag = GetU16(extra);
        unsigned size = GetU16(extra + 2);
        if (size > length - 4) {
            break;
        }
        if (tag == kExtraNtSecurity && OsIsNtFamily()) {
            SecurityRequest request = {};
            request.attributes = gEngine.member->fileAttributes;
            request.wantOwnerAndSacl = option >= 2;
            const char* root = gEngine.paths.rootLength > 0 ? gEngine.paths.rootPath : 0;
            if (!OsQueryVolumeSecurity(root, path, &request) || (request.fsFlags & 0x8)) {  // persistent ACLs
                result = DecodeSecurityBlock(path, &request, extra + 4, size);
            }
        }
        extra += size + 4;
        length -= size + 4;
    }
    return result;
}

void FlushDirectorySecurity(void) {
    // Directories are queued only by a restore; without one the queue stays empty.
    if (RestoreOption()) {
        OsFlushDirectorySecurity();
    }
}
