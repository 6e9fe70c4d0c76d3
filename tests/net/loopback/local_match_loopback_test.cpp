// The local match as a client receives it over real UDP: the world that
// arrives is the server's, terrain and water alike, with the relief, the
// buildings and the harbour a player meets; its content has what the
// interface needs to show the whole game; and every admission is a new
// player.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "defs/definition.hpp"
#include "defs/json/session_manifest_json.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/departure.hpp"
#include "net/loopback/server/match_world.hpp"

namespace local_match_loopback_test {

using namespace tovek;
using namespace tovek::net;
namespace lm = tovek::test::local_match;
namespace content = tovek::test::local_match_content;

namespace {

struct CacheFolder {
    tovek::test::TempFolder cache;
};

struct LocalMatch : CacheFolder, tovek::test::Joining {
    tovek::test::JoinFixture fixture;

    explicit LocalMatch(bool water = false) : fixture(tovek::test::join_fixture({.local_match = true, .harbour_water = water})) {
        server.served = fixture.served;
        server.match.emplace(fixture.match);
        server.status.map = fixture.map_name;
    }
    void join() {
        start(tovek::test::Entry::Join, cache.path);
        play();
    }
};

world::Position at(double x, double y, double z) {
    return *world::Position{{0, 0, 0}, {0.0f, 0.0f, 0.0f}}.translate({x, y, z});
}

std::uint32_t value_at(const world::World& w, std::int64_t x, std::int64_t y, std::int64_t z) {
    return w.voxel_at({x, y, z}).value_or(world::Voxel{}).value;
}

}  // namespace

TEST(LocalMatchLoopback, TheWorldArrivesAsTheServerHoldsIt) {
    LocalMatch m;
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const world::World& client = *m.session->record().world;
    const world::World& server = m.server.match->world();
    // Cell by cell: the trees may be laid out differently.
    std::size_t differing = 0;
    for (std::int64_t z = 0; z < 64; ++z)
        for (std::int64_t y = 0; y < 64; ++y)
            for (std::int64_t x = 0; x < 64; ++x) differing += client.voxel_at({x, y, z}) != server.voxel_at({x, y, z});
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(client.water == server.water);
    EXPECT_EQ(client.region_count, server.region_count);

    // Dry land at both spawns.
    for (const auto& spawn : {lm::kRedSpawn, lm::kBlueSpawn}) {
        const auto feet = at(spawn[0], spawn[1], spawn[2]);
        EXPECT_FALSE(client.voxel_at(feet.cell)->solid());
        EXPECT_TRUE(client.voxel_at({feet.cell[0], feet.cell[1] - 1, feet.cell[2]})->solid());
    }

    // Ground more than one layer deep over a protected bedrock; a trench
    // below the ground; a hill above it; a building wall two cells thick
    // (the red bunker's west wall at x = 18 and 19, open inside at 20).
    constexpr std::uint32_t protected_bits = 3u << 24;
    EXPECT_EQ(value_at(client, 5, 0, 5) & protected_bits, protected_bits);
    for (std::int64_t y = 1; y < lm::kGround; ++y) {
        EXPECT_EQ(value_at(client, 5, y, 5) & protected_bits, world::kSolidBit) << y;
    }
    EXPECT_EQ(value_at(client, 30, lm::kGround - 1, 21), 0u);
    EXPECT_NE(value_at(client, 56, lm::kGround + 5, 14), 0u);
    EXPECT_NE(value_at(client, 18, lm::kGround + 1, 5), 0u);
    EXPECT_NE(value_at(client, 19, lm::kGround + 1, 5), 0u);
    EXPECT_EQ(value_at(client, 20, lm::kGround + 1, 5), 0u);
}

TEST(LocalMatchLoopback, TheHarboursWaterArrivesDeepEnoughToSwim) {
    LocalMatch m(true);
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const world::World& client = *m.session->record().world;
    const world::World& server = m.server.match->world();
    EXPECT_TRUE(client.water == server.water);
    EXPECT_EQ(client.region_count, server.region_count);
    // Deeper than a standing body in the middle, dry at both spawns.
    const double mid_x = (lm::kHarbour[0] + lm::kHarbour[2]) / 2.0;
    const double mid_z = (lm::kHarbour[1] + lm::kHarbour[3]) / 2.0;
    EXPECT_GT(client.water_depth_below(at(mid_x, 1.0, mid_z)), sim::kStandingHeight);
    for (const auto& spawn : {lm::kRedSpawn, lm::kBlueSpawn}) {
        EXPECT_EQ(client.water_depth_below(at(spawn[0], spawn[1], spawn[2])), 0.0f);
    }
}

TEST(LocalMatchLoopback, TheContentShowsTheWholeGame) {
    LocalMatch m;
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const SessionContent& c = *m.session->record().content;
    // Two teams a player tells apart by name and colour.
    ASSERT_EQ(c.teams(), 2u);
    const auto* red = c.nth<defs::TeamDef>(0);
    const auto* blue = c.nth<defs::TeamDef>(1);
    EXPECT_NE(red->label, blue->label);
    EXPECT_NE(red->color, blue->color);
    // The tools by their indices; the block tool colours its blocks, and
    // smoke is a throwable beside the grenade.
    const std::pair<std::uint8_t, std::string_view> tools[] = {
        {content::kRifle, "rifle"}, {content::kSmg, "smg"},         {content::kShotgun, "shotgun"},
        {content::kBlock, "block"}, {content::kSpade, "spade"},     {content::kGrenade, "grenade"},
        {content::kSmoke, "smoke"}};
    ASSERT_EQ(c.weapons(), std::size(tools));
    for (const auto& [index, id] : tools) EXPECT_EQ(c.weapon(index)->id, id);
    EXPECT_TRUE(c.weapon(content::kBlock)->colorize);
    EXPECT_EQ(c.weapon(content::kSmoke)->loadout, defs::LoadoutSlot::Throwable);
    EXPECT_TRUE(c.weapon(content::kSmoke)->smoke.has_value());
    ASSERT_EQ(c.count<defs::Navigation>(), 1u);
    EXPECT_EQ(c.nth<defs::Navigation>(0)->id, content::kNavigation);
    EXPECT_TRUE(c.weather.has_value());
}

TEST(LocalMatchLoopback, EveryAdmissionIsANewPlayer) {
    // A player who leaves and joins again must not be taken for the one who
    // left, respawned: the second admission gets another session number.
    LocalMatch m;
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const auto first = m.session->record().session;
    m.session->disconnect_with_message("left the server");
    auto departure = m.session->take_departure();
    ASSERT_TRUE(departure.has_value());
    std::optional<DepartureOutcome> outcome;
    for (int i = 0; i < 200 && !outcome; ++i) {
        m.w.clock.advance(client_tick_duration);
        m.server.step(m.now());
        outcome = depart_session(*departure, m.now());
    }
    ASSERT_EQ(outcome, DepartureOutcome::Acknowledged);
    ASSERT_EQ(m.server.match->player(*first), nullptr);
    m.session.reset();
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const auto second = m.session->record().session;
    ASSERT_TRUE(first && second);
    EXPECT_NE(*second, *first);
    EXPECT_NE(m.server.match->player(*second), nullptr);
}

}  // namespace local_match_loopback_test

