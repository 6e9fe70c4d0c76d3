// Recording controls and replay playback on sessions staged directly: the
// start of a recording, the player's skip, pause, step and speed over a
// replay, the fraction between replayed ticks, the readiness gate and the
// ways a recording ends playback.

#include <gtest/gtest.h>

#include "net/replay_support.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_fixture.hpp"
#include "net/session/session_record.hpp"
#include "world/world.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using net::test::Bytes;
using net::test::RecordingBuilder;

namespace {

constexpr std::uint64_t tick_ns = 16'666'667;

sim::Duration secs(double s) { return sim::Duration::from_seconds(s); }

SharedRecording complete(const RecordingBuilder& b, world::LoadingLedger& ledger) {
    auto recording = b.build(ledger);
    std::const_pointer_cast<ReplayRecording>(recording)->complete = true;
    return recording;
}

// Inputs one tick apart, each turning the view a little further.
RecordingBuilder inputs(int count) {
    RecordingBuilder b;
    b.event(replay_op::PlayerName{"Player"}, 0);
    for (int i = 0; i < count; ++i) {
        b.event(net::test::input_op(0.01f * static_cast<float>(i % 100)), static_cast<std::uint64_t>(i + 1) * tick_ns);
    }
    return b;
}

struct Replaying {
    tovek::test::SessionWorld w;
    std::unique_ptr<world::LoadingLedger> ledger = net::test::fixed_ledger();
    std::optional<ClientSession> session;

    os::MonotonicTime now() const { return w.clock.now_monotonic(); }
    PlaybackState& p() { return session->record().playback; }
    PlaybackClock& clock() { return *p().clock; }

    core::Status<> play(const RecordingBuilder& b) {
        auto made = ClientSession::play_replay(complete(b, *ledger), w.env());
        if (!made.ok()) return core::fail(std::move(made).error());
        session.emplace(std::move(*made));
        return core::ok_unit;
    }
    // A replay that has finished its bootstrap and plays from the start.
    void playing(const RecordingBuilder& b) {
        ASSERT_TRUE(play(b).ok());
        auto& r = session->record();
        r.state = SessionPhase::Playing;
        r.session = 4242;
        r.state_tick = 1;
        r.state_ready = true;
        r.content_installed = true;
        clock().bootstrapping = false;
        clock().timer.anchor = now();
    }
    core::Status<> tick() {
        sim::TickInput ignored;
        return session->tick_client(ignored, now());
    }
    // One tick per 1/60 s of wall time.
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            w.clock.advance(std::chrono::nanoseconds(tick_ns));
            ASSERT_TRUE(tick().ok());
        }
    }
};

}  // namespace

TEST(ReplayRecordingStart, RefusalsAndTheFirstEvent) {
    tovek::test::SessionWorld w;
    auto idle = w.offline();
    auto refused = idle.start_recording();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "recording must start before the next session joins");

    auto connecting = w.offline();
    connecting.record().state = SessionPhase::Connecting;
    refused = connecting.start_recording();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "recording requires a complete presentation session");

    connecting.record().native_presentation = true;
    connecting.record().verified_manifest = Digest{9};
    ASSERT_TRUE(connecting.start_recording().ok());
    EXPECT_TRUE(connecting.recording());
    const auto& recording = connecting.record().recorder->recording();
    // The join's nonce keys the recording; bits 0 and 1 and the identity.
    EXPECT_EQ(recording.session_id, connecting.record().client_nonce);
    EXPECT_EQ(recording.flags, 7);
    ASSERT_EQ(recording.events.size(), 1u);
    EXPECT_EQ(*decode_replay_operation(*recording.events[0].bytes), ReplayOperation(replay_op::PlayerName{"Player"}));
    refused = connecting.start_recording();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "recording must start before the next session joins");

    auto admitted = w.offline();
    tovek::test::stage_admitted(admitted, SessionPhase::Connecting);
    admitted.record().native_presentation = true;
    EXPECT_FALSE(admitted.start_recording().ok());
}

