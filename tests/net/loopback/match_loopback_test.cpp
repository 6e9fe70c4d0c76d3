// The player's requests against the loopback server's match over real UDP:
// a team request and a weapon choice bring the player to life with a full
// magazine, a shot spends a round, a reload refills it, and every request
// is answered once.

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"

using namespace tovek;
using namespace tovek::net;

namespace {

// The cache folder outlives the session and its cache worker.
struct CacheFolder {
    test::TempFolder cache;
};

struct MatchLoop : CacheFolder, test::Joining {
    sim::TickInput input;

    MatchLoop() {
        server.match.emplace(test::join_fixture().content.definitions);
        start(test::Entry::Join, cache.path);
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
    bool settled() const { return !session->record().pending_action && !session->record().expected_action; }
};

}  // namespace

TEST(MatchLoopback, TeamWeaponFireAndReload) {
    MatchLoop m;
    ASSERT_EQ(m.session->state(), SessionPhase::Playing);
    const auto& fixture = test::join_fixture();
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
