// Windows: Allegro's windowed DirectX driver (its icon a resource of the program), the watch on
// its X window under Wine, the mutex a running game holds, and a message box that fits the screen.
#include <allegro.h>
#include <winalleg.h>  // Windows' own header, the way Allegro wants it: after allegro.h

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "sys/os.h"
#include "sys/os_windows.h"

namespace {

// Set when the game's window starts to close as windows close, by its own DestroyWindow.
volatile LONG window_closing = 0;

// Under Wine a window is an X window too, which another X client can destroy: Wine then keeps
// the window without anything on the screen and tells the program nothing (no Windows program
// can destroy another's window). Wine names the X window in the window's property
// "__wine_x11_whole_window"; when it goes while the window itself stays, the game ends at once
// with one line and exit code 1, as on Linux when the display refuses the game's requests. On
// Windows the property never exists, and nothing watches.
constexpr const char* wine_x_window = "__wine_x11_whole_window";

DWORD WINAPI watch_x_window(void* data) {
    const HWND window = static_cast<HWND>(data);
    int missing = 0;
    while (!window_closing) {
        Sleep(100);
        const bool gone = !GetPropA(window, wine_x_window) && IsWindow(window);
        // Twice in a row: Wine may make the X window again when the window changes its kind.
        missing = gone ? missing + 1 : 0;
        if (missing >= 2 && !window_closing) {
            os_report_error("chromafall: the game's window was destroyed by another program");
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }
    return 0;
}

}  // namespace

void os_windows::window_closing_starts() {
    InterlockedExchange(&window_closing, 1);
}

// The name the setup and the uninstaller look for before they touch the game's files: a game
// that runs holds it until its process ends (the system closes it then, however the game ends).
// Two games may run at once; each holds the one mutex.
constexpr const wchar_t* running_mutex = L"Chromafall.Running";

std::string os_start_problem() {
    CreateMutexW(nullptr, FALSE, running_mutex);  // a setup that finds none goes on all the same
    return "";
}

// Nothing the player names is read as the window opens.
StartFile os_window_authority() {
    return {"", ""};
}

// Nothing the libraries say at start-up goes to a console here.
int os_start_quietly(int (*start)(), std::string& held) {
    held.clear();
    return start();
}

// Allegro's DirectX window driver converts each copy to the desktop's format; on an 8- or
// 15-bit desktop, where the game has not been tried, the screen takes the desktop's depth, as
// it always has.
int os_screen_depth(int desktop) {
    return desktop == 8 || desktop == 15 ? desktop : 16;
}

// DirectX shows an 8-bit screen through its palette.
const char* os_screen_colour_trouble(int) {
    return nullptr;
}

int os_set_window_mode(int width, int height) {
    return set_gfx_mode(os_window_driver(), width, height, 0, 0);
}

// The order of the key events is not known here: the title goes by the keyboard's state.
bool os_follow_key_order() {
    return false;
}

bool os_window_hidden() {
    const HWND window = win_get_window();
    return window && IsIconic(window);
}

// Allegro's DirectInput keyboard reads the keys again when the window comes back to the front.
void os_keys_down(bool* down) {
    for (int k = 0; k < KEY_MAX; ++k)
        down[k] = key[k] != 0;
}

int os_window_driver() {
    return GFX_DIRECTX_WIN;
}

// The window's icon comes with the program: Allegro's window class loads the icon resource
// "allegro_icon", which Explorer shows for the program file too; its name is the window title.
void os_prepare_window() {}

// Under Wine, a watch on the window's X window (watch_x_window).
void os_window_opened() {
    const HWND window = win_get_window();
    if (!window || !GetPropA(window, wine_x_window))
        return;
    const HANDLE thread = CreateThread(nullptr, 0, watch_x_window, window, 0, nullptr);
    if (thread)
        CloseHandle(thread);
}

// A window on Windows has no connection to a display server that could go away.
void os_catch_display_loss() {}

// Allegro's DirectX driver always says why it failed.
DisplayServer os_display_server() {
    return {nullptr, nullptr};
}

namespace {

constexpr std::size_t box_text_size = 4096;

// How wide `count` characters of `text` are in the font of message boxes.
int text_width(HDC dc, const wchar_t* text, std::size_t count) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text, int(count), &size);
    return size.cx;
}