TEST(ReplaySession, IsMadeOnlyFromACompletePlayableRecording) {
    Replaying t;
    auto incomplete = inputs(1).build(*t.ledger);
    auto refused = ClientSession::play_replay(incomplete, t.w.env());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "recording has no complete session bootstrap");

    for (const std::uint8_t flags : {1, 2, 5, 6}) {
        RecordingBuilder b = inputs(1);
        b.flags = flags;
        refused = ClientSession::play_replay(complete(b, *t.ledger), t.w.env());
        ASSERT_FALSE(refused.ok()) << int{flags};
        EXPECT_EQ(refused.error().message(), "replay requires complete session content and native presentation");
    }

    RecordingBuilder far = inputs(1);
    far.event(replay_op::Pump{}, ~std::uint64_t{0});
    refused = ClientSession::play_replay(complete(far, *t.ledger), t.w.env());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "replay duration exceeds this clock");

    RecordingBuilder b = inputs(3);
    b.flags = 7;
    b.identity = ReplayHash{5};
    ASSERT_TRUE(t.play(b).ok());
    const auto& r = t.session->record();
    EXPECT_EQ(r.state, SessionPhase::Connecting);
    EXPECT_TRUE(r.replay_playing);
    EXPECT_FALSE(r.connection.has_value());
    EXPECT_EQ(r.client_nonce, 7u);
    EXPECT_EQ(r.tick, 1000u);
    EXPECT_EQ(r.verified_manifest, ReplayHash{5});
    EXPECT_EQ(t.p().end, sim::Duration::from_nanos(3 * tick_ns));
    EXPECT_TRUE(t.clock().bootstrapping);
    EXPECT_TRUE(t.clock().skipping);
    EXPECT_FALSE(t.clock().timer.anchor.has_value());
}

TEST(ReplayControls, ASkipNearTheEndTargetsTheEnd) {
    Replaying t;
    t.playing(inputs(3));
    auto& p = t.p();
    p.end = secs(60.0);
    p.position = secs(59.0);
    EXPECT_FALSE(t.session->replay_skip(sim::Duration{}));
    ASSERT_TRUE(t.session->replay_skip(secs(10.0)));
    EXPECT_EQ(p.seek_target, secs(60.0));
    EXPECT_EQ(t.clock().timer.base, secs(59.0));
    EXPECT_TRUE(t.clock().skipping);
    // One skip at a time.
    EXPECT_FALSE(t.session->replay_skip(secs(1.0)));
    EXPECT_EQ(t.session->replay_tick_fraction(t.now()), 1.0f);
}

// At the end's time with events still to replay there is nothing to skip
// to; a skip that targets the end ends only once every event has been
// replayed, since the last ones may share the end's time.
TEST(ReplayControls, ASkipToTheEndEndsWithTheLastEvent) {
    Replaying at_end;
    at_end.playing(inputs(3));
    at_end.p().end = secs(60.0);
    at_end.p().position = secs(60.0);
    EXPECT_FALSE(at_end.session->replay_skip(secs(10.0)));
    EXPECT_FALSE(at_end.p().seek_target.has_value());

    Replaying t;
    t.playing(inputs(3));
    auto& p = t.p();
    p.end = secs(60.0);
    p.position = secs(60.0);
    p.seek_target = secs(60.0);
    t.session->note_replayed_tick(sim::TickInput{}, t.now());
    EXPECT_EQ(p.seek_target, secs(60.0));  // events remain at the end's time
    EXPECT_TRUE(t.clock().skipping);
    t.clock().cursor = t.clock().recording->events.size();
    t.session->note_replayed_tick(sim::TickInput{}, t.now());
    EXPECT_FALSE(p.seek_target.has_value());
    EXPECT_TRUE(p.paused);
}

TEST(ReplayControls, PauseAndResume) {
    Replaying t;
    t.playing(inputs(3));
    t.w.clock.advance(1s);
    t.session->set_replay_paused(true);
    EXPECT_TRUE(t.p().paused);
    EXPECT_EQ(t.clock().timer.base, secs(1.0));
    t.w.clock.advance(1s);
    // Pausing twice changes nothing.
    t.session->set_replay_paused(true);
    EXPECT_EQ(t.clock().timer.base, secs(1.0));
    EXPECT_EQ(t.clock().timer.anchor, t.now() - 1s);
    t.session->set_replay_paused(false);
    EXPECT_FALSE(t.p().paused);
    EXPECT_EQ(t.clock().timer.anchor, t.now());
    EXPECT_EQ(t.clock().position(t.now() + 250ms, true), secs(1.25));

    // At the end of the recording playback stays paused.
    t.session->set_replay_paused(true);
    t.clock().cursor = t.clock().recording->events.size();
    t.session->set_replay_paused(false);
    EXPECT_TRUE(t.p().paused);
}

