// What os_linux.cpp reaches inside Allegro's X11 driver beyond <xalleg.h>.
#pragma once

// The picture the driver makes a new window's icon from: XPM data, a list of strings as an .xpm
// file holds them. The library defines it, pointing to its own picture; no header it installs
// declares it.
extern "C" void* allegro_icon;
