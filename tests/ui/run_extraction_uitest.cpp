// The extraction run as a user meets it: "&Estrai" with and without the success box, the message of
// each family of failures with the dialog's failed state after it, Cancel in the progress dialog,
// extraction at once, and the selected-members mode. Real self-extracting files from zavvo-mksfx,
// real files on disk, the exit code.
#include <gtest/gtest.h>

#include <algorithm>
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

class ExtractionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run::RemoveTree(run::kRoot);
        CreateDirectoryA(run::kRoot, nullptr);
    }
    void TearDown() override { run::RemoveTree(run::kRoot); }

    HWND Open(const char* fixture) {
        if (!ui::Start(target_, ui::FixturePath(fixture))) {
            return nullptr;
        }
        return ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    }

    void ExpectBox(const std::string& text, ui::Icon icon) { run::ExpectRunBox(target_, text, icon); }

    // The failed state: controls enabled again, list 301 in place of 302, extract disabled, focus on close.
    // The focus moves last, so once it is on the close button the rest of the state is in place.
    void ExpectFailedState(HWND dialog, const std::vector<std::string>& remaining) {
        EXPECT_TRUE(run::WaitForFocus(target_, GetDlgItem(dialog, IDC_MAIN_CLOSE)));
        EXPECT_TRUE(ui::ChildVisible(dialog, IDC_MAIN_MEMBERS_SELECTABLE));
        EXPECT_FALSE(ui::ChildVisible(dialog, IDC_MAIN_MEMBERS_DISPLAY));
        EXPECT_FALSE(ui::ChildEnabled(dialog, IDC_MAIN_EXTRACT));
        EXPECT_TRUE(ui::ChildEnabled(dialog, IDC_MAIN_CLOSE));
        EXPECT_TRUE(ui::ChildEnabled(dialog, IDC_MAIN_DESTINATION));
        EXPECT_EQ(ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE), remaining);
    }

    // The exit code is the last run's result code, 1 when no run reached the engine.
    void CloseExpectingExit(HWND dialog, DWORD code) {
        ui::Click(dialog, IDC_MAIN_CLOSE);
        EXPECT_EQ(run::ExitCodeOf(target_), code);
    }

    ui::Target target_;
};

