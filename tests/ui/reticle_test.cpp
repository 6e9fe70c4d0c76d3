#include "ui/reticle.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_fixture.hpp"
#include "support/hud_raster/hud_raster.hpp"

namespace tovek::ui {
namespace {

using testing::GeometryFixture;
using testing::quad_at;

TEST(PixelRect, SplitsAlongPixelEdgesWithCoverageInAlpha) {
    struct Piece {
        float x, y, w, h, alpha;
    };
    struct Case {
        std::array<float, 4> rect;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        // Half a pixel to the right: two half-covered columns.
        {{10.5f, 10, 1, 1}, {{10, 10, 1, 1, 0.5f}, {11, 10, 1, 1, 0.5f}}},
        // Whole pixels: one piece, full alpha.
        {{4, 6, 1, 1}, {{4, 6, 1, 1, 1.0f}}},
        // Thin inside one pixel: its coverage is its width.
        {{3.25f, 2, 0.5f, 1}, {{3, 2, 1, 1, 0.5f}}},
        // Three column groups and two row groups, column by column.
        {{10.25f, 10.5f, 2.5f, 1},
         {{10, 10, 1, 1, 0.375f},
          {10, 11, 1, 1, 0.375f},
          {11, 10, 1, 1, 0.5f},
          {11, 11, 1, 1, 0.5f},
          {12, 10, 1, 1, 0.375f},
          {12, 11, 1, 1, 0.375f}}},
        // A long run in the middle is one piece.
        {{0.5f, 0, 10, 1}, {{0, 0, 1, 1, 0.5f}, {1, 0, 9, 1, 1.0f}, {10, 0, 1, 1, 0.5f}}},
    };
    for (const Case& c : cases) {
        GeometryFixture f;
        push_pixel_rect(f.g, c.rect, {1, 1, 1, 1});
        ASSERT_EQ(f.v().size(), c.pieces.size() * 6) << c.rect[0];
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const auto q = quad_at(f.v(), i * 6);
            EXPECT_FLOAT_EQ(q.x, c.pieces[i].x) << c.rect[0] << " piece " << i;
            EXPECT_FLOAT_EQ(q.y, c.pieces[i].y) << c.rect[0] << " piece " << i;
            EXPECT_FLOAT_EQ(q.w, c.pieces[i].w) << c.rect[0] << " piece " << i;
            EXPECT_FLOAT_EQ(q.h, c.pieces[i].h) << c.rect[0] << " piece " << i;
            EXPECT_FLOAT_EQ(q.color[3], c.pieces[i].alpha) << c.rect[0] << " piece " << i;
        }
    }
}

TEST(RingSegments, KeepChordsWithinAQuarterPixelInMultiplesOfFour) {
    // ceil(pi / acos(1 - 0.25 / R)) rounded up to a multiple of 4.
    EXPECT_EQ(ring_segments(0.2f), 8u);  // radius taken as at least 1: 5 -> 8
    EXPECT_EQ(ring_segments(1.0f), 8u);
    EXPECT_EQ(ring_segments(10.5f), 16u);  // 15 -> 16
    EXPECT_EQ(ring_segments(100.0f), 48u);  // 45 -> 48
    EXPECT_EQ(ring_segments(432.0f), 96u);  // 93 -> 96
}

defs::ReticleDef cross(float gap, bool spread) {
    defs::ReticleDef r;
    r.shape = defs::ReticleShape::Cross;
    r.size = 5;
    r.thickness = 2;
    r.gap = gap;
    r.outline = 0;
    r.color = {255, 255, 255, 255};
    r.spread = spread;
    return r;
}

// The bounding box (x0, y0, x1, y1) of vertices [first, last).
std::array<float, 4> bounds(const std::vector<draw2d::HudVertex>& v, std::size_t first, std::size_t last) {
    std::array<float, 4> b = {1e9f, 1e9f, -1e9f, -1e9f};
    for (std::size_t i = first; i < last; ++i) {
        b[0] = std::min(b[0], v[i].position[0]);
        b[1] = std::min(b[1], v[i].position[1]);
        b[2] = std::max(b[2], v[i].position[0]);
        b[3] = std::max(b[3], v[i].position[1]);
    }
    return b;
}

TEST(Reticle, CrossOpensToTheSpreadOnlyWhenItFollowsIt) {
    struct Case {
        float gap;
        bool spread;
        float spread_px;
        int opening;  // pixels from the centre to the inner end of each arm
    };
    const Case cases[] = {{0, true, 10, 10}, {0, false, 10, 0}, {3, true, 2, 3}, {3, true, 0, 3}};
    const std::array<std::uint8_t, 3> white = {255, 255, 255}, black = {0, 0, 0};
    for (const Case& c : cases) {
        GeometryFixture f;
        draw_reticle(f.g, {100, 100}, 1, c.spread_px, cross(c.gap, c.spread));
        ::tovek::testing::HudAtlas atlas;
        atlas.upload(f.g);
        const auto image = ::tovek::testing::render_hud(f.v(), atlas, 200, 200, {0, 0, 0});
        const int o = c.opening;
        // Arms of length 5 and thickness 2 (rows and columns 99 and 100).
        EXPECT_EQ(image.srgb(100 - o - 6, 99), black) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100 - o - 5, 99), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100 - o - 1, 100), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100 + o, 100), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100 + o + 4, 99), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100 + o + 5, 99), black) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(99, 100 - o - 5), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100, 100 + o + 4), white) << c.gap << c.spread;
        EXPECT_EQ(image.srgb(100, 100 + o + 5), black) << c.gap << c.spread;
        if (o > 0) {
            EXPECT_EQ(image.srgb(100 - o, 99), black) << c.gap << c.spread;
            EXPECT_EQ(image.srgb(100 + o - 1, 99), black) << c.gap << c.spread;
            EXPECT_EQ(image.srgb(99, 100 + o - 1), black) << c.gap << c.spread;
        }
    }
}

