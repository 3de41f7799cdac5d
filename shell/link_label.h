// The link label: window class "ZEL_URLText", a one-line caption in blue, bold, underlined, that opens
// its target through the shell when clicked. Its window text is "caption#target", or one text that is
// both; a target holding "@" is opened as "mailto:" followed by it. The text rules are portable
// (link_label_text.h).
#ifndef ZAVVO_SHELL_LINK_LABEL_H
#define ZAVVO_SHELL_LINK_LABEL_H

#include "shell/link_label_text.h"

#ifdef _WIN32
#include <windows.h>

// Creates the label font and registers the class. Returns the class atom, 0 on failure.
ATOM RegisterLinkLabelClass(HINSTANCE instance);

// Deletes the label font and unregisters the class. Returns 1.
int UnregisterLinkLabelClass(HINSTANCE instance);

// A new font of face, size in points (at the screen's logical pixels per inch) and style bits:
// 1 bold, 2 italic, 4 underline, 8 strike-out.
HFONT CreateLabelFont(const char* face, int points, int style);

LRESULT CALLBACK LinkLabelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#endif

#endif
