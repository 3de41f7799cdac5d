// Walks the UI fixtures through every dialog of the stub and saves each dialog as it stands on the
// screen, frame included, as a BMP file in the folder given (a Windows path): the pictures of
// tools/screenshots.sh. Not a test: it checks nothing beyond getting each window on the screen, and
// exits 1 naming the first dialog it could not reach.
//   screenshot_tour.exe FOLDER
#include <windows.h>

#include <commctrl.h>
#include <stdio.h>

#include <string>

#include "resources/resource_ids.h"
#include "run_ui_support.h"
#include "ui_driver.h"

namespace {

std::string gFolder;
const char kArchiverKey[] = "Software\\Vellicor\\General";

bool Save(HWND window, const char* name) {
    if (!window) {
        fprintf(stderr, "screenshot_tour: no window for %s\n", name);
        return false;
    }
    if (!ui::SaveWindowBitmap(window, gFolder + "\\" + name + ".bmp")) {
        fprintf(stderr, "screenshot_tour: cannot save %s\n", name);
        return false;
    }
    printf("%s\n", name);
    return true;
}

HWND OpenMain(ui::Target& target, const char* fixture) {
    if (!ui::Start(target, ui::FixturePath(fixture))) {
        return nullptr;
    }
    return ui::WaitForDialog(target, IDC_MAIN_DESTINATION);
}

HWND OpenAndExtract(ui::Target& target, const char* fixture) {
    HWND dialog = OpenMain(target, fixture);
    if (dialog) {
        ui::Click(dialog, IDC_MAIN_EXTRACT);
    }
    return dialog;
}

// The main dialog with the check box, the overwrite choice and the archiver button; its help box.
bool MainDialogAndHelp() {
    ui::SetUserValue(kArchiverKey, "Directory", "C:\\Vellicor\\vellicor.exe");
    ui::Target target;
    HWND dialog = OpenMain(target, "combo_a1_o1_m0.exe");
    ui::DeleteUserKey(kArchiverKey);
    if (!Save(dialog, "main-dialog")) {
        return false;
    }
    ui::Click(dialog, IDC_MAIN_HELP);
    return Save(ui::WaitForMessageBox(target), "message-help");
}

// The opening message in its Yes and No form.
bool OpeningQuestion() {
    ui::Target target;
    if (!ui::Start(target, ui::FixturePath("style2.exe"))) {
        return false;
    }
    return Save(ui::WaitForMessageBox(target), "message-question");
}

// The progress face while the password prompt waits (the prompt moved aside), then the prompt.
bool PasswordAndProgress() {
    ui::Target target;
    if (!OpenAndExtract(target, "run_password.exe")) {
        return false;
    }
    HWND password = run::WaitForPassword(target);
    HWND extracting = run::WaitForExtracting(target);
    if (!password || !extracting) {
        return Save(nullptr, "progress-dialog");
    }
    RECT at;
    GetWindowRect(password, &at);
    SetWindowPos(password, NULL, 0, GetSystemMetrics(SM_CYSCREEN) - (at.bottom - at.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!Save(extracting, "progress-dialog")) {
        return false;
    }
    SetWindowPos(password, NULL, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    run::SetChildText(password, IDC_PASSWD_ENTRY, "segreto");
    return Save(password, "password-prompt");
}

bool OverwritePromptAndCancel() {
    const std::string folder = run::Folder("run_overwrite");
    CreateDirectoryA(folder.c_str(), nullptr);
    run::WriteAll(folder + "\\f1.txt", "vecchio 1\r\n");
    ui::Target target;
    if (!OpenAndExtract(target, "run_overwrite.exe")) {
        return false;
    }
    HWND extracting = nullptr;
    for (DWORD start = GetTickCount(); GetTickCount() - start < ui::kWait; Sleep(20)) {
        extracting = run::WaitForExtracting(target);
        if (extracting && ui::ChildVisible(extracting, IDC_EXTRACTING_YES)) {
            break;
        }
    }
    if (!Save(extracting, "overwrite-prompt")) {
        return false;
    }
    ui::PostSysCommand(extracting, SC_CLOSE);  // this file skipped; the run goes on and succeeds
    return Save(ui::WaitForMessageBox(target), "message-success");
}

bool BadDestination() {
    ui::Target target;
    if (!OpenAndExtract(target, "run_bad_destination.exe")) {
        return false;
    }
    return Save(ui::WaitForMessageBox(target), "message-error");
}

// The browse dialog with a folder chosen (so that "&Nuovo..." is usable), then DLGNEW with a name.
bool BrowseAndNewFolder() {
    CreateDirectoryA(run::Folder("scelta").c_str(), nullptr);
    ui::Target target;
    HWND dialog = OpenMain(target, "run_quiet.exe");
    if (!dialog) {
        return false;
    }
    ui::Click(dialog, IDC_MAIN_BROWSE);
    HWND browse = ui::WaitForDialog(target, run::kBrowseTree);
    if (!browse) {
        return Save(nullptr, "folder-browse");
    }
    // The first item under the root that has a file-system path (the status line shows it).
    HTREEITEM root =
        reinterpret_cast<HTREEITEM>(run::SendChild(browse, run::kBrowseTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    run::SendChild(browse, run::kBrowseTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(
             run::SendChild(browse, run::kBrowseTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
         item; item = reinterpret_cast<HTREEITEM>(run::SendChild(browse, run::kBrowseTree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
        run::SendChild(browse, run::kBrowseTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        if (!ui::ChildText(browse, run::kBrowseStatus).empty()) {
            break;
        }
    }
    if (!Save(browse, "folder-browse")) {
        return false;
    }
    ui::Click(browse, IDC_BROWSE_NEW_FOLDER);
    HWND named = ui::WaitForDialog(target, IDC_DLGNEW_NAME);
    if (named) {
        run::SetChildText(named, IDC_DLGNEW_NAME, "Nuova cartella");
    }
    return Save(named, "new-folder");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot_tour FOLDER\n");
        return 2;
    }
    gFolder = argv[1];
    run::RemoveTree(run::kRoot);
    CreateDirectoryA(run::kRoot, nullptr);
    bool ok = MainDialogAndHelp() && OpeningQuestion() && PasswordAndProgress() && OverwritePromptAndCancel() &&
              BadDestination() && BrowseAndNewFolder();
    run::RemoveTree(run::kRoot);
    return ok ? 0 : 1;
}
