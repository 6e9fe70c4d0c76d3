// Tactical smoke: the shader's march evaluated on the CPU against the
// simulation's optical depth of the same rays, the per-field values the
// composite reads, and the renderer's selection and repacking on the fake
// GPU backend.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <variant>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gpu/gpu_fixture.hpp"
#include "platform/os/clock.hpp"
#include "render/smoke/smoke_fields.hpp"
#include "support/render/smoke_mirror.hpp"
#include "render/smoke/smoke_renderer.hpp"
#include "sim/smoke_field.hpp"

namespace tovek::render {
namespace {

using mirror::SmokeMirror;

// Exercises smoke drawing at two levels. SmokeMirror runs the shader's march on the CPU: install
// packs a field's bytes into its cells, mirror_depth turns two world positions into a
// camera-relative ray, and the result is held against sim::smoke_optical_depth. SmokeRig drives
// the real SmokeRenderer on a fake device; its upload repeats frames until something is drawn. A
// rig keeps its renderer state between uploads, so the order of uploads within a test matters.
// Fields for the rig have to name weapon 2, the one entry of its weapon list that has smoke.
defs::SmokeDef smoke_def(float extinction = 2.0f) {
    defs::SmokeDef d;
    d.radius = 4.0f;
    d.lifetime_seconds = 20.0f;
    d.fade_seconds = 5.0f;
    d.extinction = extinction;
    d.color = {200, 180, 160};
    return d;
}

// Nothing here compares the length of density with dims, so the caller has to pass dims[0] *
// dims[1] * dims[2] bytes. The weapon is left as SmokeField sets it; fields meant for the renderer
// get theirs in ahead_field.
sim::SmokeField field_of(std::array<std::int64_t, 3> corner, std::array<std::uint16_t, 3> dims,
                         std::vector<std::uint8_t> density, std::uint32_t id = 7, std::uint32_t age = 0) {
    sim::SmokeField f;
    f.corner = corner;
    f.dims = dims;
    f.density = std::move(density);
    f.id = id;
    f.age_ticks = age;
    return f;
}

// The field's densities as the field atlas holds them.
void install(SmokeMirror& m, const sim::SmokeField& f) {
    // append_density_words adds to the end of its list. Without the clear, a second install would
    // leave the earlier field at word 0, where mirror_depth starts reading.
    m.cells.clear();
    append_density_words(f.density, m.cells);
}

// Builds the field's first metadata entry: its low corner relative to the camera's cell, and the
// faded extinction in w. The subtraction comes before the conversion to float, so large world
// coordinates keep their precision: corner z 4000 seen from cell z 3990 becomes 10.
glm::vec4 low_of(const sim::SmokeField& f, const defs::SmokeDef& def, const world::Cell3& cell) {
    return glm::vec4(float(f.corner[0] - cell[0]), float(f.corner[1] - cell[1]), float(f.corner[2] - cell[2]),
                     smoke_density_scale(def, f.age_ticks));
}

// Marches from a, the eye, to b. Origin and field corner are both relative to a's cell, so the two
// agree without large coordinates reaching the floats. The points must differ: equal ones give a
// length of zero and a division by it.
float mirror_depth(SmokeMirror& m, const sim::SmokeField& f, const defs::SmokeDef& def, const world::Position& a,
                   const world::Position& b) {
    const world::Vec3d d = b.difference(a);
    const glm::vec3 delta{float(d[0]), float(d[1]), float(d[2])};
    const float len = glm::length(delta);
    const glm::vec3 origin(a.offset[0], a.offset[1], a.offset[2]);
    // The last component of the dims entry is the word where the field's densities begin. It is 0
    // because install leaves this field alone in the cells.
    return m.smoke_depth(origin, delta / len, len, low_of(f, def, a.cell),
                         glm::uvec4(f.dims[0], f.dims[1], f.dims[2], 0u));
}

TEST(SmokeShader, CellHashMatchesItsWorkedValue) {
    SmokeMirror m;
    EXPECT_FLOAT_EQ(m.smoke_hash(glm::ivec3(1, 0, 0)), 0.11978163f);
    // Hashing the origin gives exactly zero, so a mirror that added a constant to the hash would
    // show here.
    EXPECT_FLOAT_EQ(m.smoke_hash(glm::ivec3(0, 0, 0)), 0.0f);
    // Noise at a lattice point is the hash there.
    EXPECT_FLOAT_EQ(m.smoke_noise(glm::vec3(1.0f, 0.0f, 0.0f)), 0.11978163f);
}

TEST(SmokeShader, DepthAgreesWithTheSimulationOverRays) {
    // The field below is 600 ticks old, which is 10 s at 60 ticks a second. With a lifetime of 20
    // s and a fade of 5 s the fading starts at 15 s, so the full extinction of 3 applies.
    const defs::SmokeDef def = smoke_def(3.0f);
    // A fixed seed repeats the same densities and rays on every run with the same standard
    // library, so a failing ray can be reproduced.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    // 480 bytes, one for each cell of the 10 × 6 × 8 field.
    std::vector<std::uint8_t> density(10 * 6 * 8);
    for (auto& b : density) b = std::uint8_t(byte(rng));
    const sim::SmokeField f = field_of({100, -20, 4000}, {10, 6, 8}, density, 9, 600);
    SmokeMirror m;
    install(m, f);

    struct Ray {
        world::Position a, b;
        const char* what;
    };
    // The first two entries are read again by index after the loop, one expected to miss and one
    // to hit, so new rays belong further down.
    std::vector<Ray> rays{
        // Along x, but above the field on y: no smoke at all.
        {{{98, -15, 4002}, {0.5f, 0.5f, 0.5f}}, {{108, -15, 4002}, {0.5f, 0.5f, 0.5f}}, "axis-parallel outside"},
        // Starting inside: the march begins at the eye.
        {{{102, -19, 4001}, {0.25f, 0.5f, 0.75f}}, {{110, -16, 4006}, {0.1f, 0.2f, 0.3f}}, "eye inside"},
        {{{90, -25, 3990}, {0.3f, 0.6f, 0.9f}}, {{115, -10, 4010}, {0.5f, 0.5f, 0.5f}}, "through"},
        {{{103, -18, 4002}, {0.5f, 0.0f, 0.5f}}, {{103, -18, 4009}, {0.5f, 0.0f, 0.5f}}, "on a half-cell plane"},
    };
    std::uniform_real_distribution<float> unit(0.0f, 0.999f);
    // The cell ranges reach past the field's corner on each axis, so the random rays are a mix of
    // hits, misses, and starts or ends inside.
    std::uniform_int_distribution<int> dx(95, 110), dy(-25, -14), dz(3995, 4010);
    for (int i = 0; i < 200; ++i)
        rays.push_back({{{dx(rng), dy(rng), dz(rng)}, {unit(rng), unit(rng), unit(rng)}},
                        {{dx(rng), dy(rng), dz(rng)}, {unit(rng), unit(rng), unit(rng)}},
                        "random"});
    int crossing = 0;
    for (const Ray& r : rays) {
        // Two equal random positions would make mirror_depth divide by a zero length.
        if (r.a == r.b) continue;
        const float want = sim::smoke_optical_depth(f, r.a, r.b, def);
        const float got = mirror_depth(m, f, def, r.a, r.b);
        // The tolerance is absolute up to a depth of 1 and relative above it: 1e-4 for a depth of
        // 0.5, 4e-4 for a depth of 4.
        EXPECT_NEAR(got, want, 1e-4f * std::max(1.0f, want)) << r.what;
        if (want > 0.0f) ++crossing;
    }
    // Exact zero, not merely near it: a ray that misses the field must add nothing.
    EXPECT_EQ(mirror_depth(m, f, def, rays[0].a, rays[0].b), 0.0f);
    EXPECT_GT(mirror_depth(m, f, def, rays[1].a, rays[1].b), 0.0f);
    // Keeps the comparison meaningful. If nearly every ray missed, both sides would return zero
    // and agree without testing the march.
    EXPECT_GT(crossing, 30) << "many random rays cross the field";
}

TEST(SmokeShader, FullDensityAtScaleFiveReachesTheCutoffWithinOneUnit) {
    defs::SmokeDef def = smoke_def(5.0f);
    const sim::SmokeField f = field_of({0, 0, 0}, {8, 8, 8}, std::vector<std::uint8_t>(512, 255));
    SmokeMirror m;
    install(m, f);
    // The camera cell equals the field's corner, so the relative corner is zero. At age 0 the
    // scale is the full extinction of 5.
    const glm::vec4 low = low_of(f, def, {});
    const glm::uvec4 dims(8u, 8u, 8u, 0u);
    // The direction has unit length because smoke_depth takes the distance separately, as
    // mirror_depth passes it.
    const glm::vec3 ray(1.0f, 0.0f, 0.0f);
    // 5 per world unit: 0.9 units give 4.5, past 0.921 the cutoff holds.
    EXPECT_NEAR(m.smoke_depth(glm::vec3(0.3f, 1.2f, 2.1f), ray, 0.9f, low, dims), 4.5f, 1e-4f);
    // 0.93 units would give 4.65, yet the result stays at the cutoff of 4.6051702, which is
    // reached after 4.6051702 / 5 = 0.921 units. The ray of 3 units below ends at the same value
    // instead of 15.
    EXPECT_FLOAT_EQ(m.smoke_depth(glm::vec3(0.3f, 1.2f, 2.1f), ray, 0.93f, low, dims), 4.6051702f);
    EXPECT_FLOAT_EQ(m.smoke_depth(glm::vec3(0.3f, 1.2f, 2.1f), ray, 3.0f, low, dims), 4.6051702f);
    // The same ray as the last one above, written as cell and offset: y is 1 + 0.2 and z is 2 +
    // 0.1, three units along x. The simulation has to stop at the same cutoff as the shader.
    const world::Position a{{0, 1, 2}, {0.3f, 0.2f, 0.1f}}, b{{3, 1, 2}, {0.3f, 0.2f, 0.1f}};
    EXPECT_FLOAT_EQ(sim::smoke_optical_depth(f, a, b, def), 4.6051702f);
}

TEST(SmokeFields, ScaleColourWordsAndBounds) {
    const defs::SmokeDef def = smoke_def(2.0f);
    // Lifetime 20 s, fade 5 s: full extinction up to 15 s, none at 20 s.
    EXPECT_FLOAT_EQ(smoke_density_scale(def, 15 * 60), 2.0f);
    EXPECT_FLOAT_EQ(smoke_density_scale(def, 60), 2.0f);
    // Ages are in ticks, 60 a second. At the lifetime and beyond it the scale is exactly zero, so
    // an overdue field neither goes negative nor becomes visible again.
    EXPECT_FLOAT_EQ(smoke_density_scale(def, 20 * 60), 0.0f);
    EXPECT_FLOAT_EQ(smoke_density_scale(def, 25 * 60), 0.0f);
    EXPECT_NEAR(smoke_density_scale(def, 1050), 2.0f * 0.5f, 1e-5f);  // 17.5 s: half way, smoothstep 0.5

    // Red sits in the lowest byte. Blue, 10 / 255 = 0.039, falls on the straight part of the sRGB
    // curve and is divided by 12.92, while green at 0.502 takes the power part, so both branches
    // are covered.
    const auto c = linear_rgb_from_packed(0x0A80FFu);  // red 255, green 128, blue 10
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.2158605f, 1e-5f);
    EXPECT_NEAR(c[2], 10.0f / 255.0f / 12.92f, 1e-7f);

