// The floor of the dialog-cost benchmark: a minimal Win32 program that only creates the folders and
// writes the files of one payload (same names, same bytes, 32 KiB writes), with no window, no archive
// and no decoding. The bytes come from a pack file that make_files.py writes and that is read whole
// at the start (one read of a file in the page cache). Usage: write_floor PACK DESTINATION
// Pack: "ZVPK", u32 entry count, then per entry u8 kind (0 folder, 1 file), u16 name length, the
// name (relative, "\" separators), and for a file u32 size and its bytes; folders come before their
// contents. All numbers little-endian.
#include <windows.h>
#include <string.h>

namespace {

const unsigned kBlock = 32768;

struct Pack {
    const unsigned char* p;
    const unsigned char* end;
};

int Take(Pack* pack, unsigned count, const unsigned char** out) {
    if ((unsigned)(pack->end - pack->p) < count) {
        return 0;
    }
    *out = pack->p;
    pack->p += count;
    return 1;
}

unsigned GetU16(const unsigned char* p) {
    return p[0] | p[1] << 8;
}

unsigned GetU32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
}

int WriteBytes(const char* path, const unsigned char* bytes, unsigned size) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int ok = 1;
    for (unsigned written = 0; written < size;) {
        unsigned count = size - written < kBlock ? size - written : kBlock;
        DWORD done = 0;
        if (!WriteFile(file, bytes + written, count, &done, nullptr) || done != count) {
            ok = 0;
        }
        written += count;
    }
    return CloseHandle(file) && ok;
}

unsigned char* ReadWhole(const char* path, DWORD* size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    *size = GetFileSize(file, nullptr);
    unsigned char* bytes = (unsigned char*)VirtualAlloc(nullptr, *size + 1, MEM_COMMIT, PAGE_READWRITE);
    DWORD got = 0;
    if (!bytes || !ReadFile(file, bytes, *size, &got, nullptr) || got != *size) {
        bytes = nullptr;
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    DWORD size = 0;
    unsigned char* bytes = ReadWhole(argv[1], &size);
    if (!bytes || size < 8 || memcmp(bytes, "ZVPK", 4) != 0) {
        return 2;
    }
    Pack pack = {bytes + 8, bytes + size};
    unsigned entries = GetU32(bytes + 4);
    char path[MAX_PATH];
    size_t root = strlen(argv[2]);
    if (root + 2 > MAX_PATH) {
        return 2;
    }
    memcpy(path, argv[2], root);
    path[root] = '\\';
    CreateDirectoryA(argv[2], nullptr);
    for (unsigned i = 0; i < entries; ++i) {
        const unsigned char *head, *name, *data, *length;
        if (!Take(&pack, 3, &head) || !Take(&pack, GetU16(head + 1), &name)) {
            return 2;
        }
        unsigned n = GetU16(head + 1);
        if (root + 1 + n + 1 > MAX_PATH) {
            return 2;
        }
        memcpy(path + root + 1, name, n);
        path[root + 1 + n] = 0;
        if (head[0] == 0) {
            if (!CreateDirectoryA(path, nullptr)) {
                return 1;
            }
            continue;
        }
        if (!Take(&pack, 4, &length) || !Take(&pack, GetU32(length), &data)) {
            return 2;
        }
        if (!WriteBytes(path, data, GetU32(length))) {
            return 1;
        }
    }
    return 0;
}
