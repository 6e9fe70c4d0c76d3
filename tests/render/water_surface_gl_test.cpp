// Local water surfaces on llvmpipe: a pool half under an overhang, meshed
// and probed through the chunk code and drawn by the frame. The probes shut
// the sky out under the overhang, so the surface there reflects nothing,
// while the open half reflects the sky. Each frame is written as a picture
// under test-output/render/.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "chunk_test_support.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "platform/os/clock.hpp"
#include "render/frame.hpp"
#include "render/frame_state.hpp"
#include "startup_fixture.hpp"

namespace tovek::render::water_surface_gl_test {
namespace {

using test::put;

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;

// A grey floor of two rows, a pool of 28 x 28 columns two rows deep and a
// slab at row 8 over the half x < 16.
world::World overhang_world() {
    world::World w = test::make_world({0, 0, 0}, {32, 32, 32});
    for (std::int64_t x = 0; x < 32; ++x)
        for (std::int64_t z = 0; z < 32; ++z) {
            put(w, {x, 0, z});
            put(w, {x, 1, z});
            if (x < 16) put(w, {x, 8, z});
        }
    for (std::uint64_t x = 2; x < 30; ++x)
        for (std::uint64_t z = 2; z < 30; ++z) test::water(w, x, z, 2, 4 * 256);
    w.refresh_water_summary();
    return w;
}

// A basin of 26 x 26 columns of blue water from row 2 up to row 8 inside
// stone walls rising to row 12, on a floor of two rows.
world::World basin_world() {
    world::World w = test::make_world({0, 0, 0}, {32, 32, 32});
    for (std::int64_t x = 0; x < 32; ++x)
        for (std::int64_t z = 0; z < 32; ++z) {
            put(w, {x, 0, z});
            put(w, {x, 1, z});
            if (x >= 2 && x < 30 && z >= 2 && z < 30) continue;
            for (std::int64_t y = 2; y < 12; ++y) put(w, {x, y, z});
        }
    for (std::uint64_t x = 2; x < 30; ++x)
        for (std::uint64_t z = 2; z < 30; ++z) {
            world::WaterRegion r;
            r.x0 = x;
            r.z0 = z;
            r.x1 = x + 1;
            r.z1 = z + 1;
            r.bottom = 2;
            r.top = 8 * 256;
            r.style.color = {30, 120, 200};
            r.style.opacity = 110;
            EXPECT_TRUE(w.replace_water_column(x, z, std::span(&r, 1)));
        }
    w.refresh_water_summary();
    return w;
}

class WaterSurfaceGl : public ::testing::Test {
protected:
    virtual world::World scene() { return overhang_world(); }
    virtual world::Position eye() { return test::at(16, 6, 31, 0.0f, 0.5f, 0.5f); }

    void SetUp() override {
        started_ = testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
        ASSERT_TRUE(started_.renderer) << started_.error;
        // Frames compared with each other show the water at the same moment:
        // on the system clock the ripples moved on by however long the
        // machine took between them.
        r().clock = &still_;
        world_ = std::make_unique<world::World>(scene());
        ChunkRenderer& c = *r().chunks;
        c.reset_world(*world_, 1);
        int calls = 0;
        do {
            // Water is meshed over pages whose optics tables are uploaded.
            ASSERT_TRUE(c.prepare_frame_water_optics(world_.get(), eye(), 96.0f, true, sim::Duration::max()));
            c.mesh_chunks(*world_, eye(), 1.0f, 96.0f, sim::Duration::max());
        } while (++calls < 200 && c.pending_chunks_in_range() > 0);
        ASSERT_EQ(c.pending_chunks_in_range(), 0u);
        c.refresh_water_probes(*world_, sim::WeatherSample{}, sim::Duration::max());
        ASSERT_GT(c.probes_updated, 0u);
    }

    Renderer& r() { return *started_.renderer; }

    std::vector<std::uint8_t> frame(const std::string& name, std::span<const protocol::WaterFlow> flows = {},
                                    std::uint32_t tick = 0, std::optional<world::Position> at = std::nullopt,
                                    const std::optional<FrameWeather>& weather = std::nullopt,
                                    std::optional<std::array<float, 3>> forward = std::nullopt) {
        FrameRequest q;
        q.water_flows = flows;
        q.tick = tick;
        q.eye = at.value_or(eye());
        q.weather = weather;
        const float l = std::sqrt(1.0f + 0.35f * 0.35f);
        q.forward = forward.value_or(std::array<float, 3>{0.0f, -0.35f / l, -1.0f / l});
        q.fov_degrees = 60.0f;
        q.draw_distance = 96.0f;
        q.world = world_.get();
        q.presentation = true;
        FrameEnvironment e;
        e.sky = {90, 150, 230};
        e.horizon = {200, 215, 230};
        e.light = 1.0f;
        e.fog_start = 1000.0f;
        e.fog_end = 1001.0f;
        q.environment = e;
        q.chunk_allowance = sim::Duration::max();
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8 && !presented; ++i) {
            auto result = render_frame(r(), q, nullptr, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return {};
            presented = *result;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        if (!image) return {};
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(TOVEK_TEST_OUTPUT) / "render", ec);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return *image;
    }