// Copies `word` (count characters) to `out`, shortened in its middle with an ellipsis to at
// most `widest` pixels; the number of characters written.
std::size_t put_word(HDC dc, const wchar_t* word, std::size_t count, int widest, wchar_t* out) {
    if (!dc || text_width(dc, word, count) <= widest) {
        std::wmemcpy(out, word, count);
        return count;
    }
    // Keep ever fewer characters, as many from the end as from the start.
    for (std::size_t keep = count - 1;; --keep) {
        const std::size_t head = (keep + 1) / 2, tail = keep / 2;
        std::wmemcpy(out, word, head);
        out[head] = L'…';
        std::wmemcpy(out + head + 1, word + count - tail, tail);
        if (keep == 0 || text_width(dc, out, keep + 1) <= widest)
            return keep + 1;
    }
}

// Copies the `count` characters of `text` to `out`, the words (split at spaces) that would make
// the box wider than `widest` shortened in their middle; the number of characters written.
std::size_t put_words(HDC dc, const wchar_t* text, std::size_t count, int widest, wchar_t* out) {
    std::size_t at = 0, put = 0;
    while (at < count) {
        std::size_t end = at;
        while (end < count && text[end] != L' ')
            ++end;
        put += put_word(dc, text + at, end - at, widest, out + put);
        for (at = end; at < count && text[at] == L' '; ++at)
            out[put++] = L' ';
    }
    return put;
}

// The box's text: the path it names (`path_size` characters from `path_at`) shortened in its
// middle to at most half the screen's width, whatever it holds, and so is any other word that
// would make the box wider; the box breaks the lines between words, so that it fits the screen
// with the reason after the path.
void fit_box_text(const wchar_t* text, std::size_t path_at, std::size_t path_size, wchar_t* out) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HDC dc = GetDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ was = nullptr;
    if (dc && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = CreateFontIndirectW(&metrics.lfMessageFont);
        if (font)
            was = SelectObject(dc, font);
    }
    const int widest = GetSystemMetrics(SM_CXSCREEN) / 2;
    const std::size_t length = std::wcslen(text);
    path_at = std::min(path_at, length);
    path_size = std::min(path_size, length - path_at);
    std::size_t put = put_words(dc, text, path_at, widest, out);
    put += put_word(dc, text + path_at, path_size, widest, out + put);
    const std::size_t after = path_at + path_size;
    put += put_words(dc, text + after, length - after, widest, out + put);
    out[put] = L'\0';
    if (was)
        SelectObject(dc, was);
    if (font)
        DeleteObject(font);
    if (dc)
        ReleaseDC(nullptr, dc);
}

}  // namespace

// A program without a console shows the line in a box; the whole line goes to stderr as well,
// for whoever started the game from a console or a script. The wide texts have buffers of their
// own, so that nothing is allocated when memory has run out.
void os_report_error(const char* line, std::size_t path_at, std::size_t path_size) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    static wchar_t text[box_text_size], shown[box_text_size];
    std::size_t wide_at = path_at, wide_size = path_size;
    if (MultiByteToWideChar(CP_ACP, 0, line, -1, text, int(box_text_size)) > 0) {
        // The path's place counted in UTF-16 units, as the box counts.
        wide_at = path_at
                      ? std::size_t(MultiByteToWideChar(CP_ACP, 0, line, int(path_at), nullptr, 0))
                      : 0;
        wide_size = path_size ? std::size_t(MultiByteToWideChar(CP_ACP, 0, line + path_at,
                                                                int(path_size), nullptr, 0))
                              : 0;
    } else {
        // Too long for the box, or not in the code page: the first part, letter by letter.
        std::size_t i = 0;
        for (; line[i] && i + 1 < box_text_size; ++i)
            text[i] = static_cast<unsigned char>(line[i]) < 128 ? wchar_t(line[i]) : L'?';
        text[i] = L'\0';
    }
    fit_box_text(text, wide_at, wide_size, shown);
    MessageBoxW(nullptr, shown, L"Chromafall",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
