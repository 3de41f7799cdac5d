// Placeholder bodies until the run lands.
#include <windows.h>

#include "shell/extraction_run.h"

void ExtractFromMainDialog(HWND dialog) {
    EndDialog(dialog, 0);
}

void OpenWithArchiver(HWND) {}

void BrowseForDestination(HWND) {}
