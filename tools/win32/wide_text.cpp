#include <windows.h>

#include "tools/win32/wide_text.h"

#include <vector>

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
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    std::wstring full(size, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    full.resize(n);
    if (full.compare(0, 4, L"\\\\.\\") == 0) {
        return full;  // a device: NUL, CON, COM1
    }
    if (full.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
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
    DWORD why = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= buffer.size()) {
        SetLastError(why);
        return false;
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

std::string AnsiPathOf(const std::string& utf8) {
    std::wstring wide = WidePath(utf8);
    std::wstring plain = wide.compare(0, 4, L"\\\\?\\") == 0 && wide.compare(0, 8, L"\\\\?\\UNC\\") != 0 ? wide.substr(4)
                                                                                                        : wide;
    for (int attempt = 0; attempt < 2; attempt++) {
        BOOL lost = FALSE;
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, plain.data(), static_cast<int>(plain.size()),
                                    nullptr, 0, nullptr, &lost);
        if (n > 0 && !lost && n < MAX_PATH) {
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
