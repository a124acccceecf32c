// Particle bursts: where they start, how they fly and fall, when they go, and failed records.
#include <cstdlib>
#include <set>
#include <vector>

#include "effects/particles.h"
#include "overlay_fixture.h"

namespace {

struct Motion {
    int x, y, vx, vy;
    bool operator==(const Motion& o) const {
        return x == o.x && y == o.y && vx == o.vx && vy == o.vy;
    }
};

std::ostream& operator<<(std::ostream& out, const Motion& m) {
    return out << "{" << m.x << ", " << m.y << ", " << m.vx << ", " << m.vy << "}";
}

class ParticleTest : public OverlayTest {
   protected:
    // Builds particles moving as `list` says, head to tail.
    std::vector<Particle*> make_list(const std::vector<Motion>& list) {
        for (auto m = list.rbegin(); m != list.rend(); ++m) {
            spawn_particle(0, 0);
            particles->x = m->x;
            particles->y = m->y;
            particles->vx = m->vx;
            particles->vy = m->vy;
        }
        return records();
    }

    static std::vector<Particle*> records() {
        return list_of(particles, [](Particle& p) { return &p; });
    }
    static std::vector<Motion> motions() {
        return list_of(particles, [](Particle& p) { return Motion{p.x, p.y, p.vx, p.vy}; });
    }