    static std::array<int, 3> pixel(const std::vector<std::uint8_t>& image, std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
        return {image.at(i), image.at(i + 1), image.at(i + 2)};
    }
    static int difference(const std::array<int, 3>& a, const std::array<int, 3>& b) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
        return d;
    }

    os::ManualClock still_{os::MonotonicTime{std::chrono::seconds(5)}};  // outlives the renderer
    testing::Started started_;
    std::unique_ptr<world::World> world_;
};

TEST_F(WaterSurfaceGl, TheOverhangShutsOutTheSkyReflection) {
    // Sky openness from the five rays: the slab, four rows above the
    // surface, hides every ray from corners at 3 ≤ x ≤ 12 (the tilted ones
    // move 2.6 cells sideways on the way, so nearer the world's side one
    // leaves the world); from x ≥ 20 the ray tilted to -x passes the slab's
    // edge and the others go up into the open.
    ChunkRenderer& c = *r().chunks;
    int covered = 0, open = 0;
    for (const ChunkRecord& rec : c.store.records)
        for (const LocalWaterVertex& v : rec.local_water.vertices) {
            if (!v.has_source || v.position[1] + rec.local_water.origin[1] != 4.0f) continue;
            const float x = v.position[0] + static_cast<float>(rec.local_water.origin[0]);
            const float z = v.position[2] + static_cast<float>(rec.local_water.origin[2]);
            if (z < 3.0f || z > 29.0f) continue;
            if (x >= 3.0f && x <= 12.0f) {
                EXPECT_EQ(v.shelter.smoothed[1], 0.0f) << x << "," << z;
                covered += 1;
            } else if (x >= 20.0f) {
                EXPECT_EQ(v.shelter.smoothed[1], 1.0f) << x << "," << z;
                open += 1;
            }
        }
    EXPECT_GT(covered, 100);
    EXPECT_GT(open, 100);

    const auto probed = frame("water_surface_overhang");
    ASSERT_FALSE(probed.empty());
    // Water pixels mirrored about the centre column, under and beside the
    // slab (looking to -z, the slab's half x < 16 is on the right).
    const std::uint32_t row = 110, open_side = 60, slab_side = kWidth - 1 - 60;
    const auto under = pixel(probed, slab_side, row), beside = pixel(probed, open_side, row);
    EXPECT_GE(difference(under, beside), 12) << "only the open half reflects the sky";

    // The same frame with every corner open to the sky: the covered half
    // now reflects as the open half does.
    for (ChunkRecord& rec : c.store.records) {
        for (LocalWaterVertex& v : rec.local_water.vertices) v.shelter.smoothed[1] = 1.0f;
        if (rewrite_water_attributes(rec.local_water) && rec.water_attributes)
            rec.water_attributes->upload_marked = true;
    }
    const auto opened = frame("water_surface_overhang_open");
    ASSERT_FALSE(opened.empty());
    EXPECT_GE(difference(under, pixel(opened, slab_side, row)), 12) << "the sheltered surface reflected nothing";
    EXPECT_LE(difference(beside, pixel(opened, open_side, row)), 6) << "the open surface is unchanged";
    EXPECT_LE(difference(pixel(opened, slab_side, row), pixel(opened, open_side, row)), 6)
        << "both halves alike when open";
}

TEST_F(WaterSurfaceGl, FallingWaterIsDrawnInItsOwnColour) {
    // Red water pouring toward the eye (+z) from row 8 down to the pool,
    // its ribbon facing the eye.
    protocol::WaterFlow f;
    f.source = world::Position{{18, 8, 16}, {0.5f, 0.5f, 0.0f}};
    f.landing = world::Position{{18, 4, 16}, {0.5f, 0.0f, 0.5f}};
    f.start_tick = 640;
    f.flow = 4.0f;
    f.gravity = 20.0f;
    f.direction = 2;
    f.color = {230, 20, 20};
    f.opacity = 255;
    const auto plain = frame("water_surface_without_flow");
    const auto poured = frame("water_surface_with_flow", std::span(&f, 1), 640);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(poured.empty());
    EXPECT_EQ(r().frame->water_transport.mesh().indices.size(), 48u);
    int changed = 0, redder = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto a = pixel(plain, x, y), b = pixel(poured, x, y);
            if (difference(a, b) <= 8) continue;
            changed += 1;
            redder += (b[0] - b[2]) > (a[0] - a[2]) ? 1 : 0;
        }
    EXPECT_GT(changed, 40) << "the ribbon covers part of the frame";
    EXPECT_EQ(redder, changed) << "every pixel it covers turns toward its colour";
}

