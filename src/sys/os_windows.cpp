// Windows: Allegro's windowed DirectX driver (its icon a resource of the program), console
// control events and the end of a session, Win32 files, a private temporary copy for the loader,
// and a message box.
//
// The program's narrow strings are in the active code page, which the manifest makes UTF-8:
// Allegro hands back the program's path in it, so every name goes through CP_ACP.
#include <allegro.h>
#include <winalleg.h>  // Windows' own header, the way Allegro wants it: after allegro.h

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// A log-off or shut-down reaches a program without a console as window messages: the game is
// asked to stop, as for a console's events.
int on_window_message(HWND, UINT message, WPARAM wparam, LPARAM, int* result) {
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

std::string os_start_problem() {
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

int os_set_window_mode(int width, int height) {
    return set_gfx_mode(os_window_driver(), width, height, 0, 0);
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

// Windows reads nothing more from the window itself.
void os_window_opened() {}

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

// Allegro loads only by name. It is handed the very bytes that were checked, in a new file of
// the user's temporary folder that this process holds open for writing while Allegro reads it:
// no other may write it meanwhile (the share mode), and it is deleted once loaded.
DATAFILE* os_load_datafile_bytes(const FileBytes& bytes, LoadTrouble& trouble) {
    trouble = LoadTrouble{};
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        trouble.step = LoadTrouble::copy;
        trouble.reason = reason_text(GetLastError());
        return nullptr;
    }
    std::wstring name;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; attempt++) {
        name = std::wstring(folder) + L"chromafall-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(GetTickCount() + DWORD(attempt)) + L".dat";
        file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        trouble.step = LoadTrouble::copy;
        trouble.reason = reason_text(error);
        return nullptr;
    }
    DATAFILE* data = nullptr;
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file, bytes.data() + done, want, &put, nullptr) || put == 0)
            break;
        done += put;
    }
    std::string narrow_name;
    if (done < bytes.size()) {
        trouble.step = LoadTrouble::copy;
        trouble.reason = reason_text(GetLastError());
    } else if (!narrow(name, narrow_name)) {
        // Only without the UTF-8 code page (Windows before 10 1903): the folder's 8.3 name.
        wchar_t short_name[MAX_PATH + 1];
        const DWORD n = GetShortPathNameW(name.c_str(), short_name, MAX_PATH + 1);
        if (n == 0 || n > MAX_PATH || !narrow(short_name, narrow_name)) {
            trouble.step = LoadTrouble::copy;
            trouble.reason = "the temporary folder's name does not fit the system's code page";
        }
    }
    if (trouble.step == LoadTrouble::none) {
        errno = 0;
        data = load_datafile(narrow_name.c_str());
        if (!data) {
            trouble.step = LoadTrouble::load;
            trouble.error = errno;
        }
    }
    CloseHandle(file);
    DeleteFileW(name.c_str());
    return data;
}

// A program without a console shows the line in a box; it goes to stderr as well, for whoever
// started the game from a console or a script. The wide text has a buffer of its own, so that
// nothing is allocated when memory has run out.
void os_report_error(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    static wchar_t text[4096];
    if (MultiByteToWideChar(CP_ACP, 0, line, -1, text, int(sizeof text / sizeof text[0])) <= 0) {
        // Too long for the box, or not in the code page: the first part, letter by letter.
        std::size_t i = 0;
        for (; line[i] && i + 1 < sizeof text / sizeof text[0]; ++i)
            text[i] = static_cast<unsigned char>(line[i]) < 128 ? wchar_t(line[i]) : L'?';
        text[i] = L'\0';
    }
    MessageBoxW(nullptr, text, L"Chromafall", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
