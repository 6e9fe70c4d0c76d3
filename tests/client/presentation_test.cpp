// The program's presentation road: the session's admitted manifest prepared
// into models, a player presentation and a sound bank; and, on llvmpipe,
// another player drawn by the frame from the session's samples. The frame
// is written as a picture under test-output/client/.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <cmath>
#include <iostream>

#include "../render/startup_fixture.hpp"
#include "assets/manifest/manifest_admission.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/session_record.hpp"
#include "platform/crypto/sha256.hpp"
#include "present/tool_pose.hpp"
#include "platform/gpu/detail.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/dynamic_state.hpp"
#include "render/frame.hpp"
#include "render/frame_state.hpp"

namespace tovek::client::presentation_test {
namespace {

struct Lines : net::LineSink {
    std::vector<std::string> lines;
    void write_line(std::string_view line) override { lines.emplace_back(line); }
};

// The loopback join's manifest and objects as the session hands them over.
net::InstallableContent join_content() {
    const test::JoinFixture& f = test::join_fixture();
    auto admitted = assets::parse_session_manifest(f.manifest);
    EXPECT_TRUE(admitted) << admitted.error().text();
    net::ResolvedContent resolved;
    resolved.content.manifest = std::move(admitted->manifest);
    resolved.content.manifest_charge = std::move(admitted->charge);
    for (const auto& [hash, bytes] : f.required) resolved.content.objects[hash] = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    net::InstallableContent content;
    content.resolved = std::move(resolved);
    return content;
}

net::Digest join_identity() { return crypto::sha256(test::join_fixture().manifest); }

core::Result<PreparedContent> prepare(net::InstallableContent content, const net::Digest& identity, Lines& log,
                                      int* slices = nullptr) {
    ContentPreparationFactory factory =
        presentation_preparation_factory(os::system_clock(), world::loading_ledger(), log);
    TOVEK_TRY(std::unique_ptr<ContentPreparation> p, factory(std::move(content), identity, std::uint64_t{1} << 28));
    for (int i = 0; i < 10'000; ++i) {
        TOVEK_TRY(const bool done, p->prepare(sim::Duration::from_nanos(2'000'000)));
        if (done) {
            if (slices) *slices = i + 1;
            return p->take_result();
        }
    }
    return core::fail(core::other_error("preparation did not finish"));
}

TEST(PresentationPreparation, TheJoinManifestBecomesADrawablePresentation) {
    Lines log;
    auto prepared = prepare(join_content(), join_identity(), log);
    ASSERT_TRUE(prepared) << prepared.error().text();
    EXPECT_EQ(prepared->identity, join_identity());
    ASSERT_TRUE(prepared->presentation);
    const InstalledPresentation& p = *prepared->presentation;
    const present::PlayerPresentation* player = p.player();
    ASSERT_NE(player, nullptr);
    // The fixture's module defines two teams (players take opposite sides)
    // and the six weapons its match is played with.
    EXPECT_EQ(player->teams.size(), 2u);
    EXPECT_EQ(player->weapons.size(), 6u);
    // One voxel model serves every model role: prepared once, by hash. Its
    // geometry and box go to the renderer; the presentation keeps no copy
    // of the geometry, only the bounds.
    ASSERT_EQ(prepared->atlas.pixels.size(), 1u);
    ASSERT_EQ(prepared->atlas.description.size(), 1u);
    EXPECT_FALSE(prepared->atlas.pixels[0].indices.empty());
    EXPECT_FALSE(prepared->atlas.pixels[0].vertices.empty());
    EXPECT_TRUE(p.assets.models.empty());
    ASSERT_EQ(p.assets.model_bounds.size(), 1u);
    EXPECT_EQ(prepared->atlas.description[0].centre, p.assets.model_bounds[0].centre);
    EXPECT_EQ(prepared->atlas.description[0].half_extent, p.assets.model_bounds[0].half_extent);
    // The scene's acoustics reach the audio start; no sounds, no weather.
    ASSERT_TRUE(prepared->acoustics);
    EXPECT_FLOAT_EQ(prepared->acoustics->sound_speed, 343.0f);
    EXPECT_TRUE(prepared->bank.sounds.empty());
    EXPECT_FALSE(prepared->weather_beds);
    EXPECT_FALSE(prepared->has_loadouts);
}

TEST(PresentationPreparation, AForeignIdentityOrNoManifestIsTreatedApart) {
    Lines log;
    net::Digest foreign = join_identity();
    foreign[0] ^= 1;
    auto refused = prepare(join_content(), foreign, log);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "content preparation differs from admitted identity");

