// The floor of the dialog-cost benchmark: a minimal Win32 program that only creates and writes the
// files the benchmark's self-extracting file holds (same names, same bytes, 32 KiB writes), with no
// window, no archive and no decoding. The text is made by hand, not by sprintf, so that making it
// costs next to nothing beside the writing. Usage: write_floor DESTINATION (its parent must exist)
#include <windows.h>
#include <string.h>

namespace {

const int kSmallCount = 5000;
const unsigned kBigSize = 80u * 1000u * 1000u;
const unsigned kBlock = 32768;

unsigned SmallSize(int i) {
    return 512 + (i * 37) % 3584;
}

// Writes value in decimal at out, at least width digits (zeros in front); answers the digits written.
unsigned PutNumber(char* out, unsigned value, unsigned width) {
    char digits[10];
    unsigned n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n < width)
        digits[n++] = '0';
    for (unsigned i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    return n;
}

// One line of make_files.py's text: "%08d Zavvo misura il costo dei dialoghi, file %d.\n".
unsigned PutLine(char* out, unsigned lineNumber, unsigned seed) {
    static const char kMiddle[] = " Zavvo misura il costo dei dialoghi, file ";
    unsigned n = PutNumber(out, lineNumber, 8);
    memcpy(out + n, kMiddle, sizeof kMiddle - 1);
    n += sizeof kMiddle - 1;
    n += PutNumber(out + n, seed, 1);
    out[n++] = '.';
    out[n++] = '\n';
    return n;
}

// Writes size bytes of the generated text of seed into path.
int WriteText(const char* path, unsigned size, unsigned seed) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    static char block[kBlock + 128];
    unsigned filled = 0;
    unsigned written = 0;
    unsigned lineNumber = 0;
    int ok = 1;
    while (written < size) {
        filled += PutLine(block + filled, lineNumber++, seed);
        if (filled >= kBlock || written + filled >= size) {
            unsigned count = filled;
            if (written + count > size)
                count = size - written;
            if (count > kBlock)
                count = kBlock;
            DWORD done = 0;
            if (!WriteFile(file, block, count, &done, nullptr) || done != count)
                ok = 0;
            written += count;
            memmove(block, block + count, filled - count);
            filled -= count;
        }
    }
    return CloseHandle(file) && ok;
}

// path = folder + tail, within MAX_PATH.
int JoinPath(char* path, const char* folder, const char* tail) {
    size_t a = strlen(folder), b = strlen(tail);
    if (a + b + 1 > MAX_PATH)
        return 0;
    memcpy(path, folder, a);
    memcpy(path + a, tail, b + 1);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    char path[MAX_PATH];
    if (!JoinPath(path, argv[1], "\\small"))
        return 2;
    CreateDirectoryA(argv[1], nullptr);
    CreateDirectoryA(path, nullptr);
    char name[] = "\\small\\f0000.txt";
    for (int i = 0; i < kSmallCount; ++i) {
        PutNumber(name + 8, (unsigned)i, 4);
        if (!JoinPath(path, argv[1], name) || !WriteText(path, SmallSize(i), (unsigned)i))
            return 1;
    }
    if (!JoinPath(path, argv[1], "\\big.txt"))
        return 2;
    return WriteText(path, kBigSize, kSmallCount) ? 0 : 1;
}