TEST(ReplayControls, FractionBetweenReplayedTicks) {
    Replaying t;
    t.playing(inputs(3));
    auto& c = t.clock();
    c.skipping = false;
    EXPECT_EQ(t.session->replay_tick_fraction(t.now()), 1.0f);  // no input replayed yet
    c.tick_position = secs(2.0);
    c.timer.base = secs(2.0);
    const auto half_tick = std::chrono::nanoseconds(8'333'333);
    EXPECT_FLOAT_EQ(*t.session->replay_tick_fraction(t.now() + half_tick), 0.5f);
    EXPECT_EQ(t.session->replay_tick_fraction(t.now() + 1s), 1.0f);
    c.timer.base = secs(1.0);  // before the tick: 0
    EXPECT_EQ(t.session->replay_tick_fraction(t.now()), 0.0f);
    c.skipping = true;
    EXPECT_EQ(t.session->replay_tick_fraction(t.now() + half_tick), 1.0f);
    t.session->record().playback.clock.reset();
    EXPECT_FALSE(t.session->replay_tick_fraction(t.now()).has_value());
}

TEST(ReplayTick, PausedTicksMoveNothingAndAStepAppliesOneInput) {
    Replaying t;
    t.playing(inputs(10));
    t.run(3);
    const auto& r = t.session->record();
    EXPECT_EQ(r.tick, 1003u);  // one input per tick
    EXPECT_EQ(t.p().last_input.yaw, 0.01f * 2.0f);
    t.session->set_replay_paused(true);
    const auto position = t.p().position;
    const auto cursor = t.clock().cursor;
    const auto base = t.clock().timer.base;
    t.run(30);
    EXPECT_EQ(t.p().position, position);
    EXPECT_EQ(t.clock().cursor, cursor);
    EXPECT_EQ(r.tick, 1003u);
    EXPECT_EQ(t.clock().position(t.now(), false), base);

    t.session->request_replay_step();
    t.run(1);
    EXPECT_EQ(r.tick, 1004u);
    EXPECT_EQ(t.p().last_input.yaw, 0.01f * 3.0f);
    EXPECT_FALSE(t.p().step_requested);
    t.run(5);
    EXPECT_EQ(r.tick, 1004u);
}

TEST(ReplayTick, SpeedScalesThePlaybackClock) {
    for (const auto& [speed, seconds] : {std::pair{replay_speed_half, 0.5}, std::pair{replay_speed_double, 2.0}}) {
        Replaying t;
        t.playing(inputs(1000));
        t.session->set_replay_speed(speed);
        t.run(60);
        // Each tick's share is scaled on its own (halving floors a nanosecond).
        EXPECT_NEAR(t.clock().timer.base.as_seconds(), 60.0 * tick_ns * 1e-9 * seconds, 1e-6) << int{speed};
    }
}

TEST(ReplayTick, AtTheEndPlaybackPausesAndOnlyReanchors) {
    Replaying t;
    t.playing(inputs(2));
    t.run(4);
    EXPECT_TRUE(t.p().paused);
    EXPECT_EQ(t.session->record().tick, 1002u);
    t.run(2);
    EXPECT_EQ(t.clock().timer.anchor, t.now());
    EXPECT_EQ(t.session->replay_tick_fraction(t.now()), 1.0f);
}

