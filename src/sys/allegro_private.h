// What the Linux files reach inside Allegro's X11 driver beyond its documented calls, in one
// place. Each name below is the library's own and may change in any release: the build stops
// when Allegro is not the version these were read from, and each use is to be read again in the
// new version's X11 driver (src/x/) before the numbers here move.
//
// Checked against Allegro 4.4.3 (Debian's 2:4.4.3.1, bookworm and trixie), src/x/xwin.c,
// xgfxdrv.c and xkeyboard.c:
// - <xalleg.h>, which brings allegro/internal/aintern.h and allegro/platform/aintunix.h.
// - _xwin (struct _xwin_type): the driver's X state, read, never written:
//   .display            the driver's connection (os_linux_frame, os_linux_window,
//                       os_linux_background: the connection its manager watches);
//   .window, .wm_window the drawn window and the one the desktop manages, when apart
//                       (os_linux_window: the window's identity; os_linux_waits: whether it
//                       shows);
//   .keycode_to_scancode the driver's table from X key codes to Allegro's (os_keys_down, the
//                       order of the keys).
// - XLOCK() and XUNLOCK() (aintunix.h, over _unix_lock_mutex and _xwin.mutex): the driver's lock,
//   held around every call of ours on its connection, as the driver's own calls hold it.
// - xwin_set_window_name (xalleg.h): the WM_CLASS the driver gives the windows it makes next.
// - The order of the keys (os_linux_window): the driver selects the key and focus events on
//   .wm_window (and the game adds KeymapStateMask there) and takes .keycode_to_scancode for each
//   key event it reads; each press it reads then reaches the key buffer, and keyboard_callback,
//   in the order the server sent them: at once on its input thread, or, once poll_keyboard has
//   been called, at the main thread's next poll; modifier keys never do. It hands on every key
//   event it reads except a release followed by a press of the same key at the same time (a
//   repeat where the server makes repeats of both).
// - allegro_icon: the XPM picture the driver makes each new window's icon from; the library
//   defines it and no header declares it.
// - How the driver makes its shared frame, which os_linux_frame.cpp stands in for: in
//   set_gfx_mode it calls shmget(IPC_PRIVATE, size, IPC_CREAT | 0777), shmat(id, 0, 0),
//   XShmAttach and XSync, in that order from one thread; it lets the frame go with XShmDetach,
//   shmdt and shmctl(IPC_RMID) when the mode ends or fails. It tries shared memory only when
//   DISPLAY starts with ":" or "unix:".
// - The background manager (aintunix.h: struct bg_manager, bg_func; src/unix/uthreads.c,
//   src/x/xsystem.c), which os_linux_background.cpp stands in for: the X11 system driver sets
//   _unix_bg_man = &_bg_man_pthreads, an exported object the program's own definition takes the
//   place of (the library reaches it through its global offset table), then calls init, and
//   register_func(its input handler, which calls _xwin_handle_input: XSync, then the events
//   already queued, at most X_MAX_EVENTS of them); multi_threaded set makes the driver create
//   _xwin.mutex, which XLOCK takes. It calls unregister_func before it closes the display and exit
//   after; a handler may call unregister_func from inside its own run (the close of the window
//   ending the program). disable_interrupts and enable_interrupts nest; while disabled, no
//   handler runs. The library's own manager runs every handler each 10 ms from a thread that
//   wakes each millisecond.
// - _xwin.window and _xwin.wm_window carry StructureNotifyMask (the driver's create_window):
//   their Map, Unmap and Reparent events come on the driver's connection, and the driver's handler
//   drops them; os_linux_waits adds VisibilityChangeMask to .window's mask, whose events the
//   handler drops as well.
#pragma once

#include <allegro.h>

#if ALLEGRO_VERSION != 4 || ALLEGRO_SUB_VERSION != 4 || ALLEGRO_WIP_VERSION != 3
#error "Allegro is not 4.4.3: read each name of src/sys/allegro_private.h again in its X11 driver"
#endif

#include <xalleg.h>

extern "C" void* allegro_icon;
