// Start-up failures as the user meets them: exactly one stop box with the failure's text and caption,
// no main dialog, exit code 95 (no configuration block this stub can read).
#include <gtest/gtest.h>

#include "ui_driver.h"

namespace {

struct StartupFailure {
    const char* fixture;
    const char* text;
    const char* caption;
};

const char kWrongSize[] = "Dimensione del file errata, provare a scaricare nuovamente il file.";
const char kUnknownCompression[] = "Tipo di compressione sconosciuto (attualmente supportato solo ZIP 2.0)";

const StartupFailure kFailures[] = {
    // Nothing behind the stub: the window at the scan start is empty.
    {"too_short.exe", kWrongSize, "Errore.."},
    // An archive behind the stub but no "MPV" in the window.
    {"no_block.exe", kWrongSize, "Errore.."},
    {"bad_version.exe",
     "Versione MPV errata per questo modulo [errore interno].  Provare a ricreare l'archivio autoestraente.",
     "Errore.."},
    // The stored block length lies one byte behind / before the strings' end: no "PK" there; the
    // title is already read and becomes the caption.
    {"no_pk.exe", kUnknownCompression, "Titolo Sbagliato"},
    {"no_pk_short.exe", kUnknownCompression, "Corto"},
    // A branded file whose last section, damaged after the build, claims 64 KiB more: the stub
    // looks for its block behind that and finds none.
    {"damaged_headers.exe", kWrongSize, "Errore.."},
};

class StartupFailureTest : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureTest, ShowsItsStopBoxAndExitsWithNinetyFive) {
    const StartupFailure& f = GetParam();
    ui::Target target;
    ASSERT_TRUE(ui::Start(target, ui::FixturePath(f.fixture)));
    HWND box = ui::WaitForMessageBox(target);
    ASSERT_NE(box, nullptr);
    ui::MessageBoxView view = ui::ReadMessageBox(box);
    EXPECT_EQ(view.text, f.text);
    EXPECT_EQ(view.caption, f.caption);
    EXPECT_EQ(view.icon, ui::Icon::Error) << ui::IconName(view.icon);
    EXPECT_TRUE(view.ok);
    EXPECT_FALSE(view.cancel || view.yes || view.no);
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(ui::WaitForDialog(target, 101, 0), nullptr);
    ASSERT_TRUE(ui::AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(ui::WaitForExit(target, ui::kWait, &code));
    EXPECT_EQ(code, 95u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures,
                         StartupFailureTest,
                         ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<StartupFailure>& info) {
                             return ui::TestNameOf(info.param.fixture);
                         });

}  // namespace