    std::vector<std::uint32_t> words;
    // Five bytes need two words. The first byte goes to the lowest bits, and the three missing
    // bytes of the last word are zero.
    append_density_words(std::vector<std::uint8_t>{1, 2, 3, 4, 5}, words);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x04030201u, 0x00000005u}));

    // A camera at the origin looking down −z.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    const glm::mat4 vp = glm::perspectiveRH_ZO(glm::radians(60.0f), 2.0f, 0.1f, 100.0f) * view;
    EXPECT_FALSE(smoke_screen_bounds(vp, {-1.0f, -1.0f, 5.0f}, {4, 4, 4}, 200, 100)) << "behind the camera";
    // Corners on both sides of the camera plane have no usable perspective divide, so the bounds
    // fall back to the whole screen instead of risking a rectangle that is too small.
    EXPECT_EQ(smoke_screen_bounds(vp, {-1.0f, -1.0f, -1.0f}, {4, 4, 4}, 200, 100), (SmokeBounds{0, 0, 200, 100}))
        << "straddling the camera plane";
    const auto ahead = smoke_screen_bounds(vp, {-0.5f, -0.5f, -10.0f}, {2, 2, 2}, 200, 100);
    ASSERT_TRUE(ahead);
    // The bounds are left, top, right and bottom in pixels. The box surrounds the view axis, so
    // they have to enclose the screen centre at (100, 50).
    EXPECT_LT((*ahead)[0], 100.0f);
    EXPECT_GT((*ahead)[2], 100.0f);
    EXPECT_LT((*ahead)[1], 50.0f);
    EXPECT_GT((*ahead)[3], 50.0f);
    EXPECT_GT((*ahead)[0], 0.0f) << "a small box far ahead covers part of the screen";
}

