// The cloud deck, its shadow mask, storm cells and funnels: windows and
// rows, the coverage arithmetic, grid and layer orders worked by hand, and
// the sixteen-wide stamping against the rule texel by texel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>

#include "platform/gpu/png_writer.hpp"
#include "render/weather/cloud_deck.hpp"
#include "render/weather/shadow_build.hpp"
#include "render/weather/storm_cells.hpp"
#include "render/weather/tornado_geometry.hpp"
#include "sim/weather_hash.hpp"
#include "weather_test_support.hpp"

namespace tovek::render {
namespace {

using weather_test::at;
// The two ends of the cell coordinate range, used below to check that window edges stop there
// instead of wrapping round.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// Several expected numbers further down are worked from this deck: the plane at 60, the 64 span
// added to the world's 512, the size 8 × 3 × 8 scaled for each cloud. The darkening of 0.5 stays
// below the storm profile's 0.6 so that a test can tell which of the two won. Change a value here
// and those numbers must be worked again.
defs::Clouds deck() {
    defs::Clouds c;
    c.spacing = 24.0f;
    c.height = 60.0f;
    c.span = 64.0f;
    c.size = {8.0f, 3.0f, 8.0f};
    c.fronts = false;
    c.shadow_darkening = 0.5f;
    return c;
}

defs::TornadoProfile storm_profile(float supercell_radius, float top_radius, float supercell_height) {
    defs::TornadoProfile p;
    p.core_radius = 2.0f;
    p.ceiling = 60.0f;
    p.top_radius = top_radius;
    p.supercell_radius = supercell_radius;
    p.supercell_height = supercell_height;
    p.cloud_darkness = 0.6f;
    p.particle_size = 7.5f;
    return p;
}

// Seed 77 and age 12 s appear again as literals in the sway and puff angle expectations, so they
// have to change together. The profile index defaults to 0, the single profile the fixture
// defines.
sim::TornadoSample funnel(const world::Position& base, float strength, std::uint16_t profile = 0) {
    sim::TornadoSample t;
    t.base = base;
    t.strength = strength;
    t.core_radius = 2.0f;
    t.top_radius = 10.0f;
    t.height = 40.0f;
    t.taper = 1.0f;
    t.sway = 3.0f;
    t.tangential = 10.0f;
    t.seed = 77;
    t.age_seconds = 12.0f;
    t.profile = profile;
    return t;
}

// Holds one deck, one tornado profile and a world of 512 × 32 × 512 cells with its floor at row 0.
// Tests change the sample, the tornadoes and the presentation in place, and gtest builds a new
// fixture for each test, so no change carries over.
struct CloudFixture : ::testing::Test {
    WeatherVisuals v;
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);