// The tick that plays the recording's last input pauses playback at once,
// and a skip ends on the input that reaches its target: the next tick plays
// at the clock's pace again.
TEST(ReplayTick, TheLastInputPausesAndASkipEndsOnItsTarget) {
    Replaying end;
    end.playing(inputs(3));
    end.run(2);
    EXPECT_FALSE(end.p().paused);
    end.run(1);
    EXPECT_TRUE(end.clock().at_end());
    EXPECT_TRUE(end.p().paused);

    Replaying skip;
    skip.playing(inputs(10));
    skip.run(2);
    ASSERT_TRUE(skip.session->replay_skip(sim::Duration::from_nanos(3 * tick_ns)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(skip.p().seek_target.has_value()) << i;
        skip.run(1);
    }
    EXPECT_FALSE(skip.p().seek_target.has_value());
    EXPECT_EQ(skip.p().position, sim::Duration::from_nanos(5 * tick_ns));
    EXPECT_EQ(skip.clock().timer.base, sim::Duration::from_nanos(5 * tick_ns));
}

TEST(ReplayTick, APacketNeedingPlayingWaitsWhileLoading) {
    Replaying t;
    RecordingBuilder b;
    b.event(replay_op::ServerMessage{8, net::test::encoded_message(protocol::ServerClose{0, "later"})}, 0);
    ASSERT_TRUE(t.play(b).ok());
    tovek::test::stage_admitted(*t.session, SessionPhase::Loading, 4242);
    for (int i = 0; i < 3; ++i) {
        t.w.clock.advance(std::chrono::nanoseconds(tick_ns));
        ASSERT_TRUE(t.tick().ok());
        EXPECT_EQ(t.clock().cursor, 0u);
        EXPECT_TRUE(t.clock().timer.waiting);
        EXPECT_EQ(t.session->record().tick, 1000u);
        EXPECT_EQ(t.session->state(), SessionPhase::Loading);
    }
}

// Recorded packets follow the first input, and the pump reads one per
// tick: the input waits for them while the clock runs on. A wait shorter
// than the hold's allowance is caught up by the ticks the idle step adds
// while an event is due, and nothing is behind; a longer one is held back
// at the waiting input and counted as behind.
RecordingBuilder backlogged(int packets) {
    RecordingBuilder b;
    b.event(net::test::input_op(0.1f), tick_ns);
    for (int i = 0; i < packets; ++i) {
        b.event(replay_op::ServerMessage{0, net::test::encoded_message(protocol::PathProbeReply{1, 2})}, tick_ns);
    }
    for (int i = 2; i <= 12; ++i) b.event(net::test::input_op(0.1f * static_cast<float>(i)), i * tick_ns);
    return b;
}

TEST(ReplayTick, AnInputWaitingForItsPacketsLetsTheClockRunOnAndIsCaughtUp) {
    Replaying t;
    t.playing(backlogged(3));
    t.session->set_work_budget(0ns);  // one packet a pump
    const auto& r = t.session->record();
    // n ticks and a half.
    const auto ticks_and_a_half = [](std::uint64_t n) { return sim::Duration::from_nanos(n * tick_ns + tick_ns / 2); };
    struct Row {
        bool extra;          // a tick at the same instant, as the idle step adds while an event is due
        bool waiting;        // the first input still waits for its packets
        std::uint64_t tick;  // the session's tick counter
        float last_yaw;      // the latest input played
        sim::Duration clock;  // the clock half a tick after the step
    };
    const Row rows[] = {
        {false, true, 1001, 0.0f, ticks_and_a_half(1)},   {false, true, 1001, 0.0f, ticks_and_a_half(2)},
        {false, false, 1001, 0.1f, ticks_and_a_half(3)},  {false, false, 1002, 0.2f, ticks_and_a_half(4)},
        {true, false, 1003, 0.3f, ticks_and_a_half(4)},   {true, false, 1004, 0.4f, ticks_and_a_half(4)},
        {true, false, 1004, 0.4f, ticks_and_a_half(4)},   {false, false, 1005, 0.5f, ticks_and_a_half(5)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        if (!row.extra) t.w.clock.advance(std::chrono::nanoseconds(tick_ns));
        ASSERT_TRUE(t.tick().ok());
        t.session->hold_replay_clock(t.now());  // as the idle step does after its ticks
        EXPECT_EQ(t.p().pending_input.has_value(), row.waiting);
        EXPECT_EQ(r.tick, row.tick);
        EXPECT_FLOAT_EQ(t.p().last_input.yaw, row.last_yaw);
        EXPECT_EQ(t.clock().position(t.now() + std::chrono::nanoseconds(tick_ns / 2), true), row.clock);
        EXPECT_EQ(t.p().behind, sim::Duration{});
    }

    // Eight packets: after five ticks the clock is more than four past the
    // waiting input, goes back to it and counts the five as behind.
    Replaying slow;
    slow.playing(backlogged(8));
    slow.session->set_work_budget(0ns);
    for (int i = 1; i <= 6; ++i) {
        slow.run(1);
        slow.session->hold_replay_clock(slow.now());
        EXPECT_TRUE(slow.p().pending_input.has_value()) << i;
        EXPECT_EQ(slow.p().behind, sim::Duration::from_nanos(i < 6 ? 0 : 5 * tick_ns)) << i;
    }
    EXPECT_EQ(slow.clock().position(slow.now(), true), sim::Duration::from_nanos(tick_ns));
}

// The first input, then `packets` recorded packets of which the first needs
// the world installed, then inputs one tick apart.
RecordingBuilder waiting_for_the_world(int packets) {
    RecordingBuilder b;
    b.event(net::test::input_op(0.1f), tick_ns);
    constexpr std::uint8_t world_installed = 4;
    for (int i = 0; i < packets; ++i) {
        const std::uint8_t readiness = i == 0 ? world_installed : 0;
        b.event(replay_op::ServerMessage{readiness, net::test::encoded_message(protocol::PathProbeReply{1, 2})},
                tick_ns);
    }
    for (int i = 2; i <= 12; ++i) b.event(net::test::input_op(0.1f * static_cast<float>(i)), i * tick_ns);
    return b;
}

void install_a_world(ClientSession& session) {
    session.record().world.emplace(std::move(*world::World::create(world::WorldBounds{{0, 0, 0}, {16, 16, 16}})));
}

// A recorded input whose packets wait for the world to load is no fault of
// the device: the clock waits at the input however long the world takes,
// nothing is counted as behind, and playback goes on from the input once
// the world is there.
TEST(ReplayTick, AnInputWaitingForTheWorldHoldsTheClock) {
    Replaying t;
    t.playing(waiting_for_the_world(1));
    const auto& r = t.session->record();
    const auto half_tick = std::chrono::nanoseconds(tick_ns / 2);
    const auto at_input = sim::Duration::from_nanos(tick_ns);
    // Ten ticks: twice what the hold lets a backlog run on before it counts.
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        t.run(1);
        t.session->hold_replay_clock(t.now());
        EXPECT_TRUE(t.p().pending_input.has_value());
        EXPECT_EQ(t.clock().cursor, 1u);  // the packet waits at the cursor
        EXPECT_EQ(r.tick, 1001u);
        EXPECT_EQ(t.clock().position(t.now() + half_tick, true), at_input);
        EXPECT_EQ(t.p().behind, sim::Duration{});
    }

    install_a_world(*t.session);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        t.run(1);
        t.session->hold_replay_clock(t.now());
        EXPECT_FALSE(t.p().pending_input.has_value());
        // The waiting input first, then one recorded tick per tick from it.
        EXPECT_FLOAT_EQ(t.p().last_input.yaw, 0.1f * static_cast<float>(i));
        EXPECT_EQ(t.p().position, sim::Duration::from_nanos(static_cast<std::uint64_t>(i) * tick_ns));
        EXPECT_EQ(t.p().behind, sim::Duration{});
    }

    // Once the world is there, packets the pump has no time for are the
    // device's backlog again: the clock runs on while the input waits.
    Replaying slow;
    slow.playing(waiting_for_the_world(3));
    slow.session->set_work_budget(0ns);  // one packet a pump
    slow.run(2);
    EXPECT_EQ(slow.clock().position(slow.now() + half_tick, true), at_input);
    install_a_world(*slow.session);
    slow.run(1);
    EXPECT_TRUE(slow.p().pending_input.has_value());
    EXPECT_EQ(slow.clock().cursor, 2u);
    EXPECT_EQ(slow.clock().position(slow.now() + half_tick, true), sim::Duration::from_nanos(tick_ns + tick_ns / 2));
}

