/*
 * Checks the parts of a ClientSession that need no server, on sessions made by SessionWorld with a
 * clock, memory answer and log lines that the test controls. Most tests write the wanted situation
 * straight into the session's record, move the clock and then read a public query such as
 * network_stats or link_stalled. Others cover creation, the line logged on leaving, and the text
 * helpers for durations and log output. Time stands still unless a test advances it, so the
 * expected values are exact.
 */
#include <gtest/gtest.h>

#include <limits>

#include "net/session/client_session.hpp"
#include "net/session/network_stats.hpp"
#include "net/session/session_record.hpp"
#include "session_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::SessionWorld;

TEST(SessionCore, OfflinePlaceholder) {
    SessionWorld w;
    auto s = w.offline();
    EXPECT_EQ(s.state(), SessionPhase::Idle);
    EXPECT_FALSE(s.session_id().has_value());
    EXPECT_FALSE(s.record().connection.has_value());
    EXPECT_EQ(s.destination().port, 0);
    // Half of the memory that the test world reports.
    EXPECT_EQ(s.record().loading_allowance[0], tovek::test::test_memory_bytes / 2);
    EXPECT_EQ(s.record().packet_buffer.capacity(), 1153u);
    EXPECT_EQ(s.record().entity_limits, (std::array<std::uint64_t, 2>{16, 32}));
    // Ticks of an idle session do nothing but count.
    sim::TickInput input;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.tick_client(input, w.clock.now_monotonic()).ok());
    EXPECT_EQ(s.tick(), 3u);
    EXPECT_EQ(s.state(), SessionPhase::Idle);
    EXPECT_TRUE(w.lines.lines.empty());
}

TEST(SessionCore, CreationFailsOnlyOnMemoryQuery) {
    SessionWorld w;
    // Set before the session is made, because the memory status is asked for during creation and a
    // failure there is returned to the caller.
    w.memory_fails = true;
    const auto s = ClientSession::offline(w.env());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "memory status unavailable");
}

TEST(SessionCore, NoncesDifferWithinOneNanosecond) {
    SessionWorld w;  // the clock never moves between the two
    auto a = w.offline();
    auto b = w.offline();
    EXPECT_NE(a.record().client_nonce, b.record().client_nonce);
    // 1.7 * 10^18 nanoseconds, which fits in 64 unsigned bits.
    const std::uint64_t wall = 1'700'000'000ull * 1'000'000'000ull;
    EXPECT_GE(a.record().client_nonce, wall);
    // With equal clock readings the nonces still differ, here by exactly one, so time alone cannot
    // be their source.
    EXPECT_EQ(b.record().client_nonce - a.record().client_nonce, 1u);
}

TEST(SessionCore, LeavingWritesTheGoldenLine) {
    SessionWorld w;
    auto s = w.offline();
    s.disconnect_with_message("left the server");
    ASSERT_EQ(w.lines.lines.size(), 1u);
    // The block for one stream with nothing received; the expected line repeats it four times.
    const std::string streams =
        "StreamStats { parts: 0, completed: 0, replaced_incomplete: 0, expired: 0, decode_errors: 0, "
        "latest_frame_bytes: 0, max_frame_bytes: 0, latest_frame_parts: 0, max_frame_parts: 0 }";
    // The status reads Idle although the session is Disconnected afterwards: the statistics are
    // taken before the phase changes.
    const std::string expected =
        "disconnected: left the server; connection=Some(NetworkStats { status: Idle, recovering: false, "
        "session: None, received_ago: 0ns, max_poll_gap: 0ns, state_tick: None, state_delivery: "
        "StateDeliveryStats { received: 0, accepted: 0, wrong_transfer: 0, not_ready: 0, stale_tick: 0, "
        "future_input: 0, wrong_frame_generation: 0 }, frames: AssemblyStats { parts: 0, completed: 0, "
        "replaced_incomplete: 0, expired: 0, decode_errors: 0, streams: [" +
        streams + ", " + streams + ", " + streams + ", " + streams + "] }, transport: None })";
    EXPECT_EQ(w.lines.lines[0], expected);
    EXPECT_EQ(s.state(), SessionPhase::Disconnected);
    EXPECT_EQ(s.end_reason(), "left the server");
    EXPECT_FALSE(s.record().departure.has_value());

    // The first reason, line and statistics stand.
    w.clock.advance(5s);
    s.disconnect_with_message("quit the game");
    EXPECT_EQ(w.lines.lines.size(), 1u);
    EXPECT_EQ(s.end_reason(), "left the server");
    EXPECT_EQ(s.network_stats().received_ago, 0ns);
    EXPECT_EQ(s.network_stats().status, SessionPhase::Idle);
}

