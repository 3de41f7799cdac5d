// Start-up's routine that other shell files call.
#ifndef ZAVVO_SHELL_STARTUP_H
#define ZAVVO_SHELL_STARTUP_H

#include <windows.h>

// Moves window so that its rectangle is centred on the desktop's; size and Z order unchanged. A window
// larger than the desktop gets a negative edge (half the excess, truncated toward zero).
void CenterWindow(HWND window);

#endif
