#include "present/asset_preparation.hpp"

#include <gtest/gtest.h>

#include "../assets/payload_builders.hpp"
#include "assets/native_audio.hpp"
#include "platform/crypto/hash_hex.hpp"

namespace tovek::present {
namespace {

using assets::testing::model_payload;
using assets::testing::ModelSpec;
using assets::testing::shell_voxels;

// Durations are {seconds, nanoseconds}. On the fixture's manual clock time passes just when a test
// makes it, so one second is ample for any step that does not advance the clock.
constexpr sim::Duration kSecond{1, 0};

// Content held in plain maps and fields that a test fills before it builds the preparer. The entry
// list and the payload bytes are separate, as in the interface, and add keeps them in step.
struct FakeContent : PreparationContent {
    ContentEntries list;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> payloads;
    crypto::Sha256Digest digest{};
    std::vector<defs::Definition> definition_list;
    std::optional<defs::Weather> weather_def;
    defs::Environment env;
    std::vector<std::string> ambience;
    // The composition check takes this long on the test clock.
    os::ManualClock* clock = nullptr;
    std::chrono::nanoseconds check_cost{0};

    // Hash and size are read before the bytes are moved away; the other order would record an
    // empty payload. Equal bytes under two keys get equal digests, which is how the tests make
    // keys share a payload. A repeated key replaces both its entry and its bytes.
    void add(const std::string& key, defs::ArtifactKind kind, std::vector<std::uint8_t> bytes) {
        list[key] = defs::Reference{crypto::sha256(bytes), bytes.size(), kind};
        payloads[key] = std::move(bytes);
    }

    const ContentEntries& entries() const override { return list; }
    // Always succeeds and leaves the ledger alone. With a clock set, it moves time forward by
    // check_cost, so the caller measures the check as having taken that long.
    core::Status<> validate_composition(world::LoadingLedger&) const override {
        if (clock != nullptr) clock->advance(check_cost);
        return core::Unit{};
    }
    crypto::Sha256Digest manifest_digest() const override { return digest; }
    // The span views the vector stored in the map, so it holds until that key is added again or
    // the content is destroyed.
    core::Result<std::span<const std::uint8_t>> payload(std::string_view key) const override {
        const auto it = payloads.find(key);
        if (it == payloads.end()) return core::fail(core::invalid_data("missing required artifact: " + std::string(key)));
        return std::span<const std::uint8_t>(it->second);
    }
    std::span<const defs::Definition> definitions() const override { return definition_list; }
    // Null stands for content without weather; otherwise the pointer refers into this object and
    // lives as long as weather_def keeps its value.
    const defs::Weather* weather() const override { return weather_def ? &*weather_def : nullptr; }
    const defs::Environment& environment() const override { return env; }
    std::span<const std::string> ambience_ids() const override { return ambience; }
    std::string_view presentation_name() const override { return "native"; }
};

// Decodes each payload for real, so malformed audio comes back as the decoder's own error. The
// bank number is the position in samples: the first bank is 0, and a failed decode takes no
// number.
struct FakeBanks : AudioBankSink {
    std::vector<std::uint64_t> samples;
    core::Result<std::size_t> prepare_audio_bank(std::span<const std::uint8_t> payload) override {
        auto audio = assets::decode_native_audio(payload);
        if (!audio) return core::fail(audio.error());
        samples.push_back(audio->samples.size());
        return samples.size() - 1;
    }
    // An unknown bank throws from at instead of reading past the end.
    std::uint64_t sample_count(std::size_t bank) const override { return samples.at(bank); }
};

// Copies each line, because the view need not outlive the call.
struct Lines : net::LineSink {
    std::vector<std::string> lines;
    void write_line(std::string_view line) override { lines.emplace_back(line); }
};

// All three figures are 2^33 bytes, 8 GiB, so that the ledger does not refuse the small models
// used here.
os::MemoryStatus plenty() { return {std::uint64_t{1} << 33, std::uint64_t{1} << 33, std::uint64_t{1} << 33}; }

// A hollow cube with the given side. Pivot and scale stay at the ModelSpec defaults, (1, 0, 1) and
// 1/8, which the expected boxes below depend on.
std::vector<std::uint8_t> cube_payload(std::uint16_t side) {
    ModelSpec spec;
    spec.sx = spec.sy = spec.sz = side;
    spec.voxels = shell_voxels(side, side, side);
    return model_payload(spec).b;
}

// The assembly callback captures this, so a Fixture must stay in place and outlive the preparers
// it makes.
struct Fixture {
    std::shared_ptr<FakeContent> content = std::make_shared<FakeContent>();
    FakeBanks banks;
    Lines log;
    os::ManualClock clock;
    world::LoadingLedger ledger{[] { return core::Result<os::MemoryStatus>(plenty()); }};
    // Set when the assembly callback runs, so it is empty if preparation stops before assembly.
    std::optional<AssemblyInput> seen;

