// The artwork as a player sees it, measured on the built "ku32.dat": blocks that stay apart for
// every kind of colour vision, a playfield on which the counter lines and the white sparks read,
// panel frames that join without seams, and a clock that runs down.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/game_data.h"
#include "game/play.h"
#include "test_game_world.h"

namespace {

// --- Colour science -----------------------------------------------------------------------

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 linear_rgb(double r, double g, double b) {  // from sRGB channel values, 0..255
    auto lin = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return {lin(r), lin(g), lin(b)};
}

// Relative luminance of a colour given in linear RGB.
double luminance(const Vec3& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// WCAG contrast ratio of two colours given in linear RGB.
double contrast(const Vec3& a, const Vec3& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// CIELAB (D65 white) of a colour given in linear sRGB.
Vec3 lab(const Vec3& c) {
    const double x = 0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2];
    const double y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
    const double z = 0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2];
    auto f = [](double v) {
        return v > 216.0 / 24389.0 ? std::cbrt(v) : (24389.0 / 27.0 * v + 16.0) / 116.0;
    };
    const double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double delta_e76(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// Colour-vision simulations of Machado, Oliveira and Fernandes (2009) at severity 1: their
// published 3x3 matrices, applied to linear RGB and clamped to the gamut.
struct Vision {
    const char* name;
    Mat3 m;
};
const Vision visions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
};

Vec3 simulate(const Mat3& m, const Vec3& c) {
    Vec3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2], 0.0, 1.0);
    return out;
}

// --- The blocks' faces --------------------------------------------------------------------

// The face of a block: the 20x20 square at (6, 6) inside its one-pixel rim and five-pixel
// bevel. Its mean colour is the mean of its pixels' sRGB channels.
constexpr int face_x = 6, face_size = 20, face_pixels = face_size * face_size;

struct Face {
    std::vector<Rgb> pixels;  // row by row
    Vec3 mean_linear;         // the mean colour, decoded to linear RGB
};

Face face_of(int colour) {
    const RLE_SPRITE* sprite = block_sprite(colour);  // as the game finds it
    BITMAP* bmp = create_bitmap(sprite->w, sprite->h);
    clear_to_color(bmp, makecol(255, 0, 255));
    draw_rle_sprite(bmp, sprite, 0, 0);
    Face face;
    double r = 0, g = 0, b = 0;
    for (int y = face_x; y < face_x + face_size; ++y)
        for (int x = face_x; x < face_x + face_size; ++x) {
            const Rgb p = pixel_rgb(bmp, x, y);
            face.pixels.push_back(p);
            r += p.r, g += p.g, b += p.b;
        }
    destroy_bitmap(bmp);
    face.mean_linear = linear_rgb(r / face_pixels, g / face_pixels, b / face_pixels);
    return face;
}

// The symbol mask of a face: the pixels whose luminance lies farther from the face's median
// luminance than half the face's luminance range. The body of the face, with its gentle
// shading, stays near the median; a symbol drawn lighter or darker than the body stands out.
std::vector<bool> symbol_mask(const Face& face) {
    std::vector<double> y;
    for (const Rgb& p : face.pixels)
        y.push_back(luminance(linear_rgb(p.r, p.g, p.b)));
    std::vector<double> sorted = y;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double half_range = (sorted.back() - sorted.front()) / 2;
    std::vector<bool> mask;
    for (double v : y)
        mask.push_back(std::fabs(v - median) > half_range);
    return mask;
}

class Artwork : public Headless {};

TEST_F(Artwork, BlockColoursStayApartForEveryColourVision) {
    Face faces[5];
    for (int c = 1; c <= 4; ++c)
        faces[c] = face_of(c);
    for (const Vision& v : visions) {
        double least = 1e9;
        int least_a = 0, least_b = 0;
        for (int a = 1; a <= 4; ++a)
            for (int b = a + 1; b <= 4; ++b) {
                const double d = delta_e76(lab(simulate(v.m, faces[a].mean_linear)),
                                           lab(simulate(v.m, faces[b].mean_linear)));
                EXPECT_GE(d, 30.0) << v.name << ": colours " << a << " and " << b;
                if (d < least)
                    least = d, least_a = a, least_b = b;
            }
        std::printf("[ figures  ] %s: least deltaE %.1f, colours %d and %d\n", v.name, least,
                    least_a, least_b);
    }
}

TEST_F(Artwork, EveryColourHasASymbolOfItsOwn) {
    std::vector<bool> masks[5];
    for (int c = 1; c <= 4; ++c) {
        masks[c] = symbol_mask(face_of(c));
        const int on = static_cast<int>(std::count(masks[c].begin(), masks[c].end(), true));
        EXPECT_GE(on, face_pixels / 10) << "colour " << c << " shows no symbol";
    }
    int least = face_pixels;
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b) {
            int differ = 0;
            for (int i = 0; i < face_pixels; ++i)
                differ += masks[a][i] != masks[b][i];
            EXPECT_GE(differ * 100, 15 * face_pixels) << "colours " << a << " and " << b;
            least = std::min(least, differ);
        }
    std::printf("[ figures  ] least symbol difference: %d of %d face pixels (%.1f%%)\n", least,
                face_pixels, 100.0 * least / face_pixels);
}

// --- The composed playfield ---------------------------------------------------------------

