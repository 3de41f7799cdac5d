// The tools' entry point on Windows: the arguments are read as UTF-16 and given to the program's main
// in UTF-8, as a Linux shell gives them; the standard streams are binary, so the program writes the
// same bytes as on Linux (no "\r" added); a console shows the UTF-8 texts as such.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tools/win32/posix_signals.h"
#include "tools/win32/wide_text.h"

int zavvo_main_utf8(int argc, char** argv);

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int i = 0; wide && i < count; i++) {
        texts.push_back(Utf8Text(wide[i]));
    }
    if (wide) {
        LocalFree(wide);
    }
    std::vector<char*> argv;
    for (std::string& t : texts) {
        argv.push_back(&t[0]);
    }
    argv.push_back(nullptr);
    _fmode = _O_BINARY;
    for (int fd = 0; fd <= 2; fd++) {
        _setmode(fd, _O_BINARY);
    }
    SwitchConsoleOutputToUtf8();
    return zavvo_main_utf8(static_cast<int>(texts.size()), argv.data());
}