    // Admits whatever digest the content has at the time of the call, so the two agree unless the
    // content changes afterwards. The default limit is 2^28 bytes, 256 MiB.
    AssetPreparer preparer(std::uint64_t buffer_limit = 1 << 28) {
        return AssetPreparer(
            content, banks,
            [this](const AssemblyInput& in) -> core::Result<AssembledPresentation> {
                seen.emplace(AssemblyInput{in.models, in.roles, in.buffer_limit, in.ledger});
                // The 2 and the number of definitions come back as teams=2 and weapons=0 in the
                // summary line when the definition list is empty.
                return AssembledPresentation{2, content->definition_list.size(), {}, {}};
            },
            content->digest, buffer_limit, ledger, clock, log);
    }
};

// Stops at the first error or at true. The slice count is bounded, so a preparer that makes no
// progress ends in a false result rather than an endless loop.
core::Result<bool> run(AssetPreparer& p, int slices = 1000) {
    core::Result<bool> r = false;
    for (int i = 0; i < slices; ++i) {
        r = p.prepare(kSecond);
        // The error test comes first because the value may be read only from a successful result.
        if (!r || *r) return r;
    }
    return r;
}

// Reports the error text when there is an error. An unfinished run without an error just gives
// false, so callers still need to assert on the result.
bool finished(const core::Result<bool>& r) {
    if (!r) ADD_FAILURE() << r.error().text();
    return r && *r;
}

TEST(AssetPreparation, ZeroBudgetDoesNothing) {
    Fixture f;
    // There is real work waiting, so the untouched cursor shows that a zero budget held it back.
    f.content->add("a.model", defs::ArtifactKind::Model, cube_payload(2));
    AssetPreparer p = f.preparer();
    EXPECT_EQ(*p.prepare(sim::Duration{}), false);
    // A call without budget does not count as a slice.
    EXPECT_EQ(p.slices(), 0u);
    EXPECT_EQ(p.cursor(), std::nullopt);
    // Taking the result early gives an error, not a partial set of assets.
    EXPECT_EQ(AssetPreparer::take_result(std::move(p)).error().text(), "incomplete asset preparation");
}

// Two keys share one model payload and two share one sound, which separates work done per payload
// from mappings made per key.
TEST(AssetPreparation, SharedPayloadsAreMeshedOnceAndEveryKeyMaps) {
    Fixture f;
    const auto cube = cube_payload(2);
    const auto sound = assets::testing::audio_payload({}).b;
    f.content->add("a.model", defs::ArtifactKind::Model, cube);
    f.content->add("b.model", defs::ArtifactKind::Model, cube);
    f.content->add("c.sound", defs::ArtifactKind::Audio, sound);
    f.content->add("d.sound", defs::ArtifactKind::Audio, sound);
    // The mod entry adds no log line of its own and counts neither in assets loaded nor in
    // encoded_bytes.
    f.content->add("e.mod", defs::ArtifactKind::Mod, {1, 2, 3});
    f.content->env.sky = {1, 2, 3};
    f.content->env.horizon = {4, 5, 6};
    f.content->env.fog_start = 10.5f;
    f.content->env.fog_end = 100.0f;
    f.content->env.render_distance = 256.0f;
    AssetPreparer p = f.preparer();
    ASSERT_TRUE(finished(run(p)));
    const std::string hash = crypto::hash_hex(crypto::sha256(cube));
    const std::string sound_hash = crypto::hash_hex(crypto::sha256(sound));
    // A 2-cube shell: 8 voxels with 3 faces each; its six sides merge to six quads
    // of 4 vertices and 6 indices: 24 x 16 + 36 x 4 bytes.
    const std::string bytes = std::to_string(cube.size());
    // The first key in order names a shared payload, so b.model and d.sound have no lines. Totals
    // count each payload once: loaded=2 is one cube and one sound, and mesh_bytes is 384 + 144 =
    // 528. The four samples take 8 bytes, two each.
    EXPECT_EQ(f.log.lines, (std::vector<std::string>{
                               "native model a.model: voxels=8 faces=24 bytes=" + bytes +
                                   " mesh_bytes=528 sha256=" + hash,
                               "native audio c.sound: samples=4 bytes=" + std::to_string(sound.size()) +
                                   " sha256=" + sound_hash,
                               "environment sky=[1, 2, 3] horizon=[4, 5, 6] fog_start=10.5 fog_end=100.0 "
                               "render_distance=256.0",
                               "presentation=native teams=2 weapons=0 assets loaded=2 encoded_bytes=" +
                                   std::to_string(cube.size() + sound.size()) +
                                   " model_mesh_bytes=528 audio_pcm_bytes=8",
                           }));
    ASSERT_TRUE(f.seen);
    auto assets = AssetPreparer::take_result(std::move(p));
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->models.size(), 1u);
    // Both keys point at index 0, the single model that was meshed.
    EXPECT_EQ(assets->roles.models, (RoleIndexMap{{"a.model", 0}, {"b.model", 0}}));
    EXPECT_EQ(assets->roles.audio, (RoleIndexMap{{"c.sound", 0}, {"d.sound", 0}}));
    EXPECT_EQ(f.banks.samples.size(), 1u);
    // Pivot (1, 0, 1), scale 1/8: the 2-cube spans -1/8..1/8, 0..1/4, -1/8..1/8.
    EXPECT_EQ(assets->model_bounds[0], ModelBounds::of({-0.125f, 0.0f, -0.125f}, {0.125f, 0.25f, 0.125f}));
    // Half of each side: y runs from 0 to 0.25, giving 0.125, the same as x and z, which run from
    // -0.125 to 0.125.
    EXPECT_EQ(assets->model_bounds[0].half_extent, (std::array<float, 3>{0.125f, 0.125f, 0.125f}));
    // Memory reserved while decoding and meshing must all be given back by the time the result is
    // taken.
    EXPECT_EQ(f.ledger.state().reserved, 0u);
}

// After the first error the preparer stays failed: another slice and take_result both repeat the
// same text, and no reservation is left behind.
TEST(AssetPreparation, FailuresAreFinal) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> setup;
        // Compared as a prefix. The bad audio case ends after "invalid artifact s: " and so does
        // not depend on the decoder's wording.
        std::string text;
    } cases[] = {
        {"foreign digest", [](Fixture& f) { f.content->digest[0] = 1; },
         "content preparation differs from admitted identity"},
        {"bad model", [](Fixture& f) { f.content->add("m", defs::ArtifactKind::Model, {'T', 'M', 'O', 'D'}); },
         "invalid artifact m: invalid native model header/length"},
        {"bad audio", [](Fixture& f) { f.content->add("s", defs::ArtifactKind::Audio, {0, 1}); },
         "invalid artifact s: "},
        {"missing ambience", [](Fixture& f) { f.content->ambience = {"cave"}; },
         "presentation requires audio role map.audio.cave"},
    };
    for (Case& c : cases) {
        // Each case starts with new content and a new ledger, so a reservation left by one case
        // cannot show up in another.
        Fixture f;
        c.setup(f);
        // The fixture admits its own digest; a later change makes it foreign.
        crypto::Sha256Digest admitted{};
        // Built by hand because f.preparer() would admit the digest that setup has just changed,
        // and the foreign digest case could then not fail.
        AssetPreparer p(f.content, f.banks, [](const AssemblyInput&) -> core::Result<AssembledPresentation> {
            return AssembledPresentation{};
        }, admitted, 1 << 28, f.ledger, f.clock, f.log);
        const auto first = run(p);
        ASSERT_FALSE(first) << c.name;
        EXPECT_EQ(first.error().text().substr(0, c.text.size()), c.text) << c.name;
        EXPECT_EQ(p.prepare(kSecond).error().text(), first.error().text()) << c.name;
        EXPECT_EQ(AssetPreparer::take_result(std::move(p)).error().text(), first.error().text()) << c.name;
        EXPECT_EQ(f.ledger.state().reserved, 0u) << c.name;
    }
}