    // The model indices, bounds and texel budget are set on the presentation after it is derived
    // from the definitions and before it is moved into the visuals. From then on a test has to
    // edit v.presentation. The cloud box of ±1 makes the deck's size the half extent of a cloud at
    // scale 1.
    void SetUp() override {
        defs::Weather w;
        w.seed = 4242;
        w.clouds = deck();
        w.tornadoes["a"] = storm_profile(100.0f, 10.0f, 20.0f);
        WeatherPresentation p = WeatherPresentation::of(w);
        p.cloud_model = 9;
        p.cloud_bounds = ModelBox{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
        p.tornado_models = {{0, 1, 5}};
        p.shadow_texel_budget = 1 << 16;
        v.reset(std::move(p));
        v.world_bounds = world::WorldBounds{{-256, 0, -256}, {256, 32, 256}};
    }
};

// Later tests call the same hash to work out what they expect, so a changed hash would move both
// sides together and go unnoticed there. These literals do not move with it.
TEST(CloudHashes, PinnedValues) {
    EXPECT_EQ(sim::hash_unit(0), 0.0f);
    EXPECT_NEAR(sim::hash_unit(1), 0.408349037, 1e-8);
    EXPECT_NEAR(sim::hash_unit(2), 0.816698133, 1e-8);
    EXPECT_EQ(quarter_turns(771), 3u);
}

// The window grows outwards: the low edge rounds down and the high edge up, first to whole cells
// and then to multiples of the step. On x, 10 − 3.5 = 6.5 gives 6 and then 4, while 10 + 4.2 =
// 14.2 gives 15 and then 16. The row is taken from the origin unchanged.
TEST(SkyWindowSpan, WholeCellsSaturatingAtTheRange) {
    const world::Cell3 origin{10, 5, -10};
    const SkyWindow a = sky_window_span(origin, {-3.5, -0.5}, {4.2, 7.0}, 4.0);
    EXPECT_EQ(a.min.cell, (world::Cell3{4, 5, -12}));  // 6 → 4, -11 → -12
    EXPECT_EQ(a.max.cell, (world::Cell3{16, 5, -000}));  // 15 → 16, -3 → 0
    // A step that is not a number acts as a step of 1, so both calls must give the same window.
    EXPECT_EQ(sky_window_span(origin, {-3.5, -0.5}, {4.2, 7.0}, NAN), sky_window_span(origin, {-3.5, -0.5}, {4.2, 7.0}, 1.0));
    // C++ leaves the conversion of a double outside the integer's range undefined, so the clamp
    // has to come before the conversion. An edge of 1e300 checks that.
    const SkyWindow huge = sky_window_span(origin, {-1e300, -1e300}, {1e300, 1e300}, 1.0);
    EXPECT_EQ(huge.min.cell, (world::Cell3{kMin64, 5, kMin64}));
    EXPECT_EQ(huge.max.cell, (world::Cell3{kMax64, 5, kMax64}));
    // Here the offsets are small, but adding them to an origin two cells from the end of the range
    // would overflow, as could rounding to a multiple of 3 afterwards.
    const SkyWindow edge = sky_window_span({kMax64 - 2, 0, kMin64 + 2}, {-1.0, -10.0}, {10.0, 1.0}, 3.0);
    EXPECT_EQ(edge.max.cell[0], kMax64);  // rounded up past the range: clamped
    EXPECT_EQ(edge.min.cell[2], kMin64);
}

// At cover 0 none of the 200 hashes may give a cloud and at cover 1 each of them must. The scale
// and the turn are then recomputed from the hash.
TEST_F(CloudFixture, PlacementsDependOnCoverAndTurnByQuarters) {
    sample.clouds = 0.0f;
    int shown = 0;
    for (std::uint32_t h = 0; h < 200; ++h)
        shown += place_cloud(v, sample, at({0, 60, 0}), h, 1.0f, {}).has_value();
    EXPECT_EQ(shown, 0);
    sample.clouds = 1.0f;
    for (std::uint32_t h = 0; h < 200; ++h) {
        const auto p = place_cloud(v, sample, at({0, 60, 0}), h, 1.0f, {});
        ASSERT_TRUE(p.has_value());
        // The same inputs must give the same cloud, or the deck would change shape from one build
        // to the next.
        const auto again = place_cloud(v, sample, at({0, 60, 0}), h, 1.0f, {});
        EXPECT_EQ(p->basis, again->basis);
        // The x axis lies along ±x or ±z, a quarter turn per count.
        const float k = 0.75f + 0.5f * sim::hash_unit(h + 3);
        // The expectation goes through the same single precision angle instead of using 0 and ±1,
        // because the cosine of this rounded quarter turn is a tiny non-zero number. The scale k
        // runs from 0.75 to just under 1.25, so the x axis is between 6 and 10 long.
        const float theta = float(quarter_turns(h + 5)) * 1.5707964f;
        EXPECT_FLOAT_EQ(p->basis[0], std::cos(theta) * 8.0f * k);
        EXPECT_FLOAT_EQ(p->basis[2], -std::sin(theta) * 8.0f * k);
        EXPECT_FLOAT_EQ(p->basis[4], 3.0f * k);
    }
}

// Opacity is stored in steps of 1/255: 0.5 × 255 = 127.5 rounds up to 128. The translation is
// relative to the origin cell passed in, so x is 3.25 − 1 = 2.25 and y is 60.5 − 50 = 10.5.
// Without a glow the row's glow origin stays zero.
TEST_F(CloudFixture, RowsQuantiseOpacityAndCarryTheGlow) {
    CloudPlacement p;
    p.position = at({3, 60, -2}, {0.25f, 0.5f, 0.75f});
    p.opacity = 1.0f;
    EXPECT_EQ(cloud_row(p, {1, 50, 0}, std::nullopt).tinted.tint[3], 1.0f);
    p.opacity = 0.5f;
    const CloudInstance row = cloud_row(p, {1, 50, 0}, std::nullopt);
    EXPECT_EQ(row.tinted.tint[3], 128.0f / 255.0f);
    EXPECT_EQ(row.tinted.model.row_x[3], 2.25f);
    EXPECT_EQ(row.tinted.model.row_y[3], 10.5f);
    EXPECT_EQ(row.tinted.model.row_z[3], -1.25f);
    EXPECT_EQ(row.glow_origin, (std::array<float, 4>{}));

    // Glow: a cloud strike at itself, a ground strike min(60, storm height
    // 20 + world height 32) above the world's floor with its own fractions.
    defs::Storm storm;
    storm.height = 20.0f;
    storm.flash = 1.0f;
    // The glow is worked out from the presentation and the strike at the time of the call, so the
    // test can set both here and later change just the strike's kind.
    v.presentation->weather.storm = storm;
    v.strike = LightningStrike{at({5, 10, 7}, {0.25f, 0.5f, 0.75f}), 1, 3, 1.0f, StrikeKind::Cloud, 0.0f};
    auto glow = lightning_glow(v, 0.0f);
    ASSERT_TRUE(glow.has_value());
    EXPECT_EQ(glow->anchor, v.strike->position);
    EXPECT_FLOAT_EQ(glow->amount, 3.0f);
    v.strike->kind = StrikeKind::Ground;
    glow = lightning_glow(v, 0.0f);
    ASSERT_TRUE(glow.has_value());
    // The height is min(60, 20 + 32) = 52 above a floor at row 0. Column and horizontal fractions
    // are kept from the strike, while its own row 10 and vertical fraction 0.5 are dropped.
    EXPECT_EQ(glow->anchor, at({5, 52, 7}, {0.25f, 0.0f, 0.75f}));
    // rh = max(8, 0.65 × min(64, 0.65 × 512)) = 41.6; rv = max(9, 12.48).
    EXPECT_FLOAT_EQ(glow->inverse_radii[0], 1.0f / 41.6f);
    // The vertical radius is 0.3 of the horizontal one: 0.3 × 41.6 = 12.48, which is above the
    // minimum of 9.
    EXPECT_FLOAT_EQ(glow->inverse_radii[1], 1.0f / (0.3f * 41.6f));
    // With reduced flashes there is no glow at all, and the pair of rows handed to the clouds is
    // all zeros, though the strike is still set.
    v.reduced_lightning_flashes = true;
    EXPECT_FALSE(lightning_glow(v, 0.0f).has_value());
    EXPECT_EQ(cloud_glow(v, 0.0f, {0, 0, 0}), (std::array<std::array<float, 4>, 2>{}));
}

// The expected half width is worked from the eye's distance to the deck, the largest cloud and the
// view distance of 100. The largest scale is 1.25, so a cloud reaches 8 × 1.25 = 10 sideways and 3
// × 1.25 = 3.75 up.
TEST_F(CloudFixture, DeckWindowAroundTheEye) {
    // The eye inside the deck slab: the half width is max(ex, ez) + F.
    const world::Position eye = at({0, 60, 0}, {0.0f, 0.0f, 0.0f});
    const auto inside = cloud_deck_placement(v, eye, 100.0f, 75.0f, 720);
    ASSERT_TRUE(inside.has_value());
    // D = (0 + w) / C with w = 1.5 + 3.75, C = max(0.5 × (60 − 32), 1) = 14.
    const double d = 5.25 / 14.0;
    // With d = 0.375 the factor d / (1 − e^−d) is about 1.199, so hw is about 129.92. The window
    // then runs from cell −130 to cell 131. Using expm1 keeps the denominator accurate when d is
    // small.
    const double hw = 10.0 + 100.0 * d / -std::expm1(-d);
    EXPECT_EQ(inside->min.cell[0], static_cast<std::int64_t>(std::floor(-hw)));
    EXPECT_EQ(inside->max.cell[0], static_cast<std::int64_t>(std::ceil(hw + 1.0)));
    // Nothing seen at all: none.
    EXPECT_FALSE(cloud_deck_placement(v, eye, 0.0f, 75.0f, 720).has_value());
    // This comes last because it removes the cloud model's bounds, without which no window can be
    // worked out.
    v.presentation->cloud_bounds.reset();
    EXPECT_FALSE(cloud_deck_placement(v, eye, 100.0f, 75.0f, 720).has_value());
}

// Writes the deck in bounded steps, first 5 sites and then 7 at a time, and checks that no step
// takes more than it was allowed.
TEST_F(CloudFixture, DeckBuildWritesRowsInSteps) {
    sample.clouds = 1.0f;
    const SkyWindow window = sky_window_span({0, 60, 0}, {-100.0, -100.0}, {100.0, 100.0}, 1.0);
    CloudInstanceBuild build = cloud_snapshot(v, sample, window, {0, 0, 0}, 1000);
    ASSERT_TRUE(build.cursor.has_value());
    // Read before the first write, since each write lowers it. It serves below as the upper limit
    // for the sites taken.
    const std::uint64_t sites = build.sites_left();
    ASSERT_GT(sites, 10u);
    std::vector<CloudInstance> rows;
    // Sites left counts grid cells still to visit: an upper bound of sites.
    const CloudWrite first = write_cloud_instances(build, v, rows, 5);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.sites, 5u);
    std::uint64_t taken = 5;
    // A call that takes no sites marks the end of the build. The rows are appended to the same
    // list across the calls.
    for (CloudWrite w = write_cloud_instances(build, v, rows, 7); w.sites > 0; w = write_cloud_instances(build, v, rows, 7)) {
        EXPECT_LE(w.sites, 7u);
        taken += w.sites;
    }
    EXPECT_LE(taken, sites);
    EXPECT_EQ(build.sites_left(), 0u);
    EXPECT_GT(rows.size(), 0u);
    for (const CloudInstance& r : rows) EXPECT_EQ(r.tinted.model.row_y[1] > 0.0f, true);
}

// First a result worked by hand on a small mask, then 200 random discs stamped in pieces and
// compared with the rule applied texel by texel.
TEST(ShadowStamping, CoverageAccumulatesAndSixteenWideMatchesTheRule) {
    CloudShadows mask;
    mask.width = 8;
    mask.height = 8;
    mask.bytes.assign(64, 0);
    mask.texel_x = mask.texel_z = 1.0;
    // A disc whose centre texel gets coverage 128, twice: 128 + (127·128 + 127) / 255 = 192.
    for (int i = 0; i < 2; ++i) {
        // With texels one cell wide, the point (3.5, 3.5) is the centre of column 3, row 3. The
        // second disc adds 16383 / 255 = 64 after dropping the fraction, so coverage approaches
        // 255 without wrapping past it.
        auto disc = place_disc(mask, 3.5, 3.5, 4.0f, 4.0f, 128.0f / 255.0f);
        ASSERT_TRUE(disc.has_value());
        while (disc->row < disc->row_end) stamp_disc(mask, *disc, 1000);
    }
    EXPECT_EQ(mask.bytes[3 * 8 + 3], 192);
    // A disc far outside stamps nothing.
    EXPECT_FALSE(place_disc(mask, -50.0, 3.5, 4.0f, 4.0f, 1.0f).has_value());

    // The generator's seed is fixed, but the standard does not fix the numbers
    // uniform_real_distribution makes from it. The comparison therefore must not depend on
    // particular values.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        CloudShadows a;
        // Widths run from 37 to 86, so most rows do not divide evenly by sixteen and leave a
        // remainder to stamp.
        a.width = 37 + trial % 50;
        a.height = 29;
        a.texel_x = 0.5 + u(rng);
        a.texel_z = 0.5 + u(rng);
        a.bytes.resize(std::size_t(a.width) * a.height);
        for (auto& b : a.bytes) b = static_cast<std::uint8_t>(rng());
        // Copied after the noise is filled in and before any stamping, so both masks start from
        // the same bytes.
        CloudShadows b = a;
        const double cx = u(rng) * a.width * a.texel_x, cz = u(rng) * a.height * a.texel_z;
        // The strength reaches 1.2, which takes in discs stronger than full coverage.
        const float rx = float(1.0 + u(rng) * 30.0), rz = float(1.0 + u(rng) * 30.0), s = float(u(rng) * 1.2);
        auto da = place_disc(a, cx, cz, rx, rz, s);
        // Stamping moves the row held in the disc, so the copy for the plain rule is taken before
        // the first stamp.
        auto db = da;
        ASSERT_TRUE(da.has_value());
        // The work allowed in one call varies from 1 to 23, so that discs are interrupted and
        // resumed at different points.
        const std::uint64_t step = 1 + trial % 23;
        while (da->row < da->row_end) stamp_disc(a, *da, step);
        // The rule as written, one texel at a time.
        for (std::uint32_t row = db->first_row; row < db->row_end; ++row)
            for (std::uint32_t col = db->first_column; col < db->column_end; ++col) {
                std::uint8_t& t = b.bytes[std::size_t(row) * b.width + col];
                t = shadow_texel(b, *db, col, row, t);
            }
        ASSERT_EQ(a.bytes, b.bytes) << "trial " << trial;
    }
}

