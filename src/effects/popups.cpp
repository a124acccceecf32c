/*
 * Keeps a linked list of number pictures that rise a little at each update and are freed once
 * above the window. Each node owns its bitmap, so the two are released together.
 */
#include "effects/popups.h"

#include "frame/layers.h"
#include "frame/text.h"
#include "state/state.h"
#include "sys/os.h"

Popup* popups = nullptr;

namespace {

void release(Popup* p) {
    destroy_bitmap(p->image);
    os_free(p);
}

}  // namespace

void add_popup(int x, int y, int points) {
    Popup* p = static_cast<Popup*>(os_malloc(sizeof(Popup)));
    if (!p)
        return;
    // Both allocations come before the list is touched, so a failure just means no popup.
    BITMAP* image = os_create_bitmap(popup_width, popup_height);
    if (!image) {
        os_free(p);
        return;
    }
    clear_to_color(image, mask_color);
    print_text_centre(image, popup_width / 2, 0, makecol(255, 255, 255), "%i", points);
    p->image = image;
    // Centred on the cleared cell.
    p->x = x + tile_size / 2 - popup_width / 2;
    // With a 32-pixel tile the picture starts 4 pixels right of and 12 below the cell's corner.
    p->y = y + tile_size / 2 - popup_height / 2;
    p->next = popups;
    popups = p;
}

void clear_popups() {
    popups = nullptr;
}

void update_popups() {
    // link holds the address of the pointer that leads to p, so the head and later nodes are
    // unlinked alike.
    Popup** link = &popups;
    while (*link) {
        Popup* p = *link;
        p->y -= tile_size / 16;
        if (p->y < -tile_size) {
            *link = p->next;
            release(p);
        } else {
            link = &p->next;
        }
    }
}

void draw_popups() {
    for (Popup* p = popups; p; p = p->next) {
        masked_blit(p->image, back_buffer, 0, 0, p->x, p->y, popup_width, popup_height);
        mark_changed(p->x, p->y, popup_width, popup_height);
    }
}

void erase_popups() {
    for (Popup* p = popups; p; p = p->next)
        restore_rect(p->x, p->y, popup_width, popup_height);
}

void free_popups() {
    while (popups) {
        Popup* next = popups->next;
        release(popups);
        popups = next;
    }
}
