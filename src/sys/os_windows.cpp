// Windows: Allegro's windowed DirectX driver (its icon a resource of the program), console
// control events and the end of a session, Win32 files, the loader reading from memory, and a
// message box that fits the screen.
//
// The program's narrow strings are in the active code page, which the manifest makes UTF-8:
// Allegro hands back the program's path in it, so every name goes through CP_ACP.
#include <allegro.h>
#include <winalleg.h>  // Windows' own header, the way Allegro wants it: after allegro.h

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "sys/os.h"

namespace {

// What the game does with stop requests; set once, before the first can come.
StopHandlers game_handlers{};

std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(std::size_t(n - 1));
    return out;
}

// The name in the active code page; false when some character has no place in it.
bool narrow(const std::wstring& text, std::string& out) {
    // A legacy code page would put a look-alike for a missing letter: a name of another file.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return false;
    out.assign(std::size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.c_str(), -1, &out[0], n, nullptr,
                        utf8 ? nullptr : &lossy);
    out.resize(std::size_t(n - 1));
    return !lossy;
}

// Why a call failed: the errors a player meets most in the very words Linux uses, any other in
// Windows' own.
std::string reason_text(DWORD error) {
    int same = 0;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            same = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
            same = EACCES;
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            same = ENOMEM;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            same = ENOSPC;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            same = ENAMETOOLONG;
            break;
    }
    if (same)
        return std::strerror(same);
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = n ? std::wstring(message, n) : L"";
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    std::string line;
    if (text.empty() || !narrow(text, line))
        line = "Windows error " + std::to_string(error);
    return line;
}

HANDLE handle_of(OsFile file) {
    return reinterpret_cast<HANDLE>(file);
}

// Console control events (Ctrl+C, Ctrl+Break, the console closing, log-off, shut-down) run on a
// thread of their own: they ask the game to stop, as the signals do on Linux. For the last three
// Windows ends the process when the handler returns, so it waits while the game ends in order.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            game_handlers.request(StopReason::interrupt);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            game_handlers.request(StopReason::stop);
            // The process is gone long before, once main has returned; a second short of the
            // deadline, Windows ends it itself.
            Sleep(DWORD(game_handlers.deadline_seconds - 1) * 1000);
            return TRUE;
    }
    return FALSE;
}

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

// A log-off or shut-down reaches a program without a console as window messages: the game is
// asked to stop, as for a console's events.
int on_window_message(HWND, UINT message, WPARAM wparam, LPARAM, int* result) {
    if (message == WM_DESTROY)
        InterlockedExchange(&window_closing, 1);
    if (message == WM_QUERYENDSESSION) {
        *result = TRUE;
        return 0;
    }
    if (message == WM_ENDSESSION && wparam)
        game_handlers.request(StopReason::stop);
    return 1;  // Allegro handles it as ever
}

}  // namespace

// A program without a console has no standard descriptors to fill.
void os_open_standard_files() {}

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
bool os_watch_held_keys(bool*) {
    return false;
}

bool os_key_released(int) {
    return false;
}

void os_stop_watching_keys() {}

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

// Both are in place before Allegro starts: the handler runs on a thread of its own, and the
// window's hook is a pointer Allegro reads once its window exists.
const char* os_catch_stop_requests(const StopHandlers& handlers) {
    game_handlers = handlers;
    if (!SetConsoleCtrlHandler(on_console_event, TRUE))
        return "the console's control events cannot be caught";
    win_set_msg_pre_proc(on_window_message);
    return nullptr;
}

// Allegro's Windows port installs no signal handlers: a crash ends the process as Windows ends
// it, and the console's events go on reaching on_console_event.
void os_drop_library_handlers() {}

// A window on Windows has no connection to a display server that could go away.
void os_catch_display_loss() {}

// The main thread's stack is fixed when the program is linked; no limit of the user's shrinks it.
long long os_stack_limit() {
    return -1;
}

// Allegro's DirectX driver always says why it failed.
DisplayServer os_display_server() {
    return {nullptr, nullptr};
}

Shipping os_shipping() {
    return Shipping::zip_and_setup;
}

const char* os_program_file() {
    return "chromafall.exe";
}

