// The shell's texts are code page 1252 bytes. Written as escapes, the header itself stays ASCII: a raw
// accented letter typed in the source would reach the stub as UTF-8 and show as two wrong characters.
#include "shell/texts.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

TEST(ShellTextsTest, HeaderIsAsciiSoTextsAreCp1252) {
    FILE* file = fopen(ZAVVO_SOURCE_DIR "/shell/texts.h", "rb");
    ASSERT_NE(file, nullptr);
    int line = 1;
    for (int c; (c = fgetc(file)) != EOF;) {
        if (c == '\n') {
            line++;
        }
        EXPECT_LT(c, 0x80) << "non-ASCII byte in shell/texts.h, line " << line;
    }
    fclose(file);
}

TEST(ShellTextsTest, AccentedLettersAreSingleBytes) {
    const char* accent = strstr(kTextInternalError, "verr");
    ASSERT_NE(accent, nullptr);
    EXPECT_EQ(static_cast<unsigned char>(accent[4]), 0xE0);  // "verrà"
    EXPECT_EQ(std::string(accent + 5), " chiuso.");
    // Two spaces between the sentences, as the message has always had.
    EXPECT_NE(strstr(kTextWrongBlockVersion, "].  Provare"), nullptr);
}

}  // namespace
