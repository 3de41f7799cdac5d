// The folder calls of the tools on Windows (posix_folders.h).
#include <windows.h>

#include <string>

#include "tools/win32/posix_layer.h"
#include "tools/win32/posix_common.h"
#include "tools/win32/wide_text.h"

struct zavvo_DIR {
    HANDLE find;
    WIN32_FIND_DATAW data;
    bool pending;  // data holds an entry not yet answered
    std::wstring folder;
    int fd;  // the folder itself, opened by dirfd
    struct zavvo_dirent entry;
};

zavvo_DIR* zavvo_opendir(const char* path) {
    zavvo_DIR* dir = new zavvo_DIR();
    dir->folder = WidePath(path);
    dir->fd = -1;
    std::wstring search = dir->folder + (dir->folder.empty() || dir->folder.back() == L'\\' ? L"*" : L"\\*");
    dir->find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &dir->data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
    if (dir->find == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        DWORD attributes = GetFileAttributesW(dir->folder.c_str());
        delete dir;
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = ENOTDIR;
            return nullptr;
        }
        SetLastError(why);
        SetErrnoFromLastError();
        return nullptr;
    }
    dir->pending = true;
    return dir;
}

struct zavvo_dirent* zavvo_readdir(zavvo_DIR* dir) {
    if (!dir->pending && !FindNextFileW(dir->find, &dir->data)) {
        return nullptr;
    }
    dir->pending = false;
    std::string name = Utf8Text(dir->data.cFileName);
    size_t n = name.size() < sizeof dir->entry.d_name - 1 ? name.size() : sizeof dir->entry.d_name - 1;
    memcpy(dir->entry.d_name, name.data(), n);
    dir->entry.d_name[n] = 0;
    return &dir->entry;
}

int zavvo_closedir(zavvo_DIR* dir) {
    FindClose(dir->find);
    if (dir->fd >= 0) {
        _close(dir->fd);
    }
    delete dir;
    return 0;
}

int zavvo_dirfd(zavvo_DIR* dir) {
    if (dir->fd < 0) {
        HANDLE h = CreateFileW(dir->folder.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            dir->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), O_RDONLY);
        }
    }
    return dir->fd;
}

namespace {

// A path without the prefix \\?\ (\\?\UNC\ for a share): the form the current folder is kept in, which
// every relative path, the engine's ANSI ones too, is joined with.
std::wstring WithoutLongPrefix(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + path.substr(8);
    }
    return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

}  // namespace

// The plain form first; a folder beyond MAX_PATH, which Windows keeps as the current one only where
// long paths are enabled, in the prefixed form.
int zavvo_chdir(const char* path) {
    std::wstring wide = WidePath(path);
    if (!SetCurrentDirectoryW(WithoutLongPrefix(wide).c_str()) && !SetCurrentDirectoryW(wide.c_str())) {
        DWORD why = GetLastError();
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = ENOTDIR;
            return -1;
        }
        SetLastError(why);
        return SetErrnoFromLastError();
    }
    return 0;
}

char* zavvo_getcwd(char* buffer, size_t size) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring current(n, L'\0');
    current.resize(n ? GetCurrentDirectoryW(n, &current[0]) : 0);
    if (current.empty()) {
        SetErrnoFromLastError();
        return nullptr;
    }
    std::string text = Utf8Text(WithoutLongPrefix(current));
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (text.size() >= size) {
        errno = ERANGE;
        return nullptr;
    }
    memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}
