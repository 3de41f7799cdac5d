// The stub's raw entry point. The stub is linked with -nostartfiles, so none of MinGW's start-up
// code is in it: msvcrt.dll sets itself up when it is loaded, and this routine only runs the static
// constructors (the shell has none; the loop costs a few bytes and keeps one by mistake working)
// and turns WinMain's result into the exit code. The command line is never read.
#include <windows.h>

extern "C" {
// Laid out by the linker script: -1 (or a count), the constructors, then a zero.
extern void (*__CTOR_LIST__[])(void);
void ZavvoEntry(void);
}

static void RunStaticConstructors(void) {
    unsigned count = 0;
    while (__CTOR_LIST__[count + 1]) {
        ++count;
    }
    // Called last to first, as the C++ run-time does.
    for (; count > 0; --count) {
        __CTOR_LIST__[count]();
    }
}

extern "C" void ZavvoEntry(void) {
    RunStaticConstructors();
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(NULL), NULL, const_cast<LPSTR>(""), SW_SHOWDEFAULT)));
}