// A fake device whose instance `prepare` adjusts first (limits, injected
// errors).
std::unique_ptr<gpu::testing::GpuDevice> fake_gpu(const std::function<void(gpu::Instance&)>& prepare = {}) {
    gpu::Instance instance(gpu::InstanceDescriptor{{gpu::BackendKind::Fake}, std::uint64_t(256) << 20});
    if (prepare) prepare(instance);
    return gpu::testing::GpuDevice::open(gpu::BackendKind::Fake, std::uint64_t(256) << 20, nullptr, &instance);
}

// Members are initialised in declaration order and destroyed in reverse. The device comes first
// because the layout, renderer and depth texture are made from it, and the clock, lines and layout
// precede the renderer that is given them. Reordering them would hand over members not yet
// constructed.
struct SmokeRig {
    SmokeRig() = default;
    // A device passed in replaces the default initialiser of gpu, so no second fake device is
    // opened.
    explicit SmokeRig(std::unique_ptr<gpu::testing::GpuDevice> device) : gpu(std::move(device)) {}

    std::unique_ptr<gpu::testing::GpuDevice> gpu = fake_gpu();
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(10)}};
    std::vector<std::string> lines;
    gpu::BindGroupLayout camera_layout = gpu->device.create_bind_group_layout(
        {"camera layout", {gpu::BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment)}});
    // The print callback holds this, so a rig has to stay where it was built: in a moved or copied
    // rig it would still write to the old object's lines.
    SmokeRenderer smoke{gpu->device, gpu::TextureFormat::Rgba8UnormSrgb, camera_layout, clock,
                        [this](std::string_view l) { lines.emplace_back(l); }};
    gpu::Texture depth = gpu->device.create_texture([] {
        gpu::TextureDescriptor d;
        d.label = "scene depth";
        d.size = {64, 32, 1};
        d.format = gpu::TextureFormat::Depth32Float;
        d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
        return d;
    }());
    RetirementTally tally;
    // Three weapons with smoke set on index 2 alone. Index 1 therefore stands for a weapon that
    // exists without smoke, and index 9 for one outside the list.
    std::vector<defs::WeaponDef> weapons = [] {
        std::vector<defs::WeaponDef> w(3);
        w[2].smoke = smoke_def();
        return w;
    }();

    // The eye sits in the middle of its cell and looks down −z, with an aspect of 2 to match 64 ×
    // 32, the size of the depth texture. The cell changes the camera's place in the world and
    // leaves the matrix alone.
    SmokeFrameCamera camera(world::Cell3 cell = {0, 0, 0}) {
        SmokeFrameCamera c;
        const glm::mat4 view = glm::lookAt(glm::vec3(0.5f), glm::vec3(0.5f, 0.5f, -1.0f), glm::vec3(0, 1, 0));
        c.view_projection = glm::perspectiveRH_ZO(glm::radians(70.0f), 2.0f, 0.1f, 100.0f) * view;
        c.cell = cell;
        c.width = 64;
        c.height = 32;
        return c;
    }
    // The screen words of the smoke camera as last written to the device.
    std::array<std::uint32_t, 4> camera_screen() const {
        std::array<std::uint32_t, 4> screen{};
        // Later writes overwrite earlier ones, so the last one in the event list wins. With no
        // such write the result is four zeros.
        for (const auto& e : gpu->device.fake_events())
            if (const auto* w = std::get_if<gpu::fake::BufferWrite>(&e); w && w->label == "smoke camera") {
                EXPECT_EQ(w->bytes.size(), sizeof(SmokeCameraBlock));
                // EXPECT_EQ records a mismatch but carries on, so this second test keeps the copy
                // from reading past a short write.
                if (w->bytes.size() == sizeof(SmokeCameraBlock))
                    std::memcpy(screen.data(), w->bytes.data() + offsetof(SmokeCameraBlock, screen), sizeof screen);
            }
        return screen;
    }
    // Creation checks resolve over several polls, so early frames may succeed without drawing. Up
    // to four frames are tried, with a poll after each unfinished one. If nothing is drawn by
    // then, the last report comes back and the caller's check of drawn fails.
    core::Result<SmokeReport> upload(std::span<const sim::SmokeField> fields, world::Cell3 cell = {0, 0, 0}) {
        core::Result<SmokeReport> r = SmokeReport{};
        for (int i = 0; i < 4; ++i) {
            r = smoke.upload_fields(gpu->device, gpu->queue, camera(cell), fields, weapons, depth.create_view(), tally);
            // An empty list has nothing to draw, so without the last condition it would use up all
            // four frames.
            if (!r || (r->ready && r->drawn > 0) || fields.empty()) return r;
            (void)gpu->device.poll(true);
        }
        return r;
    }
};

