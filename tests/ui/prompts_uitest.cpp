// The questions a run asks, as a user meets them: the EXTRACTING dialog's overwrite prompt face and
// its answers (with the answer kept for the rest of the run), the policies that never ask, the
// PASSWD dialog with right, wrong and empty passwords, and the progress bar of an archive whose
// size in KiB does not fit in 16 bits. Real self-extracting files from zavvo-mksfx, real files on disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <string.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "shell/texts.h"
#include "ui_driver.h"

namespace {

using run::Folder;
using run::ReadAll;

const std::string kNotExtracted = kTextNotExtracted;
const std::string kWrongPassword = std::string(kTextWrongPassword) + "\r\n" + kNotExtracted;

// What run_fixtures.py writes and keeps the archives' check bytes clear of.
const char kPassword[] = "segreto";
const char* const kWrong[] = {"sbagliata", "ancora no", "nemmeno"};
const std::string kLongPassword = std::string("segreto-segreto-segreto-segreto-segreto-") +
                                  "segreto-segreto-segreto-segreto-segreto-";  // 80 characters
const std::string kLongName = std::string(230, 'n') + ".txt";

// The caption the PASSWD dialog shows for member: at most 255 characters.
std::string PasswordCaption(const std::string& member) {
    return (kTextPasswordCaption + member).substr(0, 255);
}

// Creates path and the folders above it.
void CreateFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

// Posts the characters and keys as the keyboard would deliver them to window.
void Type(HWND window, const std::string& text) {
    for (char c : text) {
        PostMessageA(window, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
}
void PressKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

LRESULT SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

struct BarReading {
    int low, high, position;
};

BarReading ReadBar(HWND extracting) {
    HWND bar = GetDlgItem(extracting, IDC_EXTRACTING_PROGRESS);
    return {static_cast<int>(SendTo(bar, PBM_GETRANGE, TRUE, 0)), static_cast<int>(SendTo(bar, PBM_GETRANGE, FALSE, 0)),
            static_cast<int>(SendTo(bar, PBM_GETPOS, 0, 0))};
}

class PromptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
    void TearDown() override { run::RemoveTree(run::kRoot); }

    // Starts the fixture, optionally types a destination, and presses "&Estrai".
    HWND StartRun(const char* fixture, const std::string& destination = "") {
        if (!ui::Start(target_, ui::FixturePath(fixture))) {
            return nullptr;
        }
        HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
        if (!dialog) {
            return nullptr;
        }
        if (!destination.empty()) {
            run::SetChildText(dialog, IDC_MAIN_DESTINATION, destination);
        }
        ui::Click(dialog, IDC_MAIN_EXTRACT);
        return dialog;
    }

    void ExpectBox(const std::string& text, ui::Icon icon) { run::ExpectRunBox(target_, text, icon); }

    // After a failed run: the close button gets the focus last, then list 301 holds what is left;
    // closed, the file exits with the run's result code.
    void ExpectFailedStateAndClose(HWND dialog, const std::vector<std::string>& remaining, DWORD code) {
        EXPECT_TRUE(run::WaitForFocus(target_, GetDlgItem(dialog, IDC_MAIN_CLOSE)));
        EXPECT_FALSE(ui::ChildEnabled(dialog, IDC_MAIN_EXTRACT));
        EXPECT_EQ(ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE), remaining);
        ui::Click(dialog, IDC_MAIN_CLOSE);
        EXPECT_EQ(run::ExitCodeOf(target_), code);
    }

    ui::Target target_;
};

// --- Overwrite prompt ------------------------------------------------------------------------

enum class Answer {
    Yes,           // "&Si" clicked
    SpaceOnFocus,  // the space bar on the focused button, which must be "&Si"
    No,            // "&No" clicked
    YesForAll,     // "Non &ripetere la domanda" ticked, then "&Si"
    NoForAll,      // ticked, then "&No"
    CloseCaption,  // the caption's close button: this file is skipped
};

struct OverwriteStep {
    int file;  // f<file>.txt
    Answer answer;
};

struct OverwriteRun {
    const char* what;
    std::string destination;           // typed into the main dialog; empty: the fixture's own
    std::string existing;              // digits of the files made beforehand, holding "vecchio <n>"
    std::vector<OverwriteStep> steps;  // every prompt of the run, in order
    std::string result;                // f1..f6 afterwards: 'n' the member's text, 'v' the old one
    const char* shown;                 // the name box for f<n>.txt, with %d for n
};

// The prompt face about name: texts, controls shown and hidden, caption, name box, focus on "&Si".
void ExpectPromptFace(const ui::Target& target, HWND extracting, const std::string& name, const std::string& shown) {
    EXPECT_EQ(ui::Text(extracting), name + kTextExistsCaption);
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_HEADING), kTextFileExists);
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_NAME), shown);
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_DONT_ASK), kTextDontAskAgain);
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_YES), kTextYes);
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_NO), kTextNo);
    for (int id : {IDC_EXTRACTING_DONT_ASK, IDC_EXTRACTING_YES, IDC_EXTRACTING_NO}) {
        EXPECT_TRUE(ui::ChildVisible(extracting, id)) << id;
    }
    for (int id : {IDC_EXTRACTING_CANCEL, IDC_EXTRACTING_PROGRESS}) {
        EXPECT_FALSE(ui::ChildVisible(extracting, id)) << id;
    }
    EXPECT_FALSE(ui::ChildChecked(extracting, IDC_EXTRACTING_DONT_ASK));
    EXPECT_TRUE(run::WaitForFocus(target, GetDlgItem(extracting, IDC_EXTRACTING_YES)));
}

