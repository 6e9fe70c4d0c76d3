// The renderer as the application drives it, on llvmpipe: the world it is
// told to reset to, the terrain shading and wetness of the session's rain,
// and the render scale across surface resizes. Frames are written as
// pictures under test-output/render/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "../render/startup_fixture.hpp"
#include "client/frame/scene_renderer.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/chunk_renderer.hpp"
#include "render/water_optics_tables.hpp"
#include "render/frame.hpp"
#include "render/renderer.hpp"
#include "world/water_region.hpp"
#include "world/world.hpp"

namespace tovek::client::scene_renderer_gl_test {
namespace {

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;
constexpr std::uint32_t kFloor = 0x40C040u | world::kSolidBit;   // green
constexpr std::uint32_t kRed = 0x1010E0u | world::kSolidBit;     // red in the low byte
constexpr std::uint32_t kBlue = 0xE01010u | world::kSolidBit;    // blue in the high byte
constexpr std::uint32_t kRoof = 0x808080u | world::kSolidBit;

// A 64-cell cube with a floor of eight rows in `floor`'s colour.
world::World floor_world(std::uint32_t floor) {
    auto w = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    EXPECT_TRUE(w);
    for (std::int64_t x = 0; x < 64; ++x)
        for (std::int64_t z = 0; z < 64; ++z)
            for (std::int64_t y = 0; y < 8; ++y) EXPECT_TRUE(w->set_voxel({x, y, z}, floor));
    return std::move(*w);
}

// The sRGB decoding curve, on its own.
double decode(int b) {
    const double c = b / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

class SceneRendererGl : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = render::testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
        ASSERT_TRUE(started.renderer) << started.error;
        raw_ = started.renderer.get();
        port_ = scene_renderer_over(nullptr, std::move(started.renderer));
    }

    FrameView view_of(const world::World& world, const world::Position& eye, float yaw, float pitch) const {
        FrameView v;
        v.world = &world;
        v.eye = eye;
        v.yaw = yaw;
        v.pitch = pitch;
        v.fov_degrees = 60.0f;
        v.view_distance = 96.0f;
        v.far_limit = 96.0f;
        v.camera_visible = true;
        return v;
    }