// A field in front of the rig's camera: its corner is at z −12 and the view runs down −z. The 512
// bytes fill 8 × 8 × 8 cells.
sim::SmokeField ahead_field(std::uint32_t id, std::uint32_t age = 0) {
    sim::SmokeField f = field_of({-2, -2, -12}, {8, 8, 8}, std::vector<std::uint8_t>(512, 100), id, age);
    f.weapon = 2;
    return f;
}

TEST(SmokeRenderer, RepacksOnlyWhenFieldsOrAgesChange) {
    SmokeRig rig;
    std::vector<sim::SmokeField> fields{ahead_field(1), ahead_field(2)};
    fields[1].corner = {20, 20, 20};  // behind the camera: not drawn
    auto r = rig.upload(fields);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->drawn, 1u);
    EXPECT_TRUE(r->repacked);
    // Each drawn field takes four metadata entries, so four here means that the field behind the
    // camera left none.
    ASSERT_EQ(rig.smoke.metadata().size(), 4u);
    EXPECT_EQ(rig.smoke.metadata()[1], (std::array<std::uint32_t, 4>{8, 8, 8, 0}));
    // Metadata is stored as whole words, so the density scale in the first entry is a float kept
    // by its bits. It is 2, the full extinction at age 0.
    EXPECT_EQ(std::bit_cast<float>(rig.smoke.metadata()[0][3]), 2.0f);
    // 512 density bytes at four a word, with nothing counted for the undrawn field.
    EXPECT_EQ(r->field_words, 128u);
    EXPECT_EQ(rig.camera_screen(), (std::array<std::uint32_t, 4>{64, 32, 1, 0}));

    // The same fields from another cell: positions move, nothing repacks.
    r = rig.upload(fields, {1, 0, 0});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->repacked);
    // The corner at x −2 seen from cell x 1 is −3. Metadata has to follow the camera even on
    // frames that keep the packed densities.
    EXPECT_EQ(std::bit_cast<float>(rig.smoke.metadata()[0][0]), -3.0f);

    // One tick older: repacked.
    fields[0].age_ticks += 1;
    r = rig.upload(fields, {1, 0, 0});
    ASSERT_TRUE(r);
    // One tick leaves the scale at 2, far from the fade, so the changed age alone is enough to
    // cause the repack.
    EXPECT_TRUE(r->repacked);
}

