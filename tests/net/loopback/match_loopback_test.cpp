// The player's requests against the loopback server's match over real UDP:
// a team request and a weapon choice bring the player to life with a full
// magazine, a shot spends a round, a reload refills it, and every request
// is answered once.

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"

namespace match_loopback_test {

using namespace tovek;
using namespace tovek::net;

namespace {

// The cache folder outlives the session and its cache worker.
struct CacheFolder {
    tovek::test::TempFolder cache;
};

struct MatchLoop : CacheFolder, tovek::test::Joining {
    sim::TickInput input;

    MatchLoop() {
        server.match.emplace(tovek::test::join_fixture().match);
        start(tovek::test::Entry::Join, cache.path);
        play();
    }
    const protocol::CombatState& combat() const { return session->record().combat; }
    // Ticks until `done` holds; false after `limit` ticks.
    template <class Done>
    bool until(Done done, int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            server.step(now());
            if (!session->tick_client(input, now()).ok()) return false;
            w.clock.advance(net::client_tick_duration);
        }
        return done();
    }
    void ticks(int n) {
        (void)until([] { return false; }, n);
    }
    bool settled() const { return !session->record().pending_action && !session->record().expected_action; }
};

}  // namespace

TEST(MatchLoopback, TeamWeaponFireAndReload) {
    MatchLoop m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const auto& fixture = tovek::test::join_fixture();
    ASSERT_EQ(fixture.content.teams(), 2u);
    const auto* rifle = fixture.content.weapon(0);
    ASSERT_NE(rifle, nullptr);

    const auto [queued, sequence] = m.session->send_social(protocol::social::SelectTeam{1});
    ASSERT_TRUE(queued);
    // The rename queued at admission goes first.
    EXPECT_EQ(sequence, 2u);
    ASSERT_TRUE(m.until([&] { return m.session->social().request_sequence == 3; }));
    EXPECT_EQ(m.session->record().action_reference, (std::array<std::uint32_t, 2>{2, 0}));
    ASSERT_TRUE(m.until([&] { return m.combat().team == 1; }));

    ASSERT_TRUE(*m.session->choose_weapon(0));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().health == 100; }));
    EXPECT_EQ(m.combat().life, 1);
    EXPECT_EQ(m.combat().magazine[0], rifle->magazine);
    EXPECT_EQ(m.session->record().action_reference[1], 1u);

    ASSERT_TRUE(m.until([&] { return *m.session->request_fire(0.0f, 0.0f); }));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().magazine[0] == rifle->magazine - 1; }));
    ASSERT_TRUE(m.session->request_reload().ok());
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().magazine[0] == rifle->magazine; }));

    const auto& lines = m.w.lines.lines;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("action result"); }),
              3);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "action result id=2: Applied, hits=0 seed=0"), lines.end());
    EXPECT_EQ(m.session->state(), SessionPhase::Playing);
}

// A living player views its own body, so the requests that need the own
// view are taken live: a stencil drawn with the block tool against the wall
// in front of the first team's spawn is placed cell by cell, in the
// player's colour, and the client's world ends equal to the server's.
TEST(MatchLoopback, ALivePlayerViewsItselfAndBuildsAStencil) {
    MatchLoop m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    EXPECT_FALSE(m.session->viewed_team().has_value());
    ASSERT_TRUE(m.session->send_social(protocol::social::SelectTeam{0}).first);
    ASSERT_TRUE(m.until([&] { return m.session->social().request_sequence == 3; }));
    const auto& content = tovek::test::join_fixture().content;
    std::optional<std::uint8_t> block;
    for (std::uint8_t i = 0; i < content.weapons(); ++i) {
        if (content.weapon(i)->id == "block") block = i;
    }
    ASSERT_TRUE(block.has_value());
    ASSERT_TRUE(*m.session->choose_weapon(*block));
    ASSERT_TRUE(m.until([&] { return m.settled() && m.combat().health == 100 && m.session->viewed_team(); }));
    EXPECT_EQ(m.session->viewed_team(), 0u);

    const std::array<std::uint8_t, 3> colour{200, 30, 90};
    m.input.reserved = colour;
    // Three cells back from the wall, so that every cell has a face in
    // sight that carries it.
    m.input.forward = -1;
    ASSERT_TRUE(m.until([&] { return m.session->record().body.position.cell[2] <= 30; }));
    m.input.forward = 0;
    m.ticks(30);
    EXPECT_EQ(m.combat().block_color, colour);
    m.input.secondary = true;
    m.session->request_place_stencil(0.0f, 0.0f);
    ASSERT_TRUE(m.session->record().placement_preview.has_value());
    m.ticks(3);
    m.input.secondary = false;
    // The fixture's stencil has four cells: the world's revision moves from
    // 7 by one per cell.
    ASSERT_TRUE(m.until([&] { return m.session->record().world_revision == 11; }, 300));
    const world::World& client = *m.session->record().world;
    const world::World& server = m.server.match->world();
    std::size_t coloured = 0;
    for (std::int64_t z = 30; z < 34; ++z) {
        for (std::int64_t y = 1; y < 8; ++y) {
            for (std::int64_t x = 26; x < 40; ++x) {
                const auto here = client.voxel_at({x, y, z});
                ASSERT_TRUE(here.has_value());
                EXPECT_EQ(here, server.voxel_at({x, y, z})) << x << "," << y << "," << z;
                coloured += here->value == (0xC8u | 0x1Eu << 8 | 0x5Au << 16 | world::kSolidBit) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(coloured, 4u);
    EXPECT_EQ(m.session->state(), SessionPhase::Playing);
}

}  // namespace match_loopback_test
