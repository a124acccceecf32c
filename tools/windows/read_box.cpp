// For the Wine tests: waits for a message box with the given title, prints its text (UTF-8, one
// line) and then "Size: WIDTHxHEIGHT at X,Y of SCREEN-WIDTHxSCREEN-HEIGHT" (the box's outer
// size and place in pixels, and the screen's size), then presses its OK button, or with "leave"
// leaves it showing. Usage: read_box TITLE SECONDS [leave]. Exit code 1 when no box came.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND box;
};

BOOL CALLBACK look_at(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t name[64], title[256];
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 64) ||
        std::wcscmp(name, L"#32770") != 0)
        return TRUE;
    GetWindowTextW(window, title, 256);
    if (std::wcscmp(title, search->title) != 0)
        return TRUE;
    search->box = window;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool leave = argc == 4 && std::wcscmp(argv[3], L"leave") == 0;
    if (argc != 3 && !leave) {
        std::fputs("usage: read_box TITLE SECONDS [leave]\n", stderr);
        return 2;
    }
    Search search{argv[1], nullptr};
    const DWORD deadline = GetTickCount() + DWORD(_wtoi(argv[2])) * 1000;
    while (!search.box && GetTickCount() < deadline) {
        EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
        if (!search.box)
            Sleep(50);
    }
    if (!search.box) {
        std::fputs("read_box: no message box\n", stderr);
        return 1;
    }
    // The box's text is the static control 0xFFFF.
    wchar_t text[2048] = L"";
    GetDlgItemTextW(search.box, 0xFFFF, text, 2048);
    char utf8[8192];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", n > 0 ? utf8 : "");
    RECT box{};
    GetWindowRect(search.box, &box);
    std::printf("Size: %ldx%ld at %ld,%ld of %dx%d\n", box.right - box.left, box.bottom - box.top,
                box.left, box.top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::fflush(stdout);
    if (!leave)
        PostMessageW(search.box, WM_COMMAND, IDOK, 0);
    return 0;
}