TEST(Reticle, OutlineGoesUnderEachArmGrownOnEverySide) {
    GeometryFixture f;
    auto r = cross(2, false);
    r.outline = 1;
    r.color = {255, 0, 0, 128};
    draw_reticle(f.g, {50, 50}, 2, 0, r);
    // s = 2: gap 4, length 10, thickness 4, outline 2; whole pixels, so each
    // rectangle is nine pieces (first, middle and last by first, middle, last).
    ASSERT_EQ(f.v().size(), 8u * 9 * 6);
    EXPECT_EQ(bounds(f.v(), 0, 54), (std::array<float, 4>{34, 46, 48, 54}));
    EXPECT_EQ(bounds(f.v(), 54, 108), (std::array<float, 4>{36, 48, 46, 52}));
    EXPECT_EQ(f.v()[0].color, (draw2d::Rgba{0, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(f.v()[54].color, (draw2d::Rgba{1, 0, 0, 128 / 255.0f}));
    // The bottom arm is last.
    EXPECT_EQ(bounds(f.v(), 7 * 54, 8 * 54), (std::array<float, 4>{48, 54, 52, 64}));
}

float max_alpha(const std::vector<draw2d::HudVertex>& v) {
    float a = 0;
    for (const auto& x : v) a = std::max(a, x.color[3]);
    return a;
}

TEST(Reticle, ThinRingFadesByItsThicknessAndFollowsTheSpread) {
    defs::ReticleDef r;
    r.shape = defs::ReticleShape::Ring;
    r.size = 10;
    r.thickness = 0.5f;
    r.color = {255, 255, 255, 255};
    r.spread = true;
    {
        GeometryFixture f;
        draw_reticle(f.g, {100, 100}, 1, 0, r);
        EXPECT_FLOAT_EQ(max_alpha(f.v()), 0.5f);
        float far = 0;
        for (const auto& x : f.v()) far = std::max(far, testing::distance_from(x, 100, 100));
        EXPECT_NEAR(far, 10.25f + 0.5f, 1e-3f);
    }
    {
        // A spread of 20 pixels pushes the ring out to radius 20.
        GeometryFixture f;
        r.thickness = 2;
        draw_reticle(f.g, {100, 100}, 1, 20, r);
        EXPECT_FLOAT_EQ(max_alpha(f.v()), 1.0f);
        float far = 0;
        for (const auto& x : f.v()) far = std::max(far, testing::distance_from(x, 100, 100));
        EXPECT_NEAR(far, 21.5f, 1e-3f);
    }
}

// A soft ring of radii 6.6 to 7: segments for its outer edge plus half a
// pixel (7.5: 16, where 7 would give 12); an inner feather from 6.1 to
// 6.5, the band from 6.5 out to the inner edge plus half a pixel (7.1),
// and the outer feather from there to 7.5, each of 16 segments.
TEST(Reticle, ThinSoftRingsKeepTheirBandAndSegmentsFromTheOuterEdge) {
    GeometryFixture f;
    draw_soft_ring(f.g, {100, 100}, 6.6f, 7.0f, {1, 1, 1, 1});
    const auto& v = f.v();
    ASSERT_EQ(v.size(), 3u * 16u * 6u);
    const auto radii = [&](std::size_t ring) {
        float lo = 1e9f, hi = 0;
        for (std::size_t k = ring * 96; k < (ring + 1) * 96; ++k) {
            lo = std::min(lo, testing::distance_from(v[k], 100, 100));
            hi = std::max(hi, testing::distance_from(v[k], 100, 100));
        }
        return std::pair{lo, hi};
    };
    EXPECT_NEAR(radii(0).first, 6.1f, 1e-3f);
    EXPECT_NEAR(radii(0).second, 6.5f, 1e-3f);
    EXPECT_NEAR(radii(1).first, 6.5f, 1e-3f);
    EXPECT_NEAR(radii(1).second, 7.1f, 1e-3f);
    EXPECT_NEAR(radii(2).first, 7.1f, 1e-3f);
    EXPECT_NEAR(radii(2).second, 7.5f, 1e-3f);
    // The band fades with the ring's thickness.
    EXPECT_NEAR(max_alpha(v), 0.4f, 1e-5f);
}

TEST(ScopeMask, LeavesAClearCircleOfTheScopesRadius) {
    // 0.4 of 1080 = 432 pixels.
    GeometryFixture f;
    draw_scope_mask(f.g, 1920, 1080, 0.4f);
    float nearest_opaque = 1e9f, nearest = 1e9f;
    for (const auto& x : f.v()) {
        const float d = testing::distance_from(x, 960, 540);
        nearest = std::min(nearest, d);
        if (x.color[3] > 0) nearest_opaque = std::min(nearest_opaque, d);
    }
    EXPECT_NEAR(nearest, 431.5f, 1e-2f);
    EXPECT_NEAR(nearest_opaque, 432.5f, 1e-2f);
    // Picture: clear inside, black beyond the edge out to the corners.
    ::tovek::testing::HudAtlas atlas;
    atlas.upload(f.g);
    const auto image = ::tovek::testing::render_hud(f.v(), atlas, 1920, 1080, {1, 1, 1});
    EXPECT_EQ(image.srgb(960 + 429, 540), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(image.srgb(960, 540 - 429), (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(image.srgb(960 + 435, 540), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(image.srgb(0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(image.srgb(1919, 1079), (std::array<std::uint8_t, 3>{0, 0, 0}));
    std::printf("picture: %s\n", ::tovek::testing::write_png(image, "ScopeMask").string().c_str());
}

TEST(WeaponSpread, CombinesMovementAimCrouchAndBloom) {
    defs::Ballistics b;
    b.spread = 0.01f;
    b.hip_spread = 0.05f;
    b.moving_spread = 0.03f;
    b.airborne_spread = 0.08f;
    b.aimed_spread = 0.5f;
    SpreadInputs in;
    EXPECT_FALSE(weapon_spread(in).has_value());
    in.ballistics = b;
    // Half walking speed on the ground, aimed, crouched, some bloom:
    // moving 0.02, extra 0.01, base 0.062, aimed 0.5, crouch 0.8.
    in.on_ground = true;
    in.crouched = true;
    in.crouched_spread = 0.8f;
    in.velocity_x = 3;
    in.velocity_z = 4;
    in.walk_speed = 10;
    in.aim = 1;
    in.bloom = 0.002f;
    EXPECT_NEAR(*weapon_spread(in), 0.01 + 0.5 * 0.8 * 0.062, 1e-6);
    // Airborne at the hip: crouching does not count off the ground.
    in.on_ground = false;
    in.aim = 0;
    in.bloom = 0;
    EXPECT_NEAR(*weapon_spread(in), 0.01 + 1.0 * (0.05 + 0.07), 1e-6);
    // Without a movement definition speed is taken per unit: 5 → capped at 1.
    in.on_ground = true;
    in.crouched = false;
    in.walk_speed.reset();
    EXPECT_NEAR(*weapon_spread(in), 0.01 + (0.05 + 0.02), 1e-6);
    // The widening part is capped at 0.5 radians.
    in.bloom = 2;
    EXPECT_NEAR(*weapon_spread(in), 0.51, 1e-6);
    // Aim beyond the range is clamped.
    in.aim = 3;
    EXPECT_NEAR(*weapon_spread(in), 0.01 + 0.5 * 0.5, 1e-6);
}

TEST(WeaponSpread, PixelsFromTheFieldOfViewAndZoom) {
    EXPECT_NEAR(spread_pixels(0.1f, 1000, 90, 1), 50.0f, 1e-3f);
    // Zoom 0.5 halves the angle: tan(22.5°) = 0.41421356.
    EXPECT_NEAR(spread_pixels(0.1f, 1000, 90, 0.5f), 50.0f / 0.41421356f, 1e-2f);
}

}  // namespace
}  // namespace tovek::ui