// The silence is counted on the later of the wall clock and the session's
// own clock, from creation until the server is first heard; a last-heard
// instant ahead of both counts as none.
TEST(SessionCore, NetworkStatsCountTheSilenceOnTheLaterClock) {
    SessionWorld w;
    auto s = w.offline();
    auto& r = s.record();
    const auto created = r.clock_now;
    // Moves the wall clock alone to 5 s after creation, while the session's own clock stays where
    // it was.
    w.clock.advance(5s);
    const auto stats = s.network_stats();
    EXPECT_EQ(stats.received_ago, 5s);  // the offline session's own clock never moved
    EXPECT_FALSE(stats.transport.has_value());
    r.clock_now = created + 7s;  // the tick being run lies ahead of the wall clock
    EXPECT_EQ(s.network_stats().received_ago, 7s);
    // One second ahead of the later clock at 7 s; the difference must come out as zero, not as a
    // negative duration.
    r.last_received = created + 8s;
    EXPECT_EQ(s.network_stats().received_ago, 0ns);
}

TEST(SessionCore, DurationText) {
    // The unit is the largest one that gives at least 1, and the fraction drops its trailing
    // zeros: 12,500 ns becomes 12.5 microseconds, while 999 ns stays in nanoseconds.
    const std::pair<std::chrono::nanoseconds, const char*> rows[] = {
        {0ns, "0ns"},          {999ns, "999ns"},          {1000ns, "1\u00b5s"},   {12'500ns, "12.5\u00b5s"},
        {250ms, "250ms"},      {1'234'567ns, "1.234567ms"}, {1500ms, "1.5s"},     {10s, "10s"},
        {1'000'000'001ns, "1.000000001s"},
    };
    for (const auto& [d, text] : rows) EXPECT_EQ(format_duration(d), text);
}

TEST(SessionCore, ReasonTextIsMadeInertInTheStandardSink) {
    // Valid UTF-8 text passes unchanged, so only characters that could disturb a log are
    // rewritten.
    EXPECT_EQ(escape_log_text("plain \xc3\xa4 text"), "plain \xc3\xa4 text");
    // The newline could forge a second log line, and the escape character could start a terminal
    // command. The harmless [31m after it is kept.
    EXPECT_EQ(escape_log_text("a\nb\x1b[31m"), "a\\u{a}b\\u{1b}[31m");
    // Both are invisible controls of text direction, which could make a line display in another
    // order than it was written.
    EXPECT_EQ(escape_log_text("x\xe2\x80\xaey\xe2\x81\xa6z"), "x\\u{202e}y\\u{2066}z");
    EXPECT_EQ(escape_log_text("\xc2\x85\x7f"), "\\u{85}\\u{7f}");
    // A byte that is not valid UTF-8 is read as U+FFFD and then written as an escape.
    EXPECT_EQ(escape_log_text("bad\xff"), "bad\\u{fffd}");
}

TEST(SessionCore, SnapshotRenderAndWeatherTicks) {
    struct Row {
        double offset;
        std::uint64_t tick;  // client tick (anchor 10)
        double x;
        double render;
        std::optional<std::uint32_t> weather;  // base 1000
        double rate = 1.0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows fit a render time of offset + rate * (elapsed + fraction) - 6, held between 0 and
    // newest. For offset 90, tick 12 and rate 2 that is 90 + 2 * 2.5 - 6 = 89. The weather tick
    // leaves out the fraction and the 6: 1000 + (90 + 2 * 2 - 100) = 994. It runs at most 6 past
    // base, so offset 110 gives 1006 and not 1010.
    const Row rows[] = {
        {100, 10, 0.5, 94.5, 1000},
        {110, 10, 0.5, 100, 1006},
        {100, 5, 0.0, 94, 1000},   // before the anchor: no elapsed ticks
        {100, 13, 1.0, 98, 1003},
        {100, 13, 2.0, 98, 1003},  // the fraction is clamped to [0, 1]
        {100, 10, nan, 94, 1000},  // a fraction that is no number counts as 0
        {90, 12, 0.5, 89, 994, 2.0},  // two server ticks per client tick
        {3, 10, 0.0, 0, 903},      // never below zero
    };
    for (const auto& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        auto& c = s.record().snapshot_clock;
        c.set = true;
        c.base = 1000;
        c.newest = 100;
        c.anchor = 10;
        c.offset = row.offset;
        c.rate = row.rate;
        s.record().tick = row.tick;
        EXPECT_DOUBLE_EQ(s.snapshot_render_time(row.x), row.render) << row.offset << " " << row.tick;
        EXPECT_EQ(s.weather_tick(), row.weather) << row.offset << " " << row.tick;
        // Without a set clock the numbers still in its fields must not be used.
        c.set = false;
        EXPECT_EQ(s.weather_tick(), std::nullopt);
    }
}

TEST(SessionCore, StallThreshold) {
    struct Row {
        std::optional<std::chrono::nanoseconds> round_trip;
        std::chrono::nanoseconds silence;
        bool stalled;
    };
    // The threshold is four round trips, held between 750 ms and 3 s, and reaching it already
    // counts as stalled. At 100 ms the product of 400 ms is raised to 750 ms, 500 ms gives 2 s,
    // and 1 s is cut from 4 s to 3 s. An unknown round trip uses the lower bound.
    const Row rows[] = {
        {std::nullopt, 749ms, false}, {std::nullopt, 750ms, true}, {100ms, 750ms, true},  {500ms, 1999ms, false},
        {500ms, 2s, true},            {1s, 2999ms, false},         {1s, 3s, true},        {5s, 3s, true},
    };
    for (const auto& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_admitted(s, SessionPhase::Playing);
        s.record().round_trip = row.round_trip;
        // The clock moves without a tick being run, so the stall has to show between ticks as
        // well.
        w.clock.advance(row.silence);
        EXPECT_EQ(s.link_stalled(), row.stalled) << row.silence.count();
    }
    // Never while connecting, however long the silence.
    SessionWorld w;
    auto s = w.offline();
    s.record().state = SessionPhase::Connecting;
    w.clock.advance(60s);
    EXPECT_FALSE(s.link_stalled());
}

TEST(SessionCore, OwnViews) {
    SessionWorld w;
    auto s = w.offline();
    s.record().own_player.held_tool = 3;
    EXPECT_EQ(s.viewed_weapon_index(), 3);  // also while idle
    s.record().state = SessionPhase::Playing;
    s.record().session = 9;
    s.record().view = 2;
    s.record().view_index = 1;
    EXPECT_EQ(s.viewed_player_session(), 9u);
    // The view index is already 1 here, yet no team is reported while the spawn counter is zero.
    EXPECT_EQ(s.viewed_team(), std::nullopt);  // not spawned yet
    s.record().own_player.spawn_counter = 1;
    EXPECT_EQ(s.viewed_team(), 1);
    // No transfer was started, so both figures are zero even though the phase is Playing.
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{0, 0}));
}