// Covers the smallest mask, the texel and side limits, and the choice between keeping a larger
// mask and refitting it.
TEST(ShadowMaskFit, BudgetAndDeviceBoundTheMask) {
    for (std::uint64_t budget : {0u, 1u}) {
        // A budget too small for a real mask still gives one texel, so a caller gets a mask with
        // non-zero sides.
        const auto m = try_cloud_shadow_field({100.0, 50.0, 2.0, 4096, budget, 1.0f});
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->width, 1u);
        EXPECT_EQ(m->height, 1u);
        EXPECT_EQ(m->bytes.size(), 1u);
    }
    // 400 × 100 cells, 1 cell texels, at most 5,000 texels: t = sqrt(40000 / 5000),
    // 142 × 36 texels, then the columns cut to 5000 / 36.
    const auto m = try_cloud_shadow_field({400.0, 100.0, 1.0, 4096, 10000, 1.0f});
    // The texel side is sqrt(8) ≈ 2.83 cells. Rounding 141.4 and 35.4 up gives 142 × 36 = 5,112
    // texels, over the limit, so the width drops to 138 and the mask holds 4,968.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->width, 138u);
    EXPECT_EQ(m->height, 36u);
    EXPECT_LE(m->bytes.size(), 5000u);
    // The device's side limit holds too.
    const auto narrow = try_cloud_shadow_field({400.0, 100.0, 0.5, 64, 1 << 20, 1.0f});
    EXPECT_EQ(narrow->width, 64u);
    // Keep-larger keeps a mask that already fits a window needing 100 × 25.
    CloudShadows keep = *m;
    // When the larger mask is kept, its texels shrink to cover the new window: 100 cells over 138
    // columns. The same request without keeping cuts the mask to 100 × 25.
    ASSERT_TRUE(fit_window(keep, {100.0, 25.0, 8.0, 4096, 10000, 1.0f}, true));
    EXPECT_EQ(keep.width, 138u);
    EXPECT_EQ(keep.height, 36u);
    EXPECT_DOUBLE_EQ(keep.texel_x, 100.0 / 138.0);
    CloudShadows refit = *m;
    ASSERT_TRUE(fit_window(refit, {100.0, 25.0, 8.0, 4096, 10000, 1.0f}, false));
    EXPECT_EQ(refit.width, 100u);
    EXPECT_EQ(refit.height, 25u);
}

