// Windows: the stop requests from outside (the console's control events, the session's end) and
// the handlers the game gives for them.
#include <allegro.h>
#include <winalleg.h>  // Windows' own header, the way Allegro wants it: after allegro.h

#include "sys/os.h"
#include "sys/os_windows.h"

namespace {

// What the game does with stop requests; set once, before the first can come.
StopHandlers game_handlers{};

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
    if (message == WM_DESTROY)
        os_windows::window_closing_starts();
    if (message == WM_QUERYENDSESSION) {
        *result = TRUE;
        return 0;
    }
    if (message == WM_ENDSESSION && wparam)
        game_handlers.request(StopReason::stop);
    return 1;  // Allegro handles it as ever
}

}  // namespace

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