namespace local_match_loopback_test {

// The spawns lie off the half-cell planes, where an eye looking along one
// would see smoke split down the middle of the window: the body the client
// is served and every team's spawn have x and z a clear step from any
// multiple of half a cell.
TEST(LocalMatchLoopback, TheSpawnsLieOffTheHalfCellPlanes) {
    LocalMatch m;
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const auto off_planes = [](const world::Position& p) {
        for (const int axis : {0, 2}) {
            const double twice = 2.0 * (static_cast<double>(p.cell[axis]) + p.offset[axis]);
            if (std::fabs(twice - std::round(twice)) < 0.1) return false;
        }
        return true;
    };
    EXPECT_TRUE(off_planes(m.session->record().body.position));
    ASSERT_EQ(m.fixture.match.spawns.size(), 2u);
    for (const auto& spawn : m.fixture.match.spawns) EXPECT_TRUE(off_planes(spawn));
}

// What the HUD draws from, as the client installed it: kills and deaths on
// the scoreboard under a roster title that is not the map's name again, an
// air meter, a reticle for every tool that aims, and terrain effects for
// digging, breaking, placing and hits.
TEST(LocalMatchLoopback, TheContentDeclaresWhatTheHudDraws) {
    LocalMatch m;
    m.join();
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const SessionContent& c = *m.session->record().content;
    // The module's presentation, as the served manifest declares it.
    const std::string text(m.fixture.manifest.begin(), m.fixture.manifest.end());
    const auto manifest = defs::read_session_manifest(text);
    ASSERT_TRUE(manifest);
    const defs::Presentation& p = manifest->composition.mods.front().metadata.presentation;
    ASSERT_TRUE(p.ui.scoreboard.has_value());
    EXPECT_FALSE(p.ui.scoreboard->kills.empty());
    EXPECT_FALSE(p.ui.scoreboard->deaths.empty());
    EXPECT_TRUE(std::any_of(p.ui.elements.begin(), p.ui.elements.end(), [](const defs::HudElement& e) {
        const auto* air = std::get_if<defs::hud::Air>(&e.value);
        return air != nullptr && !air->label.empty();
    })) << "an air element";
    for (std::uint8_t i = 0; i < c.weapons(); ++i) {
        EXPECT_TRUE(c.weapon(i)->view.reticle.has_value()) << c.weapon(i)->id;
    }
    ASSERT_TRUE(p.terrain_effects.has_value());
    for (const auto* bursts : {&p.terrain_effects->remove, &p.terrain_effects->collapse,
                               &p.terrain_effects->damage, &p.terrain_effects->place}) {
        EXPECT_FALSE(bursts->empty());
    }
    // The roster that heads the scoreboard under the map's name.
    sim::TickInput input;
    for (int i = 0; i < 120 && !m.session->social().roster; ++i) {
        m.server.step(m.now());
        ASSERT_TRUE(m.session->tick_client(input, m.now()).ok());
        m.w.clock.advance(net::client_tick_duration);
    }
    ASSERT_TRUE(m.session->social().roster.has_value());
    EXPECT_NE(m.session->social().roster->title, p.ui.title);
    EXPECT_FALSE(m.session->social().roster->title.empty());
}

}  // namespace local_match_loopback_test