    // Frees the records but keeps the sprite.
    void empty_list() {
        BITMAP* sprite = particle_sprite;
        particle_sprite = nullptr;
        free_particles();
        particle_sprite = sprite;
    }
};

// Each particle takes four draws of the C library's rand(), in this order: its start x, its start
// y, then its two speeds. Bursts of three at the cell (416, 416), recorded with fixed seeds; the
// last one thrown is the head.
TEST_F(ParticleTest, StartsFromFourDrawsInOrder) {
    struct Recorded {
        unsigned seed;
        std::vector<Motion> burst;  // head to tail
    };
    const Recorded cases[] = {
        {1, {{83500, 83300, -35, -56}, {85500, 83600, -74, -167}, {86000, 84200, -120, 158}}},
        {77, {{84500, 84100, 277, 50}, {84200, 85900, -65, -297}, {84000, 84900, -102, -287}}},
    };
    for (const Recorded& c : cases) {
        SCOPED_TRACE(c.seed);
        std::srand(c.seed);
        for (int i = 0; i < 3; ++i)
            spawn_particle(416, 416);
        EXPECT_EQ(motions(), c.burst);
        empty_list();
    }
}

// A particle starts 0 to 16 pixels right of and below its cell's corner in half-pixel steps, and
// flies at -1.5 to +1.5 pixels per step on each axis (200 units to the pixel): every one of those
// values comes up, and no other.
TEST_F(ParticleTest, StartsAndSpeedsSpanTheirRanges) {
    std::set<int> dx, dy, vx, vy;
    std::srand(5);
    for (int i = 0; i < 20000; ++i) {
        spawn_particle(64, 32);
        dx.insert(particles->x - 64 * 200);
        dy.insert(particles->y - 32 * 200);
        vx.insert(particles->vx);
        vy.insert(particles->vy);
        empty_list();
    }
    std::set<int> offsets, speeds;
    for (int half_pixels = 0; half_pixels <= 32; ++half_pixels)
        offsets.insert(half_pixels * 100);
    for (int v = -300; v <= 300; ++v)
        speeds.insert(v);
    EXPECT_EQ(dx, offsets);
    EXPECT_EQ(dy, offsets);
    EXPECT_EQ(vx, speeds);
    EXPECT_EQ(vy, speeds);
}

TEST_F(ParticleTest, MovesBySpeedThenGainsGravity) {
    make_list({{1000, 2000, -150, -300}});
    std::vector<Motion> seen;
    for (int i = 0; i < 3; ++i) {
        update_particles();
        seen.push_back(motions().front());
    }
    EXPECT_EQ(seen,
              (std::vector<Motion>{
                  {850, 1700, -150, -292}, {700, 1408, -150, -284}, {550, 1124, -150, -276}}));
}

TEST_F(ParticleTest, OnePassRemovesThoseBelowTheWindowAndKeepsTheOthersInOrder) {
    constexpr int bottom = floor_y * 200;
    struct Case {
        const char* name;
        std::vector<Motion> before;  // head to tail
        std::vector<int> kept;       // which of them remain
        std::vector<Motion> after;   // how they move on
    };
    const Case cases[] = {
        {"exactly_at_the_bottom_stays", {{0, bottom - 10, 0, 10}}, {0}, {{0, bottom, 0, 18}}},
        {"one_unit_past_goes", {{0, bottom - 10, 0, 11}}, {}, {}},
        {"head",
         {{5, bottom - 10, 1, 11}, {0, 0, 2, 0}, {-150, 1000, 3, -300}},
         {1, 2},
         {{2, 0, 2, 8}, {-147, 700, 3, -292}}},
        {"middle",
         {{0, 0, 0, 0}, {0, bottom, 0, 1}, {0, 95000, 0, 1001}, {0, 500, 0, 10}},
         {0, 3},
         {{0, 0, 0, 8}, {0, 510, 0, 18}}},
        {"tail",
         {{0, 100, 0, 0}, {0, bottom - 10, 0, 10}, {0, bottom - 10, 0, 11}},
         {0, 1},
         {{0, 100, 0, 8}, {0, bottom, 0, 18}}},
        {"every_record", {{0, bottom + 1, 0, 0}, {0, bottom - 10, 0, 11}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_list(c.before);
        expect_pass_keeps(particles, update_particles, c.kept);
        EXPECT_EQ(motions(), c.after);
        empty_list();
    }
}

TEST_F(ParticleTest, FallsBelowTheWindowAfterItsFlight) {
    struct Case {
        int y;   // start, in pixels
        int vy;  // start speed
        int updates;
    };
    // Thrown up from the top of the window, it flies above it and comes back down; from the
    // lowest start, thrown down, it leaves soon.
    for (Case c : {Case{0, -300, 198}, Case{432, 300, 25}}) {
        SCOPED_TRACE(c.y);
        make_list({{-1000, c.y * 200, -300, c.vy}});
        int updates = 0;
        while (particles) {
            update_particles();
            updates += 1;
        }
        EXPECT_EQ(updates, c.updates);
    }
}

TEST_F(ParticleTest, FailedRecordDrawsNothingAndLeavesTheListAsItWas) {
    std::vector<Particle*> before = make_list({{1, 2, 3, 4}, {5, 6, 7, 8}});
    int blocks = test_platform::live_blocks;

    std::srand(99);
    test_platform::fail_malloc_at(1);
    spawn_particle(64, 64);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(motions(), (std::vector<Motion>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(test_platform::live_blocks, blocks);
    int next_draw = std::rand();
    std::srand(99);
    EXPECT_EQ(next_draw, std::rand()) << "a particle not made drew random numbers";

    // The rest of the burst is still thrown.
    spawn_particle(64, 64);
    EXPECT_EQ(particles->next, before.front());
}

TEST_F(ParticleTest, SpriteIsAWhiteDiscOnTheMaskColour) {
    ASSERT_EQ(particle_sprite->w, 8);
    ASSERT_EQ(particle_sprite->h, 8);
    const int white = makecol(255, 255, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int dx = x - 4, dy = y - 4;
            int pixel = getpixel(particle_sprite, x, y);
            if (dx * dx + dy * dy <= 9) {
                EXPECT_EQ(pixel, white) << x << "," << y;
            } else if (dx * dx + dy * dy > 25) {
                EXPECT_EQ(pixel, mask_color) << x << "," << y;
            } else {
                EXPECT_TRUE(pixel == white || pixel == mask_color) << x << "," << y;
            }
        }
}

}  // namespace