TEST_F(CloudFixture, ShadowWindowAndBuild) {
    const world::Position eye = at({0, 10, 0});
    // A light at y 0.01 slants as if it were 0.08.
    const auto low = cloud_shadow_window(v, eye, {0.6f, 0.01f, 0.0f}, 50.0f);
    // Without this floor the slant would grow without limit as the light nears the horizon. At
    // 0.08 it is 0.6 / 0.08 = 7.5 cells across for each cell of height, where 0.01 would give 60.
    const auto floor = cloud_shadow_window(v, eye, {0.6f, 0.08f, 0.0f}, 50.0f);
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->min, floor->min);
    EXPECT_EQ(low->max, floor->max);
    EXPECT_GT(low->max[0], -low->min[0] + 100);  // slanted towards +x
    EXPECT_FLOAT_EQ(low->darkening, 0.6f);        // the storm cell's darkening beats the deck's 0.5
    EXPECT_FLOAT_EQ(low->plane_height, 60.0f);
    // A view distance of zero or infinity gives no window, since neither leads to a mask of usable
    // size.
    EXPECT_FALSE(cloud_shadow_window(v, eye, {0.0f, 1.0f, 0.0f}, 0.0f).has_value());
    EXPECT_FALSE(cloud_shadow_window(v, eye, {0.0f, 1.0f, 0.0f}, INFINITY).has_value());

    // A work budget of 1 clears one byte a call.
    auto mask = try_cloud_shadow_field(shadow_fit(*low, 4096, 1.0f));
    ASSERT_TRUE(mask.has_value());
    // The mask is filled with a non-zero value so that a cleared byte can be told from one not yet
    // reached. Clearing counts as work, so a budget of 1 ends the call after byte 0.
    std::fill(mask->bytes.begin(), mask->bytes.end(), std::uint8_t{9});
    auto build = cloud_shadow_snapshot(v, sample, *low);
    ASSERT_TRUE(build.has_value());
    os::ManualClock clock = weather_test::standing_clock();
    EXPECT_EQ(build_cloud_shadow(*build, v, *mask, 1, sim::Duration::from_seconds(1.0), clock), 1u);
    EXPECT_EQ(mask->bytes[0], 0);
    EXPECT_EQ(mask->bytes[1], 9);

    // Without clouds and tornado profiles there is no window.
    WeatherVisuals bare;
    bare.reset(WeatherPresentation::of(defs::Weather{}));
    // The bounds are those of the fixture, which leaves the absence of clouds and tornado profiles
    // as the cause of the missing window.
    bare.world_bounds = v.world_bounds;
    EXPECT_FALSE(cloud_shadow_window(bare, eye, {0.0f, 1.0f, 0.0f}, 50.0f).has_value());
}

