// The stub's formatted output goes to msvcrt.dll's own printf family.
// In C++ every libstdc++ header (and <windows.h> pulls in <cstdlib>) forces
// __USE_MINGW_ANSI_STDIO to 1, which turns sprintf, snprintf, fprintf ... into calls of MinGW's
// own C99 formatter: about 28 KB of code, more than half the stub's budget. Defining the entry
// points that those inline wrappers call keeps the formatter out: the linker takes these before
// it would look in libmingwex. The formats are therefore msvcrt's: %s %c %d %i %u %x %X %ld %lu %p
// and widths work; the C99 length modifiers z, ll, hh, j and t do not (use %lu with a cast).
// snprintf and vsnprintf have no lean form: msvcrt's _vsnprintf neither terminates a cut text nor
// returns the C99 length, and MinGW's emulation of the C99 contract brings imports of its own. A
// use of them fails to link, naming the symbol below; wsprintfA (USER32) is the stub's bounded
// formatter. On i386 a va_list is a plain pointer, so passing it on is exact.
#include <stdarg.h>
#include <stddef.h>

extern "C" {
void ZavvoStubHasNoSnprintfUseWsprintfA(void);  // deliberately never defined
int __cdecl MsVsprintf(char* buffer, const char* format, va_list arguments) __asm__("_vsprintf");
int __cdecl MsVfprintf(void* stream, const char* format, va_list arguments) __asm__("_vfprintf");
int __cdecl MsVprintf(const char* format, va_list arguments) __asm__("_vprintf");

int __cdecl __mingw_vsprintf(char* buffer, const char* format, va_list arguments) {
    return MsVsprintf(buffer, format, arguments);
}

int __cdecl __mingw_vsnprintf(char*, size_t, const char*, va_list) {
    ZavvoStubHasNoSnprintfUseWsprintfA();
    return -1;
}

int __cdecl __mingw_vfprintf(void* stream, const char* format, va_list arguments) {
    return MsVfprintf(stream, format, arguments);
}

int __cdecl __mingw_vprintf(const char* format, va_list arguments) {
    return MsVprintf(format, arguments);
}

int __cdecl __mingw_sprintf(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = MsVsprintf(buffer, format, arguments);
    va_end(arguments);
    return length;
}

int __cdecl __mingw_snprintf(char*, size_t, const char*, ...) {
    ZavvoStubHasNoSnprintfUseWsprintfA();
    return -1;
}

int __cdecl __mingw_fprintf(void* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = MsVfprintf(stream, format, arguments);
    va_end(arguments);
    return length;
}

int __cdecl __mingw_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = MsVprintf(format, arguments);
    va_end(arguments);
    return length;
}
}