// A reservation that is refused must not be charged. The preparer is built by hand to use the
// small ledger in place of the fixture's 8 GiB one.
TEST(AssetPreparation, RefusedDecodeMemoryLeavesTheLedgerAsItWas) {
    Fixture f;
    // Half of the least figure is the capacity: 50 bytes, less than the 80 that 8 voxels decode to.
    world::LoadingLedger small([] { return core::Result<os::MemoryStatus>(os::MemoryStatus{100, 100, 100}); });
    f.content->add("tiny.model", defs::ArtifactKind::Model, cube_payload(2));
    AssetPreparer p(f.content, f.banks, [](const AssemblyInput&) -> core::Result<AssembledPresentation> {
        return AssembledPresentation{};
    }, f.content->digest, 1 << 28, small, f.clock, f.log);
    const auto r = run(p);
    ASSERT_FALSE(r);
    // Ten bytes for each of the 8 voxels gives the 80, which is over the capacity of 50.
    EXPECT_EQ(r.error().text(), "not enough memory to decode model tiny.model (80 bytes)");
    EXPECT_EQ(small.state().reserved, 0u);
}

// The same payload is prepared twice, first with a shield box equal to the model's box and then
// with one that is too tall.
TEST(AssetPreparation, ShieldModelsMustBeTheirSlab) {
    Fixture f;
    defs::WeaponDef wall;
    wall.id = "wall";
    wall.shield = defs::ShieldDef{};
    // The 2-cube's box in model space.
    wall.shield->bounds = {{-0.125f, 0.0f, -0.125f}, {0.125f, 0.25f, 0.125f}};
    f.content->definition_list.emplace_back(std::in_place_type<defs::Box<defs::WeaponDef>>, wall);
    // The key weapon.<id>.model is what ties the model to the shield with the id "wall".
    f.content->add("weapon.wall.model", defs::ArtifactKind::Model, cube_payload(2));
    {
        // The inner scope destroys the first preparer before the definitions change under it.
        AssetPreparer p = f.preparer();
        EXPECT_TRUE(finished(run(p)));
    }
    // Raises the top from 0.25 to 0.5 while the model stays 0.25 high. The definition list is then
    // built again from the changed weapon.
    wall.shield->bounds.max[1] = 0.5f;
    f.content->definition_list = {};
    f.content->definition_list.emplace_back(std::in_place_type<defs::Box<defs::WeaponDef>>, wall);
    AssetPreparer p = f.preparer();
    EXPECT_EQ(run(p).error().text(), "shield model for wall does not match its opaque filled slab");
}

