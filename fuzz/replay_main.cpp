// Replays a fuzz target's kept inputs without libFuzzer: every file named on the command line, or found
// in a folder named there, goes once through LLVMFuzzerTestOneInput. The sanitizer build runs this under
// ctest, so a regression input that crashes, trips a sanitizer or aborts fails the test.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct Input {
    std::string path;
    std::vector<uint8_t> bytes;
};

bool ReadInput(const std::string& path, std::vector<Input>* inputs) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    Input input;
    input.path = path;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        input.bytes.insert(input.bytes.end(), buffer, buffer + n);
    }
    fclose(f);
    inputs->push_back(input);
    return true;
}

// A folder's files in name order, so that a failing run is repeated input for input.
bool ReadFolder(const std::string& path, std::vector<Input>* inputs) {
    DIR* d = opendir(path.c_str());
    if (!d) {
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!ReadInput(path + "/" + name, inputs)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Every input is read first: a target's set-up may change the working folder.
    std::vector<Input> inputs;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        bool ok = stat(argv[i], &st) == 0 &&
                  (S_ISDIR(st.st_mode) ? ReadFolder(argv[i], &inputs) : ReadInput(argv[i], &inputs));
        if (!ok) {
            fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    for (const Input& input : inputs) {
        fprintf(stderr, "replay: %s (%zu bytes)\n", input.path.c_str(), input.bytes.size());
        // An exact-size heap copy, as libFuzzer hands it over, so a read past the end is seen.
        uint8_t* copy = new uint8_t[input.bytes.size() ? input.bytes.size() : 1];
        std::copy(input.bytes.begin(), input.bytes.end(), copy);
        LLVMFuzzerTestOneInput(copy, input.bytes.size());
        delete[] copy;
    }
    fprintf(stderr, "replay: %zu inputs, no failure\n", inputs.size());
    return 0;
}