TEST(SmokeRenderer, RefusesFieldsItCannotDraw) {
    struct Case {
        std::uint8_t weapon;
        std::size_t density;
        const char* text;
    };
    // Weapon 1 has no smoke and weapon 9 is outside the list of three, and both give the same
    // text. The last case has a valid weapon but 511 bytes, one fewer than its 8 × 8 × 8 cells
    // need.
    for (const Case c : {Case{1, 512, kSmokeWeaponText}, Case{9, 512, kSmokeWeaponText},
                         Case{2, 511, kSmokeAddressingText}}) {
        SmokeRig rig;
        sim::SmokeField f = ahead_field(1);
        f.weapon = c.weapon;
        f.density.resize(c.density);
        auto r = rig.upload(std::span(&f, 1));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.text);
        // A refused upload must leave no field behind for a later draw.
        EXPECT_EQ(rig.smoke.field_count(), 0u);
    }
}

// Each field's densities start on their own word of the atlas, four bytes a
// word, byte k in bits 8k…8k+7, the last word padded with zero bytes even
// over what an earlier frame left there; runs start and end mid-row.
TEST(SmokeRenderer, DensitiesLandOnTheirOwnWordsWithTheLastOnePadded) {
    SmokeRig rig;
    // First frame: 128 words of 0xFF, so stale bytes would show.
    sim::SmokeField full = ahead_field(1);
    full.density.assign(512, 0xFF);
    ASSERT_TRUE(rig.upload(std::span(&full, 1)));

    std::vector<sim::SmokeField> fields;
    const std::array<std::array<std::uint16_t, 3>, 3> dims{{{3, 3, 3}, {5, 4, 4}, {1, 1, 5}}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        sim::SmokeField f = ahead_field(10 + i);
        f.dims = dims[i];
        f.density.resize(std::size_t(dims[i][0]) * dims[i][1] * dims[i][2]);
        // The values run from 1 to 200 and are never zero, so a padding byte cannot pass for a
        // density. The term in i gives the fields different first bytes, 1, 51 and 101, which
        // would expose swapped runs.
        for (std::size_t k = 0; k < f.density.size(); ++k) f.density[k] = std::uint8_t(1 + (k * 7 + i * 50) % 200);
        fields.push_back(f);
    }
    auto r = rig.upload(fields);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->drawn, 3u);
    // 27, 80 and 5 bytes: 7, 20 and 2 words from words 0, 7 and 27; the
    // second run fills the end of row 0, all of row 1 and the start of row 2.
    ASSERT_EQ(r->field_words, 29u);
    const std::array<std::uint32_t, 3> bases{0, 7, 27};
    // Field i's entries begin at 4 * i. The second of them holds the dims and, last, the first
    // word of its densities.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.smoke.metadata()[4 * i + 1][3], bases[i]);

    const auto size = rig.smoke.field_atlas().admitted_size();
    ASSERT_TRUE(size);
    // Twelve words a row is enough for the first frame's 128 words in 11 rows. Words 7 to 26 of
    // the second field then cross two row ends, after words 11 and 23.
    ASSERT_EQ(size->width, 12u) << "the first frame's atlas is kept: rows of 12 words";
    auto read = rig.gpu->device.read_texture(rig.smoke.field_atlas().texture());
    ASSERT_TRUE(read);
    for (std::size_t i = 0; i < 3; ++i) {
        // Rounds up to whole words: 27 bytes give (27 + 3) / 4 = 7.
        const std::size_t words = (fields[i].density.size() + 3) / 4;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint32_t expected = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const std::size_t at = 4 * w + k;
                // Positions past the field's last byte stay zero in the expected word. For the
                // five-byte field that is three bytes of its second word, which held 0xFF after
                // the first frame.
                if (at < fields[i].density.size()) expected += std::uint32_t{fields[i].density[at]} << (8 * k);
            }
            const std::size_t word = bases[i] + w;
            std::uint32_t got = 0;
            for (std::size_t k = 0; k < 4; ++k) got |= std::uint32_t{(*read)[4 * word + k]} << (8 * k);
            EXPECT_EQ(got, expected) << "field " << i << " word " << w;
        }
    }
}