// Sharing a payload must not mean sharing one verdict: each shield has its own box, and each must
// match.
TEST(AssetPreparation, EveryShieldSharingAPayloadIsCheckedInDefinitionOrder) {
    // Pivot (1, 0, 1), scale 1/8: the boxes of the 2-cube and the 3-cube.
    const defs::HitBox two{{-0.125f, 0.0f, -0.125f}, {0.125f, 0.25f, 0.125f}};
    // Three voxels from pivot 1 at 1/8 reach (3 - 1) / 8 = 0.25 in x and z, and 3 / 8 = 0.375 in
    // y.
    const defs::HitBox three{{-0.125f, 0.0f, -0.125f}, {0.25f, 0.375f, 0.25f}};
    // The 2-cube's box, but one shell voxel shows a face too few.
    ModelSpec dented;
    dented.voxels = shell_voxels(2, 2, 2);
    // Anding a value with itself minus one clears its lowest set bit, so this corner voxel goes
    // from 3 visible faces to 2. The size of the model does not change, so a comparison of boxes
    // alone would accept it.
    dented.voxels[0].faces &= static_cast<std::uint8_t>(dented.voxels[0].faces - 1);
    const auto dented_payload = model_payload(dented).b;
    struct Shield {
        const char* id;
        std::optional<defs::HitBox> bounds;  // none: not a shield
    };
    struct Case {
        const char* name;
        std::vector<Shield> weapons;  // in definition order
        // The id of the weapon that the error must name, or empty when preparation should succeed.
        std::optional<std::string> failure;
    } cases[] = {
        {"each against its own payload",
         {{"c", three}, {"x", std::nullopt}, {"a", two}, {"b", two}, {"lone", two}, {"z", three}},
         std::nullopt},
        {"the first in definition order names the failure", {{"b", three}, {"a", three}}, "b"},
        {"one payload, one box that fits and one that does not", {{"a", two}, {"b", three}}, "b"},
        {"the box fits the shell does not", {{"a", two}, {"d", two}}, "d"},
        {"a shield of the other payload's box", {{"z", two}}, "z"},
    };
    // In the second case both shields are wrong and b is defined first. The error names b although
    // weapon.a.model sorts before weapon.b.model, so the definition list sets the order, not the
    // entries.
    for (const Case& c : cases) {
        Fixture f;
        // a and b share the 2-cube, c and z the 3-cube; "lone" has no model entry.
        f.content->add("weapon.a.model", defs::ArtifactKind::Model, cube_payload(2));
        f.content->add("weapon.b.model", defs::ArtifactKind::Model, cube_payload(2));
        f.content->add("weapon.c.model", defs::ArtifactKind::Model, cube_payload(3));
        f.content->add("weapon.d.model", defs::ArtifactKind::Model, dented_payload);
        f.content->add("weapon.x.model", defs::ArtifactKind::Model, cube_payload(2));
        f.content->add("weapon.z.model", defs::ArtifactKind::Model, cube_payload(3));
        // All six models are present in every case, but a model is checked only for a weapon
        // defined here as a shield. That is why the dented model does no harm in the first case.
        for (const Shield& s : c.weapons) {
            defs::WeaponDef w;
            w.id = s.id;
            if (s.bounds) {
                w.shield = defs::ShieldDef{};
                w.shield->bounds = *s.bounds;
            }
            f.content->definition_list.emplace_back(std::in_place_type<defs::Box<defs::WeaponDef>>, w);
        }
        AssetPreparer p = f.preparer();
        const auto r = run(p);
        if (c.failure) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().text(), "shield model for " + *c.failure + " does not match its opaque filled slab")
                << c.name;
        } else {
            EXPECT_TRUE(finished(r)) << c.name;
        }
        EXPECT_EQ(f.ledger.state().reserved, 0u) << c.name;
    }
}