    // Content a resolver gave without a manifest installs with nothing to draw.
    auto bare = prepare(net::InstallableContent{}, foreign, log);
    ASSERT_TRUE(bare) << bare.error().text();
    EXPECT_EQ(bare->identity, foreign);
    EXPECT_FALSE(bare->presentation);
}

// Scene rows one frame's instance pass writes for the given session record
// over the samples of players 7 and 8 standing side by side.
std::size_t scene_rows(const PreparedContent& content, const net::SessionRecord& record,
                       std::span<const std::uint64_t> ids) {
    net::PlayerSamples samples;
    std::vector<protocol::ReplicatedPlayer> players;
    for (const std::uint64_t id : ids) {
        protocol::ReplicatedPlayer p;
        p.id = id;
        p.position = world::Position{{30 + static_cast<std::int64_t>(id), 8, 37}, {0.5f, 0.0f, 0.5f}};
        p.alive = 1;
        p.life = 1;
        players.push_back(p);
    }
    EXPECT_TRUE(net::record_player_samples(samples, 100, 1, players).ok());
    EXPECT_TRUE(net::record_player_samples(samples, 101, 2, players).ok());
    present::SessionFrame session = session_frame_of(record, samples, true, 0.0f);
    session.render_time = 0.5;
    const world::Position eye{{32, 9, 40}, {0.5f, 0.6f, 0.5f}};
    FramePresentation frame(*content.presentation, std::move(session), eye, {0.0f, 0.0f, -1.0f}, present::HeldToolMotion{},
                            0.0f);
    render::TintedBatches debris, scene, held;
    render::FrustumPlanes everything;
    everything.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    frame.models().build_model_instances(render::ModelLists{debris, scene, held}, content.atlas, everything, eye);
    EXPECT_EQ(frame.models().skipped(), 0u);
    return frame.models().rows()[1];
}

TEST(PresentationFrame, TheViewedBodyIsLeftOutOfTheDrawnPlayers) {
    Lines log;
    auto prepared = prepare(join_content(), join_identity(), log);
    ASSERT_TRUE(prepared) << prepared.error().text();
    const std::array<std::uint64_t, 2> both{7, 8};
    const std::array<std::uint64_t, 1> only_seven{7};
    const std::array<std::uint64_t, 1> only_eight{8};

    net::SessionRecord unviewed;  // no view: both players drawn
    const std::size_t one = scene_rows(*prepared, unviewed, only_eight);
    ASSERT_GT(one, 0u);
    EXPECT_EQ(scene_rows(*prepared, unviewed, both), 2 * one);

    // Playing its own body, the session's admitted id is the own player's:
    // that player is not drawn, the other is.
    net::SessionRecord own;
    own.view = 2;
    own.session = 8;
    EXPECT_EQ(session_frame_of(own, net::PlayerSamples{}, true, 0.0f).own_id, 8u);
    EXPECT_EQ(scene_rows(*prepared, own, both), scene_rows(*prepared, unviewed, only_seven));

    // Following player 7: the newest observer sample names the body whose
    // eyes the camera takes.
    net::SessionRecord following;
    following.view = 1;
    following.session = 8;
    protocol::ObservedPlayer seven;
    seven.id = 7;
    seven.alive = true;
    following.observer.push(100, 1, {254, 0}, seven);
    const present::SessionFrame frame = session_frame_of(following, net::PlayerSamples{}, true, 0.0f);
    EXPECT_EQ(frame.mode, present::ViewMode::Following);
    ASSERT_TRUE(frame.observed);
    EXPECT_EQ(frame.observed->player, 7u);
    EXPECT_EQ(scene_rows(*prepared, following, both), one);
}

TEST(PresentationFrame, TheOwnTeamTintsTheViewOnlyOnceThePlayerHasSpawned) {
    Lines log;
    auto prepared = prepare(join_content(), join_identity(), log);
    ASSERT_TRUE(prepared) << prepared.error().text();
    // The fixture's two teams share one colour; the second is given its own.
    InstalledPresentation installed = *prepared->presentation;
    auto* player = std::any_cast<present::PlayerPresentation>(&installed.assets.presentation.player);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->teams.size(), 2u);
    const defs::Colour second{30, 90, 240};
    player->teams[1].color = second;
    ASSERT_NE(second, player->teams[0].color);
    const auto tint_of = [&](const net::SessionRecord& record) {
        FramePresentation frame(installed, session_frame_of(record, net::PlayerSamples{}, true, 0.0f),
                                world::Position{{32, 9, 40}, {0.5f, 0.5f, 0.5f}}, {0.0f, 0.0f, 1.0f},
                                present::HeldToolMotion{}, 0.0f);
        return frame.view().team_tint;
    };
    const present::Vec3f white{1.0f, 1.0f, 1.0f};

