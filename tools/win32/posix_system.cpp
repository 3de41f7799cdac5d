// The rest of the tools' POSIX calls on Windows (posix_system.h).
#include <windows.h>
#include <bcrypt.h>

#include "tools/win32/posix_layer.h"
#include "tools/win32/posix_common.h"

#undef strerror

namespace {

// fnmatch without flags: "*" and "?" match any character, "/" too; [...] with ranges and "!" or "^";
// "\" quotes the next character.
bool MatchClass(const char** pattern, unsigned char c, bool* matched) {
    const char* p = *pattern + 1;
    bool negate = *p == '!' || *p == '^';
    if (negate) {
        p++;
    }
    bool hit = false;
    bool first = true;
    while (*p && (first || *p != ']')) {
        first = false;
        unsigned char low = static_cast<unsigned char>(*p == '\\' && p[1] ? *++p : *p);
        unsigned char high = low;
        if (p[1] == '-' && p[2] && p[2] != ']') {
            p += 2;
            high = static_cast<unsigned char>(*p == '\\' && p[1] ? *++p : *p);
        }
        hit = hit || (c >= low && c <= high);
        p++;
    }
    if (*p != ']') {
        return false;  // no closing bracket: "[" is an ordinary character
    }
    *pattern = p + 1;
    *matched = hit != negate;
    return true;
}

bool Match(const char* p, const char* t) {
    for (; *p; t++) {
        if (*p == '*') {
            while (*p == '*') {
                p++;
            }
            if (!*p) {
                return true;
            }
            for (; *t; t++) {
                if (Match(p, t)) {
                    return true;
                }
            }
            return false;
        }
        if (!*t) {
            return false;
        }
        if (*p == '?') {
            p++;
            continue;
        }
        if (*p == '[') {
            bool matched = false;
            const char* after = p;
            if (MatchClass(&after, static_cast<unsigned char>(*t), &matched)) {
                if (!matched) {
                    return false;
                }
                p = after;
                continue;
            }
        }
        if (*p == '\\' && p[1]) {
            p++;
        }
        if (*p != *t) {
            return false;
        }
        p++;
    }
    return *t == 0;
}

}  // namespace

ssize_t zavvo_getrandom(void* buffer, size_t count, unsigned) {
    if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(count);
}

int fnmatch(const char* pattern, const char* text, int) {
    return Match(pattern, text) ? 0 : FNM_NOMATCH;
}

// Windows' own C runtime words these otherwise (Wine's takes the host's words, which are these).
const char* zavvo_strerror(int error) {
    switch (error) {
        case EINTR:
            return "Interrupted system call";
        case E2BIG:
            return "Argument list too long";
        case ENOMEM:
            return "Cannot allocate memory";
        case EBUSY:
            return "Device or resource busy";
        case EXDEV:
            return "Invalid cross-device link";
        case ENOTTY:
            return "Inappropriate ioctl for device";
        case ESPIPE:
            return "Illegal seek";
        case EDOM:
            return "Numerical argument out of domain";
        case ERANGE:
            return "Numerical result out of range";
        case ENAMETOOLONG:
            return "File name too long";
        case EILSEQ:
            return "Invalid or incomplete multibyte or wide character";
        case ELOOP:
            return "Too many levels of symbolic links";
        case EOVERFLOW:
            return "Value too large for defined data type";
        default:
            return strerror(error);
    }
}

int zavvo_ioctl(int fd, unsigned long request, void* value) {
    BY_HANDLE_FILE_INFORMATION info;
    if (request != FAT_IOCTL_GET_ATTRIBUTES || !GetFileInformationByHandle(HandleOf(fd), &info)) {
        errno = ENOTTY;
        return -1;
    }
    *static_cast<uint32_t*>(value) =
        info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return 0;
}

int zavvo_sched_getaffinity(int, size_t, zavvo_cpu_set* set) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return SetErrnoFromLastError();
    }
    set->bits = process;
    return 0;
}

long zavvo_sysconf(int name) {
    if (name != _SC_NPROCESSORS_ONLN) {
        errno = EINVAL;
        return -1;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<long>(info.dwNumberOfProcessors);
}
