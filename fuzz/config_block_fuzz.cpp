// The configuration block parser on arbitrary images: it must stay inside the image and the record,
// keep every text field terminated, and report "PK" only where it stands inside the block's extent.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The parser's source is compiled into this target so that libFuzzer's coverage instrumentation
// reaches it (the shared libraries of the build are not instrumented).
#include "shell/config_block.cpp"

static void CheckTerminated(const char* field, size_t capacity) {
    if (memchr(field, 0, capacity) == nullptr) {
        __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000 + 16) {
        return 0;
    }
    // A heap copy of exactly the given size, so ASan sees any read past it.
    unsigned char* image = new unsigned char[size ? size : 1];
    memcpy(image, data, size);
    ShellState state;
    unsigned start = 0;
    int result = ParseConfigurationBlock(image, static_cast<unsigned>(size), &state, &start);
    if (result == kBlockOk) {
        if (start + 2 > size || image[start] != 'P' || image[start + 1] != 'K') {
            __builtin_trap();
        }
    }
    CheckTerminated(state.title, sizeof state.title);
    CheckTerminated(state.destination, sizeof state.destination);
    CheckTerminated(state.runCommand, sizeof state.runCommand);
    CheckTerminated(state.message, sizeof state.message);
    FindBlockMagic(image, static_cast<unsigned>(size));
    delete[] image;
    return 0;
}
