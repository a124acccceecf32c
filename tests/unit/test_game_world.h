// What the rule tests of a game share: boards drawn as pictures, block images looked for in a
// layer, a watch on every paced step, and a world with the layers and overlays of a game built.
#pragma once

#include <allegro.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles.h"
#include "effects/popups.h"
#include "frame/layers.h"
#include "frame/text.h"
#include "frame/timers.h"
#include "game/overlays.h"
#include "game/piece.h"
#include "state/state.h"
#include "support/harness.h"

namespace game_test {

// A board as a picture of its lowest rows, top row first, one character per column from
// column 1: '1'..'4' a colour, '.' an empty cell. Shorter rows leave the columns to their right
// empty.
using Rows = std::vector<std::string>;

inline void clear_game_board() {
    for (int n = 0; n <= cell_count; ++n) {
        board[n] = 0;
        marked[n] = 0;
    }
    for (int c = 0; c <= column_count + 1; ++c)
        heights[c] = 0;
    check_count = 0;
}

// Writes the pictured blocks into board and heights and draws them into field_layer and
// back_buffer, as settled blocks stand there in a game.
inline void put_blocks(const Rows& rows) {
    const int levels = static_cast<int>(rows.size());
    for (int r = 0; r < levels; ++r) {
        const int level = levels - r;
        for (int j = 0; j < static_cast<int>(rows[r].size()); ++j) {
            const char ch = rows[r][j];
            if (ch == '.')
                continue;
            const int c = j + 1;
            const int n = cell_at(c, level);
            board[n] = ch - '0';
            if (level > heights[c])
                heights[c] = level;
            draw_rle_sprite(field_layer, block_sprite(board[n]), cell_x(n), cell_y(n));
            draw_rle_sprite(back_buffer, block_sprite(board[n]), cell_x(n), cell_y(n));
        }
    }
}

// The lowest `levels` rows of the board in the same picture, all 13 columns.
inline Rows board_rows(int levels) {
    Rows rows;
    for (int level = levels; level >= 1; --level) {
        std::string row;
        for (int c = 1; c <= column_count; ++c) {
            const int colour = board[cell_at(c, level)];
            row += colour ? static_cast<char>('0' + colour) : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Pads a picture to the whole board, 14 rows of 13 columns, so that it compares with
// board_rows(14).
inline Rows whole_board(const Rows& rows) {
    Rows out(14 - rows.size(), std::string(column_count, '.'));
    for (std::string row : rows) {
        row.resize(column_count, '.');
        out.push_back(row);
    }
    return out;
}

// Whether the opaque pixels of `picture` (the first `rows` of them, all by default) stand in
// `bmp` with the picture's corner at (x, y).
inline bool picture_at(BITMAP* bmp, BITMAP* picture, int x, int y, int rows = -1) {
    const int mask = makecol(255, 0, 255);
    if (rows < 0)
        rows = picture->h;
    for (int py = 0; py < rows; ++py)
        for (int px = 0; px < picture->w; ++px) {
            const int p = getpixel(picture, px, py);
            if (p != mask && getpixel(bmp, x + px, y + py) != p)
                return false;
        }
    return true;
}

// The same for an RLE sprite.
inline bool sprite_at(BITMAP* bmp, RLE_SPRITE* sprite, int x, int y, int rows = -1) {
    BITMAP* probe = create_bitmap(sprite->w, sprite->h);
    clear_to_color(probe, makecol(255, 0, 255));
    draw_rle_sprite(probe, sprite, 0, 0);
    const bool same = picture_at(bmp, probe, x, y, rows);
    destroy_bitmap(probe);
    return same;
}

// Whether the image of a block of `colour` stands with its corner at (x, y) in `bmp`.
inline bool block_at(BITMAP* bmp, int x, int y, int colour) {
    return sprite_at(bmp, block_sprite(colour), x, y);
}

// Whether the rectangle of `bmp` shows the bare playfield of `clean` there.
inline bool bare_at(BITMAP* bmp, BITMAP* clean, int x, int y, int w = tile_size,
                    int h = tile_size) {
    return same_pixels(bmp, clean, x, y, w, h);
}

// Calls `seen(step)` once for each paced step, while that step waits for its tick: the layers
// and the screen then hold what the step left. `step` counts the steps run so far (frames_run).
inline void watch_steps(std::function<void(int)> seen) {
    auto last = std::make_shared<int>(-1);
    test_platform::set_rest_hook([seen, last] {
        const int step = frames_run;
        if (step == *last)
            return;
        *last = step;
        seen(step);
    });
}

// Holds the five game keys as `held` says for this step ("L", "R", "U", "D", "E" for Escape,
// in any combination).
inline void hold_keys(const std::string& held) {
    key[KEY_LEFT] = held.find('L') != std::string::npos ? -1 : 0;
    key[KEY_RIGHT] = held.find('R') != std::string::npos ? -1 : 0;
    key[KEY_UP] = held.find('U') != std::string::npos ? -1 : 0;
    key[KEY_DOWN] = held.find('D') != std::string::npos ? -1 : 0;
    key[KEY_ESC] = held.find('E') != std::string::npos ? -1 : 0;
}

// Calls `keys(step)` at every poll of the keyboard, step 1 being the first poll.
inline void script_keys(std::function<void(int)> keys) {
    auto step = std::make_shared<int>(0);
    test_platform::set_poll_hook([keys, step] { keys(++*step); });
}

// Names the cases of a parameterised test by their `name`.
struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

// The game values a game starts with, as the rules read them.
inline void set_game_values() {
    fall_speed = 340;
    goal_row = 2;
    clock_period = 220;
    mask_color = makecol(255, 0, 255);
    max_height = 0;
    score = 0;
    chain = 1;
    clear_game_board();
}

// The colour of the stand-in burst image: a solid square, so each burst shows as its square.
inline int burst_colour() {
    return makecol(0, 255, 255);
}

// The layers of a game over a patterned playfield (every pixel differs from its neighbours, so
// a misplaced restore shows), a solid burst image, and the overlays built.
class GameWorld : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        set_text_mode(-1);
        set_game_values();
        forget_escape();
        clean_layer = create_bitmap(640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                putpixel(clean_layer, x, y,
                         makecol(64 + ((x * 7) & 63), 64 + ((y * 5) & 63), 64 + ((x + y) & 63)));
        blit(clean_layer, field_layer, 0, 0, 0, 0, 640, 480);
        blit(clean_layer, back_buffer, 0, 0, 0, 0, 640, 480);
        clear_to_color(screen, makecol(0, 0, 0));
        burst_sprite = create_bitmap(tile_size, tile_size);
        clear_to_color(burst_sprite, burst_colour());
        init_overlays();
    }

    void TearDown() override {
        free_overlays();
        destroy_bitmap(burst_sprite);
        destroy_bitmap(clean_layer);
        burst_sprite = nullptr;
        clean_layer = nullptr;
        Headless::TearDown();
    }
};

}  // namespace game_test
