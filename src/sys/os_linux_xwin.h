// What os_linux.cpp reaches inside Allegro's X11 driver beyond <xalleg.h>.
#pragma once

// The picture the driver makes a new window's icon from: XPM data, a list of strings as an .xpm
// file holds them. The library defines it, pointing to its own picture; no header it installs
// declares it.
extern "C" void* allegro_icon;

// Xlib's hook on the conversion of an event of one type from the wire (Xlibint.h, which is not
// for programs): the game notes the events that can change whether its window is seen.
#include <X11/Xproto.h>
extern "C" Bool (*XESetWireToEvent(Display* display, int event_number,
                                   Bool (*proc)(Display*, XEvent*, xEvent*)))(Display*, XEvent*,
                                                                              xEvent*);