// The live loading step can advance the input sequence in the same poll as
// the playing step (a world catch-up while playing). Replayed, the recorded
// value is taken within that poll too, so the playing step counts on from
// it as it did live and the recorded acknowledgements still match.
TEST(ReplayTick, AnInputSequenceRecordedInAPollIsTakenInThatPoll) {
    Replaying t;
    RecordingBuilder b;
    b.event(net::test::input_op(0.1f), tick_ns);
    b.event(replay_op::AllowanceSequence{9}, tick_ns);
    b.event(net::test::input_op(0.2f), 2 * tick_ns);
    t.playing(b);
    const auto& r = t.session->record();
    t.run(1);
    EXPECT_EQ(r.input_sequence, 10u);  // 9 as recorded, then this tick's own input
    EXPECT_EQ(t.clock().cursor, 2u);
    t.run(1);
    EXPECT_EQ(r.input_sequence, 11u);
    EXPECT_EQ(t.clock().cursor, 3u);
}

// Once the session has ended nothing is played, so nothing is behind: not
// for a replay ended while it ran, nor for one ended paused at its end, nor
// for one ended while paused and then resumed by the player.
TEST(ReplayControls, NothingIsBehindOnceTheSessionHasEnded) {
    struct Case {
        const char* name;
        int recorded;  // inputs in the recording
        bool pause;    // the player paused before the end
        bool resume;   // and resumed after it
    };
    for (const Case c : {Case{"running", 10, false, false}, Case{"paused at its end", 2, false, false},
                         Case{"resumed after the end", 10, true, true}}) {
        SCOPED_TRACE(c.name);
        Replaying t;
        t.playing(inputs(c.recorded));
        t.run(3);
        if (c.pause) t.session->set_replay_paused(true);
        t.session->disconnect_with_message("this device cannot maintain the selected frame rate");
        if (c.resume) t.session->set_replay_paused(false);
        const sim::Duration behind = t.p().behind;
        for (int i = 0; i < 120; ++i) {
            t.run(1);
            t.session->hold_replay_clock(t.now());
        }
        EXPECT_EQ(t.p().behind, behind);
        EXPECT_EQ(t.session->record().tick, 1000u + static_cast<std::uint64_t>(std::min(c.recorded, 3)));
    }
}

