// Path macro expansion on arbitrary destination texts, with folders, current directory, registry
// values and environment variables of arbitrary lengths (up to what each lookup may return): the text must stay
// terminated inside its 256 bytes and nothing may be read or written outside a buffer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Compiled into this target so that the coverage instrumentation reaches it.
#include "shell/path_macro_text.cpp"

namespace {

// The lookups answer with slices of the input's tail.
const uint8_t* sAnswers;
size_t sAnswerSize;

// Writes at most size - 1 bytes of the next answer; a zero first byte means failure.
int Answer(char* out, unsigned size) {
    if (sAnswerSize == 0 || sAnswers[0] == 0) {
        return 0;
    }
    size_t n = sAnswers[0] % size;
    sAnswers++;
    sAnswerSize--;
    n = n < sAnswerSize ? n : sAnswerSize;
    memcpy(out, sAnswers, n);
    out[n] = 0;
    sAnswers += n;
    sAnswerSize -= n;
    return 1;
}

int FuzzFolder(int, char* out, unsigned size) {
    return Answer(out, size);
}

int FuzzCurrentDirectory(char* out, unsigned size) {
    return Answer(out, size);
}

int FuzzRegistryValue(int root, const char* key, const char* name, char* out, unsigned size) {
    if (root < kRootCurrentUser || root > kRootUsers || strlen(key) >= kPathTextSize || strlen(name) >= kPathTextSize) {
        __builtin_trap();
    }
    return Answer(out, size);
}

int FuzzEnvironmentVariable(const char* name, char* out, unsigned size) {
    if (strlen(name) >= kVariableNameSize) {
        __builtin_trap();
    }
    return Answer(out, size);
}

const PathMacroLookups kFuzzLookups = {FuzzFolder, FuzzCurrentDirectory, FuzzRegistryValue, FuzzEnvironmentVariable};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First byte: length of the destination text (at most 255), then the text, then the answers.
    if (size == 0) {
        return 0;
    }
    size_t length = data[0] < size - 1 ? data[0] : size - 1;
    char* text = new char[kPathTextSize];
    memset(text, 0, kPathTextSize);
    memcpy(text, data + 1, length);
    sAnswers = data + 1 + length;
    sAnswerSize = size - 1 - length;
    ExpandPathMacroText(text, &kFuzzLookups);
    if (memchr(text, 0, kPathTextSize) == nullptr) {
        __builtin_trap();
    }
    FindTextNoCase(text, "><");
    delete[] text;
    return 0;
}
