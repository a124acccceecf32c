// Linux: the window on X11, its name, icons and identity, the keys the server itself holds down
// and the order of the key events (whether the window shows: os_linux_waits.cpp).
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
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

// The order of the key events, followed from the window's opening on: each key event and each
// picture of the whole keyboard (KeymapNotify, which the server sends after every FocusIn and
// EnterNotify) is noted as Xlib reads it from the connection, in the server's order. Each press
// reaches the key buffer later, on the driver's input thread or, once the game polls the
// keyboard, on the main thread as it polls: the presses still on their way wait in
// `on_the_way`, oldest first, each with whether it is a new press or a held key's repeat.
// `lock` guards them and `down`.
bool keys_followed = false;   // since the window opened
bool buffer_emptied = false;  // by the first os_follow_key_order()
std::mutex lock;
bool down[KEY_MAX];  // by the server's presses, releases and pictures of the keyboard

struct PressOnItsWay {
    int scancode;
    bool repeat;
};
constexpr int most_on_the_way = 256;  // more than the library's two buffers of 64 can hold
PressOnItsWay on_the_way[most_on_the_way];
int oldest = 0;
int waiting = 0;

int scancode_of(unsigned int x_keycode) {
    if (x_keycode > 255)
        return 0;
    const int k = _xwin.keycode_to_scancode[x_keycode];
    return k > 0 && k < KEY_MAX ? k : 0;
}

// A key pressed or released. Modifier keys never enter the buffer and are not queued.
void note_key(const XEvent& event) {
    const int k = scancode_of(event.xkey.keycode);
    if (k == 0)
        return;
    const std::lock_guard<std::mutex> held(lock);
    if (event.type == KeyRelease) {
        down[k] = false;
        return;
    }
    if (k < KEY_MODIFIERS) {
        if (waiting == most_on_the_way) {  // presses that never reached the buffer, long gone
            oldest = (oldest + 1) % most_on_the_way;
            waiting -= 1;
        }
        on_the_way[(oldest + waiting) % most_on_the_way] = {k, down[k]};
        waiting += 1;
    }
    down[k] = true;
}

// The keyboard as the window gets the focus or the pointer: a key let go while another window
// had the focus sent its release there, and one pressed there is held.
void note_keyboard(const XEvent& event) {
    bool now[KEY_MAX] = {false};
    for (unsigned int code = 8; code < 256; ++code)
        if (event.xkeymap.key_vector[code / 8] & (1 << (code % 8)))
            now[scancode_of(code)] = true;
    const std::lock_guard<std::mutex> held(lock);
    for (int k = 1; k < KEY_MAX; ++k)
        down[k] = now[k];
}

// Each press as it enters the key buffer, in the order of the presses: 0 keeps it out. It is
// the oldest press of its key still on its way; older ones of other keys never reached the
// buffer (a key the input method took, Pause's second press) and are let go.
int on_buffered_key(int value) {
    const int k = value >> 8;
    const std::lock_guard<std::mutex> held(lock);
    for (int i = 0; i < waiting; ++i) {
        const PressOnItsWay press = on_the_way[(oldest + i) % most_on_the_way];
        if (press.scancode != k)
            continue;
        oldest = (oldest + i + 1) % most_on_the_way;
        waiting -= i + 1;
        return press.repeat ? 0 : value;
    }
    return value;
}

// With the driver's lock held, once the window is open: the keys down now are held, and the
// window asks for the pictures of the keyboard.
void follow_keys(Display* display, Window window) {
    bool keyboard[KEY_MAX];
    os_keys_down(keyboard);
    {
        const std::lock_guard<std::mutex> held(lock);
        for (int k = 0; k < KEY_MAX; ++k)
            down[k] = keyboard[k];
        waiting = 0;
    }
    os_linux::note_events(display, KeyPress, note_key);
    os_linux::note_events(display, KeyRelease, note_key);
    os_linux::note_events(display, KeymapNotify, note_keyboard);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | KeymapStateMask);
    keyboard_callback = on_buffered_key;
    keys_followed = true;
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
    // The driver's depth reads 8 also when it could not ask the server (a display going away):
    // the screen's own depth, known since the connection opened, says whether it is 8 bits.
    XLOCK();
    Display* display = _xwin.display;
    const Visual* visual = display && DefaultDepth(display, DefaultScreen(display)) == 8
                               ? DefaultVisual(display, DefaultScreen(display))
                               : nullptr;
    const int kind = visual ? visual->c_class : PseudoColor;
    XUNLOCK();
    return kind == TrueColor ? "its 8-bit visual is TrueColor, whose colours are fixed" : nullptr;
}

bool os_follow_key_order() {
    if (!keys_followed)
        return false;
    if (!buffer_emptied) {
        clear_keybuf();
        buffer_emptied = true;
    }
    return true;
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
        // With a held key's repeats made of presses alone, the order of the key events tells
        // a repeat from a new press; without, each repeat is a release and a press, which the
        // driver tells apart only when it reads both at once.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        if (supported == True)
            follow_keys(display, window);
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
