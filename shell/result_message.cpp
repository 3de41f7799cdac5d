// The message box text for an engine result code: the reason for the code's family, then the
// common "not extracted" line.
#include "shell/result_message.h"

#include "shell/display_path.h"
#include "shell/texts.h"

namespace {

// The codes with a reason of their own, each beside its reason's place in kReasons (every other code
// has the common line alone).
const unsigned short kCodes[] = {2, 3, 9, 51, 4, 5, 6, 7, 8, 10, 50, 82, 220};
const unsigned char kReasonOf[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5};
const char* const kReasons[] = {kTextArchiveReadError, kTextOutOfMemory,   kTextInternalError,
                                kTextDirectoryError,   kTextWrongPassword, kTextUnknownCompression};

}  // namespace

int ComposeResultMessage(int resultCode, char* buffer, unsigned size) {
    buffer[0] = 0;
    if (resultCode == 0) {
        return 0;
    }
    for (unsigned i = 0; i < sizeof(kCodes) / sizeof(kCodes[0]); ++i) {
        if (kCodes[i] == resultCode) {
            AppendBounded(buffer, size, kReasons[kReasonOf[i]]);
            // Out of memory stands apart from the common line by a blank line.
            AppendBounded(buffer, size, kReasonOf[i] == 1 ? "\r\n\r\n" : "\r\n");
        }
    }
    AppendBounded(buffer, size, kTextNotExtracted);
    return 1;
}