// Builds the whole mask over many calls and looks at the texel under each storm's centre.
TEST_F(CloudFixture, DeckWithTwoTornadoesShadowsUnderBoth) {
    sample.clouds = 0.55f;
    v.tornadoes = {funnel(at({-60, 4, 10}), 1.0f), funnel(at({70, 4, -40}), 0.6f)};
    const auto window = cloud_shadow_window(v, at({0, 10, 0}), {0.2f, 0.9f, 0.1f}, 120.0f);
    ASSERT_TRUE(window.has_value());
    auto mask = try_cloud_shadow_field(shadow_fit(*window, 4096, 1.0f));
    ASSERT_TRUE(mask.has_value());
    auto build = cloud_shadow_snapshot(v, sample, *window);
    ASSERT_TRUE(build.has_value());
    os::ManualClock clock = weather_test::standing_clock();
    // The call count is bounded so that a build that never finishes fails the check below instead
    // of hanging the test.
    for (int calls = 0; !build->done && calls < 100000; ++calls)
        build_cloud_shadow(*build, v, *mask, 4096, sim::Duration::from_seconds(1.0), clock);
    ASSERT_TRUE(build->done);
    // Finds a storm's texel from its centre's offset to the window's low corner, divided by the
    // texel size. The light's slant plays no part in this lookup.
    auto texel_under = [&](const sim::TornadoSample& t) {
        const world::Vec3d c = storm_centre(t)->relative_to(window->min);
        const auto col = std::uint32_t(c[0] / mask->texel_x), row = std::uint32_t(c[2] / mask->texel_z);
        return mask->bytes[std::size_t(row) * mask->width + col];
    };
    // The two limits differ because the second storm has strength 0.6. They are lower limits, as
    // the deck's clouds can add coverage of their own.
    EXPECT_GT(texel_under(v.tornadoes[0]), 150);
    EXPECT_GT(texel_under(v.tornadoes[1]), 100);
    // The mask as a picture for a person: dark where the shadow falls.
    std::vector<std::uint8_t> rgba;
    // Coverage is inverted into grey, so a byte of 255 becomes black. No expectation depends on
    // the picture.
    for (std::uint8_t b : mask->bytes) rgba.insert(rgba.end(), {std::uint8_t(255 - b), std::uint8_t(255 - b), std::uint8_t(255 - b), 255});
    const auto out = gpu::testing::write_png("render/CloudShadowTwoTornadoes", mask->width, mask->height, rgba);
    std::printf("cloud shadow mask: %s\n", out.string().c_str());
}

