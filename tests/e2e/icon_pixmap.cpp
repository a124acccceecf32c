// Writes the icon a window gives through its WM_HINTS, its pixmap and mask, as a PAM picture
// (RGB_ALPHA: opacity 255 where the mask is set, 0 elsewhere). Usage: icon_pixmap WINDOW-ID FILE
// (on $DISPLAY). Exit code 1 when the window has no such icon.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The 8-bit value of the channel `mask` selects from a pixel of a true-colour visual.
unsigned channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit, so the loop below would never find where the channel starts.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    // The largest value the channel can hold, which must come out as 255. With mask 0xf800 the
    // shift is 11 and top is 31, so pixel 0x8000 gives 16 * 255 / 31 = 131, rounded down.
    const unsigned long top = mask >> shift;
    return static_cast<unsigned>((pixel & mask) >> shift) * 255 / top;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW-ID FILE\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    // Base 0 takes the id in decimal or, with 0x in front, in hexadecimal.
    const Window window = std::strtoul(argv[1], &end, 0);
    // An empty argument leaves end on its terminator too, so it needs a test of its own.
    if (*argv[1] == '\0' || *end != '\0' || window == 0) {
        std::fprintf(stderr, "icon_pixmap: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "icon_pixmap: cannot open the display\n");
        return 1;
    }
    XWMHints* hints = XGetWMHints(display, window);
    // The flags say which fields the window filled in; icon_pixmap means nothing without its bit.
    if (!hints || !(hints->flags & IconPixmapHint)) {
        std::fprintf(stderr, "icon_pixmap: the window gives no icon pixmap\n");
        return 1;
    }
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(display, hints->icon_pixmap, &root, &x, &y, &width, &height, &border, &depth);
    XImage* picture =
        XGetImage(display, hints->icon_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    // The mask is one bit deep, so a single plane is read. It is taken at the pixmap's size so
    // that the same px and py address both images.
    XImage* mask = (hints->flags & IconMaskHint)
                       ? XGetImage(display, hints->icon_mask, 0, 0, width, height, 1, XYPixmap)
                       : nullptr;
    if (!picture) {
        std::fprintf(stderr, "icon_pixmap: cannot read the icon pixmap\n");
        return 1;
    }
    // A pixmap carries no visual, so the default one's channel masks are used to split its pixels;
    // that holds for a pixmap made for that visual.
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    std::vector<unsigned char> pixels;
    for (unsigned py = 0; py < height; ++py)
        for (unsigned px = 0; px < width; ++px) {
            // Rows run from the top and pixels from the left, four bytes each, the order the
            // RGB_ALPHA tuples of the file need.
            const unsigned long p = XGetPixel(picture, int(px), int(py));
            pixels.push_back(static_cast<unsigned char>(channel(p, visual->red_mask)));
            pixels.push_back(static_cast<unsigned char>(channel(p, visual->green_mask)));
            pixels.push_back(static_cast<unsigned char>(channel(p, visual->blue_mask)));
            // Without a mask the whole icon is opaque.
            pixels.push_back(!mask || XGetPixel(mask, int(px), int(py)) ? 255 : 0);
        }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror("icon_pixmap");
        return 1;
    }
    std::fprintf(file, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 width, height);
    const bool written = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    // fclose comes first in the test so that the file is closed even after a short write; buffered
    // bytes may also fail only then.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "icon_pixmap: cannot write %s\n", argv[2]);
        return 1;
    }
    XDestroyImage(picture);
    if (mask)
        XDestroyImage(mask);
    XFree(hints);
    XCloseDisplay(display);
    return 0;
}