// A step may cost more than one slice allows. Unused budget is carried forward until it covers the
// expected cost, so such a step still gets its turn.
TEST(AssetPreparation, StepsLongerThanASliceRunOnCarriedCredit) {
    Fixture f;
    // The check must advance the same clock the preparer reads, or its 50 ms would go unnoticed.
    f.content->clock = &f.clock;
    f.content->check_cost = std::chrono::milliseconds(50);
    f.content->add("a.mod", defs::ArtifactKind::Mod, {1});
    AssetPreparer p = f.preparer();
    const sim::Duration slice{0, 2'000'000};
    // The composition check runs at once (nothing is known of its cost) and takes 50 ms.
    EXPECT_EQ(*p.prepare(slice), false);
    EXPECT_EQ(p.cursor(), std::nullopt);
    // Then 2 ms slices collect credit; the 25th pays for the next 50 ms step.
    for (int i = 0; i < 24; ++i) {
        // After 24 of these slices the credit is 24 x 2 = 48 ms, still short of 50, so no entry
        // has been taken.
        EXPECT_EQ(*p.prepare(slice), false);
        EXPECT_EQ(p.cursor(), std::nullopt) << i;
    }
    EXPECT_EQ(*p.prepare(slice), false);
    EXPECT_EQ(p.cursor(), "a.mod");
    // One slice for the check, 24 that just collect credit and one that takes the entry: waiting
    // slices count as well.
    EXPECT_EQ(p.slices(), 26u);
    // The longest slice is the first, measured at 50 ms though its budget was 2 ms.
    EXPECT_EQ(p.longest_slice(), (sim::Duration{0, 50'000'000}));
}