// The grid has n × n cells, of which a coarse set is drawn at any detail. Detail adds a share of
// the rest: at 0.5 that is 4 + 10 of the remaining 21. A radius that is tiny or not a number still
// gives a side of 2.
TEST(StormGrid, CountsAndFineOrder) {
    const StormGrid g = storm_grid(storm_profile(100.0f, 10.0f, 20.0f));
    EXPECT_EQ(g.n, 5u);
    EXPECT_EQ(g.full, 25u);
    EXPECT_EQ(g.coarse, 4u);
    EXPECT_EQ(g.count(1.0), 25u);
    EXPECT_EQ(g.count(0.5), 14u);
    EXPECT_EQ(g.count(0.0), 4u);
    EXPECT_EQ(storm_grid(storm_profile(NAN, 10.0f, 20.0f)).n, 2u);
    EXPECT_EQ(storm_grid(storm_profile(1.0f, 10.0f, 20.0f)).n, 2u);
}

TEST_F(CloudFixture, StormCellsVisitTheFineCellsAndTopPuffs) {
    v.tornadoes = {funnel(at({0, 4, 0}), 1.0f)};
    // Each count is the grid's count plus two top puffs: 25 + 2, 4 + 2 and 14 + 2.
    EXPECT_EQ(storm_cell_count(v, 1.0), 27u);
    EXPECT_EQ(storm_cell_count(v, 0.0), 6u);
    EXPECT_EQ(storm_cell_count(v, 0.5), 16u);

    // The fine cells skip positions 0, 3, 15 and 18 (h = 3): 21 of 25.
    std::vector<std::uint64_t> fine;
    // The skipped positions are rows and columns 0 and 3 of the 5 × 5 grid, numbered row × 5 +
    // column. Those are the coarse cells, so leaving them out keeps a cell from being drawn twice.
    for (std::uint64_t j = 0; j < 21; ++j) fine.push_back(fine_grid_position(j, 5));
    EXPECT_EQ(fine, (std::vector<std::uint64_t>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 21, 22, 23, 24}));
    StormCellCursor c = storm_cell_cursor(v, v.tornadoes[0], sample, 25, 5, 4, 25);
    ASSERT_TRUE(c.active);
    // A NaN or infinite cell radius tiles the whole extent once.
    v.presentation->profiles[0].supercell_radius = INFINITY;
    const StormCellCursor whole = storm_cell_cursor(v, v.tornadoes[0], sample, 4, 2, 0, 6);
    // The period is the world's width of 512 plus the deck's span of 64.
    EXPECT_DOUBLE_EQ(whole.period[0], 512.0 + 64.0);
    v.presentation->profiles[0].supercell_radius = NAN;
    EXPECT_DOUBLE_EQ(storm_cell_cursor(v, v.tornadoes[0], sample, 4, 2, 0, 6).period[1], 512.0 + 64.0);
    // The radius is put back before the cursors below are made from the same profile.
    v.presentation->profiles[0].supercell_radius = 100.0f;

    // The top puffs: 180 degrees apart, 0.32 × top radius from the funnel
    // top, 0.16 × supercell height below it.
    StormCellCursor top = storm_cell_cursor(v, v.tornadoes[0], sample, 4, 2, 4, 6);
    const auto p0 = top.next(), p1 = top.next();
    ASSERT_TRUE(p0 && p1);
    EXPECT_FALSE(top.next().has_value());
    const world::Position centre = *storm_centre(v.tornadoes[0]);
    const world::Vec3d d0 = p0->position.difference(centre), d1 = p1->position.difference(centre);
    EXPECT_NEAR(std::hypot(d0[0], d0[2]), 3.2, 1e-5);
    EXPECT_NEAR(d0[1], -3.2, 1e-5);
    EXPECT_NEAR(d0[0], -d1[0], 1e-5);
    EXPECT_NEAR(d0[2], -d1[2], 1e-5);
    // The pair turns at 0.07 radians a second, which makes 0.84 after 12 seconds.
    EXPECT_NEAR(std::atan2(d0[2], d0[0]), 0.07 * 12.0, 1e-5);

    // The sway at the top is sway × sin(π) in single precision.
    sim::TornadoSample straight = v.tornadoes[0];
    // The single precision sine of π is about −8.7e-8 and not 0. A sway of ten million turns that
    // into a lean of up to 0.87 cells, well above the tolerance. In double precision the lean
    // would all but vanish.
    straight.sway = 1e7f;
    const world::Vec3d lean = storm_centre(straight)->difference(straight.base);
    const float phi = 2.0f * 3.14159265f * sim::hash_unit(77 + 771);
    EXPECT_NEAR(lean[0], 1e7f * -8.742278e-8f * std::sin(0.23f * 12.0f + 3.0f + phi), 1e-4);
}

