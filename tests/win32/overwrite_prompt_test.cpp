// AskOverwrite when the EXTRACTING dialog is gone while the prompt waits. No user action reaches that
// state (the caption's close button only answers "No"), so it is made here: plain windows stand in
// for the two dialogs, and a timer of the main one destroys the other during the wait. The prompt's
// answer then counts as one for all files: this file and every later one are skipped unasked.
#include <windows.h>

#include <gtest/gtest.h>

// The prompt is not in a library of its own: compiled into the test.
#include "shell/dialog_items.cpp"
#include "shell/overwrite_prompt.cpp"

ShellGlobals gApp;
ShellState* gShell;

// The run's dispatching, as the extraction run does it: at most one message of each dialog.
int DispatchRunMessages(void) {
    int dispatched = 0;
    MSG message;
    for (HWND window : {gApp.progressDialog, gApp.mainDialog}) {
        if (IsWindow(window) && PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            ++dispatched;
        }
    }
    return dispatched;
}

namespace {

void CALLBACK DestroyProgressDialog(HWND main, UINT, UINT_PTR id, DWORD) {
    KillTimer(main, id);
    DestroyWindow(gApp.progressDialog);
}

TEST(OverwritePromptTest, DialogGoneDuringThePromptSkipsThisAndEveryLaterFile) {
    ShellState shell{};
    shell.overwritePolicy = kOverwriteAsk;
    gShell = &shell;
    gApp = ShellGlobals{};
    gApp.mainDialog = CreateWindowA("STATIC", "main", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    gApp.progressDialog = CreateWindowA("STATIC", "extracting", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(gApp.mainDialog && gApp.progressDialog);
    ASSERT_TRUE(SetTimer(gApp.mainDialog, 1, 50, DestroyProgressDialog));

    EXPECT_EQ(AskOverwrite("C:/zavvo/f1.txt"), 0);
    EXPECT_FALSE(IsWindow(gApp.progressDialog));
    EXPECT_EQ(gApp.rememberedAnswer, 1);
    EXPECT_EQ(shell.overwritePolicy, kOverwriteSkip);
    EXPECT_EQ(gApp.promptMode, 0);

    // Later files are answered from the policy, without a prompt: the text buffer keeps its text.
    lstrcpyA(gHost.textBuffer, "unchanged");
    EXPECT_EQ(AskOverwrite("C:/zavvo/f2.txt"), 0);
    EXPECT_STREQ(gHost.textBuffer, "unchanged");
    DestroyWindow(gApp.mainDialog);
}

}  // namespace