    // Playing its own body on the second team, with replicated state but
    // not yet spawned: no team applies yet.
    net::SessionRecord own;
    own.view = net::view_own;
    own.view_index = 1;
    own.session = 8;
    own.state_tick = 40;
    EXPECT_EQ(tint_of(own), white);

    // Spawned: the team the session names for the own view tints it, also
    // while the replicated record still carries the team it had before.
    own.own_player.spawn_counter = 1;
    own.combat.team = 0;
    const present::Vec3f tinted{second[0] / 255.0f, second[1] / 255.0f, second[2] / 255.0f};
    EXPECT_EQ(tint_of(own), tinted);
}

TEST(PresentationFrame, TheHeldToolMovesWithItsUseAndTheAim) {
    // A tool whose use animation pulls it 0.4 cells back over 12 ticks.
    defs::WeaponDef w;
    w.view.scale = 1.0f;
    w.view.offset = {0.0f, 0.0f, 0.0f};
    w.view.angles = {0.0f, 0.0f, 0.0f};
    w.view.pivot = {0.0f, 0.0f, 0.0f};
    defs::ChargeDef use;
    use.ticks = 12;
    use.frames = {defs::ToolFrame{0.0f, {0.0f, 0.0f, 0.0f}, {}, true},
                  defs::ToolFrame{1.0f, {0.0f, 0.0f, -0.4f}, {}, true}};
    w.use_animation = use;
    const present::Vec3f camera_offset{0.5f, 0.5f, 0.5f};
    const present::Vec3f forward{0.0f, 0.0f, 1.0f};

    ToolView tool;
    ViewMotion view;
    tool.step_tick(0, w, true, false, false);
    const auto rest = present::first_person_tool_pose(w, held_tool_motion(tool.sample(1.0f), view, 1.0f), true,
                                                      camera_offset, forward);
    ASSERT_TRUE(rest);
    EXPECT_FLOAT_EQ(rest->translation[2], 0.5f);

    // A use event 0.1 s old: half of the 0.2 s animation has run, so the
    // tool sits half way back, 0.2 cells behind its rest.
    tool.apply_weapon_event(0, w, 0, 0.1f);
    const present::HeldToolMotion used = held_tool_motion(tool.sample(1.0f), view, 1.0f);
    EXPECT_FLOAT_EQ(used.use_progress, 0.5f);
    EXPECT_FLOAT_EQ(used.phase_a, 0.1f);
    EXPECT_TRUE(std::isinf(used.phase_b));
    const auto pulled = present::first_person_tool_pose(w, used, true, camera_offset, forward);
    ASSERT_TRUE(pulled);
    EXPECT_NEAR(pulled->translation[2], 0.3f, 1e-6);

    // The aim progress is taken between the last two ticks; the kick and
    // the landing dip as they stand.
    view.aim_previous = 0.2f;
    view.aim_progress = 0.6f;
    view.kick = 0.05f;
    view.landing_dip = 0.1f;
    const present::HeldToolMotion aiming = held_tool_motion(tool.sample(0.25f), view, 0.25f);
    EXPECT_FLOAT_EQ(aiming.zoom, 0.3f);
    EXPECT_FLOAT_EQ(aiming.kick, 0.05f);
    EXPECT_FLOAT_EQ(aiming.dip, 0.1f);
}

// --- the frame on llvmpipe ---

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;

