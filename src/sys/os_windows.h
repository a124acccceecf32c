// What the Windows files give each other beyond os.h: the word that the game's window closes.
#pragma once

namespace os_windows {

// os_windows_window.cpp: the game's window starts to close, by its own DestroyWindow (its
// WM_DESTROY): the watch on its X window stops looking.
void window_closing_starts();

}  // namespace os_windows
