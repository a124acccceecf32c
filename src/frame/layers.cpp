#include "frame/layers.h"

#include <cstring>
#include <initializer_list>

#include "frame/window.h"
#include "sys/os.h"

BITMAP* back_buffer = nullptr;
BITMAP* field_layer = nullptr;
BITMAP* clean_layer = nullptr;

namespace {

// What changed is kept as a grid of tiles. A present sends the changed tiles of each row as
// runs, and a run that stands over the same run of the row above grows that one taller, so a
// moving piece costs a couple of copies rather than one per tile. Each copy to a window is a
// pixel conversion and a request to the X server, which is why rectangles are not sent one by
// one. A marked tile whose pixels are what the screen already shows (the counter lines drawn
// again with the same numbers, a rectangle drawn and restored) is not sent at all: `shown`
// keeps the pixels of the last frames sent.
constexpr int tile_w = 32;
constexpr int tile_h = 16;
constexpr int tiles_across = gfx_width / tile_w;
constexpr int tiles_down = gfx_height / tile_h;
// Beyond this many changed tiles one copy of the whole frame is cheaper than the runs.
constexpr int whole_frame_tiles = tiles_across * tiles_down * 3 / 4;

bool changed[tiles_down][tiles_across];
int changed_count = 0;
bool everything_changed = true;  // the first present of the program sends the whole frame
unsigned short shown[gfx_height][gfx_width];  // 16-bit pixels the screen shows

constexpr int tile_bytes = tile_w * sizeof(unsigned short);

// Rectangles up to this many pixels are restored by plain row copies.
constexpr int small_rect_pixels = 256;

// Whether back_buffer is the 640x480 16-bit memory bitmap that `shown` can follow.
bool comparable() {
    return bitmap_color_depth(back_buffer) == 16 && back_buffer->w == gfx_width &&
           back_buffer->h == gfx_height && is_memory_bitmap(back_buffer);
}

const unsigned short* frame_pixels(int y, int x) {
    return reinterpret_cast<const unsigned short*>(back_buffer->line[y]) + x;
}

void remember_whole_frame() {
    for (int y = 0; y < gfx_height; ++y)
        std::memcpy(shown[y], frame_pixels(y, 0), sizeof shown[y]);
}

// Unmarks the tiles whose pixels the screen already shows, and notes the others as shown. Each
// run of marked tiles in a row is compared line by line as a whole; only a line that differs
// is looked at tile by tile.
void drop_unchanged_tiles() {
    for (int ty = 0; ty < tiles_down; ++ty) {
        const int top = ty * tile_h;
        for (int tx = 0; tx < tiles_across; ++tx) {
            if (!changed[ty][tx])
                continue;
            int end = tx + 1;
            while (end < tiles_across && changed[ty][end])
                ++end;
            const int x0 = tx * tile_w;
            const size_t run_bytes = (end - tx) * tile_bytes;
            bool differs[tiles_across] = {};
            int differing = 0;
            for (int y = top; y < top + tile_h && differing < end - tx; ++y) {
                if (std::memcmp(&shown[y][x0], frame_pixels(y, x0), run_bytes) == 0)
                    continue;
                for (int i = tx; i < end; ++i)
                    if (!differs[i] && std::memcmp(&shown[y][i * tile_w],
                                                   frame_pixels(y, i * tile_w), tile_bytes) != 0) {
                        differs[i] = true;
                        ++differing;
                    }
            }
            if (differing > 0)
                for (int y = top; y < top + tile_h; ++y)
                    std::memcpy(&shown[y][x0], frame_pixels(y, x0), run_bytes);
            for (int i = tx; i < end; ++i)
                if (!differs[i]) {
                    changed[ty][i] = false;
                    --changed_count;
                }
            tx = end;
        }
    }
}

void forget_changes() {
    std::memset(changed, 0, sizeof changed);
    changed_count = 0;
    everything_changed = false;
}

// A copied rectangle of back_buffer, tiles [x0, x1) across and [y0, y1) down.
struct Run {
    int x0, x1, y0, y1;
};

void send(const Run& r) {
    blit(back_buffer, screen, r.x0 * tile_w, r.y0 * tile_h, r.x0 * tile_w, r.y0 * tile_h,
         (r.x1 - r.x0) * tile_w, (r.y1 - r.y0) * tile_h);
}

void send_changed_tiles() {
    // Runs still growing downward, from the row above; at most one per two tiles of a row.
    Run open[tiles_across];
    int open_count = 0;
    for (int ty = 0; ty <= tiles_down; ++ty) {
        Run row[tiles_across];
        int row_count = 0;
        for (int tx = 0; ty < tiles_down && tx < tiles_across; ++tx) {
            if (!changed[ty][tx])
                continue;
            int end = tx + 1;
            while (end < tiles_across && changed[ty][end])
                ++end;
            row[row_count++] = {tx, end, ty, ty + 1};
            tx = end;
        }
        // Each open run either goes on in this row with the same columns or is sent now.
        Run still_open[tiles_across];
        int still_count = 0;
        int next_row_run = 0;
        for (int i = 0; i < open_count; ++i) {
            Run r = open[i];
            while (next_row_run < row_count && row[next_row_run].x0 < r.x0)
                still_open[still_count++] = row[next_row_run++];
            if (next_row_run < row_count && row[next_row_run].x0 == r.x0 &&
                row[next_row_run].x1 == r.x1) {
                r.y1 = ty + 1;
                still_open[still_count++] = r;
                ++next_row_run;
            } else {
                send(r);
            }
        }
        while (next_row_run < row_count)
            still_open[still_count++] = row[next_row_run++];
        std::memcpy(open, still_open, sizeof(Run) * still_count);
        open_count = still_count;
    }
}

}  // namespace

