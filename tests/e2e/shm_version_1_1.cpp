// Preloaded into the game: the display's MIT-SHM says it is version 1.1, which takes no frame as
// a descriptor, so the game shares its frame as a system segment, as with an older X server.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

// Declared, with C linkage, by <X11/extensions/XShm.h>.
Bool XShmQueryVersion(Display*, int* major, int* minor, Bool* pixmaps) {
    *major = 1;
    *minor = 1;
    *pixmaps = False;
    return True;
}
