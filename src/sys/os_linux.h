// What the Linux system's files tell each other.
#pragma once

// The background manager (os_linux_background.cpp): a stop request has come, and a sleeper on
// the hidden window wakes for it.
void background_stop_requested();
// The window is open: the manager notes the display's events that can change whether it is seen.
void background_window_opened();
