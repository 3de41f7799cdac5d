// Helpers of the extraction-run UI tests: the folders and files the runs write, the probe's record,
// and finding the run's own dialogs (EXTRACTING, PASSWD, DLGNEW, the folder-browse dialog) by what
// only they hold. Header-only: each *_uitest.cpp is its own program.
#ifndef ZAVVO_TESTS_UI_RUN_UI_SUPPORT_H
#define ZAVVO_TESTS_UI_RUN_UI_SUPPORT_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "ui_driver.h"

namespace run {

// Where the fixtures of run_fixtures.py extract.
inline const char kRoot[] = "C:\\zavvo-run";
inline const char kTitle[] = "Prova Estrazione";

// Controls of the folder-browse dialog (Wine and Windows alike).
enum : int { kBrowseTree = 14145, kBrowseTitle = 14146, kBrowseStatus = 14147 };

inline std::string Folder(const std::string& name) {
    return std::string(kRoot) + "\\" + name;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void RemoveTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name != "." && name != "..") {
                    RemoveTree(path + "\\" + name);
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path.c_str());
    } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

inline std::string ReadAll(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) {
        data.append(buffer, got);
    }
    CloseHandle(file);
    return data;
}

inline void WriteAll(const std::string& path, const std::string& data) {
    CreateDirectoryA(path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
    CloseHandle(file);
}

inline bool WaitForFile(const std::string& path, DWORD timeoutMs = ui::kWait) {
    DWORD start = GetTickCount();
    while (!Exists(path)) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

// The lines of a probe record: "cwd=..." then one "arg=..." per argument.
inline std::vector<std::string> ProbeLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string data = ReadAll(path);
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) {
            end = data.size();
        }
        lines.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

struct WindowSearch {
    DWORD processId;
    std::string captionPrefix;
    HWND found;
};

inline BOOL CALLBACK MatchCaption(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->processId || !IsWindowVisible(window)) {
        return TRUE;
    }
    if (ui::Text(window).compare(0, search->captionPrefix.size(), search->captionPrefix) != 0) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

// A visible top-level window of the target whose caption starts with prefix.
inline HWND WaitForCaption(const ui::Target& target, const std::string& prefix, DWORD timeoutMs = ui::kWait) {
    DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search{target.process.dwProcessId, prefix, nullptr};
        EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            return search.found;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return nullptr;
        }
        Sleep(20);
    }
}

// Expects one message box of the run (caption: the archive title) with text and icon, and answers
// it with OK.
inline void ExpectRunBox(const ui::Target& target, const std::string& text, ui::Icon icon) {
    HWND box = ui::WaitForMessageBox(target);
    ASSERT_TRUE(box) << "no message box, expected: " << text;
    ui::MessageBoxView view = ui::ReadMessageBox(box);
    EXPECT_EQ(view.caption, kTitle);
    EXPECT_EQ(view.text, text);
    EXPECT_STREQ(ui::IconName(view.icon), ui::IconName(icon));
    EXPECT_TRUE(ui::AnswerMessageBox(box, IDOK));
}

inline HWND WaitForExtracting(const ui::Target& target) {
    return ui::WaitForDialog(target, IDC_EXTRACTING_DONT_ASK);
}

inline HWND WaitForPassword(const ui::Target& target) {
    return WaitForCaption(target, "Inserire la password per ");
}

inline bool SetChildText(HWND dialog, int id, const std::string& text) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

inline LRESULT SendChild(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

// The window that has the keyboard focus in the target's (one) thread.
inline HWND FocusOf(const ui::Target& target) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    GetGUIThreadInfo(target.process.dwThreadId, &gui);
    return gui.hwndFocus;
}

// Waits until window has the focus: the target has carried out everything it did before setting it.
inline bool WaitForFocus(const ui::Target& target, HWND window, DWORD timeoutMs = ui::kWait) {
    DWORD start = GetTickCount();
    while (FocusOf(target) != window) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

// Waits for the exit of a target that should end by itself; its exit code, or 99 when it did not.
// What ExitCodeOf answers for a program that did not end: no exit code of the stub's.
inline constexpr DWORD kNoExitCode = 1000;

inline DWORD ExitCodeOf(ui::Target& target) {
    DWORD code = kNoExitCode;
    if (!ui::WaitForExit(target, ui::kWait, &code)) {
        return kNoExitCode;
    }
    return code;
}

}  // namespace run

#endif
