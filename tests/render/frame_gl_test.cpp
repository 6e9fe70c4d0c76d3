// Whole frames on llvmpipe: a small world meshed through the chunk code and
// drawn by the frame with its camera, read back from the presented surface.
// Each frame is written as a picture under test-output/render/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include "chunk_test_support.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame.hpp"
#include "render/frame_clouds.hpp"
#include "render/frame_weather.hpp"
#include "render/renderer_statistics.hpp"
#include "render/frame_state.hpp"
#include "render/particle_effects.hpp"
#include "render/shader_mirror.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "render/weather/weather_visuals.hpp"
#include "weather_test_support.hpp"
#include "startup_fixture.hpp"

namespace tovek::render::frame_gl_test {
namespace {

using test::put;

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;
constexpr std::uint32_t kFloor = test::solid(0x40C040);   // red and blue equal
constexpr std::uint32_t kPillar = test::solid(0x1010E0);  // red in the low byte
constexpr std::uint32_t kWall = test::solid(0xE01010);    // blue in the high byte

// A 64-cell cube: a green floor of 8 rows, a red pillar at z 30..32 and a
// blue wall at z 10..11 behind it, seen from +z.
world::World scene_world() {
    world::World w = test::make_world({0, 0, 0}, {64, 64, 64});
    for (std::int64_t x = 0; x < 64; ++x)
        for (std::int64_t z = 0; z < 64; ++z)
            for (std::int64_t y = 0; y < 8; ++y) put(w, {x, y, z}, kFloor);
    for (std::int64_t x = 30; x < 34; ++x)
        for (std::int64_t z = 30; z < 33; ++z)
            for (std::int64_t y = 8; y < 24; ++y) put(w, {x, y, z}, kPillar);
    for (std::int64_t x = 16; x < 48; ++x)
        for (std::int64_t z = 10; z < 12; ++z)
            for (std::int64_t y = 8; y < 32; ++y) put(w, {x, y, z}, kWall);
    return w;
}

FrameEnvironment environment() {
    FrameEnvironment e;
    e.sky = {90, 150, 230};
    e.horizon = {200, 215, 230};
    e.light = 1.0f;
    e.fog_start = 1000.0f;
    e.fog_end = 1001.0f;
    return e;
}

// The sRGB decoding curve, evaluated here on its own.
float decode(std::uint8_t b) {
    const float c = float(b) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float encode(float l) {
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

class FrameGl : public ::testing::Test {
protected:
    void SetUp() override {
        started_ = testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
        ASSERT_TRUE(started_.renderer) << started_.error;
        world_ = std::make_unique<world::World>(scene_world());
        r().chunks->reset_world(*world_, 1);
        int calls = 0;
        do {
            r().chunks->mesh_chunks(*world_, test::at(32, 12, 40), 1.0f, 96.0f, sim::Duration::max());
        } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
        ASSERT_EQ(r().chunks->pending_chunks_in_range(), 0u);
    }

    Renderer& r() { return *started_.renderer; }

    // The two cloud tasks as the frame's world preparation runs them before
    // the frame, each in its work slot with `share`.
    void prepare_clouds(const FrameRequest& q, sim::Duration share) {
        const CloudView view{q.eye, q.fov_degrees, q.draw_distance, q.weather_visuals, q.weather_sample};
        update_clouds(r(), view, CloudTask::Deck, share);
        update_clouds(r(), view, CloudTask::Shadow, share);
    }

    // The weather's plan as the frame's world preparation makes it before
    // the frame, with the request's weather time as its share.
    void plan_weather(const FrameRequest& q) {
        if (q.weather_visuals) plan_local_storms(r(), *q.weather_visuals, r().atlas.pixels, q.weather_offered);
    }

    FrameRequest looking(const world::Position& eye, std::array<float, 3> forward) {
        FrameRequest q;
        q.eye = eye;
        q.forward = forward;
        q.fov_degrees = 60.0f;
        q.near = 0.05f;
        q.draw_distance = 96.0f;
        q.world = world_.get();
        q.presentation = true;
        q.environment = environment();
        q.chunk_allowance = sim::Duration::max();
        return q;
    }

    // Renders until a frame is presented (the first ones wait for their
    // stream buffers) and reads the surface back.
    std::vector<std::uint8_t> frame(const FrameRequest& q, const std::string& name, FrameModels* models = nullptr) {
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8 && !presented; ++i) {
            auto result = render_frame(r(), q, models, interface);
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

    testing::Started started_;
    std::unique_ptr<world::World> world_;
};

TEST_F(FrameGl, SkyAndFloorShowTheirOwnColours) {
    const auto image = frame(looking(test::at(32, 12, 56), {0, 0, -1}), "sky_and_floor");
    ASSERT_FALSE(image.empty());
    EXPECT_GT(r().frame->drawn_chunks, 0u);
    EXPECT_GT(r().frame->drawn_triangles, 0u);

    // The top row's centre: the gradient of the block's sky and horizon for
    // that pixel's ray, through the shaders' own functions on the CPU.
    mirror::ShaderMirror m;
    const auto env = environment();
    m.camera.fog = glm::vec4(decode(env.horizon[0]), decode(env.horizon[1]), decode(env.horizon[2]), 0.0f);
    m.camera.sky = glm::vec4(decode(env.sky[0]), decode(env.sky[1]), decode(env.sky[2]), 1.0f);
    m.camera.weather = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
    const float tan_half = std::tan(30.0f * 3.14159265f / 180.0f);
    const float ndc_x = (128.5f / kWidth) * 2.0f - 1.0f;
    const float ndc_y = 1.0f - (0.5f / kHeight) * 2.0f;
    const glm::vec3 ray(ndc_x * tan_half * kWidth / kHeight, ndc_y * tan_half, -1.0f);
    const glm::vec3 want = m.sky_color(ray);
    const auto top = pixel(image, 128, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(top[c], encode(want[c]) * 255.0f, 2.0f) << "channel " << c;

    // The floor near the bottom edge, far from every wall: ambient 0.62 and
    // the overhead sun's 0.38 light it fully, so it shows its own bytes.
    const auto floor = pixel(image, 128, kHeight - 4);
    EXPECT_NEAR(floor[0], 0x40, 3);
    EXPECT_NEAR(floor[1], 0xC0, 3);
    EXPECT_NEAR(floor[2], 0x40, 3);
}

TEST_F(FrameGl, NearerGeometryHidesFartherFromEitherSide) {
    struct Case {
        const char* name;
        world::Position eye;
        std::array<float, 3> forward;
        bool red;  // the pillar shows at the centre, else the wall
    };
    for (const Case& c : {Case{"front", test::at(32, 12, 56, 0.0f), {0, 0, -1}, true},
                          Case{"back", test::at(32, 12, 4, 0.0f), {0, 0, 1}, false},
                          // From inside the pillar its faces turn away and are culled.
                          Case{"inside", test::at(31, 15, 31), {0, 0, -1}, false}}) {
        SCOPED_TRACE(c.name);
        const auto image = frame(looking(c.eye, c.forward), std::string("occlusion_") + c.name);
        ASSERT_FALSE(image.empty());
        const auto centre = pixel(image, kWidth / 2, kHeight / 2);
        if (c.red) {
            EXPECT_GT(centre[0], 100);
            EXPECT_LT(centre[2], 60);
        } else {
            EXPECT_GT(centre[2], 100);
            EXPECT_LT(centre[0], 60);
        }
    }
}

// Where this frame draws no geometry it shows the sky, whatever the last
// frame drew there: after a view of the pillar, the view turned to open sky
// is the same picture as that view drawn twice in a row.
TEST_F(FrameGl, TheSkyFillsWhatTheLastFrameCoveredOnceTheViewTurns) {
    const world::Position eye = test::at(32, 12, 56);
    const std::array<float, 3> away{0.0f, 0.196f, 0.981f};  // a little up, to +z
    const auto pillar = frame(looking(eye, {0, 0, -1}), "turn_pillar");
    const auto turned = frame(looking(eye, away), "turn_away_after_pillar");
    const auto again = frame(looking(eye, away), "turn_away_again");
    ASSERT_FALSE(pillar.empty() || turned.empty() || again.empty());
    const auto centre = pixel(pillar, kWidth / 2, kHeight / 2);
    ASSERT_GT(centre[0], 100) << "the pillar fills the centre of the first view";
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) differing += pixel(turned, x, y) != pixel(again, x, y);
    EXPECT_EQ(differing, 0u) << "pixels of the turned view that still show the pillar's outline";
}

// The fog's reach falling to nothing (the covered distance capped at 0)
// hides the scene; the traced frame names that drop with the scene gone,
// and one that keeps the scene names it visible.
TEST_F(FrameGl, ACoverageDropIsTracedWhetherTheSceneStaysOrVanishes) {
    FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    struct Case {
        float limit;
        const char* visible;
    };
    for (const Case& c : {Case{40.0f, "world_visible=true"}, Case{0.0f, "world_visible=false"}}) {
        SCOPED_TRACE(c.visible);
        q.distance_limit = 10001.0f;
        ASSERT_FALSE(frame(q, "coverage_before_drop").empty());
        q.distance_limit = c.limit;
        draw2d::InterfaceGeometry interface;
        r().frame->trace_frames = true;
        ::testing::internal::CaptureStderr();
        auto result = render_frame(r(), q, nullptr, interface);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        r().frame->trace_frames = false;
        ASSERT_TRUE(result) << result.error().text();
        const auto at = printed.find("coverage_drop ");
        ASSERT_NE(at, std::string::npos) << printed;
        const std::string line = printed.substr(at, printed.find('\n', at) - at);
        std::cout << line << "\n";
        EXPECT_EQ(line.rfind("coverage_drop demand=96.0 supported=", 0), 0u) << line;
        EXPECT_NE(line.find(std::string(" ") + c.visible + " eye=Position { cell: [32, 12, 56], "), std::string::npos)
            << line;
        EXPECT_EQ(printed.find("coverage_drop ", at + 1), std::string::npos) << "one line a frame";
    }
}

TEST_F(FrameGl, SmokeBeforeThePillarVeilsOnlyItsPartOfTheFrame) {
    const FrameRequest clear = looking(test::at(32, 12, 56), {0, 0, -1});
    const auto before = frame(clear, "smoke_before");
    ASSERT_FALSE(before.empty());

    // A dense white cloud 4 cells wide between the eye and the pillar.
    std::vector<sim::SmokeField> fields(1);
    sim::SmokeField& f = fields[0];
    f.corner = {30, 10, 44};
    f.dims = {8, 8, 8};
    f.density.assign(512, 255);
    f.id = 3;
    f.weapon = 0;
    std::vector<defs::WeaponDef> weapons(1);
    weapons[0].smoke = defs::SmokeDef{};
    weapons[0].smoke->lifetime_seconds = 30.0f;
    weapons[0].smoke->fade_seconds = 5.0f;
    weapons[0].smoke->extinction = 4.0f;
    weapons[0].smoke->color = {250, 250, 250};
    FrameRequest smoky = clear;
    smoky.smoke = &fields;
    smoky.weapons = weapons;
    // The first frame makes the smoke renderer; its checks resolve later.
    (void)frame(smoky, "smoke_after");
    const auto after = frame(smoky, "smoke_after");
    ASSERT_FALSE(after.empty());
    ASSERT_TRUE(r().smoke);
    EXPECT_EQ(r().smoke->field_count(), 1u);

    // The frame's centre looks through the cloud: it turns pale; a corner
    // pixel far outside the cloud's rectangle is untouched.
    const auto centre_before = pixel(before, kWidth / 2, kHeight / 2);
    const auto centre_after = pixel(after, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre_after[0] + centre_after[1] + centre_after[2], centre_before[0] + centre_before[1] + centre_before[2] + 60);
    EXPECT_EQ(pixel(after, 2, 2), pixel(before, 2, 2));
    EXPECT_EQ(pixel(after, kWidth - 3, kHeight - 3), pixel(before, kWidth - 3, kHeight - 3));
}

// A presentation's model table with nothing to place: the weather's keys
// index it once it is the renderer's application atlas.
struct WeatherTable final : FrameModels {
    std::vector<mesh::ChunkMesh> table;
    std::span<const mesh::ChunkMesh> models() const override { return table; }
    void build_model_instances(ModelLists, const ApplicationAtlas&, const FrustumPlanes&,
                               const world::Position&) override {}
    void install(Renderer& r) const { replace_application_atlas(r, std::vector<ModelExtent>(table.size()), table); }
};

TEST_F(FrameGl, ATornadoBetweenTheEyeAndThePillarIsDrawnAndGoesWithIt) {
    defs::Weather weather;
    weather.seed = 4242;
    defs::TornadoProfile profile;
    profile.core_radius = 2.0f;
    profile.ceiling = 60.0f;
    profile.top_radius = 6.0f;
    profile.cloud_darkness = 0.0f;
    profile.particle_size = 3.0f;
    weather.tornadoes["a"] = profile;
    WeatherPresentation presentation = WeatherPresentation::of(weather);
    presentation.tornado_models = {{0, 0, 0}};
    WeatherVisuals visuals;
    visuals.reset(std::move(presentation));
    visuals.world_bounds = world_->bounds;
    sim::TornadoSample funnel;
    funnel.base = test::at(32, 8, 44);
    funnel.strength = 1.0f;
    funnel.core_radius = 2.0f;
    funnel.top_radius = 6.0f;
    funnel.height = 30.0f;
    funnel.taper = 1.0f;
    funnel.seed = 77;
    visuals.tornadoes = {funnel};
    visuals.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}};

    // The puff: a white cube, so the funnel shows the colour of its tint.
    WeatherTable models;
    models.table.push_back(build_unit_cube());
    for (auto& v : models.table[0].vertices) v.colour = {255, 255, 255, 255};
    models.install(r());
    const sim::WeatherSample sample = weather_test::rain_sample(0.0f);

    FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    FrameWeather sky;
    sky.sky = {0.2f, 0.3f, 0.6f};
    sky.horizon = {0.6f, 0.6f, 0.7f};
    sky.fog_start = 1000.0f;
    sky.fog_end = 1001.0f;
    q.weather = sky;
    q.weather_visuals = &visuals;
    q.weather_sample = &sample;
    q.weather_offered = sim::Duration::from_nanos(100'000'000);
    q.weather_deadline = r().clock->now_monotonic() + std::chrono::seconds(1);

    auto render = [&](const std::string& name) {
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8 && !presented; ++i) {
            q.weather_deadline = r().clock->now_monotonic() + std::chrono::seconds(1);
            plan_weather(q);
            auto result = render_frame(r(), q, &models, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return std::vector<std::uint8_t>{};
            presented = *result;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return image ? *image : std::vector<std::uint8_t>{};
    };
    const auto with = render("tornado_funnel");
    ASSERT_FALSE(with.empty());
    EXPECT_GT(r().frame->weather.tornado_model.index_count(), 0u);
    // The pillar's red gives way to the funnel's white puffs.
    const auto centre = pixel(with, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[1], 60) << centre[0] << "," << centre[1] << "," << centre[2];

    // The tornado gone, the next frame draws the pillar again.
    visuals.tornadoes.clear();
    visuals.tornado_ground_colours.clear();
    const auto without = render("tornado_gone");
    ASSERT_FALSE(without.empty());
    EXPECT_FALSE(r().frame->weather.tornado_model.ready());
    const auto pillar = pixel(without, kWidth / 2, kHeight / 2);
    EXPECT_GT(pillar[0], 100);
    EXPECT_LT(pillar[1], 60);
}

// The figures of the diagnostics lines, worked from what the renderer was
// started with: 256 x 144 unscaled targets (two 4-byte depth textures), a
// 1024 x 768 one-byte interface atlas and a 512 x 512 RGBA overview.
TEST_F(FrameGl, StatisticsCountTheTargetsTheFieldsAndTheInterfaceTextures) {
    const FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    ASSERT_FALSE(frame(q, "statistics").empty());
    const TargetStats targets = target_stats(r());
    EXPECT_EQ(targets.live, 294'912u);
    EXPECT_EQ(targets.pending, 0u);
    EXPECT_FALSE(targets.allowance.has_value());
    EXPECT_EQ(targets.failures, 0u);
    EXPECT_EQ(interface_stats(r()).application_bytes, 786'432u + 1'048'576u);
    // No field texture yet (no weather, no water): the 129 bytes made at
    // start-up.
    const FieldStats fields = field_stats(r());
    EXPECT_EQ(fields.live, 129u);
    EXPECT_EQ(fields.pending, 0u);
    EXPECT_EQ(fields.memory_events, 0u);
    const RenderStats render = render_stats(r());
    EXPECT_GT(render.gpu_bytes, 0u);
    EXPECT_GE(render.peak_gpu_bytes, render.gpu_bytes);
    EXPECT_EQ(render.pending, 0u);
    EXPECT_FALSE(render.gpu_allowance.has_value());
    EXPECT_FALSE(render.budget_limited);
    EXPECT_GT(render.drawn, 0u);
    EXPECT_EQ(render.size, (std::array<std::uint32_t, 2>{kWidth, kHeight}));
    EXPECT_EQ(render.scene, (std::array<std::uint32_t, 2>{kWidth, kHeight}));
    EXPECT_EQ(render.debris_instances, 0u);
    // No weather: no cloud shadow mask.
    const CloudShadowStats shadow = cloud_shadow_stats(r());
    EXPECT_EQ(shadow.size, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(shadow.logical_bytes, 0u);
    // The visible water column list counts 16 bytes a page it holds.
    const std::uint64_t before = instance_cpu_bytes(r());
    r().chunks->visible_water_columns.clear();
    r().chunks->visible_water_columns.shrink_to_fit();
    const std::uint64_t without = instance_cpu_bytes(r());
    r().chunks->visible_water_columns.reserve(10);
    EXPECT_EQ(instance_cpu_bytes(r()), without + 160u);
    EXPECT_LE(without, before);

    // Smoke adds its two density textures and its 80-byte camera block.
    std::vector<sim::SmokeField> smoke(1);
    smoke[0].corner = {30, 10, 44};
    smoke[0].dims = {8, 8, 8};
    smoke[0].density.assign(512, 255);
    smoke[0].id = 3;
    std::vector<defs::WeaponDef> weapons(1);
    weapons[0].smoke = defs::SmokeDef{};
    weapons[0].smoke->lifetime_seconds = 30.0f;
    weapons[0].smoke->fade_seconds = 5.0f;
    weapons[0].smoke->extinction = 4.0f;
    FrameRequest smoky = q;
    smoky.smoke = &smoke;
    smoky.weapons = weapons;
    (void)frame(smoky, "statistics_smoke");
    (void)frame(smoky, "statistics_smoke");
    ASSERT_TRUE(r().smoke);
    const SmokeStats shown = smoke_stats(r());
    ASSERT_GT(shown.density_bytes, 0u);
    EXPECT_EQ(field_stats(r()).live, 129u + shown.density_bytes + 80u);

    // The peak counts everything the renderer holds at once, the smoke's
    // textures and the fixed resources included.
    ChunkRenderer& c = *r().chunks;
    c.peak_gpu_bytes = 0;
    (void)record_peak_gpu_bytes(r());
    const FieldStats held = field_stats(r());
    const std::uint64_t everything = held.live + held.pending + c.dynamic_tally.retiring() + c.live_chunk_bytes +
                                     r().frame->gpu_bytes() + r().frame->pending_bytes() +
                                     (c.pending_upload() ? c.pending_upload()->new_bytes : 0) +
                                     c.general_tally.retiring();
    EXPECT_EQ(c.peak_gpu_bytes, everything);
    EXPECT_GE(everything, c.live_chunk_bytes + shown.density_bytes + 80u + 129u);
}

// One scene model, model 0 of the renderer's application atlas, three
// cells wide and five cells before the eye; it keeps the boxes the frame
// handed to the pass.
struct OneSceneModel final : FrameModels {
    std::vector<ModelExtent> seen;
    std::span<const mesh::ChunkMesh> models() const override { return {}; }
    void build_model_instances(ModelLists lists, const ApplicationAtlas& atlas, const FrustumPlanes&,
                               const world::Position&) override {
        seen = atlas.description;
        push_model_rows(lists.second_models, 0, {0.5f, 0.5f, -5.0f}, {3, 0, 0, 0, 3, 0, 0, 0, 3}, RowTint{});
    }
};

std::vector<mesh::ChunkMesh> coloured_cube(std::array<std::uint8_t, 3> rgb) {
    std::vector<mesh::ChunkMesh> table{build_unit_cube()};
    for (auto& v : table[0].vertices) v.colour = {rgb[0], rgb[1], rgb[2], 255};
    return table;
}

// The frame draws the models the renderer was last given. A batch keeps
// its model's GPU copy under the model's key from frame to frame and new
// content reuses the keys: once the models are replaced, every dynamic
// buffer retires and key 0 shows the new model, not the copy of the old.
TEST_F(FrameGl, ReplacingTheApplicationsModelsDrawsTheNewModelUnderTheSameKey) {
    const FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    const ModelExtent green_box{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    const ModelExtent blue_box{{0.25f, 0.5f, 0.5f}, {0.75f, 0.5f, 0.5f}};
    OneSceneModel scene;
    replace_application_atlas(r(), {green_box}, coloured_cube({0, 255, 0}));
    const auto before = frame(q, "models_before", &scene);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(scene.seen, std::vector<ModelExtent>{green_box});
    const auto first = pixel(before, kWidth / 2, kHeight / 2);
    EXPECT_GT(first[1], 100);
    EXPECT_LT(first[2], 60);

    ChunkRenderer& c = *r().chunks;
    const std::uint64_t held = r().frame->gpu_bytes();
    ASSERT_GT(held, 0u);
    const std::uint64_t retiring = c.dynamic_tally.retiring();
    c.memory_pressure = true;
    replace_application_atlas(r(), {blue_box}, coloured_cube({0, 0, 255}));
    EXPECT_EQ(r().frame->gpu_bytes(), 0u);
    EXPECT_EQ(c.dynamic_tally.retiring(), retiring + held);
    EXPECT_FALSE(c.memory_pressure);
    ASSERT_EQ(r().atlas.pixels.size(), 1u);
    EXPECT_EQ(r().atlas.pixels[0].vertices[0].colour, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

    const auto after = frame(q, "models_after", &scene);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(scene.seen, std::vector<ModelExtent>{blue_box});
    const auto second = pixel(after, kWidth / 2, kHeight / 2);
    EXPECT_GT(second[2], 100);
    EXPECT_LT(second[1], 60);
}

// A presentation whose own table is the terrain debris's one white cube, as
// the program's is, with nothing of its own to place.
struct DebrisCubeOnly final : FrameModels {
    mesh::ChunkMesh cube = build_unit_cube();
    std::span<const mesh::ChunkMesh> models() const override { return {&cube, 1}; }
    void build_model_instances(ModelLists, const ApplicationAtlas&, const FrustumPlanes&,
                               const world::Position&) override {}
};

// A particle is drawn as its burst's model, the application's model under
// the particle's key: the second of two (green), three cells wide, five
// cells before the eye where the red pillar stands behind it. Not the
// debris's white cube, not the first model, and not left out for a key the
// debris table does not reach.
TEST_F(FrameGl, AParticleIsDrawnAsItsBurstsModel) {
    const FrameRequest looking_at_pillar = looking(test::at(32, 12, 56), {0, 0, -1});
    std::vector<mesh::ChunkMesh> atlas = coloured_cube({0, 0, 255});
    atlas.push_back(coloured_cube({0, 255, 0}).at(0));
    replace_application_atlas(r(), std::vector<ModelExtent>(atlas.size()), atlas);
    ParticleEffects effects{*r().clock};
    effects.view_radius = 96.0f;
    EffectParticle spark;
    spark.position = spark.previous_position = test::at(32, 12, 51);
    spark.model = 1;
    spark.size = 3.0f;
    spark.lifetime = 1000.0f;
    spark.tint = {1.0f, 1.0f, 1.0f};
    effects.particles = {spark};
    FrameRequest q = looking_at_pillar;
    q.particles = &effects;
    DebrisCubeOnly presentation;
    const auto image = frame(q, "particle_model", &presentation);
    ASSERT_FALSE(image.empty());
    const auto centre = pixel(image, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[1], 100) << "the particle's own model is green";
    EXPECT_LT(centre[0], 60) << "the red pillar shows where the particle should be";
    EXPECT_LT(centre[2], 60) << "drawn as the first model";
    EXPECT_EQ(r().frame->unknown_models(), 0u);
}

// The reset gives every dynamic buffer back (retiring), forgets the
// instance budget and the memory flags, and empties the weather's lists.
TEST_F(FrameGl, ResettingTheDynamicStateReleasesItsBuffersAndForgetsItsLimits) {
    const FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    OneSceneModel green;
    replace_application_atlas(r(), {ModelExtent{}}, coloured_cube({0, 255, 0}));
    ASSERT_FALSE(frame(q, "dynamic_reset", &green).empty());
    ChunkRenderer& c = *r().chunks;
    const std::uint64_t held = r().frame->gpu_bytes();
    ASSERT_GT(held, 0u);
    const std::uint64_t retiring = c.dynamic_tally.retiring();
    c.instance_budget.lower_to(4096);
    c.instance_budget.out_of_memory_count = 2;
    c.memory_pressure = true;
    c.frame_suspended = true;
    c.eviction_requested = true;
    r().frame->weather.tornado_order.entries.resize(10);
    r().frame->weather.tornado.indices.resize(30);

    reset_dynamic_state(r());
    EXPECT_EQ(r().frame->gpu_bytes(), 0u);
    EXPECT_EQ(c.dynamic_tally.retiring(), retiring + held);
    EXPECT_FALSE(c.instance_budget.limit.has_value());
    EXPECT_EQ(c.instance_budget.out_of_memory_count, 0u);
    EXPECT_FALSE(c.memory_pressure);
    EXPECT_FALSE(c.frame_suspended);
    EXPECT_FALSE(c.eviction_requested);
    const RenderStats stats = render_stats(r());
    EXPECT_EQ(stats.triangle_order_bytes, 0u);
    EXPECT_EQ(stats.tornado_cpu_bytes, 0u);
    EXPECT_EQ(stats.dynamic_gpu_bytes, 0u);
    // The chunks stay; the next frame makes its buffers again.
    EXPECT_FALSE(c.store.records.empty());
    EXPECT_FALSE(frame(q, "dynamic_reset_again", &green).empty());
    EXPECT_GT(r().frame->gpu_bytes(), 0u);
}

TEST_F(FrameGl, RebuildingTheCameraGroupForgetsTheWorldAndItsSmoke) {
    std::vector<sim::SmokeField> fields(1);
    fields[0].corner = {30, 10, 44};
    fields[0].dims = {8, 8, 8};
    fields[0].density.assign(512, 255);
    fields[0].id = 3;
    std::vector<defs::WeaponDef> weapons(1);
    weapons[0].smoke = defs::SmokeDef{};
    weapons[0].smoke->lifetime_seconds = 30.0f;
    weapons[0].smoke->fade_seconds = 5.0f;
    weapons[0].smoke->extinction = 4.0f;
    FrameRequest smoky = looking(test::at(32, 12, 56), {0, 0, -1});
    smoky.smoke = &fields;
    smoky.weapons = weapons;
    (void)frame(smoky, "camera_group_smoke");
    (void)frame(smoky, "camera_group_smoke");
    ASSERT_TRUE(r().smoke);
    const SmokeStats shown = smoke_stats(r());
    EXPECT_EQ(shown.drawn, 1u);
    EXPECT_GT(shown.density_bytes, 0u);
    EXPECT_EQ(shown.gpu_bytes, shown.density_bytes + 80u);  // and the 80-byte camera block
    ASSERT_FALSE(r().chunks->store.records.empty());
    r().chunks->memory_pressure = true;
    r().chunks->instance_budget.lower_to(4096);
    // Water optics tables of the world being left.
    WaterOpticsTables& optics = r().chunks->water_optics;
    optics.requested = ColumnSet{{{16, 48}}, {0, 32}, world_->bounds};
    optics.active = optics.requested;
    optics.changed_columns.insert({20, 50});

    rebuild_camera_group(r());
    // They go with it: nothing covers the old pages any more.
    EXPECT_FALSE(optics.requested || optics.active);
    EXPECT_TRUE(optics.changed_columns.empty());
    EXPECT_FALSE(optics.covers(*world_, std::vector<ColumnPageKey>{{16, 48}}));
    // What belonged to the world left goes with it: dynamic buffers, smoke,
    // the instance budget's limit and the memory pressure.
    EXPECT_EQ(r().frame->gpu_bytes(), 0u);
    EXPECT_FALSE(r().chunks->memory_pressure);
    EXPECT_FALSE(r().chunks->instance_budget.limit.has_value());
    EXPECT_FALSE(r().smoke);
    EXPECT_EQ(smoke_stats(r()).gpu_bytes, 0u);
    EXPECT_TRUE(r().chunks->store.records.empty());
    EXPECT_EQ(r().chunks->installed_identity(), 0u);
    // Without a world it does nothing.
    rebuild_camera_group(r());
    EXPECT_EQ(r().chunks->installed_identity(), 0u);

    // The same world again is meshed and drawn anew.
    r().chunks->reset_world(*world_, 1);
    int calls = 0;
    do {
        r().chunks->mesh_chunks(*world_, test::at(32, 12, 40), 1.0f, 96.0f, sim::Duration::max());
    } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
    const auto image = frame(looking(test::at(32, 12, 56), {0, 0, -1}), "camera_group_again");
    ASSERT_FALSE(image.empty());
    const auto centre = pixel(image, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0], 100);  // the pillar
}

// Leaving a session just after memory pressure released the scene targets
// must not bind the water groups to absent targets nor stop the client: the
// next frame makes the targets again and draws the world anew.
TEST_F(FrameGl, RebuildingTheCameraGroupWhileTheTargetsAreReleasedKeepsRunning) {
    (void)frame(looking(test::at(32, 12, 56), {0, 0, -1}), "camera_group_targets_before");
    ASSERT_TRUE(r().targets.release_current());
    ASSERT_FALSE(r().targets.has_current());
    rebuild_camera_group(r());
    EXPECT_EQ(r().chunks->installed_identity(), 0u);
    EXPECT_TRUE(r().chunks->store.records.empty());

    r().chunks->reset_world(*world_, 2);
    int calls = 0;
    do {
        r().chunks->mesh_chunks(*world_, test::at(32, 12, 40), 1.0f, 96.0f, sim::Duration::max());
    } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
    const auto image = frame(looking(test::at(32, 12, 56), {0, 0, -1}), "camera_group_targets_after");
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(r().targets.has_current());
    const auto centre = pixel(image, kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[0], 100);  // the pillar
    EXPECT_LT(centre[1], 60);
}

TEST_F(FrameGl, StormCloudsHangOverTheFunnelAndAModelOutsideTheTableIsDropped) {
    defs::Weather weather;
    weather.seed = 4242;
    defs::TornadoProfile profile;
    profile.core_radius = 2.0f;
    profile.ceiling = 60.0f;
    profile.top_radius = 6.0f;
    profile.supercell_radius = 20.0f;
    profile.supercell_height = 8.0f;
    profile.cloud_darkness = 0.3f;
    profile.particle_size = 3.0f;
    weather.tornadoes["a"] = profile;
    WeatherTable models;
    models.table.push_back(build_unit_cube());
    for (auto& v : models.table[0].vertices) v.colour = {255, 255, 255, 255};
    models.install(r());
    const sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    sim::TornadoSample funnel;
    funnel.base = test::at(32, 8, 30);
    funnel.strength = 1.0f;
    funnel.core_radius = 2.0f;
    funnel.top_radius = 6.0f;
    funnel.height = 24.0f;
    funnel.supercell_height = 8.0f;
    funnel.taper = 1.0f;
    funnel.seed = 77;

    // Looking up at the funnel's top from before the pillar.
    auto draw = [&](std::uint64_t storm_model, const std::string& name) {
        WeatherPresentation presentation = WeatherPresentation::of(weather);
        presentation.tornado_models = {{0, 0, storm_model}};
        WeatherVisuals visuals;
        visuals.reset(std::move(presentation));
        visuals.world_bounds = world_->bounds;
        visuals.tornadoes = {funnel};
        visuals.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}};
        FrameRequest q = looking(test::at(32, 12, 56), {0.0f, 0.6f, -0.8f});
        FrameWeather sky;
        sky.sky = {0.2f, 0.3f, 0.6f};
        sky.horizon = {0.6f, 0.6f, 0.7f};
        sky.fog_start = 1000.0f;
        sky.fog_end = 1001.0f;
        q.weather = sky;
        q.weather_visuals = &visuals;
        q.weather_sample = &sample;
        q.weather_offered = sim::Duration::from_nanos(100'000'000);
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8 && !presented; ++i) {
            q.weather_deadline = r().clock->now_monotonic() + std::chrono::seconds(1);
            plan_weather(q);
            auto result = render_frame(r(), q, &models, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return std::vector<std::uint8_t>{};
            presented = *result;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return image ? *image : std::vector<std::uint8_t>{};
    };
    const auto storm = draw(0, "storm_clouds");
    const StormClouds& storms = r().frame->weather.storms;
    ASSERT_EQ(storms.slots().size(), 1u);
    EXPECT_GT(storms.slots()[0].envelope_rows, 0u);
    EXPECT_EQ(storms.last_built(), 4u + 2u);  // the coarse grid and the two top puffs
    EXPECT_EQ(storms.unknown_models, 0u);

    // The same storm naming model 5 of a table of one: dropped and counted.
    const auto stray = draw(5, "storm_clouds_stray_model");
    EXPECT_GT(r().frame->weather.storms.unknown_models, 0u);
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 3 < std::min(storm.size(), stray.size()); i += 4)
        changed += storm[i] != stray[i] || storm[i + 1] != stray[i + 1] || storm[i + 2] != stray[i + 2] ? 1 : 0;
    EXPECT_GT(changed, 200u);
}

// A tornado's storm cloud seen from below, on a clock that moves at every
// reading and by half a second between frames: the first frames draw the
// envelope (four coarse cells and two top puffs) and learn its cost; once
// two one-second windows have passed the plan affords the fine cells, the
// picture fills in and the trace line reports the clouds' figures.
TEST_F(FrameGl, ATornadosStormCloudGainsItsDetailOnceThePlanHasLearnedItsCost) {
    weather_test::SteppingClock stepping{std::chrono::microseconds(20)};
    r().clock = &stepping;
    defs::Weather weather;
    weather.seed = 4242;
    defs::TornadoProfile profile;
    profile.core_radius = 2.0f;
    profile.ceiling = 60.0f;
    profile.top_radius = 6.0f;
    profile.supercell_radius = 40.0f;  // a 5 × 5 grid
    profile.supercell_height = 8.0f;
    profile.cloud_darkness = 0.5f;
    profile.particle_size = 3.0f;
    weather.tornadoes["a"] = profile;
    WeatherPresentation presentation = WeatherPresentation::of(weather);
    presentation.tornado_models = {{0, 0, 0}};
    WeatherVisuals visuals;
    visuals.reset(std::move(presentation));
    visuals.world_bounds = world_->bounds;
    sim::TornadoSample funnel;
    funnel.base = test::at(32, 8, 30);
    funnel.strength = 1.0f;
    funnel.core_radius = 2.0f;
    funnel.top_radius = 6.0f;
    funnel.height = 24.0f;
    funnel.supercell_height = 8.0f;
    funnel.taper = 1.0f;
    funnel.seed = 77;
    visuals.tornadoes = {funnel};
    visuals.tornado_ground_colours = {{true, {0.5f, 0.5f, 0.5f}}};
    WeatherTable models;
    models.table.push_back(build_unit_cube());
    for (auto& v : models.table[0].vertices) v.colour = {255, 255, 255, 255};
    models.install(r());
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    sample.clouds = 0.5f;
    const std::uint64_t base = storm_cell_count(visuals, 0.0);
    ASSERT_EQ(base, 4u + 2u);
    ASSERT_EQ(storm_cell_count(visuals, 1.0), 25u + 2u);

    // From well back, the whole storm cloud over the funnel.
    FrameRequest q = looking(test::at(32, 10, 150), {0.0f, 0.22f, -0.975f});
    q.draw_distance = 240.0f;
    FrameWeather sky;
    sky.sky = {0.2f, 0.3f, 0.6f};
    sky.horizon = {0.6f, 0.6f, 0.7f};
    sky.fog_start = 1000.0f;
    sky.fog_end = 1001.0f;
    q.weather = sky;
    q.weather_visuals = &visuals;
    q.weather_sample = &sample;
    q.weather_offered = sim::Duration::from_nanos(20'000'000);
    draw2d::InterfaceGeometry interface;
    auto step = [&] {
        stepping.advance(std::chrono::milliseconds(500));
        q.weather_deadline = stepping.now_monotonic() + std::chrono::seconds(1);
        plan_weather(q);
        auto result = render_frame(r(), q, &models, interface);
        EXPECT_TRUE(result) << result.error().text();
        return result && *result;
    };
    auto picture = [&](const std::string& name) {
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return image ? *image : std::vector<std::uint8_t>{};
    };
    bool presented = false;
    for (int i = 0; i < 8 && !presented; ++i) presented = step();
    ASSERT_TRUE(presented);
    const StormClouds& storms = r().frame->weather.storms;
    EXPECT_EQ(storms.last_built(), base);
    const auto envelope = picture("storm_cloud_envelope");

    // Four seconds of frames; the last one traced.
    for (int i = 0; i < 7; ++i) step();
    r().frame->trace_frames = true;
    ::testing::internal::CaptureStderr();
    const bool last = step();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    r().frame->trace_frames = false;
    ASSERT_TRUE(last);
    const auto detail = picture("storm_cloud_detail");
    const WeatherPlan& plan = r().frame->weather.plan;
    EXPECT_GT(plan.cloud_planned, 0u);
    EXPECT_EQ(storms.last_built(), base + plan.cloud_planned);
    ASSERT_EQ(storms.slots().size(), 1u);
    EXPECT_GT(storms.slots()[0].detail_rows, 0u);

    const auto at = printed.rfind("renderer_trace ");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string line = printed.substr(at, printed.find('\n', at) - at);
    std::cout << line << "\n";
    auto value = [&](const std::string& key) {
        const auto k = line.find(" " + key + "=");
        EXPECT_NE(k, std::string::npos) << key;
        return k == std::string::npos ? 0ull : std::stoull(line.substr(k + key.size() + 2));
    };
    EXPECT_GT(value("cloud_raw"), 0u);
    EXPECT_EQ(value("cloud_planned"), plan.cloud_planned);
    EXPECT_GT(value("cloud_reserved_us"), 0u);

    // The fine cells fill in the sky between the envelope's puffs.
    std::size_t changed = 0;
    for (std::size_t i = 0; i + 3 < std::min(envelope.size(), detail.size()); i += 4)
        changed += envelope[i] != detail[i] || envelope[i + 1] != detail[i + 1] || envelope[i + 2] != detail[i + 2];
    EXPECT_GT(changed, 500u);
}

// A trench in the floor along the chunk boundary x = 32, on its low side:
// its far wall is the red row x = 32 of the next chunk, with blue behind it.
// Digging the red row re-meshes the eye's chunk first; the next chunk's old
// mesh still holds the red wall's face on the shared plane, and the newer,
// drawn mesh of the eye's chunk must own that plane at once.
TEST_F(FrameGl, ADugBlockOnAChunkBoundaryLeavesNoStaleFaceAfterOneRemesh) {
    constexpr std::uint32_t kRed = test::solid(0x1010E0);
    constexpr std::uint32_t kBlue = test::solid(0xE01010);
    std::vector<world::Cell3> changed;
    auto set = [&](const world::Cell3& c, std::uint32_t v) {
        ASSERT_TRUE(world_->set_voxel(c, v));
        changed.push_back(c);
    };
    for (std::int64_t z = 36; z < 46; ++z) {
        for (std::int64_t x = 26; x < 32; ++x) set({x, 7, z}, 0);
        set({32, 7, z}, kRed);
        set({33, 7, z}, kBlue);
    }
    ChunkRenderer& c = *r().chunks;
    const world::Position eye = test::at(24, 9, 40);
    auto apply = [&] {
        for (const world::Cell3& cell : changed) c.update_chunk_residency(*world_, cell);
        changed.clear();
    };
    apply();
    int calls = 0;
    do {
        c.mesh_chunks(*world_, eye, 1.0f, 96.0f, sim::Duration::max());
    } while (++calls < 200 && c.pending_chunks_in_range() > 0);
    ASSERT_EQ(c.pending_chunks_in_range(), 0u);
    // Looking down the trench at the middle of the red wall.
    const float l = std::sqrt(7.5f * 7.5f + 2.0f * 2.0f);
    const FrameRequest q = looking(eye, {7.5f / l, -2.0f / l, 0.0f});
    const auto before = frame(q, "boundary_dig_before");
    ASSERT_FALSE(before.empty());
    const auto wall = pixel(before, kWidth / 2, kHeight / 2);
    EXPECT_GT(wall[0], wall[2] + 40) << "the red wall";

    for (std::int64_t z = 36; z < 46; ++z) set({32, 7, z}, 0);
    apply();
    const auto low = c.store.find({16, 0, 32});
    const auto high = c.store.find({32, 0, 32});
    ASSERT_TRUE(low && high);
    ASSERT_TRUE(c.store.records[*low].dirty && c.store.records[*high].dirty);
    // No time for anything beyond the near radius: only the eye's chunk
    // (its upload may take a few calls to land).
    for (int i = 0; i < 50 && c.store.records[*low].dirty; ++i)
        c.mesh_chunks(*world_, eye, 1.0f, 96.0f, sim::Duration{});
    ASSERT_FALSE(c.store.records[*low].dirty);
    ASSERT_TRUE(c.store.records[*high].dirty) << "the next chunk keeps its old mesh";
    const auto dug = frame(q, "boundary_dig_one_remesh");
    ASSERT_FALSE(dug.empty());
    // The red face is gone; the next chunk's old mesh has no face for the
    // blue row behind yet, so the sky's pale haze shows through until it is
    // meshed (bluer than red, but only by some 30 levels).
    const auto behind = pixel(dug, kWidth / 2, kHeight / 2);
    EXPECT_GT(behind[2], behind[0] + 20) << "no stale red face: " << behind[0] << "," << behind[1] << ","
                                         << behind[2];
    EXPECT_GT(behind[1], wall[1] + 60) << "the sky, not a wall, shows through";

    // Once the next chunk is meshed too, the blue row shows.
    calls = 0;
    do {
        c.mesh_chunks(*world_, eye, 1.0f, 96.0f, sim::Duration::max());
    } while (++calls < 200 && c.pending_chunks_in_range() > 0);
    const auto all = frame(q, "boundary_dig_all_remeshed");
    ASSERT_FALSE(all.empty());
    const auto settled = pixel(all, kWidth / 2, kHeight / 2);
    EXPECT_GT(settled[2], settled[0] + 40);
    EXPECT_GT(settled[2], settled[1] + 40);
}

// The distant deck and its shadow from the two cloud tasks: nothing
// without an allowance; with one the deck is written, uploaded and drawn
// over the sky, and the mask darkens the floor under it. A deck naming a
// model the table lacks is left out and counted.
TEST_F(FrameGl, TheCloudDeckShowsOverTheSkyAndItsShadowDarkensTheFloor) {
    static os::ManualClock still(os::MonotonicTime{std::chrono::seconds(5)});
    r().clock = &still;
    defs::Weather weather;
    weather.seed = 4242;
    defs::Clouds clouds;
    clouds.spacing = 10.0f;
    clouds.height = 40.0f;
    clouds.span = 64.0f;
    clouds.size = {12.0f, 2.0f, 12.0f};
    clouds.fronts = false;
    clouds.shadow_darkening = 0.8f;
    weather.clouds = clouds;
    WeatherTable models;
    models.table.push_back(build_unit_cube());
    for (auto& v : models.table[0].vertices) v.colour = {255, 255, 255, 255};
    models.install(r());
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    sample.clouds = 1.0f;

    auto visuals_with = [&](std::uint64_t model) {
        WeatherPresentation p = WeatherPresentation::of(weather);
        p.cloud_model = model;
        p.cloud_bounds = ModelBox{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
        p.shadow_texel_budget = 1 << 16;
        auto v = std::make_unique<WeatherVisuals>();
        v->reset(std::move(p));
        v->world_bounds = world_->bounds;
        return v;
    };
    const auto visuals = visuals_with(0);
    FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    FrameWeather sky;
    sky.sky = {0.2f, 0.3f, 0.6f};
    sky.horizon = {0.6f, 0.6f, 0.7f};
    sky.fog_start = 1000.0f;
    sky.fog_end = 1001.0f;
    q.weather = sky;
    q.weather_visuals = visuals.get();
    q.weather_sample = &sample;

    auto render = [&](const std::string& name) {
        draw2d::InterfaceGeometry interface;
        bool presented = false;
        for (int i = 0; i < 8; ++i) {
            q.weather_deadline = still.now_monotonic() + std::chrono::seconds(1);
            prepare_clouds(q, q.weather_offered);
            plan_weather(q);
            auto result = render_frame(r(), q, &models, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return std::vector<std::uint8_t>{};
            presented = presented || *result;
        }
        EXPECT_TRUE(presented);
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return image ? *image : std::vector<std::uint8_t>{};
    };
    // The floor's mean green over the bottom rows, away from the wall.
    auto floor_green = [&](const std::vector<std::uint8_t>& image) {
        double sum = 0.0;
        int n = 0;
        for (std::uint32_t y = kHeight - 20; y < kHeight; ++y)
            for (std::uint32_t x = 16; x < kWidth - 16; ++x, ++n) sum += pixel(image, x, y)[1];
        return sum / n;
    };

    // No time for the tasks: neither runs.
    q.weather_offered = {};
    const auto bare = render("cloud_deck_none");
    ASSERT_FALSE(bare.empty());
    EXPECT_FALSE(r().frame->deck.snapshot().has_value());
    EXPECT_FALSE(r().frame->deck.drawable());
    EXPECT_FALSE(r().frame->cloud_shadow.ready);

    q.weather_offered = sim::Duration::from_nanos(1'000'000'000);
    const auto decked = render("cloud_deck_drawn");
    ASSERT_FALSE(decked.empty());
    const CloudDeck& deck = r().frame->deck;
    ASSERT_TRUE(deck.drawable());
    EXPECT_GT(deck.drawn(), 0u);
    ASSERT_TRUE(deck.published().has_value());
    EXPECT_TRUE(deck.published()->contains(q.eye.cell));
    ASSERT_TRUE(r().frame->cloud_shadow.ready);
    EXPECT_TRUE(r().cloud_shadow_field.has_admitted());
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const auto a = pixel(bare, x, y), b = pixel(decked, x, y);
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24 ? 1 : 0;
        }
    EXPECT_GT(changed, 300u) << "the deck over the sky";
    const double lit = floor_green(bare), shaded = floor_green(decked);
    EXPECT_LT(shaded, lit * 0.9) << lit << " " << shaded;

    // A deck naming model 5 of a table of one is dropped and counted; the
    // frame goes on.
    const auto stray = visuals_with(5);
    q.weather_visuals = stray.get();
    rebuild_camera_group(r());  // forget the published deck
    r().chunks->reset_world(*world_, 3);
    int calls = 0;
    do {
        r().chunks->mesh_chunks(*world_, test::at(32, 12, 40), 1.0f, 96.0f, sim::Duration::max());
    } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
    (void)render("cloud_deck_stray_model");
    EXPECT_GT(r().frame->deck.unknown_models, 0u);
    EXPECT_FALSE(r().frame->deck.drawable());
}

// One allocation failure of the frame's own buffers sets memory pressure,
// which takes the cloud deck away; once meshing finds the budget paying
// again the pressure goes and the clouds come back.
TEST_F(FrameGl, CloudsComeBackOnceTheBudgetRecoversFromOneAllocationFailure) {
    static os::ManualClock still(os::MonotonicTime{std::chrono::seconds(5)});
    r().clock = &still;
    defs::Weather weather;
    weather.seed = 4242;
    defs::Clouds clouds;
    clouds.spacing = 10.0f;
    clouds.height = 40.0f;
    clouds.span = 64.0f;
    clouds.size = {12.0f, 2.0f, 12.0f};
    clouds.fronts = false;
    weather.clouds = clouds;
    WeatherTable models;
    models.table.push_back(build_unit_cube());
    for (auto& v : models.table[0].vertices) v.colour = {255, 255, 255, 255};
    models.install(r());
    sim::WeatherSample sample = weather_test::rain_sample(0.0f);
    sample.clouds = 1.0f;
    WeatherPresentation p = WeatherPresentation::of(weather);
    p.cloud_model = 0;
    p.cloud_bounds = ModelBox{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    p.shadow_texel_budget = 1 << 16;
    WeatherVisuals visuals;
    visuals.reset(std::move(p));
    visuals.world_bounds = world_->bounds;
    FrameRequest q = looking(test::at(32, 12, 56), {0, 0, -1});
    FrameWeather sky;
    sky.sky = {0.2f, 0.3f, 0.6f};
    sky.horizon = {0.6f, 0.6f, 0.7f};
    sky.fog_start = 1000.0f;
    sky.fog_end = 1001.0f;
    q.weather = sky;
    q.weather_visuals = &visuals;
    q.weather_sample = &sample;
    q.weather_offered = sim::Duration::from_nanos(1'000'000'000);

    auto render = [&](const std::string& name) {
        draw2d::InterfaceGeometry interface;
        for (int i = 0; i < 8; ++i) {
            q.weather_deadline = still.now_monotonic() + std::chrono::seconds(1);
            prepare_clouds(q, q.weather_offered);
            plan_weather(q);
            auto result = render_frame(r(), q, &models, interface);
            EXPECT_TRUE(result) << result.error().text();
            if (!result) return std::vector<std::uint8_t>{};
        }
        EXPECT_TRUE(r().device.poll(true));
        auto image = r().device.read_texture(r().surface.core()->texture);
        EXPECT_TRUE(image);
        std::cout << "frame: " << gpu::testing::write_png("render/" + name, kWidth, kHeight, *image).string() << "\n";
        return image ? *image : std::vector<std::uint8_t>{};
    };
    // Pixels of the top rows that differ from the clear sky.
    auto clouded = [&](const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& clear) {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < 30; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const auto a = pixel(clear, x, y), b = pixel(image, x, y);
                n += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24 ? 1 : 0;
            }
        return n;
    };
    ChunkRenderer& c = *r().chunks;

    q.weather_offered = {};
    const auto clear = render("allocation_failure_clear_sky");
    q.weather_offered = sim::Duration::from_nanos(1'000'000'000);
    const auto decked = render("allocation_failure_clouds");
    ASSERT_FALSE(clear.empty() || decked.empty());
    ASSERT_GT(clouded(decked, clear), 300u);

    // The chunk origins' next buffer does not fit once.
    release_gpu_slot(r().frame->chunk_origins, c.dynamic_tally);
    r().device.test_hooks().errors_by_label["chunk origins"] = {gpu::ErrorFilter::OutOfMemory};
    const auto failed = render("allocation_failure_pressure");
    ASSERT_FALSE(failed.empty());
    EXPECT_TRUE(c.memory_pressure);
    EXPECT_EQ(render_stats(r()).dynamic_allocation_failures, 1u);
    EXPECT_LT(clouded(failed, clear), 30u) << "no clouds under memory pressure";
    // The clouds are held at what was drawn; a funnel's halving would be too.
    WeatherPlan& plan = r().frame->weather.plan;
    EXPECT_TRUE(plan.cloud_cap.has_value());
    plan.tornado_cap = 0.25;

    // Meshing with time to spare pays for the instance budget's probe (an
    // eighth of the offer must cover the time since the last meshing,
    // measured on the chunks' own clock).
    for (int i = 0; i < 20 && c.memory_pressure; ++i) {
        c.mesh_chunks(*world_, test::at(32, 12, 40), 1.0f, 96.0f, sim::Duration::from_seconds(100.0));
        (void)render("allocation_failure_recovering");
    }
    EXPECT_FALSE(c.memory_pressure);
    EXPECT_FALSE(plan.cloud_cap.has_value());
    EXPECT_FALSE(plan.tornado_cap.has_value());
    const auto back = render("allocation_failure_recovered");
    ASSERT_FALSE(back.empty());
    EXPECT_GT(clouded(back, clear), 300u) << "the clouds are back";
}

}  // namespace
}  // namespace tovek::render::frame_gl_test