TEST_F(ExtractionRunTest, ExtractShowsTheSuccessBoxThenEndsWithZero) {
    HWND dialog = Open("run_plain.exe");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::ChildText(dialog, IDC_MAIN_DESTINATION), Folder("run_plain"));
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    ExpectBox(kTextSuccess, ui::Icon::Information);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(ReadAll(Folder("run_plain\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n");
    std::string data;
    for (int i = 0; i < 3000; ++i) {
        data += "dati ";
    }
    EXPECT_EQ(ReadAll(Folder("run_plain\\cartella\\dati.txt")), data);
}

TEST_F(ExtractionRunTest, WithoutTheSuccessBoxTheDialogEndsAtOnce) {
    HWND dialog = Open("run_quiet.exe");
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(ReadAll(Folder("run_quiet\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n");
}

// Each family of failure messages, and what the list then holds: the members not extracted.
TEST_F(ExtractionRunTest, FailureMessagesAndTheFailedState) {
    const std::vector<std::string> kThree = {"a.txt", "b.txt", "c.txt"};
    struct Row {
        const char* fixture;
        const char* destination;  // typed into the edit box first, or null
        std::string text;
        std::vector<std::string> remaining;
        DWORD code;  // the exit code once the dialog is closed
    } rows[] = {
        // A member's data damaged: the others are extracted.
        {"run_damaged.exe", nullptr, std::string(kTextArchiveReadError) + "\r\n" + kNotExtracted, {"b.txt"}, 2},
        // A local header naming a method the engine has no decoder for.
        {"run_method.exe", nullptr, std::string(kTextUnknownCompression) + "\r\n" + kNotExtracted, {"b.txt"}, 220},
        // Every member refused as unsupported: the message alone.
        {"run_unsupported.exe", nullptr, kNotExtracted, kThree, 81},
        // A destination on a drive that does not exist: the engine is never called.
        {"run_bad_destination.exe", nullptr, kTextDirectoryError, {}, 1},
        // A folder of 259 characters leaves no room for its closing separator.
        {"run_plain.exe", nullptr, kTextDirectoryError, {}, 1},
        // A text longer than the folder buffer is refused rather than cut.
        {"run_plain.exe", nullptr, kTextDirectoryError, {}, 1},
    };
    std::string longest = "C:\\" + std::string(256, 'x');  // 259 characters
    std::string longer = "C:\\" + std::string(300, 'y');
    rows[4].destination = longest.c_str();
    rows[5].destination = longer.c_str();
    for (Row& row : rows) {
        SCOPED_TRACE(row.fixture + std::string(row.destination ? " typed destination" : ""));
        HWND dialog = Open(row.fixture);
        ASSERT_TRUE(dialog);
        std::vector<std::string> before = ui::ListItems(dialog, IDC_MAIN_MEMBERS_DISPLAY);
        if (row.destination) {
            run::SetChildText(dialog, IDC_MAIN_DESTINATION, row.destination);
        }
        ui::Click(dialog, IDC_MAIN_EXTRACT);
        ExpectBox(row.text, ui::Icon::Error);
        ExpectFailedState(dialog, row.remaining.empty() ? before : row.remaining);
        CloseExpectingExit(dialog, row.code);
        ui::Stop(target_);
    }
    EXPECT_FALSE(run::Exists("C:\\" + std::string(256, 'x')));
    EXPECT_EQ(ReadAll(Folder("run_damaged\\a.txt")), "primo file\r\n");
    EXPECT_FALSE(run::Exists(Folder("run_unsupported\\a.txt")));
}

// Members in no sorted order, over three batches of the loop, some deselected and some damaged: after
// the run the list holds exactly those, whatever their places in the sorted list and the order in
// which the others left it. Names that begin with another's ("nota.txt", "nota.txt.bak") included.
TEST_F(ExtractionRunTest, FailedRunListsExactlyTheMembersNotExtracted) {
    std::vector<std::string> remaining = {"cartella0/file000.txt",
                                          "cartella1/file013.txt",
                                          "cartella3/file099.txt",
                                          "Radice05.txt",
                                          "nota.txt",
                                          "z.txt"};  // damaged: run_fixtures.py
    const std::vector<std::string> deselected = {"cartella2/file050.txt", "nota.txt.bak", "Radice20.txt",
                                                 "cartella1/file117.txt", "NOTA.txt.old"};
    HWND dialog = Open("run_shuffled.exe");
    ASSERT_TRUE(dialog);
    std::vector<std::string> listed = ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    ASSERT_EQ(listed.size(), 150u);
    for (const std::string& name : deselected) {
        auto at = std::find(listed.begin(), listed.end(), name);
        ASSERT_NE(at, listed.end()) << name;
        run::SendChild(dialog, IDC_MAIN_MEMBERS_SELECTABLE, LB_SETSEL, FALSE, at - listed.begin());
        remaining.push_back(name);
    }
    EXPECT_EQ(ui::ListSelectedCount(dialog, IDC_MAIN_MEMBERS_SELECTABLE), 145);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    ExpectBox(std::string(kTextArchiveReadError) + "\r\n" + kNotExtracted, ui::Icon::Error);
    std::vector<std::string> left = ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    std::sort(left.begin(), left.end());
    std::sort(remaining.begin(), remaining.end());
    ExpectFailedState(dialog, ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE));
    EXPECT_EQ(left, remaining);
    EXPECT_EQ(ReadAll(Folder("run_shuffled\\cartella2\\file002.txt")), [] {
        std::string s;
        for (int i = 0; i < 20; ++i) {
            s += "contenuto di cartella2/file002.txt\r\n";
        }
        return s;
    }());
    EXPECT_FALSE(run::Exists(Folder("run_shuffled\\nota.txt.bak")));
    CloseExpectingExit(dialog, 2);
}

// The same members without a selection: list 301 stays hidden while the run lasts and the failed
// state shows in it exactly the damaged members, whatever the order in which the others were written.
TEST_F(ExtractionRunTest, FailedRunOfAllMembersListsExactlyTheDamagedOnes) {
    std::vector<std::string> remaining = {
        "cartella0/file000.txt", "cartella1/file013.txt", "cartella3/file099.txt", "Radice05.txt", "nota.txt", "z.txt"};
    HWND dialog = Open("run_shuffled_all.exe");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(ui::ChildVisible(dialog, IDC_MAIN_MEMBERS_SELECTABLE));
    EXPECT_EQ(ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE).size(), 150u);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    ExpectBox(std::string(kTextArchiveReadError) + "\r\n" + kNotExtracted, ui::Icon::Error);
    std::vector<std::string> left = ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE);
    ExpectFailedState(dialog, left);
    std::sort(left.begin(), left.end());
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(left, remaining);
    EXPECT_TRUE(run::Exists(Folder("run_shuffled_all\\nota.txt.bak")));
    CloseExpectingExit(dialog, 2);
}

