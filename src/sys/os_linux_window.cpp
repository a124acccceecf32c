// Linux: the window on X11, its name, icons and identity, and the keys the server itself holds
// down (whether it shows: os_linux_background.cpp).
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sys/os.h"
// After <allegro.h>, which os.h includes.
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
