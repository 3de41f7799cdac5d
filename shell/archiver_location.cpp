// ReadArchiverLocation: where the related archiver Vellicor is installed, from the current user's
// registry. RegQueryValueExA neither terminates what it reads nor leaves the buffer defined when the
// value does not fit, so only a successful read of at most size - 1 bytes counts.
#include <windows.h>

#include "shell/archiver_location.h"
#include "shell/texts.h"

int ReadArchiverLocation(char* buffer, unsigned size) {
    buffer[0] = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTextArchiverKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD bytes = size - 1;
    if (RegQueryValueExA(key, kTextArchiverValue, NULL, NULL, reinterpret_cast<BYTE*>(buffer), &bytes) ==
        ERROR_SUCCESS) {
        buffer[bytes] = 0;
    } else {
        buffer[0] = 0;
    }
    RegCloseKey(key);
    return buffer[0] != 0;
}
