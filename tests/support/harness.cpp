/*
 * Sets up one Allegro world per test binary and returns the shared counters, stop request and keys
 * to a known state around each test. The bitmaps and datafile outlive single tests, so what a test
 * draws stays until something redraws it. The pixel helpers read those bitmaps back for
 * comparison.
 */
#include "support/harness.h"

#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "data/game_data.h"
#include "frame/layers.h"
#include "frame/timers.h"
#include "lifecycle/stop.h"

namespace {

// Once per test binary: Allegro, the memory screen, the layers and the datafile.
class HeadlessWorld : public ::testing::Environment {
   public:
    void SetUp() override {
        set_uformat(U_ASCII);  // as the program runs
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        // Must precede the bitmaps and the datafile, which take their pixel format from the
        // current depth.
        set_color_depth(16);
        screen = create_bitmap(640, 480);
        back_buffer = create_bitmap(640, 480);
        field_layer = create_bitmap(640, 480);
        ASSERT_TRUE(screen && back_buffer && field_layer);
        game_data = load_datafile(built_datafile());
        ASSERT_NE(game_data, nullptr) << "cannot load " << built_datafile();
    }
    void TearDown() override {
        destroy_bitmap(screen);
        screen = nullptr;
    }
};

// Initialised before main, so the environment is registered by the time the tests run; GoogleTest
// owns and deletes it.
const auto* world = ::testing::AddGlobalTestEnvironment(new HeadlessWorld);

}  // namespace

const char* built_datafile() {
    return CHROMAFALL_DATAFILE;
}

void Headless::SetUp() {
    // Leaves live_blocks as it was, so a leak check has to compare against its value at the test's
    // start.
    test_platform::reset();
    ticks = 0;
    frames_drawn = 0;
    frames_run = 0;
    fps = 0;
    rps = 0;
    stop_request = StopReason::none;
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
    mark_all_changed();  // each test draws its own layers and screen
}

// Drops hooks that may still refer to the finished test's locals.
void Headless::TearDown() {
    test_platform::reset();
    stop_request = StopReason::none;
}

Rgb pixel_rgb(BITMAP* bmp, int x, int y) {
    return colour_rgb(getpixel(bmp, x, y));
}

Rgb colour_rgb(int colour) {
    return {getr(colour), getg(colour), getb(colour)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A negative w or h takes a's full size, not what remains past x or y; zero compares nothing and
// yields true.
bool same_pixels(BITMAP* a, BITMAP* b, int x, int y, int w, int h) {
    if (w < 0)
        w = a->w;
    if (h < 0)
        h = a->h;
    for (int py = y; py < y + h; ++py)
        for (int px = x; px < x + w; ++px)
            if (getpixel(a, px, py) != getpixel(b, px, py))
                return false;
    return true;
}

int differing_pixels(BITMAP* a, BITMAP* b) {
    int count = 0;
    for (int py = 0; py < a->h; ++py)
        for (int px = 0; px < a->w; ++px)
            if (getpixel(a, px, py) != getpixel(b, px, py))
                count += 1;
    return count;
}