TEST_F(CloudFixture, StormWritersSplitEnvelopeAndDetail) {
    sample.clouds = 0.5f;
    v.tornadoes = {funnel(at({0, 4, 0}), 1.0f), funnel(at({100, 4, 100}), 0.5f)};
    LocalStorms storms;
    StormSink sink{&storms, 1000, 0};
    ASSERT_TRUE(write_storm_envelope(v, sample, 0.0f, {0, 0, 0}, 0.0, sink));
    // Both tornadoes use profile 0, so their rows share one entry.
    ASSERT_EQ(storms.entries.size(), 1u);
    EXPECT_EQ(storms.entries[0].model, 5u);
    // Saved now because the counter reads 0 after the detail pass, even though that pass does add
    // rows.
    const std::uint32_t envelope = sink.written;
    EXPECT_EQ(storms.entries[0].envelope.size(), envelope);
    // Two storms of four coarse cells and two puffs give at most 12 rows. The detail list is
    // likewise limited to two times the 21 fine cells.
    EXPECT_LE(envelope, 12u);
    ASSERT_TRUE(write_storm_detail(v, sample, 0.0f, {0, 0, 0}, 1.0, sink));
    EXPECT_EQ(sink.written, 0u);
    EXPECT_LE(storms.entries[0].detail.size(), 2u * 21u);
    EXPECT_GT(storms.entries[0].detail.size(), 0u);
    // A full list fails the writer.
    LocalStorms tight;
    // With room for three rows the writer reports failure but leaves the three it had written in
    // the list.
    StormSink small{&tight, 3, 0};
    EXPECT_FALSE(write_storm_envelope(v, sample, 0.0f, {0, 0, 0}, 0.0, small));
    EXPECT_EQ(tight.entries[0].envelope.size(), 3u);
}