void mark_changed(int x, int y, int w, int h) {
    if (everything_changed || w <= 0 || h <= 0)
        return;
    int tx0 = x < 0 ? 0 : x / tile_w;
    int ty0 = y < 0 ? 0 : y / tile_h;
    int tx1 = x + w >= gfx_width ? tiles_across : (x + w - 1) / tile_w + 1;
    int ty1 = y + h >= gfx_height ? tiles_down : (y + h - 1) / tile_h + 1;
    if (x + w <= 0 || y + h <= 0 || tx0 >= tiles_across || ty0 >= tiles_down)
        return;  // wholly outside the frame
    for (int ty = ty0; ty < ty1; ++ty)
        for (int tx = tx0; tx < tx1; ++tx)
            if (!changed[ty][tx]) {
                changed[ty][tx] = true;
                ++changed_count;
            }
    // Most of the frame marked: it all goes, and the marks to come cost nothing more.
    if (changed_count > whole_frame_tiles)
        everything_changed = true;
}

void mark_all_changed() {
    everything_changed = true;
}

// Whether a w x h rectangle at (x, y) lies wholly inside both 16-bit memory layers and their
// clipping, so that it can be copied row by row without Allegro's blit.
bool plain_copy_fits(BITMAP* from, BITMAP* to, int x, int y, int w, int h) {
    for (BITMAP* b : {from, to})
        if (!is_memory_bitmap(b) || bitmap_color_depth(b) != 16 || x < b->cl || y < b->ct ||
            x + w > b->cr || y + h > b->cb)
            return false;
    return w > 0 && h > 0;
}

void restore_rect(int x, int y, int w, int h) {
    // The overlays restore thousands of tiny squares a frame (a particle is 4x4): for those the
    // row copies are much cheaper than a blit, and give the same pixels.
    if (w * h <= small_rect_pixels && plain_copy_fits(field_layer, back_buffer, x, y, w, h)) {
        for (int row = y; row < y + h; ++row)
            std::memcpy(reinterpret_cast<unsigned short*>(back_buffer->line[row]) + x,
                        reinterpret_cast<const unsigned short*>(field_layer->line[row]) + x,
                        w * sizeof(unsigned short));
    } else {
        blit(field_layer, back_buffer, x, y, x, y, w, h);
    }
    mark_changed(x, y, w, h);
}

void draw_block(int x, int y, RLE_SPRITE* sprite) {
    draw_rle_sprite(back_buffer, sprite, x, y);
    mark_changed(x, y, sprite->w, sprite->h);
}

void blit_to_layers(BITMAP* picture, int x, int y) {
    blit(picture, back_buffer, 0, 0, x, y, picture->w, picture->h);
    blit(picture, field_layer, 0, 0, x, y, picture->w, picture->h);
    mark_changed(x, y, picture->w, picture->h);
}

void present_frame() {
    const bool compare = comparable();
    if (compare && everything_changed)
        remember_whole_frame();
    else if (compare)
        drop_unchanged_tiles();
    if (everything_changed || changed_count > whole_frame_tiles)
        blit(back_buffer, screen, 0, 0, 0, 0, gfx_width, gfx_height);
    else if (changed_count > 0)
        send_changed_tiles();
    forget_changes();
    if (!compare)
        everything_changed = true;  // nothing to compare with: every frame goes whole
    os_frame_presented();
}
