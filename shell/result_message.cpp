// The message box text for an engine result code: the reason for the code's family, then the
// common "not extracted" line.
#include "shell/result_message.h"

#include "shell/display_path.h"
#include "shell/texts.h"

// Chooses a reason and a separator in the switch, then builds the text by successive appends; a
// code with no case, such as 1, leaves the reason null, so it still returns 1 but yields the
// closing line alone.
int ComposeResultMessage(int resultCode, char* buffer, unsigned size) {
    const char* reason = nullptr;
    const char* join = "\r\n";
    switch (resultCode) {
        case 0:
            buffer[0] = 0;
            return 0;
        case 2:
        case 3:
        case 9:
        case 51:
            reason = kTextArchiveReadError;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            reason = kTextOutOfMemory;
            // A blank line follows this reason, where the others get a single line break.
            join = "\r\n\r\n";
            break;
        case 10:
            reason = kTextInternalError;
            break;
        case 50:
            reason = kTextDirectoryError;
            break;
        case 82:
            reason = kTextWrongPassword;
            break;
        case 220:
            reason = kTextUnknownCompression;
            break;
    }
    // The appends extend the text already in the buffer, so it must be an empty string before the
    // first one.
    buffer[0] = 0;
    if (reason) {
        AppendBounded(buffer, size, reason);
        AppendBounded(buffer, size, join);
    }
    AppendBounded(buffer, size, kTextNotExtracted);
    return 1;
}