// Cancel while the run goes on: the first file is answered "No" at its prompt and the Cancel that
// follows is taken by the next progress report. Files written so far stay; the list keeps all three.
TEST_F(ExtractionRunTest, CancelStopsTheRunAndKeepsWhatWasWritten) {
    run::WriteAll(Folder("run_cancel\\a.txt"), "vecchio");
    HWND dialog = Open("run_cancel.exe");
    ASSERT_TRUE(dialog);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    HWND extracting = run::WaitForExtracting(target_);
    ASSERT_TRUE(extracting);
    ui::Click(extracting, IDC_EXTRACTING_NO);
    ui::Click(extracting, IDC_EXTRACTING_CANCEL);
    ExpectBox(kNotExtracted, ui::Icon::Error);
    EXPECT_FALSE(IsWindow(extracting));
    ExpectFailedState(dialog, {"a.txt", "b.bin", "c.txt"});
    EXPECT_EQ(ReadAll(Folder("run_cancel\\a.txt")), "vecchio");
    EXPECT_FALSE(run::Exists(Folder("run_cancel\\c.txt")));
    CloseExpectingExit(dialog, 80);
}

TEST_F(ExtractionRunTest, ExtractAtOnceNeverShowsTheDialog) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_at_once.exe")));
    HWND box = ui::WaitForMessageBox(target_);
    ASSERT_TRUE(box);
    EXPECT_FALSE(ui::WaitForDialog(target_, IDC_MAIN_DESTINATION, 0));
    EXPECT_EQ(ui::ReadMessageBox(box).text, kTextSuccess);
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(ReadAll(Folder("run_at_once\\Leggimi.txt")), "Leggimi: prova di estrazione.\r\n");
}

// A failed run at once leaves the dialog on screen in its failed state, not hidden with no way out.
TEST_F(ExtractionRunTest, ExtractAtOnceThatFailsShowsTheFailedDialog) {
    ASSERT_TRUE(ui::Start(target_, ui::FixturePath("run_at_once_fail.exe")));
    ExpectBox(kTextDirectoryError, ui::Icon::Error);
    HWND dialog = ui::WaitForDialog(target_, IDC_MAIN_DESTINATION);
    ASSERT_TRUE(dialog);
    ExpectFailedState(dialog, ui::ListItems(dialog, IDC_MAIN_MEMBERS_SELECTABLE));
    CloseExpectingExit(dialog, 1);  // refused before the engine: no run
}

TEST_F(ExtractionRunTest, SelectedMembersOnly) {
    HWND dialog = Open("run_select.exe");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::ListSelectedCount(dialog, IDC_MAIN_MEMBERS_SELECTABLE), 3);
    run::SendChild(dialog, IDC_MAIN_MEMBERS_SELECTABLE, LB_SETSEL, FALSE, 1);  // "b.txt"
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    ExpectBox(kTextSuccess, ui::Icon::Information);
    EXPECT_EQ(run::ExitCodeOf(target_), 0u);
    EXPECT_EQ(ReadAll(Folder("run_select\\a.txt")), "primo file\r\n");
    EXPECT_EQ(ReadAll(Folder("run_select\\c.txt")), "terzo file\r\n");
    EXPECT_FALSE(run::Exists(Folder("run_select\\b.txt")));
}

// Nothing selected counts as a successful run that extracts nothing and creates no folder.
TEST_F(ExtractionRunTest, NothingSelectedIsASuccessWithoutExtracting) {
    HWND dialog = Open("run_select.exe");
    ASSERT_TRUE(dialog);
    run::SendChild(dialog, IDC_MAIN_MEMBERS_SELECTABLE, LB_SETSEL, FALSE, -1);
    ui::Click(dialog, IDC_MAIN_EXTRACT);
    ExpectBox(kTextSuccess, ui::Icon::Information);
    EXPECT_EQ(run::ExitCodeOf(target_), 1u);
    EXPECT_FALSE(run::Exists(Folder("run_select")));
}

}  // namespace
