/*
 * Tests smoke stored as a grid of density bytes, two samples per cell along each axis: the grid's
 * extent in a world, building a field from parts, validity against a world and a definition, and
 * optical depth along a segment. Helpers build fields through smoke_field_from_parts, which needs
 * one density byte per sample. Depth results are compared with brute-force sampling, with sums
 * over split segments, or with values worked out by hand from density, path length and extinction.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/smoke_field.hpp"
#include "weather_test_support.hpp"

namespace tovek::sim {
namespace {

using weather_test::at;

// Validity needs growth plus fade to fit in the lifetime: 1 + 2 against 10 here. At 60 ticks per
// second the smoke lives 600 ticks and starts to fade at tick 480.
defs::SmokeDef smoke_def() {
    defs::SmokeDef d;
    d.radius = 4.0f;
    d.growth_seconds = 1.0f;
    d.lifetime_seconds = 10.0f;
    d.fade_seconds = 2.0f;
    d.extinction = 1.0f;
    d.wind_response = 0.5f;
    d.wind_dissipation = 0.5f;
    return d;
}

// The extent rows rely on this world ending at -64 and 64 along x and at 0 and 64 along y.
world::World smoke_world() { return weather_test::open_world(64, 64, 0); }

SmokeField make_field(const world::Position& p, const SmokeExtent& e, std::uint8_t fill, std::uint32_t age = 0) {
    // Starting the product with size_t keeps it out of int, which two 16-bit dimensions could
    // overflow.
    std::vector<std::uint8_t> density(std::size_t{e.dims[0]} * e.dims[1] * e.dims[2], fill);
    auto f = smoke_field_from_parts(9, 2, p, age, e.corner, e.dims, std::move(density));
    EXPECT_TRUE(f);
    return *f;
}

// A bare grid at a corner, for depth tests.
SmokeField grid(const std::array<std::int64_t, 3>& corner, const std::array<std::uint16_t, 3>& dims,
                std::vector<std::uint8_t> density, std::uint32_t age = 0) {
    // The emitter stays at the origin even when the grid lies elsewhere; building from parts does
    // not tie the two together.
    auto f = smoke_field_from_parts(1, 0, at({0, 0, 0}), age, corner, dims, std::move(density));
    EXPECT_TRUE(f);
    return *f;
}

TEST(SmokeExtent, Table) {
    const world::World w = smoke_world();
    struct Case {
        const char* name;
        world::Cell3 cell;
        world::Offset3 offset;
        float radius;
        std::optional<SmokeExtent> expected;
    };
    // The box is floored and ceiled to whole cells, clamped to the world, then doubled into
    // samples. Radius 1 around x = 0.5 covers -0.5 to 1.5, so cells -1 up to 2: 3 cells, 6
    // samples. At x = 63.5 radius 2 gives 61 up to 66, clamped to 64, again 6 samples. An emitter
    // outside still gets an extent, with a zero dimension.
    const Case cases[] = {
        {"radius 1 at a cell centre", {0, 10, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, SmokeExtent{{-1, 9, -1}, {6, 6, 6}}},
        {"clamped at the high edge", {63, 10, 0}, {0.5f, 0.5f, 0.5f}, 2.0f, SmokeExtent{{61, 8, -2}, {6, 10, 10}}},
        {"clamped at the low edge", {-64, 0, 0}, {0.5f, 0.5f, 0.0f}, 2.0f, SmokeExtent{{-64, 0, -2}, {6, 6, 8}}},
        {"negative zero radius", {0, 10, 0}, {0.5f, 0.0f, 0.5f}, -0.0f, SmokeExtent{{0, 10, 0}, {2, 0, 2}}},
        {"negative radius", {0, 10, 0}, {0.5f, 0.5f, 0.5f}, -0.5f, std::nullopt},
        {"not finite", {0, 10, 0}, {0.5f, 0.5f, 0.5f}, std::nanf(""), std::nullopt},
        {"infinite", {0, 10, 0}, {0.5f, 0.5f, 0.5f}, INFINITY, std::nullopt},
        {"outside beyond the top", {0, 100, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, SmokeExtent{{-1, 64, -1}, {6, 0, 6}}},
        // Below the bottom: lo -11 clamps to 0 and hi -8 lies below it, so no extent.
        {"outside below the bottom", {0, -10, 0}, {0.5f, 0.5f, 0.5f}, 1.0f, SmokeExtent{{-1, 0, -1}, {6, 0, 6}}},
    };
    for (const Case& c : cases) EXPECT_EQ(smoke_field_extent(w, at(c.cell, c.offset), c.radius), c.expected) << c.name;

    // This world is wide enough that clamping cannot hide the 16-bit limit on dimensions. Radius
    // 16383 at x = 0 spans 32766 cells, or 65532 samples, which fits. Radius 16384 at x = 0.5
    // spans -16384 to 16385, or 65538 samples, which does not fit in 65535.
    auto wide = world::World::create({{-(std::int64_t{1} << 40), 0, -8}, {std::int64_t{1} << 40, 8, 8}});
    ASSERT_TRUE(wide);
    EXPECT_TRUE(smoke_field_extent(*wide, at({0, 1, 0}), 16383.0f));
    EXPECT_FALSE(smoke_field_extent(*wide, at({0, 1, 0}, {0.5f, 0.0f, 0.0f}), 16384.0f));
}

TEST(SmokeField, FromParts) {
    const auto p = at({1, 2, 3});
    const std::array<std::uint16_t, 3> dims{2, 3, 4};
    EXPECT_FALSE(smoke_field_from_parts(1, 0, p, 0, {0, 0, 0}, dims, std::vector<std::uint8_t>(23)));
    EXPECT_FALSE(smoke_field_from_parts(1, 0, p, 0, {0, 0, 0}, dims, std::vector<std::uint8_t>(25)));
    // The empty density matches a product of zero, so the zero dimension itself must be refused.
    EXPECT_FALSE(smoke_field_from_parts(1, 0, p, 0, {0, 0, 0}, {0, 3, 4}, {}));
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // Two samples cover one cell, so a corner at top would end at top + 1, which overflows; from
    // top - 1 the grid ends exactly at top.
    EXPECT_FALSE(smoke_field_from_parts(1, 0, p, 0, {top, 0, 0}, dims, std::vector<std::uint8_t>(24)));
    EXPECT_TRUE(smoke_field_from_parts(1, 0, p, 0, {top - 1, 0, 0}, dims, std::vector<std::uint8_t>(24)));
    EXPECT_TRUE(smoke_field_from_parts(1, 0, p, 0, {top - 1, 0, 0}, {1, 3, 4}, std::vector<std::uint8_t>(12)));
    const auto f = smoke_field_from_parts(7, 3, p, 44, {-5, 0, 5}, dims, std::vector<std::uint8_t>(24, 9));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, 7u);
    EXPECT_EQ(f->weapon, 3);
    EXPECT_EQ(f->age_ticks, 44u);
    // The presentation starts with the field's own age, 44, rather than zero.
    EXPECT_EQ(f->presentation, (SmokePresentation{0, {}, {0.0f, 1.0f}, 44}));
}

TEST(SmokeField, Validity) {
    const world::World w = smoke_world();
    const auto p = at({0, 10, 0}, {0.5f, 0.5f, 0.5f});
    const auto extent = smoke_field_extent(w, p, 4.0f);
    ASSERT_TRUE(extent);
    struct Case {
        const char* name;
        void (*change)(defs::SmokeDef&, SmokeField&);
        bool valid;
    };
    // A row may change the definition or the field, and the two must still agree. The corner has
    // to match the extent, so moving it by one cell is refused. Growth 8.5 plus fade 2 exceeds the
    // lifetime of 10. Age 599 is the last live tick of 600.
    const Case cases[] = {
        {"as built", [](defs::SmokeDef&, SmokeField&) {}, true},
        {"radius below 1", [](defs::SmokeDef& d, SmokeField&) { d.radius = 0.99f; }, false},
        {"radius NaN", [](defs::SmokeDef& d, SmokeField&) { d.radius = std::nanf(""); }, false},
        {"growth and fade above lifetime", [](defs::SmokeDef& d, SmokeField&) { d.growth_seconds = 8.5f; }, false},
        {"fade above lifetime", [](defs::SmokeDef& d, SmokeField&) { d.fade_seconds = 10.5f; }, false},
        {"extinction too high", [](defs::SmokeDef& d, SmokeField&) { d.extinction = 33.0f; }, false},
        {"wind response above 1", [](defs::SmokeDef& d, SmokeField&) { d.wind_response = 1.01f; }, false},
        {"no wind response", [](defs::SmokeDef& d, SmokeField&) { d.wind_response = 0.0f; }, true},
        {"no wind dissipation", [](defs::SmokeDef& d, SmokeField&) { d.wind_dissipation = 0.0f; }, true},
        {"inhalation without damage", [](defs::SmokeDef& d, SmokeField&) { d.inhalation = defs::SmokeInhalationDef{}; }, false},
        {"moved corner", [](defs::SmokeDef&, SmokeField& f) { f.corner[1] += 1; }, false},
        {"emitter outside", [](defs::SmokeDef&, SmokeField& f) { f.position.cell[1] = 64; }, false},
        {"last live tick", [](defs::SmokeDef&, SmokeField& f) { f.age_ticks = 599; }, true},
        {"age reaches lifetime", [](defs::SmokeDef&, SmokeField& f) { f.age_ticks = 600; }, false},
    };
    for (const Case& c : cases) {
        defs::SmokeDef def = smoke_def();
        SmokeField field = make_field(p, *extent, 100);
        c.change(def, field);
        EXPECT_EQ(smoke_field_valid(field, w, def), c.valid) << c.name;
    }
}

// Depth by fine sampling along the segment, in the same sample space.
double brute_depth(const SmokeField& f, const world::Position& from, const world::Position& to, double k) {
    const world::Vec3d a = from.relative_to(f.corner);
    const world::Vec3d d = to.difference(from);
    const int n = 200000;
    // Length is counted in samples, twice the length in cells; the 0.5 in the caller's factor
    // turns it back into cells.
    const double len = 2.0 * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        std::int64_t idx[3];
        bool inside = true;
        for (int ax = 0; ax < 3; ++ax) {
            const double s = 2.0 * (a[ax] + t * d[ax]);
            // A plain cast would round -0.5 to 0 and count a point just before the grid as inside;
            // floor gives -1.
            idx[ax] = static_cast<std::int64_t>(std::floor(s));
            inside &= idx[ax] >= 0 && idx[ax] < f.dims[ax];
        }
        if (!inside) continue;
        // Samples are stored with x fastest, then y, then z.
        sum += f.density[static_cast<std::size_t>((idx[2] * f.dims[1] + idx[1]) * f.dims[0] + idx[0])];
    }
    return sum * len / n * k;
}

TEST(SmokeDepth, MatchesFineSampling) {
    const std::array<std::uint16_t, 3> dims{10, 8, 12};
    std::vector<std::uint8_t> density(10 * 8 * 12);
    std::uint32_t x = 12345;
    for (auto& v : density) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    const SmokeField f = grid({10, 20, 30}, dims, density);
    defs::SmokeDef def = smoke_def();
    // The low extinction keeps depths small, since brute_depth does not cap its sum at
    // kSmokeOpaqueDepth.
    def.extinction = 0.05f;
    const double k = 3.0 - 2.0;  // fresh smoke: the fade weight is 1
    const double per_unit = k * 0.05 * 0.5 / 255.0;
    // The first two segments begin and end outside the grid, one running towards higher
    // coordinates and one towards lower. The third moves along z only, so the other two axes have
    // no step to divide by. The last starts on a sample corner and crosses all three axes at the
    // same moments.
    const std::pair<world::Position, world::Position> segments[] = {
        {at({9, 21, 29}, {0.3f, 0.2f, 0.9f}), at({16, 23, 37}, {0.1f, 0.7f, 0.4f})},
        {at({17, 25, 37}, {0.9f, 0.2f, 0.1f}), at({9, 19, 29}, {0.5f, 0.5f, 0.5f})},
        {at({12, 22, 31}, {0.25f, 0.5f, 0.75f}), at({12, 22, 35}, {0.25f, 0.5f, 0.75f})},
        {at({11, 21, 31}), at({13, 23, 33})},
    };
    for (const auto& [from, to] : segments) {
        const double expected = brute_depth(f, from, to, per_unit);
        EXPECT_NEAR(smoke_optical_depth(f, from, to, def), expected, 1e-4 + expected * 1e-3);
    }
}

TEST(SmokeDepth, AddsUpAlongASplitSegment) {
    std::vector<std::uint8_t> density(12 * 12 * 12);
    for (std::size_t i = 0; i < density.size(); ++i) density[i] = static_cast<std::uint8_t>((i * 37) % 251);
    const SmokeField f = grid({-3, -3, -3}, {12, 12, 12}, density);
    defs::SmokeDef def = smoke_def();
    def.extinction = 0.02f;
    const auto a = at({-4, -2, -3}, {0.1f, 0.6f, 0.2f});
    const auto c = at({3, 2, 3}, {0.9f, 0.3f, 0.7f});
    const world::Vec3d d = c.difference(a);
    // A split can fall inside a sample, so both parts must count their share of it without a gap
    // or overlap.
    for (double t : {0.13, 0.5, 0.77}) {
        const auto b = a.translate({d[0] * t, d[1] * t, d[2] * t});
        ASSERT_TRUE(b);
        const float whole = smoke_optical_depth(f, a, c, def);
        const float parts = smoke_optical_depth(f, a, *b, def) + smoke_optical_depth(f, *b, c, def);
        EXPECT_NEAR(parts, whole, 1e-4f * whole) << t;
        // And backwards.
        EXPECT_NEAR(smoke_optical_depth(f, c, a, def), whole, 1e-4f * whole);
    }
}

TEST(SmokeDepth, EdgeCases) {
    const SmokeField full = grid({0, 0, 0}, {8, 8, 8}, std::vector<std::uint8_t>(512, 255));
    defs::SmokeDef def = smoke_def();
    def.extinction = 32.0f;
    // Full density at extinction 32 is opaque within a fraction of a cell.
    EXPECT_EQ(smoke_optical_depth(full, at({0, 1, 1}), at({3, 1, 1}), def), kSmokeOpaqueDepth);
    // A miss, and a segment shorter than 1e-5 samples.
    EXPECT_EQ(smoke_optical_depth(full, at({-5, 1, 1}), at({-5, 6, 1}), def), 0.0f);
    // The points are 4e-6 cells, or 8e-6 samples, apart inside full smoke. Without the cutoff the
    // depth would be about 32 * 4e-6 = 1.3e-4, not exactly 0.
    EXPECT_EQ(smoke_optical_depth(full, at({1, 1, 1}, {0.5f, 0.5f, 0.5f}), at({1, 1, 1}, {0.5f, 0.5f, 0.500004f}), def), 0.0f);
    // Parallel to an axis outside the grid's slab.
    EXPECT_EQ(smoke_optical_depth(full, at({-1, 9, 1}), at({9, 9, 1}), def), 0.0f);
}

TEST(SmokeDepth, FadesSmoothlyToNothing) {
    const SmokeField fresh = grid({0, 0, 0}, {8, 8, 8}, std::vector<std::uint8_t>(512, 60));
    const defs::SmokeDef def = smoke_def();  // lifetime 10 s, fade 2 s
    float previous = INFINITY;
    for (std::uint32_t age = 400; age <= 600; age += 10) {
        SmokeField f = fresh;
        f.age_ticks = age;
        const float d = smoke_optical_depth(f, at({0, 1, 1}, {0.0f, 0.5f, 0.5f}), at({3, 1, 1}, {0.0f, 0.5f, 0.5f}), def);
        // Equality is allowed because the depth stays flat until the fade begins at tick 480.
        EXPECT_LE(d, previous) << age;
        if (age <= 480) {
            // Three cells are 6 samples of density 60, so at extinction 1 the depth is 180 / 255,
            // about 0.706.
            EXPECT_NEAR(d, 60.0 * 6.0 * 0.5 / 255.0, 1e-5) << age;
        }
        previous = d;
    }
    // This is the depth at age 600, the full lifetime, where it must be exactly zero.
    EXPECT_EQ(previous, 0.0f);
}

TEST(SmokeDepth, DiagonalThroughCornersStepsBothAxes) {
    // 4 x 4 x 1 samples (2 x 2 x 0.5 cells); density only on the diagonal.
    std::vector<std::uint8_t> diagonal(16, 0), off(16, 255);
    for (int i = 0; i < 4; ++i) {
        diagonal[static_cast<std::size_t>(i * 4 + i)] = 255;
        off[static_cast<std::size_t>(i * 4 + i)] = 0;
    }
    defs::SmokeDef def = smoke_def();
    def.extinction = 0.01f;
    // An offset of 0.25 cells is half a sample, the middle of the only z layer.
    const auto from = at({0, 0, 0}, {0.0f, 0.0f, 0.25f});
    const auto to = at({2, 2, 0}, {0.0f, 0.0f, 0.25f});
    const double k = 0.01 * 0.5 / 255.0;
    // The path crosses four diagonal samples, each sqrt(2) samples long, giving 0.02 * sqrt(2),
    // about 0.0283.
    EXPECT_NEAR(smoke_optical_depth(grid({0, 0, 0}, {4, 4, 1}, diagonal), from, to, def), 255.0 * 4.0 * std::sqrt(2.0) * k,
                1e-6);
    // With the densities swapped, any length charged to a neighbour while passing a corner would
    // show up as depth.
    EXPECT_NEAR(smoke_optical_depth(grid({0, 0, 0}, {4, 4, 1}, off), from, to, def), 0.0, 1e-6);
}

}  // namespace
}  // namespace tovek::sim