TEST(FunnelLayers, BaseLayersFirstThenTheRest) {
    defs::TornadoProfile p = storm_profile(100.0f, 10.0f, 20.0f);
    p.ceiling = 60.0f;
    p.particle_size = 7.5f;  // L = 8
    const FunnelCounts c = funnel_counts(p, 1.0);
    ASSERT_EQ(c.layers, 8u);
    std::vector<float> t;
    for (std::uint64_t r = 0; r < c.drawn_layers; ++r) t.push_back(funnel_layer(r, c).t);
    // The two base layers sit in the middle of each half, at 0.25 and 0.75. The other six take the
    // centres (i + 0.5) / 8 and skip i = 2 and i = 6, whose places the base layers fill. These
    // fractions are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(t, (std::vector<float>{0.25f, 0.75f, 0.5f / 8, 1.5f / 8, 3.5f / 8, 4.5f / 8, 5.5f / 8, 7.5f / 8}));
    EXPECT_EQ(funnel_counts(p, 0.0).drawn_layers, 2u);
    EXPECT_EQ(funnel_counts(p, 0.0).drawn_dust, 0u);
    p.particle_size = 120.0f;  // ratio 0.5: one layer in the middle
    const FunnelCounts one = funnel_counts(p, 1.0);
    EXPECT_EQ(one.layers, 1u);
    EXPECT_EQ(funnel_layer(0, one).t, 0.5f);
}

// The size is worked out without building, so the counts it gives have to match what the builder
// writes at each detail.
TEST_F(CloudFixture, FunnelGeometryMatchesItsCount) {
    mesh::ChunkMesh puff = build_unit_cube();
    for (auto& vert : puff.vertices) vert.colour = {200, 100, 50, 255};
    const std::vector<mesh::ChunkMesh> models{puff, puff};
    // The second tornado has strength 0. It still takes its full share of vertices, which keeps
    // the predicted size right, and is hidden through its alpha.
    v.tornadoes = {funnel(at({0, 4, 0}), 1.0f), funnel(at({40, 4, 0}), 0.0f)};
    v.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}, {false, {}}};
    sample.cloud_tint = {1.0f, 1.0f, 1.0f};
    for (double detail : {0.0, 0.3, 1.0}) {
        TornadoGeometry g;
        const TornadoGeometrySize size = tornado_geometry_size(v, models, detail);
        ASSERT_TRUE(build_tornado_geometry(v, g, models, sample, {0, 0, 0}, detail));
        EXPECT_EQ(g.vertices.size(), size.vertices) << detail;
        EXPECT_EQ(g.indices.size(), size.indices) << detail;
        EXPECT_EQ(size.vertices, size.puffs * puff.vertices.size());
        if (detail == 0.0) {
            EXPECT_EQ(size.puffs, 2u * 3u * 2u);  // two tornadoes, 3 × min(L, 2), no dust
        }
    }
    TornadoGeometry g;
    ASSERT_TRUE(build_tornado_geometry(v, g, models, sample, {0, 0, 0}, 0.0));
    // The second tornado has strength 0: every alpha byte 0.
    const std::size_t half = g.vertices.size() / 2;
    for (std::size_t i = half; i < g.vertices.size(); ++i) EXPECT_EQ(g.vertices[i].colour[3], 0) << i;
    // Funnel colour: the byte times (1 − darkness) of the sRGB tint 1.
    EXPECT_NEAR(g.vertices[0].colour[0], 80, 1);
    for (std::uint32_t i : g.indices) EXPECT_LT(i, g.vertices.size());
    // Each puff is the template's triangles over its own vertices.
    const std::size_t nv = puff.vertices.size(), ni = puff.indices.size();
    // Checked first because the loop below takes the number of puffs from the indices and expects
    // puff k to start at vertex k × nv.
    ASSERT_EQ(g.indices.size() / ni, g.vertices.size() / nv);
    for (std::size_t k = 0; k < g.indices.size() / ni; ++k)
        for (std::size_t j = 0; j < ni; ++j)
            ASSERT_EQ(g.indices[k * ni + j], puff.indices[j] + k * nv) << k << " " << j;
}

}  // namespace
}  // namespace tovek::render