TEST(SmokeRenderer, RepackLimitsGiveTheirTexts) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The largest count that fits in 32 bits passes, and one more is refused.
    EXPECT_TRUE(check_smoke_field_count(0xFFFFFFFFu));
    const auto many = check_smoke_field_count(std::uint64_t{1} << 32);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message(), kSmokeMetadataText);

    struct Words {
        std::uint64_t total, bytes;
        std::optional<std::uint64_t> sum;  // none: too large
    };
    // Bytes are rounded up to words before they are added. From kMax - 1, four bytes add one word
    // and just fit, while five bytes need two and overflow. kMax bytes come to 2^62 words, so the
    // rounding itself must not wrap, as adding 3 first would.
    for (const Words c : {Words{kMax - 1, 4, kMax}, Words{kMax - 1, 5, std::nullopt}, Words{kMax, 1, std::nullopt},
                          Words{0, kMax, std::uint64_t{1} << 62}, Words{3, 0, 3}}) {
        std::uint64_t total = c.total;
        const auto added = add_smoke_words(total, c.bytes);
        EXPECT_EQ(static_cast<bool>(added), c.sum.has_value()) << c.total << " + " << c.bytes;
        if (c.sum) EXPECT_EQ(total, *c.sum);
        else EXPECT_EQ(added.error().message(), kSmokeTooLargeText);
    }

    // Both lists start with elements in them, so finding them empty afterwards shows that
    // reserving also clears them.
    std::vector<std::array<std::uint32_t, 4>> metadata(3);
    std::vector<std::uint32_t> words(5);
    // Two fields need room for 2 × 4 = 8 metadata entries, and the 29 words are reserved as given.
    ASSERT_TRUE(reserve_smoke_staging(metadata, words, 2, 29));
    EXPECT_TRUE(metadata.empty());
    EXPECT_GE(metadata.capacity(), 8u);
    EXPECT_TRUE(words.empty());
    EXPECT_GE(words.capacity(), 29u);
    struct Staging {
        std::uint64_t fields, words;
    };
    // Each beyond what a list can hold, so nothing is allocated to find out.
    for (const Staging c : {Staging{std::uint64_t{1} << 62, 0}, Staging{std::uint64_t{1} << 58, 0},
                            Staging{1, std::uint64_t{1} << 62}}) {
        // 2^62 fields times four entries is 2^64, which wraps to zero in 64 bits, so a check made
        // after the multiplication would let it through. 2^58 fields survive that step, but their
        // 2^60 entries of 16 bytes again come to 2^64.
        const auto reserved = reserve_smoke_staging(metadata, words, c.fields, c.words);
        ASSERT_FALSE(reserved) << c.fields << " fields, " << c.words << " words";
        EXPECT_EQ(reserved.error().message(), kSmokeStagingMemoryText);
        EXPECT_EQ(reserved.error().kind(), core::ErrorKind::OutOfMemory);
    }
}

