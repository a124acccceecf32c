// For the Wine tests: tells the game's window that the session ends, as Windows does at a log-off
// or shut-down (WM_QUERYENDSESSION, then WM_ENDSESSION). Usage: end_session TITLE. The window is
// the visible one of that title whose inside is 640x480 (Wine's helper windows share the title).
// Prints the window's answer to the query; exit code 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

struct Search {
    const wchar_t* title;
    HWND window;
};

BOOL CALLBACK look_at(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t title[256];
    RECT inside;
    if (!IsWindowVisible(window) || !GetWindowTextW(window, title, 256) ||
        std::wcscmp(title, search->title) != 0 || !GetClientRect(window, &inside) ||
        inside.right != 640 || inside.bottom != 480)
        return TRUE;
    search->window = window;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: end_session TITLE\n", stderr);
        return 2;
    }
    Search search{argv[1], nullptr};
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    if (!search.window) {
        std::fputs("end_session: no such window\n", stderr);
        return 1;
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(search.window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                        5000, &answer);
    SendMessageTimeoutW(search.window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                        5000, nullptr);
    std::printf("%s\n", answer ? "may end" : "refused");
    return 0;
}