// A recording is outside data: each way it cannot play ends playback with
// its text, and later ticks do nothing.
TEST(ReplayTick, BadRecordingsEndPlayback) {
    struct Case {
        const char* name;
        RecordingBuilder recording;
        const char* text;
    };
    RecordingBuilder never;
    never.event(replay_op::PlayerName{"Player"}, 0).event(replay_op::Pump{}, 10);
    RecordingBuilder undecodable;
    undecodable.raw_event(Bytes{2, 0, 0xff, 0xff}, 0);
    RecordingBuilder unknown;
    unknown.raw_event(Bytes{16}, 0);
    const Case cases[] = {
        {"never plays", never, "recording ended before a playable scene"},
        {"bad packet", undecodable, "invalid replay datagram"},
        {"unknown operation", unknown, "unknown replay operation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replaying t;
        ASSERT_TRUE(t.play(c.recording).ok());
        auto failed = t.tick();
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message(), c.text);
        EXPECT_FALSE(t.p().clock.has_value());
        EXPECT_TRUE(t.tick().ok());
    }
}

TEST(ReplayTick, ADisconnectedReplayClearsItsSkip) {
    Replaying t;
    t.playing(inputs(3));
    t.p().seek_target = secs(1.0);
    t.session->record().state = SessionPhase::Disconnected;
    ASSERT_TRUE(t.tick().ok());
    EXPECT_FALSE(t.p().seek_target.has_value());
    EXPECT_EQ(t.clock().cursor, 0u);
}

// A recorded point action the replayed session refuses means the replay has
// parted from the recorded match: the tick fails with the refusal's text.
TEST(ReplayTick, ARefusedPointActionFailsTheTick) {
    RecordingBuilder b = inputs(1);
    b.event(replay_op::PointAction{0, protocol::signal_target::Direction{0.0f, 0.0f}}, 2 * tick_ns);
    b.event(net::test::input_op(0.0f), 3 * tick_ns);
    Replaying t;
    t.playing(b);
    core::Status<> ticked = core::ok_unit;
    for (int i = 0; i < 4 && ticked.ok(); ++i) {
        t.w.clock.advance(std::chrono::nanoseconds(tick_ns));
        ticked = t.tick();
    }
    ASSERT_FALSE(ticked.ok());
    EXPECT_EQ(ticked.error().kind(), core::ErrorKind::Other);
    // Nobody is viewed in this replay: the player's own action is unavailable.
    EXPECT_EQ(ticked.error().message(), "point action is unavailable");
}