TEST(SmokeRenderer, FailedCreationOrTooSmallATextureDrawsNothing) {
    // A refused pipeline fails the upload that sees the creation checks
    // resolve; running out of memory only reports it and draws nothing on
    // that frame, and the next frame draws.
    struct Creation {
        gpu::ErrorFilter error;
        bool fails;
        const char* line;  // the start of the line the check prints
    };
    for (const Creation c : {Creation{gpu::ErrorFilter::Validation, true, "validation allocation smoke renderer: "},
                             Creation{gpu::ErrorFilter::Internal, true, "internal allocation smoke renderer: "},
                             Creation{gpu::ErrorFilter::OutOfMemory, false, "out-of-memory allocation smoke renderer: "}}) {
        SmokeRig rig(fake_gpu([&](gpu::Instance& i) { i.test_hooks().errors_by_label["smoke composite"] = {c.error}; }));
        const sim::SmokeField f = ahead_field(1);
        core::Result<SmokeReport> r = SmokeReport{};
        // Stops at the first error or the first report that carries a preparation result.
        // SmokeRig::upload would run on to a frame that draws and hide the empty one being checked
        // here.
        for (int i = 0; i < 8 && r && !r->preparation; ++i) {
            r = rig.smoke.upload_fields(rig.gpu->device, rig.gpu->queue, rig.camera(), std::span(&f, 1), rig.weapons,
                                        rig.depth.create_view(), rig.tally);
            (void)rig.gpu->device.poll(true);
        }
        EXPECT_EQ(!r, c.fails);
        if (!r) {
            EXPECT_EQ(r.error().message(), kSmokePreparationText);
        } else {
            EXPECT_TRUE(r->preparation.has_value());
            EXPECT_TRUE(r->out_of_memory);
            EXPECT_EQ(r->drawn, 0u);
        }
        EXPECT_EQ(rig.smoke.field_count(), 0u);
        ASSERT_EQ(rig.lines.size(), 1u);
        // rfind with position 0 matches only at the start of the line, so whatever detail follows
        // the prefix is left open.
        EXPECT_EQ(rig.lines[0].rfind(c.line, 0), 0u) << rig.lines[0];
        if (!c.fails) {
            r = rig.upload(std::span(&f, 1));
            ASSERT_TRUE(r);
            EXPECT_EQ(r->drawn, 1u);
        }
    }

    // Largest texture 4 × 4: five fields need 20 metadata texels, though
    // their densities fit in 10 words.
    SmokeRig small(fake_gpu([](gpu::Instance& i) {
        // Starts from the adapter's own limits, so the texture size is the only one that differs.
        gpu::Limits limits = i.request_adapter()->limits();
        limits.max_texture_dimension_2d = 4;
        i.test_hooks().adapter_limits = limits;
    }));
    std::vector<sim::SmokeField> fields;
    for (std::uint32_t i = 0; i < 5; ++i) {
        sim::SmokeField f = ahead_field(20 + i);
        f.dims = {2, 2, 2};
        f.density.assign(8, 90);
        fields.push_back(f);
    }
    // Four fields fill the metadata texture exactly: 4 × 4 = 16 texels in a 4 × 4 texture. The
    // fifth is the first that cannot fit.
    auto r = small.upload(std::span(fields).first(4));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->drawn, 4u);
    r = small.upload(fields);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kFieldLimitsText);
}

TEST(SmokeRenderer, NoFieldsRecordNothing) {
    SmokeRig rig;
    auto r = rig.upload({});
    ASSERT_TRUE(r);
    EXPECT_EQ(rig.smoke.field_count(), 0u);
    auto colour = rig.gpu->device.create_texture([] {
        gpu::TextureDescriptor d;
        d.label = "scene colour";
        d.size = {64, 32, 1};
        d.usage = gpu::TextureUsage::RenderAttachment;
        return d;
    }());
    auto enc = rig.gpu->device.create_command_encoder("frame");
    // An empty bind group is enough because, with no fields, draw has to return before it records
    // anything, even the start of a render pass.
    rig.smoke.draw(enc, colour.create_view(), gpu::BindGroup{});
    EXPECT_TRUE(enc.finish().commands().empty());
}

}  // namespace
}  // namespace tovek::render
