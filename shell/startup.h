// Start-up's routines that other shell files call.
#ifndef ZAVVO_SHELL_STARTUP_H
#define ZAVVO_SHELL_STARTUP_H

#include <windows.h>

// Moves window so that its rectangle is centred on the desktop's; size and Z order unchanged. A window
// larger than the desktop gets a negative edge (half the excess, truncated toward zero).
void CenterWindow(HWND window);

// A length in pixels at 96 pixels per inch, scaled to the screen's (the manifest declares the stub
// DPI-aware, so nothing else scales the shell's own pixel quantities).
int ScalePixels(int pixels);

#endif
