// Linux: the window on X11, its name, icons and identity, and the keys the server itself holds
// down (whether it shows: os_linux_background.cpp).
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "sys/allegro_private.h"
#include "sys/os_linux.h"
// The window's icons, drawn at build time as the desktop icons are: window_icon_xpm, the picture
// Allegro gives the window (X11's old two-colour-mask kind), and window_icon_argb, the
// full-colour _NET_WM_ICON property.
#include "window_icon.h"

namespace {

// The window's WM_CLASS: the instance name and the class, which the desktop entry's
// StartupWMClass names.
constexpr const char* wm_instance = "chromafall";
constexpr const char* wm_class = CHROMAFALL_WM_CLASS;

// Whether the server makes a held key's repeats of presses alone (XKB's detectable auto-repeat):
// without it each repeat is a release and a press, which the driver tells apart only when it
// reads both at once.
std::atomic<bool> repeats_are_presses{false};

// The keys held over, while a watch stands: whether each one's release has come, and how many of
// its presses before that are still to be kept out of the key buffer.
std::atomic<bool> watching{false};
std::atomic<bool> held_keys[KEY_MAX];
std::atomic<bool> released_keys[KEY_MAX];
std::atomic<int> repeats_to_drop[KEY_MAX];

// Each key event of the server, as the driver reads it, before it presses or releases the key
// (the driver's input thread, under its lock). The releases the driver makes up when the focus
// leaves do not come here.
void on_server_key(int pressed, int x_keycode) {
    if (!watching || x_keycode < 0 || x_keycode > 255)
        return;
    const int k = _xwin.keycode_to_scancode[x_keycode];
    if (k <= 0 || k >= KEY_MAX || !held_keys[k] || released_keys[k])
        return;
    if (pressed)
        repeats_to_drop[k] += 1;
    else
        released_keys[k] = true;
}

// Each press as it enters the key buffer, in the order of the presses: 0 keeps it out.
int on_buffered_key(int value) {
    const int k = value >> 8;
    if (k <= 0 || k >= KEY_MAX)
        return value;
    int left = repeats_to_drop[k];
    while (left > 0)
        if (repeats_to_drop[k].compare_exchange_weak(left, left - 1))
            return 0;
    return value;
}

}  // namespace

StartFile os_window_authority() {
    if (const char* named = std::getenv("XAUTHORITY"); named && *named)
        return {named, "the X authority"};
    if (const char* home = std::getenv("HOME"); home && *home)
        return {std::string(home) + "/.Xauthority", "the X authority"};
    return {"", "the X authority"};
}

int os_window_driver() {
    return GFX_AUTODETECT_WINDOWED;  // a window, whatever X11 offers
}

// Allegro's X11 driver copies a 16-bit screen into a 15-bit window as if it were 15-bit and into
// an 8-bit one as black.
int os_screen_depth(int desktop) {
    return desktop == 8 || desktop == 15 ? desktop : 16;
}

// The driver draws an 8-bit screen through a palette it sets in the display's colour map: on an
// 8-bit TrueColor visual, whose colours are fixed, it shows other colours than the palette's.
const char* os_screen_colour_trouble(int desktop) {
    if (desktop != 8)
        return nullptr;
    XLOCK();
    const Visual* visual =
        _xwin.display ? DefaultVisual(_xwin.display, DefaultScreen(_xwin.display)) : nullptr;
    const int kind = visual ? visual->c_class : PseudoColor;
    XUNLOCK();
    return kind == TrueColor ? "its 8-bit visual is TrueColor, whose colours are fixed" : nullptr;
}

// The keys are noted, the buffer emptied and the watch begun under the driver's lock, which its
// input thread holds while it hands on the server's key events: no event comes in between.
bool os_watch_held_keys(bool* held) {
    if (!repeats_are_presses)
        return false;
    XLOCK();
    if (watching) {
        for (int k = 0; k < KEY_MAX; ++k)
            held[k] = held_keys[k] && !released_keys[k];
        XUNLOCK();
        return true;
    }
    clear_keybuf();  // which takes in the key events read so far
    bool down[KEY_MAX];
    os_keys_down(down);
    for (int k = 0; k < KEY_MAX; ++k) {
        held[k] = key[k] != 0 || down[k];
        held_keys[k] = held[k];
        released_keys[k] = false;
        repeats_to_drop[k] = 0;
    }
    keyboard_callback = on_buffered_key;
    _xwin_keyboard_callback = on_server_key;
    watching = true;
    XUNLOCK();
    return true;
}

bool os_key_released(int scancode) {
    return scancode > 0 && scancode < KEY_MAX && released_keys[scancode];
}

void os_stop_watching_keys() {
    XLOCK();
    watching = false;
    _xwin_keyboard_callback = nullptr;
    keyboard_callback = nullptr;
    XUNLOCK();
}

// The X server's own key state, read through the driver's table from X key codes to Allegro's.
void os_keys_down(bool* down) {
    for (int k = 0; k < KEY_MAX; ++k)
        down[k] = false;
    char keys[32] = {0};
    XLOCK();
    if (_xwin.display)
        XQueryKeymap(_xwin.display, keys);
    XUNLOCK();
    for (int code = 0; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        const int scancode = _xwin.keycode_to_scancode[code];
        if (scancode > 0 && scancode < KEY_MAX)
            down[scancode] = true;
    }
}

void os_prepare_window() {
    xwin_set_window_name(wm_instance, wm_class);
    // Allegro reads the picture again whenever it opens a window, and writes none of it.
    allegro_icon = const_cast<char**>(window_icon_xpm);
}

void os_window_opened() {
    XLOCK();
    Display* display = _xwin.display;
    const Window window = _xwin.wm_window != None ? _xwin.wm_window : _xwin.window;
    if (display) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        repeats_are_presses = supported == True;
    }
    if (display && window != None) {
        const unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        // A process id means something only with the machine it runs on.
        char host[256] = "";
        if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
            char* names[] = {host};
            XTextProperty text;
            if (XStringListToTextProperty(names, 1, &text)) {
                XSetWMClientMachine(display, window, &text);
                XFree(text.value);
            }
        }
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL,
                        32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(window_icon_argb),
                        static_cast<int>(sizeof window_icon_argb / sizeof window_icon_argb[0]));
        XFlush(display);
    }
    XUNLOCK();
    os_linux::background_window_opened();
}