void GiveAnswer(const ui::Target& target, HWND extracting, Answer answer) {
    if (answer == Answer::YesForAll || answer == Answer::NoForAll) {
        run::SendChild(extracting, IDC_EXTRACTING_DONT_ASK, BM_CLICK, 0, 0);
        EXPECT_TRUE(ui::ChildChecked(extracting, IDC_EXTRACTING_DONT_ASK));
    }
    switch (answer) {
        case Answer::Yes:
        case Answer::YesForAll:
            ui::Click(extracting, IDC_EXTRACTING_YES);
            break;
        case Answer::No:
        case Answer::NoForAll:
            ui::Click(extracting, IDC_EXTRACTING_NO);
            break;
        case Answer::SpaceOnFocus:
            PressKey(run::FocusOf(target), VK_SPACE);
            break;
        case Answer::CloseCaption:
            ui::PostSysCommand(extracting, SC_CLOSE);
            break;
    }
}

std::string FileName(int n) {
    return "f" + std::to_string(n) + ".txt";
}

// Each answer, and that an answer for all stands for every later existing file of the run: the
// run finishes (success box) only if no prompt beyond those listed came up.
TEST_F(PromptTest, OverwriteAnswersAndTheAnswerKeptForTheRun) {
    const std::string deep = Folder("prompt\\cartella\\sotto\\altro");
    const OverwriteRun runs[] = {
        {"Si by the space bar, No, closed, then Si for all",
         deep,
         "123456",
         {{1, Answer::SpaceOnFocus}, {2, Answer::No}, {3, Answer::CloseCaption}, {4, Answer::YesForAll}},
         "nvvnnn",
         "C:\\zav...\\pro...\\car...\\sot...\\altro\\f%d.txt"},
        // f3 and f6 are new: extracted without a question, before and after the answer for all.
        {"No, Si, then No for all",
         "",
         "1245",
         {{1, Answer::No}, {2, Answer::Yes}, {4, Answer::NoForAll}},
         "vnnvvn",
         "C:\\zavvo-run\\run_overwrite\\f%d.txt"},
    };
    for (const OverwriteRun& r : runs) {
        SCOPED_TRACE(r.what);
        const std::string folder = r.destination.empty() ? Folder("run_overwrite") : r.destination;
        CreateFolders(folder);
        for (char n : r.existing) {
            run::WriteAll(folder + "\\f" + n + ".txt", std::string("vecchio ") + n);
        }
        ASSERT_TRUE(StartRun("run_overwrite.exe", r.destination));
        for (const OverwriteStep& step : r.steps) {
            SCOPED_TRACE(FileName(step.file));
            HWND extracting = run::WaitForCaption(target_, FileName(step.file) + kTextExistsCaption);
            ASSERT_TRUE(extracting);
            char shown[128];
            wsprintfA(shown, r.shown, step.file);
            ExpectPromptFace(target_, extracting, FileName(step.file), shown);
            EXPECT_EQ(ReadBar(extracting).high, 0);  // the members add up to less than 1 KiB
            GiveAnswer(target_, extracting, step.answer);
        }
        ExpectBox(kTextSuccess, ui::Icon::Information);
        EXPECT_EQ(run::ExitCodeOf(target_), 0u);
        for (int n = 1; n <= 6; ++n) {
            std::string expected =
                r.result[n - 1] == 'n' ? "nuovo " + std::to_string(n) + "\r\n" : "vecchio " + std::to_string(n);
            EXPECT_EQ(ReadAll(folder + "\\" + FileName(n)), expected) << FileName(n);
        }
        ui::Stop(target_);
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
}

// "S&ovrascrivi" and "Sa&lta" decide alone: a prompt would hold the run, and the success box
// comes only when the run is over.
TEST_F(PromptTest, OverwriteAllAndSkipNeverAsk) {
    const struct {
        const char* fixture;
        const char* folder;
        const char* f1;  // the existing f1.txt afterwards; f2.txt is new in both
    } rows[] = {
        {"run_overwrite_all.exe", "run_overwrite_all", "nuovo 1\r\n"},
        {"run_overwrite_skip.exe", "run_overwrite_skip", "vecchio 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        run::WriteAll(Folder(row.folder) + "\\f1.txt", "vecchio 1");
        ASSERT_TRUE(StartRun(row.fixture));
        ExpectBox(kTextSuccess, ui::Icon::Information);
        EXPECT_EQ(run::ExitCodeOf(target_), 0u);
        EXPECT_EQ(ReadAll(Folder(row.folder) + "\\f1.txt"), row.f1);
        EXPECT_EQ(ReadAll(Folder(row.folder) + "\\f2.txt"), "nuovo 2\r\n");
        ui::Stop(target_);
    }
}

// --- Password prompt -------------------------------------------------------------------------

enum class Confirm { Enter, Button, Escape };

struct Attempt {
    const char* member;  // as the caption names it
    std::string typed;
    Confirm confirm;
};

struct PasswordRun {
    const char* what;
    const char* fixture;
    std::vector<Attempt> attempts;                           // every prompt of the run, in order
    std::string box;                                         // the run's message: kTextSuccess, or the failure
    std::vector<std::string> remaining;                      // list 301 after a failed run
    std::vector<std::pair<std::string, std::string>> files;  // below the destination: content, or "<missing>"
};

// The PASSWD dialog: its caption names the member, the entry is masked, empty and focused, and
// the main dialog is disabled while it is open.
void ExpectPasswordDialog(const ui::Target& target, HWND prompt, HWND main, const std::string& member) {
    EXPECT_EQ(ui::Text(prompt), PasswordCaption(member));
    HWND entry = GetDlgItem(prompt, IDC_PASSWD_ENTRY);
    EXPECT_TRUE(GetWindowLongA(entry, GWL_STYLE) & ES_PASSWORD);
    EXPECT_NE(SendTo(entry, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_EQ(SendTo(entry, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(ui::ChildText(prompt, IDC_PASSWD_OK), "ok");
    EXPECT_TRUE(run::WaitForFocus(target, entry));
    EXPECT_FALSE(IsWindowEnabled(main));
}

// Types the answer into the focused entry and confirms it; true once that prompt is gone.
bool AnswerPassword(HWND prompt, const Attempt& attempt) {
    HWND entry = GetDlgItem(prompt, IDC_PASSWD_ENTRY);
    Type(entry, attempt.typed);
    // Every character has reached the entry before the answer is given.
    DWORD start = GetTickCount();
    while (SendTo(entry, WM_GETTEXTLENGTH, 0, 0) != static_cast<LRESULT>(attempt.typed.size())) {
        if (GetTickCount() - start >= ui::kWait) {
            return false;
        }
        Sleep(20);
    }
    if (attempt.confirm == Confirm::Button) {
        ui::Click(prompt, IDC_PASSWD_OK);
    }
    if (attempt.confirm == Confirm::Enter) {
        PressKey(entry, VK_RETURN);
    }
    if (attempt.confirm == Confirm::Escape) {
        PressKey(entry, VK_ESCAPE);
    }
    return ui::WaitUntilGone(prompt);
}

// Up to three prompts per member; a password that fits is kept and tried first on every later
// member; an empty answer (Esc, or OK on an empty entry) gives up on all encrypted members.
TEST_F(PromptTest, PasswordPromptsAndTheirOutcome) {
    const std::string missing = "<missing>";
    const std::vector<std::pair<std::string, std::string>> bothWritten = {{"a.txt", "cifrato uno\r\n"},
                                                                          {"cartella\\b.txt", "cifrato due\r\n"}};
    const std::vector<std::pair<std::string, std::string>> noneWritten = {{"a.txt", missing},
                                                                          {"cartella\\b.txt", missing}};
    const std::vector<std::pair<std::string, std::string>> flatNone = {{"a.txt", missing}, {"b.txt", missing}};
    const std::vector<std::string> flatListed = {"a.txt", "b.txt"};
    const PasswordRun runs[] = {
        {"right at once: asked once for both members",
         "run_password.exe",
         {{"a.txt", kPassword, Confirm::Enter}},
         kTextSuccess,
         {},
         bothWritten},
        {"two wrong, then right",
         "run_password.exe",
         {{"a.txt", kWrong[0], Confirm::Button},
          {"a.txt", kWrong[1], Confirm::Enter},
          {"a.txt", kPassword, Confirm::Button}},
         kTextSuccess,
         {},
         bothWritten},
        // The caption names the member as the archive does. The folder entry opens nothing a password
        // guards: every encrypted member failed, so the run ends with "Password Errata" as without it.
        {"three wrong for each member, beside a folder entry",
         "run_password.exe",
         {{"a.txt", kWrong[0], Confirm::Enter},
          {"a.txt", kWrong[1], Confirm::Button},
          {"a.txt", kWrong[2], Confirm::Enter},
          {"cartella/b.txt", kWrong[0], Confirm::Enter},
          {"cartella/b.txt", kWrong[1], Confirm::Enter},
          {"cartella/b.txt", kWrong[2], Confirm::Button}},
         kWrongPassword,
         {"a.txt", "cartella/", "cartella/b.txt"},
         noneWritten},
        {"three wrong for each member",
         "run_password_flat.exe",
         {{"a.txt", kWrong[0], Confirm::Enter},
          {"a.txt", kWrong[1], Confirm::Enter},
          {"a.txt", kWrong[2], Confirm::Enter},
          {"b.txt", kWrong[0], Confirm::Button},
          {"b.txt", kWrong[1], Confirm::Enter},
          {"b.txt", kWrong[2], Confirm::Enter}},
         kWrongPassword,
         flatListed,
         flatNone},
        {"Esc gives up on all",
         "run_password_flat.exe",
         {{"a.txt", "", Confirm::Escape}},
         kWrongPassword,
         flatListed,
         flatNone},
        {"Esc after typing: the typed text is dropped",
         "run_password_flat.exe",
         {{"a.txt", kPassword, Confirm::Escape}},
         kWrongPassword,
         flatListed,
         flatNone},
        {"ok on an empty entry gives up on all",
         "run_password_flat.exe",
         {{"a.txt", "", Confirm::Button}},
         kWrongPassword,
         flatListed,
         flatNone},
        // uno and tre share a password, due has its own and fails: the kept password is then the
        // last wrong one, so tre is asked for again. One member failed, the others were written.
        {"members with different passwords",
         "run_password_mixed.exe",
         {{"uno.txt", kPassword, Confirm::Enter},
          {"due.txt", kWrong[0], Confirm::Enter},
          {"due.txt", kWrong[1], Confirm::Enter},
          {"due.txt", kWrong[2], Confirm::Enter},
          {"tre.txt", kPassword, Confirm::Button}},
         kNotExtracted,
         {"due.txt"},
         {{"uno.txt", "primo cifrato\r\n"},
          {"due.txt", missing},
          {"tre.txt", "terzo cifrato\r\n"},
          {"chiaro.txt", "in chiaro\r\n"}}},
        {"more than 80 characters typed: the first 80 are the password",
         "run_password_long.exe",
         {{"lungo.txt", kLongPassword + "oltre", Confirm::Enter}},
         kTextSuccess,
         {},
         {{"lungo.txt", "chiave lunga\r\n"}}},
        {"a member name that makes the caption longer than 255 characters",
         "run_password_long_name.exe",
         {{kLongName.c_str(), "", Confirm::Escape}},
         kWrongPassword,
         {kLongName},
         {}},
    };
    for (const PasswordRun& r : runs) {
        SCOPED_TRACE(r.what);
        HWND main = StartRun(r.fixture);
        ASSERT_TRUE(main);
        for (const Attempt& attempt : r.attempts) {
            SCOPED_TRACE(std::string(attempt.member) + " typed " + attempt.typed);
            HWND prompt = run::WaitForCaption(target_, PasswordCaption(attempt.member));
            ASSERT_TRUE(prompt);
            ExpectPasswordDialog(target_, prompt, main, attempt.member);
            ASSERT_TRUE(AnswerPassword(prompt, attempt));
        }
        const bool success = r.box == kTextSuccess;
        ExpectBox(r.box, success ? ui::Icon::Information : ui::Icon::Error);
        if (success) {
            EXPECT_EQ(run::ExitCodeOf(target_), 0u);
        } else {
            // 82: every encrypted member failed; 1: some did (a warning).
            ExpectFailedStateAndClose(main, r.remaining, r.box == kWrongPassword ? 82u : 1u);
        }
        std::string folder = Folder(std::string(r.fixture).substr(0, strlen(r.fixture) - 4));
        for (const auto& file : r.files) {
            EXPECT_EQ(ReadAll(folder + "\\" + file.first), file.second) << file.first;
        }
        ui::Stop(target_);
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
}

// --- Progress ----------------------------------------------------------------------------------

// 100 MiB is 102,400 KiB, more than a 16-bit range holds. The bar is read while the run waits at
// two prompts: after the first 50 MiB member and after the second. A range or a position that
// wrapped or was clipped shows as a wrong fraction half-way.
// Progress reaches the screen at most every 100 ms, so the bar can stand at an old place when a
// prompt comes: the password prompt, like the overwrite prompt, brings it up to date first.
TEST_F(PromptTest, PasswordPromptShowsTheBarAndTheNameOfTheMemberAsked) {
    ASSERT_TRUE(StartRun("run_password_late.exe"));
    ASSERT_TRUE(run::WaitForPassword(target_));
    HWND extracting = run::WaitForExtracting(target_);
    ASSERT_TRUE(extracting);
    BarReading bar = ReadBar(extracting);
    EXPECT_EQ(bar.high, 8 * 1024);  // KiB of 8 MiB and 9 bytes
    EXPECT_EQ(bar.position, 8 * 1024) << "the bar stands where the last report left it";
    EXPECT_EQ(ui::ChildText(extracting, IDC_EXTRACTING_NAME), "segreto.txt");
    HWND prompt = run::WaitForPassword(target_);
    ui::Click(prompt, IDCANCEL);  // the empty answer: the member fails, the rest was written
    ExpectBox(kTextNotExtracted, ui::Icon::Error);
    EXPECT_EQ(ReadAll(Folder("run_password_late\\segreto.txt")), "<missing>");
}

TEST_F(PromptTest, ProgressBarOfAHundredMebibytes) {
    const DWORD kBigWait = 50000;  // ms for 50 MiB, reported block by block, on a loaded machine
    run::WriteAll(Folder("run_big\\meta.txt"), "vecchio");
    run::WriteAll(Folder("run_big\\z.txt"), "vecchio");
    ASSERT_TRUE(StartRun("run_big.exe"));
    const struct {
        const char* file;
        double lowest, highest;  // of position / range: 50 MiB + 7 bytes, then 100 MiB + 13, of 100 MiB + 21
    } stops[] = {{"meta.txt", 0.49, 0.51}, {"z.txt", 0.99, 1.0}};
    int range = 0;
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.file);
        HWND extracting = run::WaitForCaption(target_, stop.file + std::string(kTextExistsCaption), kBigWait);
        ASSERT_TRUE(extracting);
        BarReading bar = ReadBar(extracting);
        EXPECT_EQ(bar.low, 0);
        EXPECT_GT(bar.high, 32767);  // a unit no coarser than the 16 bits need
        EXPECT_LE(bar.high, 65535);
        if (range) {
            EXPECT_EQ(bar.high, range);
        }
        range = bar.high;
        double fraction = static_cast<double>(bar.position) / bar.high;
        EXPECT_GE(fraction, stop.lowest) << bar.position << " of " << bar.high;
        EXPECT_LE(fraction, stop.highest) << bar.position << " of " << bar.high;
        ui::Click(extracting, IDC_EXTRACTING_YES);
    }
    ASSERT_TRUE(ui::WaitForMessageBox(target_, kBigWait));
    ExpectBox(kTextSuccess, ui::Icon::Information);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(Folder("run_big\\seconda.bin").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 50u * 1024 * 1024);
    EXPECT_EQ(ReadAll(Folder("run_big\\z.txt")), "ultimo\r\n");
}

// "&Annulla" of the EXTRACTING dialog cannot be clicked while the password is asked (a click there
// would be taken by nobody): the dialog is disabled, a mouse click on the button changes nothing, and
// the run goes on with the password given.
TEST_F(PromptTest, CancelIsNotClickableWhileThePasswordIsAsked) {
    ASSERT_TRUE(StartRun("run_password.exe"));
    HWND prompt = run::WaitForPassword(target_);
    ASSERT_TRUE(prompt);
    HWND extracting = run::WaitForExtracting(target_);
    ASSERT_TRUE(extracting);
    EXPECT_FALSE(IsWindowEnabled(extracting));
    RECT r;
    GetWindowRect(GetDlgItem(extracting, IDC_EXTRACTING_CANCEL), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    Sleep(200);
    ASSERT_TRUE(IsWindow(prompt));
    ASSERT_TRUE(AnswerPassword(prompt, {"a.txt", kPassword, Confirm::Enter}));
    ExpectBox(kTextSuccess, ui::Icon::Information);
    EXPECT_EQ(run::ReadAll(run::Folder("run_password\\a.txt")), "cifrato uno\r\n");
    EXPECT_EQ(run::ReadAll(run::Folder("run_password\\cartella\\b.txt")), "cifrato due\r\n");
}

}  // namespace
