#include <windows.h>

#include "tools/win32/wide_text.h"

#include <vector>

namespace {

// A name as Windows reads it in a path without the prefix \\?\: its closing dots and blanks dropped
// ("setup." is "setup"), unless nothing else is left.
std::wstring Win32Name(const std::wstring& part) {
    size_t end = part.find_last_not_of(L". ");
    return end == std::wstring::npos ? part : part.substr(0, end + 1);
}

// The current folder joined with a relative path, "." and ".." taken out by their names alone, each
// name kept as it is written (the dots and blanks that end it, which Linux keeps and the \\?\ form
// reaches) or, with win32Names, as Windows reads it.
std::wstring AbsoluteOf(const std::wstring& path, bool win32Names) {
    bool rooted = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    bool unc = path.compare(0, 2, L"\\\\") == 0;
    if (unc || (!rooted && !path.empty() && path[0] == L'\\') || (path.size() >= 2 && path[1] == L':' && !rooted)) {
        DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        std::wstring full(size, L'\0');
        DWORD n = size ? GetFullPathNameW(path.c_str(), size, &full[0], nullptr) : 0;
        full.resize(n);
        return n ? full : path;  // a share, a drive's root folder, a drive's current folder
    }
    std::wstring joined;
    if (rooted) {
        joined = path;
    } else {
        DWORD size = GetCurrentDirectoryW(0, nullptr);
        std::wstring current(size, L'\0');
        current.resize(GetCurrentDirectoryW(size, &current[0]));
        joined = current + L"\\" + path;
        if (!(joined.size() >= 3 && joined[1] == L':' && joined[2] == L'\\')) {
            return AbsoluteOf(joined, win32Names);  // the current folder is on a share
        }
    }
    // C:\ then the components.
    std::wstring out = joined.substr(0, 3);
    size_t rootEnd = out.size();
    for (size_t at = 3; at <= joined.size();) {
        size_t end = joined.find(L'\\', at);
        if (end == std::wstring::npos) {
            end = joined.size();
        }
        std::wstring part = joined.substr(at, end - at);
        if (part == L"..") {
            size_t cut = out.find_last_of(L'\\', out.size() > rootEnd ? out.size() - 2 : 0);
            out.resize(out.size() > rootEnd && cut != std::wstring::npos && cut + 1 >= rootEnd ? cut + 1 : rootEnd);
        } else if (!part.empty() && part != L".") {
            out += (win32Names ? Win32Name(part) : part) + L"\\";
        }
        at = end + 1;
    }
    if (out.size() > rootEnd) {
        out.pop_back();
    }
    return out;
}

// An absolute path with the prefix that lifts the limit of 260 characters.
std::wstring LongPathOf(const std::wstring& absolute) {
    if (absolute.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    }
    return L"\\\\?\\" + absolute;
}

// Whether the folder that holds an absolute path exists.
bool FolderExists(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
        return false;
    }
    DWORD attributes = GetFileAttributesW(path.substr(0, slash + 1).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring WidePath(const std::string& utf8) {
    if (utf8 == "/dev/null") {
        return L"NUL";
    }
    std::wstring wide;
    if (!utf8.empty()) {
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    }
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (wide.empty() || wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0) {
        return wide;
    }
    // A path names what Windows reads in it, the names of devices (NUL, CON, COM1 ...) as devices and
    // "setup." as "setup", unless the folder holds that very name: a file called "con" or "setup."
    // that a folder's listing gave (made by a program that used the \\?\ form, or on Linux).
    std::wstring verbatim = LongPathOf(AbsoluteOf(wide, false));
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    full.resize(size ? GetFullPathNameW(wide.c_str(), size, &full[0], nullptr) : 0);
    bool device = full.compare(0, 4, L"\\\\.\\") == 0;
    std::wstring read = device ? full : LongPathOf(AbsoluteOf(wide, true));
    if (read == verbatim || GetFileAttributesW(verbatim.c_str()) != INVALID_FILE_ATTRIBUTES ||
        (!device && !FolderExists(read) && FolderExists(verbatim))) {
        return verbatim;  // the name itself, or a new name in a folder that only the name as written reaches
    }
    return read;
}

std::string Utf8Text(const std::wstring& wide) {
    if (wide.empty()) {
        return "";
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

namespace {

std::string WithoutPrefix(std::wstring path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        path = L"\\\\" + path.substr(8);
    } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
        path = path.substr(4);
    }
    std::string text = Utf8Text(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

}  // namespace

bool FinalPathOf(const std::string& utf8, std::string* final) {
    HANDLE h = CreateFileW(WidePath(utf8).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::vector<wchar_t> buffer(1024);
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= buffer.size()) {
        // Wine answers no final path beyond 260 characters: the file is there, so its full path
        // stands for it (a link on such a path is then seen only by its reparse bit).
        *final = WithoutPrefix(WidePath(utf8));
        return true;
    }
    *final = WithoutPrefix(std::wstring(buffer.data(), n));
    return true;
}

std::string ProgramPath(void) {
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return "";
        }
        if (n < buffer.size()) {
            return WithoutPrefix(std::wstring(buffer.data(), n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool ReadsAlikeWithoutPrefix(const std::wstring& plain) {
    if (plain.compare(0, 4, L"\\\\?\\") == 0) {
        return true;
    }
    DWORD size = GetFullPathNameW(plain.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    full.resize(size ? GetFullPathNameW(plain.c_str(), size, &full[0], nullptr) : 0);
    return full == plain;
}

bool ReadsAsWrittenWithoutPrefix(const std::string& utf8) {
    std::wstring wide = WidePath(utf8);
    if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return ReadsAlikeWithoutPrefix(L"\\\\" + wide.substr(8));
    }
    return ReadsAlikeWithoutPrefix(wide.compare(0, 4, L"\\\\?\\") == 0 ? wide.substr(4) : wide);
}

std::string AnsiPathOf(const std::string& utf8) {
    std::wstring wide = WidePath(utf8);
    std::wstring plain =
        wide.compare(0, 4, L"\\\\?\\") == 0 && wide.compare(0, 8, L"\\\\?\\UNC\\") != 0 ? wide.substr(4) : wide;
    for (int attempt = 0; attempt < 2; attempt++) {
        BOOL lost = FALSE;
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, plain.data(), static_cast<int>(plain.size()), nullptr,
                                    0, nullptr, &lost);
        if (n > 0 && !lost && n < MAX_PATH && ReadsAlikeWithoutPrefix(plain)) {
            std::string text(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, plain.data(), static_cast<int>(plain.size()), &text[0], n,
                                nullptr, nullptr);
            return text;
        }
        std::vector<wchar_t> shortName(32768);
        DWORD s = GetShortPathNameW(wide.c_str(), shortName.data(), static_cast<DWORD>(shortName.size()));
        if (s == 0 || s >= shortName.size()) {
            return "";
        }
        wide.assign(shortName.data(), s);
        plain = wide.compare(0, 4, L"\\\\?\\") == 0 ? wide.substr(4) : wide;
    }
    return "";
}