TEST(AssetPreparation, LargeMeshesCompleteInTinySlices) {
    Fixture f;
    f.content->add("big.model", defs::ArtifactKind::Model, cube_payload(24));
    // This test needs the system clock: on a manual clock that stands still, a budget of 20
    // microseconds would not run out and the mesh would not be split.
    AssetPreparer p(f.content, f.banks, [](const AssemblyInput&) -> core::Result<AssembledPresentation> {
        return AssembledPresentation{};
    }, f.content->digest, 1 << 28, f.ledger, os::system_clock(), f.log);
    core::Result<bool> r = false;
    std::uint64_t mesh_slices = 0;
    // Ends on an error, on completion or at the cap, so a mesh that makes no progress fails the
    // test instead of hanging it.
    for (int i = 0; i < 2'000'000 && r && !*r; ++i) {
        r = p.prepare(sim::Duration{0, 20'000});
        // Slices that end with the model's entry taken and the preparation
        // not yet done: the mesh is still being built.
        if (r && !*r && p.cursor() == "big.model") ++mesh_slices;
    }
    ASSERT_TRUE(r);
    EXPECT_TRUE(*r);
    EXPECT_GT(mesh_slices, 1u);  // the mesh was spread over several slices
    EXPECT_EQ(f.ledger.state().reserved, 0u);
}

TEST(AssetPreparation, WeatherModelsMustFitTheDevice) {
    struct Case {
        std::uint64_t vertices, indices, limit;
        bool fits;
    } cases[] = {
        {0, (std::uint64_t{1} << 32) - 1, std::uint64_t{1} << 34, true},
        {0, std::uint64_t{1} << 32, std::uint64_t{1} << 40, false},  // beyond the draw range
        {16, 0, 256, true},
        {17, 0, 256, false},  // 272 vertex bytes
        {0, 65, 256, false},  // 260 index bytes
        {~std::uint64_t{0}, 0, ~std::uint64_t{0}, false},
    };
    // A vertex takes 16 bytes and an index 4. The first case needs 2^34 - 4 bytes and just fits.
    // In the last, (2^64 - 1) x 16 wraps in 64 bits to 2^64 - 16, which is below the limit, so a
    // plain multiplication would wrongly accept it.
    for (const Case& c : cases) EXPECT_EQ(weather_model_fits(c.vertices, c.indices, c.limit), c.fits) << c.indices;

    // Through the preparer: a cloud model larger than the device's buffers.
    Fixture f;
    f.content->weather_def = defs::Weather{};
    f.content->weather_def->clouds = defs::Clouds{};
    f.content->add("map.weather.cloud", defs::ArtifactKind::Model, cube_payload(2));
    // The 2-cube has 24 vertices, 384 bytes, which exceeds 256; its 144 index bytes alone would
    // fit.
    AssetPreparer tight = f.preparer(256);
    EXPECT_EQ(run(tight).error().text(), "weather model exceeds device buffer or draw range");
    // The same content passes with the default limit, so the refusal above came from the limit and
    // not from the model.
    AssetPreparer roomy = f.preparer();
    ASSERT_TRUE(finished(run(roomy)));
    const auto assets = AssetPreparer::take_result(std::move(roomy));
    ASSERT_TRUE(assets->weather);
    ASSERT_TRUE(assets->weather->cloud_bounds);
    EXPECT_EQ(assets->weather->cloud_bounds->max, (std::array<float, 3>{0.125f, 0.25f, 0.125f}));
}

// The sun and the moon take the centre of their mesh's box and its longest
// side. A model spans -pivot x scale to (dimensions - pivot) x scale: the
// sun, 8 x 2 x 2 with pivot (1, 0, 1) at 1/8, spans x -0.125..0.875, y
// 0..0.25 and z -0.125..0.125; the moon, a 2-cube, x and z -0.125..0.125.
TEST(AssetPreparation, TheSunAndMoonTakeTheCentreAndLongestSideOfTheirMesh) {
    Fixture f;
    f.content->weather_def = defs::Weather{};
    f.content->weather_def->daylight = defs::Daylight{};
    // Only the x size is set; y and z keep the default of 2, matching the 8 x 2 x 2 voxels.
    ModelSpec sun;
    sun.sx = 8;
    sun.voxels = shell_voxels(8, 2, 2);
    f.content->add("map.daylight.sun", defs::ArtifactKind::Model, model_payload(sun).b);
    f.content->add("map.daylight.moon", defs::ArtifactKind::Model, cube_payload(2));
    AssetPreparer p = f.preparer();
    ASSERT_TRUE(finished(run(p)));
    const auto assets = AssetPreparer::take_result(std::move(p));
    ASSERT_TRUE(assets->weather);
    const auto& w = *assets->weather;
    ASSERT_TRUE(w.sun && w.moon);
    // The centre in x is (-0.125 + 0.875) / 2 = 0.375, away from the origin because the pivot is
    // not in the middle.
    EXPECT_EQ(w.sun->centre, (std::array<float, 3>{0.375f, 0.125f, 0.0f}));
    // The longest side is x: 0.875 + 0.125 = 1.
    EXPECT_FLOAT_EQ(w.sun->largest, 1.0f);
    EXPECT_EQ(w.moon->centre, (std::array<float, 3>{0.0f, 0.125f, 0.0f}));
    EXPECT_FLOAT_EQ(w.moon->largest, 0.25f);
}

// A model without vertices yields no extent at all, so callers must test the result before using a
// centre or size.
TEST(AssetPreparation, EmptyMeshHasNoExtent) {
    EXPECT_FALSE(mesh_extent(PreparedModel{}));
}

}  // namespace
}  // namespace tovek::present