world::World floor_world() {
    auto w = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    EXPECT_TRUE(w);
    for (std::int64_t x = 0; x < 64; ++x)
        for (std::int64_t z = 0; z < 64; ++z)
            for (std::int64_t y = 0; y < 8; ++y) EXPECT_TRUE(w->set_voxel({x, y, z}, 0x40C040u | world::kSolidBit));
    return std::move(*w);
}

class PresentationFrameGl : public ::testing::Test {
protected:
    void SetUp() override {
        started_ = render::testing::start(gpu::BackendKind::Gl, kWidth, kHeight);
        ASSERT_TRUE(started_.renderer) << started_.error;
        world_ = std::make_unique<world::World>(floor_world());
        r().chunks->reset_world(*world_, 1);
        int calls = 0;
        do {
            r().chunks->mesh_chunks(*world_, eye(), 1.0f, 96.0f, sim::Duration::max());
        } while (++calls < 200 && r().chunks->pending_chunks_in_range() > 0);
        ASSERT_EQ(r().chunks->pending_chunks_in_range(), 0u);
    }
    render::Renderer& r() { return *started_.renderer; }
    static world::Position eye() { return world::Position{{32, 9, 40}, {0.5f, 0.6f, 0.5f}}; }

    std::vector<std::uint8_t> frame(render::FrameModels* models, const std::string& name) {
        render::FrameRequest q;
        q.eye = eye();
        q.forward = {0.0f, 0.0f, -1.0f};
        q.fov_degrees = 60.0f;
        q.near = 0.05f;
        q.draw_distance = 96.0f;
        q.world = world_.get();
        q.presentation = true;
        render::FrameEnvironment e;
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
            auto result = render::render_frame(r(), q, models, interface);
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
        std::filesystem::create_directories(std::filesystem::path(TOVEK_TEST_OUTPUT) / "client", ec);
        std::cout << "frame: " << gpu::testing::write_png("client/" + name, kWidth, kHeight, *image).string()
                  << "\n";
        return *image;
    }

    render::testing::Started started_;
    std::unique_ptr<world::World> world_;
};

TEST_F(PresentationFrameGl, AnotherPlayerStandsInTheFrame) {
    Lines log;
    auto prepared = prepare(join_content(), join_identity(), log);
    ASSERT_TRUE(prepared) << prepared.error().text();
    ASSERT_TRUE(prepared->presentation);

    // Another player on the floor three cells ahead, facing the camera; two
    // samples so the render time falls between them.
    net::PlayerSamples samples;
    protocol::ReplicatedPlayer p;
    p.id = 7;
    p.position = world::Position{{32, 8, 37}, {0.5f, 0.0f, 0.5f}};
    p.alive = 1;
    p.life = 1;
    EXPECT_TRUE(net::record_player_samples(samples, 100, 1, std::span(&p, 1)).ok());
    EXPECT_TRUE(net::record_player_samples(samples, 101, 2, std::span(&p, 1)).ok());
    ASSERT_EQ(samples.slots.size(), 1u);

    net::SessionRecord record;
    present::SessionFrame session = session_frame_of(record, samples, true, 0.0f);
    session.render_time = 0.5;  // between the two samples' counts
    FramePresentation presentation(*prepared->presentation, std::move(session), eye(), {0.0f, 0.0f, -1.0f},
                                   present::HeldToolMotion{}, 0.0f);
    // The renderer draws the models installation handed it.
    render::replace_application_atlas(r(), std::move(prepared->atlas.description),
                                      std::move(prepared->atlas.pixels));

    const auto bare = frame(nullptr, "FloorWithoutPlayers");
    const auto drawn = frame(&presentation.models(), "AnotherPlayerInFrame");
    ASSERT_EQ(bare.size(), drawn.size());
    EXPECT_EQ(presentation.models().skipped(), 0u);
    EXPECT_GT(presentation.models().rows()[1], 0u);  // scene rows: the body's parts

    // The player's parts cover pixels around the middle column, and only
    // where the player stands.
    std::size_t changed = 0, changed_far_left = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
            const bool differs = bare[i] != drawn[i] || bare[i + 1] != drawn[i + 1] || bare[i + 2] != drawn[i + 2];
            changed += differs ? 1 : 0;
            changed_far_left += differs && x < kWidth / 4 ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 50u);
    EXPECT_EQ(changed_far_left, 0u);
}

}  // namespace
}  // namespace tovek::client::presentation_test