    // Water optics and meshing as the frame's work slot runs them, until
    // every chunk in range is meshed.
    void prepare(const FrameView& view) {
        for (int i = 0; i < 200; ++i) {
            const auto failure = port_->prepare_chunks(view, sim::Duration::from_nanos(1'000'000'000), true);
            ASSERT_FALSE(failure) << *failure;
            if (raw_->chunks->pending_chunks_in_range() == 0) return;
        }
        FAIL() << "meshing did not finish";
    }

    std::vector<std::uint8_t> frame(const FrameView& view, const std::string& name) {
        FrameInputs inputs;
        inputs.view = view;
        inputs.remaining_budget = sim::Duration::from_nanos(100'000'000);
        render::FrameEnvironment e;
        e.sky = {90, 150, 230};
        e.horizon = {200, 215, 230};
        e.light = 1.0f;
        e.fog_start = 1000.0f;
        e.fog_end = 1001.0f;
        inputs.environment = e;
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8 && !presented; ++i) {
            auto result = port_->render_frame(inputs, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return {};
            presented = result->presented;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(raw_->device.poll(true));
        auto image = raw_->device.read_texture(raw_->surface.core()->texture);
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

    render::Renderer* raw_ = nullptr;
    std::unique_ptr<Renderer> port_;
};

// The session builds its next world in the slot of the last one, so both
// live at one address; the renderer goes by the session's world count.
TEST_F(SceneRendererGl, ASecondWorldInstalledWhilePlayingIsDrawnAndNoneOfTheFirst) {
    std::optional<world::World> slot;
    slot.emplace(floor_world(kFloor));
    for (std::int64_t y = 8; y < 24; ++y)
        for (std::int64_t x = 30; x < 34; ++x)
            for (std::int64_t z = 30; z < 33; ++z) ASSERT_TRUE(slot->set_voxel({x, y, z}, kRed));
    const world::Position eye{{32, 12, 56}, {0.5f, 0.5f, 0.5f}};
    const FrameView view = view_of(*slot, eye, 3.14159265f, 0.0f);  // looking along -z at the pillar
    port_->reset_world(*slot, 1);
    prepare(view);
    const auto first = frame(view, "second_world_first");
    ASSERT_FALSE(first.empty());
    const auto pillar = pixel(first, kWidth / 2, kHeight / 2);
    ASSERT_GT(pillar[0], pillar[2] + 60) << "the red pillar";

    // The same bounds, a blue floor and no pillar, at the same address.
    slot.emplace(floor_world(kBlue));
    port_->reset_world(*slot, 2);
    // Idle time for another world count prepares nothing; for this one it
    // meshes.
    const std::uint64_t pending = raw_->chunks->pending_chunks_in_range();
    EXPECT_GT(pending, 0u) << "the new world is meshed anew";
    EXPECT_FALSE(port_->prepare_idle(*slot, 1, sim::Duration::from_nanos(1'000'000'000)));
    EXPECT_EQ(raw_->chunks->pending_chunks_in_range(), pending);
    prepare(view);
    const auto second = frame(view, "second_world_second");
    ASSERT_FALSE(second.empty());
    std::size_t red = 0, blue = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto p = pixel(second, x, y);
            red += p[0] > p[2] + 40;
            blue += p[2] > p[1] + 40 && p[2] > p[0] + 40;
        }
    EXPECT_EQ(red, 0u) << "nothing of the first world";
    EXPECT_GT(blue, std::size_t(kWidth) * kHeight / 4) << "the second world's floor";
}

// Rain on a floor half under a roof: the soaked open half darkens by the
// weather's darkening, the covered half stays as it was.
TEST_F(SceneRendererGl, RainDarkensTheOpenTerrainByTheWetnessAndLeavesTheCoveredAsItWas) {
    world::World world = floor_world(kFloor);
    for (std::int64_t x = 0; x < 32; ++x)
        for (std::int64_t z = 0; z < 64; ++z) ASSERT_TRUE(world.set_voxel({x, 14, z}, kRoof));
    defs::Weather weather;
    weather.rain = defs::WeatherRain{};
    weather.rain->speed = 10.0f;
    weather.wetness = defs::Wetness{1.0f, 100.0f, 0.5f};  // soaked within seconds, darkened by half
    sim::WeatherSample rain;
    rain.rain = 1.0f;

    // Just outside the roof's edge, looking along -z and down at the floor
    // on both sides of it.
    const world::Position eye{{32, 11, 40}, {0.5f, 0.5f, 0.5f}};
    FrameView view = view_of(world, eye, 3.14159265f, -0.6f);
    view.weather = &rain;
    view.weather_settings = &weather;
    view.shading = terrain_shading_of(&weather);
    ASSERT_TRUE(view.shading);
    EXPECT_FLOAT_EQ((*view.shading)[0], 0.5f);
    port_->reset_world(world, 1);
    prepare(view);
    const auto dry = frame(view, "wetness_dry");
    ASSERT_FALSE(dry.empty());

    // Ten seconds of rain at a soak time of one second.
    view.shading_tick = 600;
    prepare(view);
    port_->update_wetness(view, sim::Duration::max());
    EXPECT_GT(raw_->chunks->faces_updated, 0u);
    const auto wet = frame(view, "wetness_after_rain");
    ASSERT_FALSE(wet.empty());

    const double soaked = 1.0 - std::exp(-10.0);
    const std::uint32_t row = kHeight - 12;
    // Looking along -z, the roofed half x < 32 is on the right.
    const auto open_dry = pixel(dry, 40, row), open_wet = pixel(wet, 40, row);
    const auto roofed_dry = pixel(dry, kWidth - 40, row), roofed_wet = pixel(wet, kWidth - 40, row);
    ASSERT_GT(open_dry[1], 100) << "the floor in the open";
    ASSERT_GT(roofed_dry[1], 100) << "the floor under the roof";
    // Linear colour times 1 − darkening × wetness.
    EXPECT_NEAR(decode(open_wet[1]) / decode(open_dry[1]), 1.0 - 0.5 * soaked, 0.02)
        << open_dry[1] << " -> " << open_wet[1];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(roofed_wet[k], roofed_dry[k], 1) << "channel " << k;

    // Without the weather's wetness the shading goes and the terrain is dry.
    EXPECT_FALSE(terrain_shading_of(nullptr));
    defs::Weather no_wetness = weather;
    no_wetness.wetness.reset();
    EXPECT_FALSE(terrain_shading_of(&no_wetness));
}

// A lost or outdated surface is resized by the renderer itself; the scene
// keeps the render scale the application set.
TEST_F(SceneRendererGl, TheRenderScaleOutlastsAResize) {
    world::World world = floor_world(kFloor);
    const FrameView view = view_of(world, {{32, 12, 40}, {0.5f, 0.5f, 0.5f}}, 3.14159265f, -0.3f);
    port_->reset_world(world, 1);
    prepare(view);
    port_->set_render_scale(0.5f, {kWidth, kHeight}, {kWidth / 2, kHeight / 2});
    ASSERT_FALSE(frame(view, "render_scale_half").empty());
    EXPECT_TRUE(raw_->targets.current_scaled());
    EXPECT_EQ(raw_->targets.current_size(), (render::Size2{kWidth / 2, kHeight / 2}));

    render::resize_surface(*raw_, kWidth, kHeight);
    port_->set_render_scale(0.5f, {kWidth, kHeight}, {kWidth / 2, kHeight / 2});
    ASSERT_FALSE(frame(view, "render_scale_after_resize").empty());
    EXPECT_EQ(raw_->targets.current_size(), (render::Size2{kWidth / 2, kHeight / 2}));

    port_->set_render_scale(1.0f, {kWidth, kHeight}, {kWidth, kHeight});
    ASSERT_FALSE(frame(view, "render_scale_full").empty());
    EXPECT_FALSE(raw_->targets.current_scaled());
    EXPECT_EQ(raw_->targets.current_size(), (render::Size2{kWidth, kHeight}));
}

// Counts the water optics builds the meshing slot asks for.
struct CountingOptics final : render::WaterOpticsOps {
    int builds = 0;
    core::Status<> add_band(render::WaterOpticsTables& t, const world::World& w,
                            std::span<const render::ColumnPageKey> columns, const render::RowRange& band,
                            const world::Position&) override {
        t.requested = render::ColumnSet{{columns.begin(), columns.end()}, band, w.bounds};
        return core::ok_unit;
    }
    core::Status<> build(render::WaterOpticsTables& t, const world::World&, sim::Duration) override {
        builds += 1;
        t.active = t.requested;
        return core::ok_unit;
    }
    core::Result<render::WaterOpticsUploadStatus> upload(render::WaterOpticsTables&,
                                                         render::RetirementTally&) override {
        return render::WaterOpticsUploadStatus{};
    }
    void rebuild_groups(render::WaterOpticsTables&, bool) override {}
};

// While the view waits to be prepared, water optics that already cover it
// are not built again, so the meshing slot's time goes to the chunks still
// missing; once prepared, the slot refreshes them every time it runs.
TEST_F(SceneRendererGl, TheMeshingSlotSkipsCoveredWaterOpticsOnlyUntilTheViewIsPrepared) {
    world::World world = floor_world(kFloor);
    // A pool two cells deep on the floor, ahead of the eye.
    for (std::uint64_t x = 24; x < 40; ++x)
        for (std::uint64_t z = 24; z < 40; ++z) {
            const world::WaterRegion pool{x, z, x + 1, z + 1, 8, core::u128{10} * 256};
            ASSERT_TRUE(world.water.set_column_regions(x, z, std::span(&pool, 1)));
        }
    const FrameView view = view_of(world, {{32, 12, 56}, {0.5f, 0.5f, 0.5f}}, 3.14159265f, -0.3f);
    port_->reset_world(world, 1);
    CountingOptics optics;
    raw_->chunks->set_water_optics(optics);
    prepare(view);
    ASSERT_GT(optics.builds, 0) << "the pool's optics";
    const int built = optics.builds;
    const sim::Duration share = sim::Duration::from_nanos(1'000'000'000);
    ASSERT_FALSE(port_->prepare_chunks(view, share, true));
    EXPECT_EQ(optics.builds, built);  // covered: not built again while not prepared
    ASSERT_FALSE(port_->prepare_chunks(view, share, false));
    EXPECT_EQ(optics.builds, built + 1);
}

}  // namespace
}  // namespace tovek::client::scene_renderer_gl_test
