/*
 * Finds and reads the stub, and blanks the checksum so that two stubs can be compared.
 */
#include "test_stub.h"

#include "resources/sfx_layout.h"
#include "tool_process.h"

std::string TestStubPath() {
    return ZAVVO_TEST_STUB;
}

std::string TestStubBytes() {
    return ReadFileBytes(TestStubPath());
}

std::string StubPartWithoutChecksum(const std::string& file) {
    std::string stub = file.substr(0, ZAVVO_SCAN_START);
    if (stub.size() < 0x40) {
        return stub;
    }
    // Little-endian offset of the PE header: bytes 80 00 give pe = 128 and field = 216.
    size_t pe = static_cast<unsigned char>(stub[0x3C]) | static_cast<unsigned char>(stub[0x3D]) << 8;
    size_t field = pe + 24 + 64;  // the file header, then the optional header's CheckSum
    if (field + 4 <= stub.size()) {
        stub.replace(field, 4, 4, '\0');
    }
    return stub;
}
