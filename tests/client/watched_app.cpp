/*
 * Plays a match between a client session and a loopback server on a manual clock and returns its
 * recording. Recording starts before play, so the join is in it. Checks are EXPECTs because ASSERT
 * cannot be used in a function that returns a value, so a failed step is reported and the run goes
 * on.
 */
#include "watched_app.hpp"

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"
#include "net/session/session_record.hpp"
#include "protocol/social_message.hpp"

namespace tovek::client {

net::SharedRecording record_loopback_match(int after_playing, bool on_a_team, std::size_t bots) {
    tovek::test::Joining j;
    tovek::test::TempFolder cache;
    j.server.match.emplace(tovek::test::join_fixture().match);
    if (bots > 0) j.server.bots.emplace(bots);
    j.start(tovek::test::Entry::Rejoin, cache.path);
    EXPECT_TRUE(j.session->start_recording().ok());
    j.play();
    EXPECT_EQ(j.session->state(), net::SessionPhase::Playing) << j.session->end_reason().value_or("");
    sim::TickInput input;
    const auto tick = [&](int i) {
        // The clock moves first, then the server and the client run at the new time.
        j.w.clock.advance(net::client_tick_duration);
        j.server.step(j.now());
        input.yaw = 0.01f * static_cast<float>(i % 100);
        EXPECT_TRUE(j.session->tick_client(input, j.now()).ok());
    };
    if (on_a_team) {
        // A team, then the first weapon, brings the player to life, and a
        // living player views its own body.
        const net::SessionRecord& r = j.session->record();
        // Ticks at most 240 times. The condition is asked again after the loop, so it must still
        // hold on a second call, the weapon choice included.
        const auto until = [&](auto done) {
            for (int i = 0; i < 240 && !done() && j.session->state() == net::SessionPhase::Playing; ++i) tick(i);
            return done();
        };
        EXPECT_TRUE(j.session->send_social(protocol::social::SelectTeam{0}).first);
        EXPECT_TRUE(until([&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; }));
        EXPECT_TRUE(until([&] {
            const auto chosen = j.session->choose_weapon(0);
            return chosen.ok() && *chosen;
        }));
        EXPECT_TRUE(until([&] {
            return !r.expected_action && !r.pending_action && r.combat.health > 0 && r.view == net::view_own;
        }));
    }
    // Leaving the Playing phase ends the run early, so the recording can hold fewer ticks than
    // asked for.
    for (int i = 0; i < after_playing && j.session->state() == net::SessionPhase::Playing; ++i) tick(i);
    EXPECT_FALSE(j.session->recording_stop_message().has_value());
    auto recording = j.session->stop_recording();
    EXPECT_TRUE(recording.has_value());
    return recording ? *recording : nullptr;
}

}  // namespace tovek::client