// The playfield as a real game's set-up composes it in field_layer, before the first piece
// moves.
class Playfield : public Headless {
   protected:
    void SetUp() override {
        Headless::SetUp();
        field = create_bitmap(640, 480);
        game_test::script_keys([this](int poll) {
            if (poll == 1)
                blit(field_layer, field, 0, 0, 0, 0, 640, 480);
            game_test::hold_keys("E");
        });
        play_game();
    }
    void TearDown() override {
        destroy_bitmap(field);
        Headless::TearDown();
    }

    // The mean colour of a rectangle, in linear RGB.
    Vec3 mean_colour(int x, int y, int w, int h) const {
        double r = 0, g = 0, b = 0;
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px) {
                const Rgb p = pixel_rgb(field, px, py);
                r += p.r, g += p.g, b += p.b;
            }
        const double n = double(w) * h;
        return linear_rgb(r / n, g / n, b / n);
    }

    BITMAP* field = nullptr;
};

TEST_F(Playfield, CounterLinesAndWhiteSparksStandOutFromTheBoard) {
    // The counter lines are drawn in the pixel value 1: blue 1 of 31 in the window's 16-bit
    // layout, that is sRGB (0, 0, 8).
    const Vec3 counter = linear_rgb(0, 0, 8), white = linear_rgb(255, 255, 255);
    struct Area {
        const char* name;
        int x, y, w, h;
        Vec3 against;
    };
    const Area areas[] = {
        {"under the RPS line", 1, 12, 200, 8, counter},
        {"under the FPS line", 1, 32, 200, 8, counter},
        {"white on the board", 32, 0, 416, 448, white},
    };
    for (const Area& a : areas) {
        const double ratio = contrast(a.against, mean_colour(a.x, a.y, a.w, a.h));
        EXPECT_GE(ratio, 3.0) << a.name;
        std::printf("[ figures  ] contrast %s: %.2f\n", a.name, ratio);
    }
}

// Beside the board, the board well holds only the labels of the preview and the two panels: each is
// there, none lies where the preview, a frame or a panel is drawn, and all show in the
// composed playfield.
TEST_F(Playfield, PanelLabelsStandWhereNothingCoversThem) {
    BITMAP* well = create_bitmap(640, 480);
    clear_to_color(well, makecol(255, 0, 255));
    draw_rle_sprite(well, data_rle(obj_board_well), 0, 0);
    struct Box {
        int x, y, w, h;
        bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    const Box board_and_rim = {24, 0, 432, 456};
    const Box taken[] = {{512, 32, 32, 7 * 32}, {496, 272, 128, 64}, {496, 400, 128, 64}};
    const Box labels[] = {{496, 0, 64, 32}, {496, 256, 128, 16}, {496, 336, 128, 64}};
    int in_label[3] = {0, 0, 0};
    int covered = 0, misplaced = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int p = getpixel(well, x, y);
            if (p == makecol(255, 0, 255) || board_and_rim.holds(x, y))
                continue;
            for (const Box& b : taken)
                misplaced += b.holds(x, y);
            for (int i = 0; i < 3; ++i)
                in_label[i] += labels[i].holds(x, y);
            covered += getpixel(field, x, y) != p;
        }
    destroy_bitmap(well);
    EXPECT_EQ(misplaced, 0) << "pixels of the board well under the preview or a panel";
    EXPECT_EQ(covered, 0) << "pixels of the board well drawn over at set-up";
    const char* const names[] = {"preview", "score panel", "clock panel"};
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(in_label[i], 40) << "no label for the " << names[i];
}

// Across every join of two frame pieces the two facing pixels match, around both panels.
TEST_F(Playfield, PanelFramesJoinWithoutSeams) {
    struct Join {
        int x, y, dx, dy;  // the pixel after the join, and the step back across it
    };
    std::vector<Join> joins;
    for (int top : {288, 416}) {
        for (int x : {512, 544, 576, 608})
            for (int band : {top - 16, top + 32})
                for (int y = band; y < band + 16; ++y)
                    joins.push_back({x, y, -1, 0});
        for (int x0 : {496, 608})
            for (int y : {top, top + 32})
                for (int x = x0; x < x0 + 16; ++x)
                    joins.push_back({x, y, 0, -1});
    }
    int worst = 0;
    for (const Join& j : joins) {
        const Rgb a = pixel_rgb(field, j.x, j.y), b = pixel_rgb(field, j.x + j.dx, j.y + j.dy);
        const int step = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        worst = std::max(worst, step);
        EXPECT_LE(step, 12) << "seam between (" << j.x + j.dx << ", " << j.y + j.dy << ") " << b
                            << " and (" << j.x << ", " << j.y << ") " << a;
    }
}

// The clock's gauge darkens as it drains: each stage's mean luminance lies below the one
// before, from the start picture to the end picture.
TEST_F(Artwork, ClockStagesDarkenTowardsTheEndPicture) {
    auto mean_luminance = [](BITMAP* stage) {
        double sum = 0;
        for (int y = 0; y < stage->h; ++y)
            for (int x = 0; x < stage->w; ++x) {
                const Rgb p = pixel_rgb(stage, x, y);
                sum += luminance(linear_rgb(p.r, p.g, p.b));
            }
        return sum / (stage->w * stage->h);
    };
    for (int n = obj_clock_start; n < obj_clock_end; ++n)
        EXPECT_LT(mean_luminance(data_bitmap(n + 1)), mean_luminance(data_bitmap(n)))
            << "objects " << n << " and " << n + 1;
}

}  // namespace