// The program's path as Windows names it, however long, in UTF-16 as the system keeps it.
FolderTrouble os_path_beside_program(const char* name, std::string& path, std::string& reason) {
    std::wstring program(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &program[0], DWORD(program.size()));
        if (n == 0) {
            path = name;
            reason = reason_text(GetLastError());
            return FolderTrouble::unknown;
        }
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::wstring full = program.substr(0, program.find_last_of(L"\\/") + 1) + wide(name);
    if (!narrow(full, path)) {
        path = name;
        return FolderTrouble::code_page;
    }
    return FolderTrouble::none;
}

// Counted as Windows counts it, in UTF-16 units; MAX_PATH counts the terminating null.
PathLimit os_path_limit() {
    return {std::size_t(MAX_PATH - 1), "characters"};
}

std::size_t os_path_length(const std::string& path) {
    return wide(path).size();
}

// The attributes tell a folder from a file; no device or pipe has a name there that could be
// judged before it is opened.
std::string os_path_kind(const char* path, FileKind& kind) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return reason_text(GetLastError());
    kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::directory : FileKind::regular;
    return "";
}

// Others may read the file while it is read here, not write it.
std::string os_open_for_reading(const char* path, OsFile& file) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return reason_text(GetLastError());
    file = reinterpret_cast<OsFile>(handle);
    return "";
}

// Only a file on a disk is a regular file; a console, a pipe or a device is some other kind.
std::string os_open_file_kind(OsFile file, FileKind& kind) {
    if (GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
        kind = FileKind::other;
        return "";
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info))
        return reason_text(GetLastError());
    kind =
        info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::directory : FileKind::regular;
    return "";
}

long os_read_some(OsFile file, unsigned char* into, std::size_t size, std::string& reason) {
    DWORD got = 0;
    if (!ReadFile(handle_of(file), into, DWORD(size), &got, nullptr)) {
        reason = reason_text(GetLastError());
        return -1;
    }
    return long(got);
}

void os_close(OsFile file) {
    CloseHandle(handle_of(file));
}

namespace {

// The checked bytes, read by Allegro's loader straight from memory (our Allegro's
// load_datafile_packfile): no copy of them is ever written to a disk.
struct MemoryFile {
    const FileBytes* bytes;
    std::size_t at;
};

MemoryFile& memory_of(void* userdata) {
    return *static_cast<MemoryFile*>(userdata);
}

int memory_close(void*) {
    return 0;
}

int memory_getc(void* userdata) {
    MemoryFile& file = memory_of(userdata);
    return file.at < file.bytes->size() ? (*file.bytes)[file.at++] : EOF;
}

int memory_ungetc(int c, void* userdata) {
    MemoryFile& file = memory_of(userdata);
    if (file.at == 0 || c == EOF)
        return EOF;
    return (*file.bytes)[--file.at];
}

long memory_read(void* into, long n, void* userdata) {
    MemoryFile& file = memory_of(userdata);
    const std::size_t count = std::min(std::size_t(n < 0 ? 0 : n), file.bytes->size() - file.at);
    std::memcpy(into, file.bytes->data() + file.at, count);
    file.at += count;
    return long(count);
}

int memory_putc(int, void*) {
    return EOF;
}

long memory_write(const void*, long, void*) {
    return 0;
}

// Forward only, as Allegro seeks in a file it reads.
int memory_seek(void* userdata, int offset) {
    MemoryFile& file = memory_of(userdata);
    if (offset < 0 || std::size_t(offset) > file.bytes->size() - file.at)
        return -1;
    file.at += std::size_t(offset);
    return 0;
}

int memory_eof(void* userdata) {
    const MemoryFile& file = memory_of(userdata);
    return file.at >= file.bytes->size();
}

int memory_error(void*) {
    return 0;
}

const PACKFILE_VTABLE memory_vtable = {memory_close, memory_getc, memory_ungetc,
                                       memory_read,  memory_putc, memory_write,
                                       memory_seek,  memory_eof,  memory_error};

}  // namespace

DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble) {
    trouble = LoadTrouble{};
    MemoryFile memory{&bytes, 0};
    PACKFILE* file = pack_fopen_vtable(&memory_vtable, &memory);
    if (!file) {
        trouble.step = LoadTrouble::load;
        trouble.error = ENOMEM;
        return nullptr;
    }
    errno = 0;
    *allegro_errno = 0;
    DATAFILE* data = load_datafile_packfile(file);
    const int error = *allegro_errno ? *allegro_errno : errno;
    pack_fclose(file);
    if (!data) {
        trouble.step = LoadTrouble::load;
        trouble.error = error;
    }
    return data;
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