// The ripples belong to the world, not to the eye's cell: stepping the eye
// across a cell boundary by a few thousandths of a cell leaves the water as
// it was, though the frame's origin moves a whole cell.
TEST_F(WaterSurfaceGl, RipplesStayContinuousAsTheEyeCrossesACellBoundary) {
    static os::ManualClock still(os::MonotonicTime{std::chrono::seconds(7)});
    r().clock = &still;
    ChunkRenderer& c = *r().chunks;
    for (ChunkRecord& rec : c.store.records) {
        for (LocalWaterVertex& v : rec.local_water.vertices) v.shelter.smoothed = {1.0f, 1.0f};
        if (rewrite_water_attributes(rec.local_water) && rec.water_attributes)
            rec.water_attributes->upload_marked = true;
    }
    // A steady wind roughens the surface.
    FrameWeather windy;
    windy.sky = {0.2f, 0.35f, 0.8f};
    windy.horizon = {0.7f, 0.75f, 0.8f};
    windy.fog_start = 1000.0f;
    windy.fog_end = 1001.0f;
    windy.wind = {6.0f, 0.0f, 4.0f, 0.0f};
    const world::Position before = test::at(15, 6, 31, 0.998f, 0.5f, 0.5f);
    const world::Position after = test::at(16, 6, 31, 0.002f, 0.5f, 0.5f);
    const world::Position within = test::at(16, 6, 31, 0.006f, 0.5f, 0.5f);
    const auto a = frame("ripples_before_boundary", {}, 0, before, windy);
    const auto b = frame("ripples_after_boundary", {}, 0, after, windy);
    const auto d = frame("ripples_within_cell", {}, 0, within, windy);
    ASSERT_FALSE(a.empty() || b.empty() || d.empty());
    // Water pixels (the lower half) that moved visibly between two frames.
    auto moved = [&](const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
        std::size_t n = 0;
        for (std::uint32_t row = kHeight / 2; row < kHeight; ++row)
            for (std::uint32_t col = 0; col < kWidth; ++col) n += difference(pixel(x, col, row), pixel(y, col, row)) > 4;
        return n;
    };
    const std::size_t across = moved(a, b), inside = moved(b, d);
    EXPECT_LE(across, inside + kWidth) << "across the boundary " << across << ", within the cell " << inside;
    EXPECT_LT(across, std::size_t(kWidth) * kHeight / 50);
}

class WaterBelowGl : public WaterSurfaceGl {
protected:
    world::World scene() override { return basin_world(); }
    // 2.5 cells below the surface, 8.5 cells from the wall at z = 2.
    world::Position eye() override { return test::at(16, 5, 10, 0.5f, 0.5f, 0.5f); }
};

// Under water, looking up 25 degrees towards the wall: below the line where
// the surface meets the wall the wall shows through the water; above it the
// surface, seen from the water's side beyond the critical angle, mirrors
// the water, so the picture runs on across the line in the water's colour.
// Only the window within the critical angle, higher up, lets the sky in,
// and that through the water.
TEST_F(WaterBelowGl, TheSurfaceSeenFromBelowMirrorsTheWater) {
    const float up = 25.0f * 3.14159265f / 180.0f;
    const auto image = frame("water_surface_from_below", {}, 0, std::nullopt, std::nullopt,
                             std::array<float, 3>{0.0f, std::sin(up), -std::cos(up)});
    ASSERT_FALSE(image.empty());
    // The screen rows, in the centre column, of the line at elevation
    // atan(2.5 / 8.5) and of the window's edge at elevation
    // 90° − asin(1 / 1.333): a vertical field of view of 60°.
    const float tan_half = std::tan(30.0f * 3.14159265f / 180.0f);
    const auto row_at = [&](float elevation) {
        return int(std::lround((1.0f - std::tan(elevation - up) / tan_half) * kHeight / 2.0f));
    };
    const int edge = row_at(std::atan(2.5f / 8.5f));
    const int window = row_at(3.14159265f / 2.0f - std::asin(1.0f / 1.333f));
    ASSERT_GT(edge, window + 20);
    ASSERT_LT(edge + 4, int(kHeight));
    const std::array<int, 3> haze{200, 215, 230};
    int haze_pixels = 0, worst_step = 0, worst_band = 0;
    for (std::uint32_t x = 8; x < kWidth - 8; ++x) {
        const auto below = pixel(image, x, std::uint32_t(edge + 3));
        const auto above = pixel(image, x, std::uint32_t(edge - 3));
        worst_step = std::max(worst_step, difference(above, below));
        for (int y = 0; y < edge - 2; ++y) {
            const auto p = pixel(image, x, std::uint32_t(y));
            haze_pixels += difference(p, haze) <= 40;
            // Beyond the critical angle the surface is the water's colour.
            if (y > window + 4) worst_band = std::max(worst_band, difference(p, below));
        }
    }
    EXPECT_EQ(haze_pixels, 0) << "pixels above the surface's line in the haze's colour";
    EXPECT_LE(worst_step, 6) << "across the line where the surface meets the wall";
    EXPECT_LE(worst_band, 6) << "between the window and the line";
}

}  // namespace
}  // namespace tovek::render::water_surface_gl_test
