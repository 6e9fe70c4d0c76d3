/*
 * Drives an offline client session through three entry points: handling a server message, polling
 * a tick and sending a request. The usual test builds a SessionWorld, has stage_admitted write the
 * phase, session id and capacity and attach a recording sink, and then overwrites single fields of
 * the session record, so those writes have to follow the staging. Messages that end the session
 * still return ok from the handler, which is why the outcome is read from the state, the end
 * reason and the record's counters. Time is whatever the record's clock_now and tick say, so
 * limits can be hit to the nanosecond without waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"
#include "play_fixture.hpp"
#include "session_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::SessionWorld;

namespace {

// The transfer number goes into the state's epoch field, so callers pass a value to match
// record().transfer, not record().epoch. The players are default-constructed because their count
// is what the capacity check looks at.
protocol::ReplicatedState state_with_players(std::uint64_t session, std::uint32_t transfer, std::size_t players) {
    protocol::ReplicatedState s;
    s.session = session;
    s.epoch = transfer;
    s.players.resize(players);
    return s;
}

}  // namespace

TEST(SessionDispatch, JoinRefusalTexts) {
    struct Row {
        std::uint8_t reason;
        const char* text;
    };
    // Reasons 2, 3 and 4 have texts of their own. 0 and 1 share the general text, and so do 5,
    // just past the last specific reason, and 200, so an unlisted number still ends with a
    // readable message.
    const Row rows[] = {{0, "server is full or has no free spawn"},   {1, "server is full or has no free spawn"},
                        {200, "server is full or has no free spawn"}, {2, "server stopped after a game error"},
                        {3, "you are banned from this server"},      {4, "server is busy; try again shortly"},
                        {5, "server is full or has no free spawn"}};
    for (const auto& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        s.record().state = SessionPhase::Connecting;
        const auto nonce = s.record().client_nonce;
        // A refusal carries no session id, so the nonce of the pending join is what ties it to
        // this client. With nonce + 1 the message is accepted but the phase stays Connecting.
        ASSERT_TRUE(s.handle_server_message(protocol::JoinRefused{nonce + 1, row.reason}).ok());
        EXPECT_EQ(s.state(), SessionPhase::Connecting);  // another join's refusal
        ASSERT_TRUE(s.handle_server_message(protocol::JoinRefused{nonce, row.reason}).ok());
        EXPECT_EQ(s.state(), SessionPhase::Disconnected);
        EXPECT_EQ(s.end_reason(), row.text);
    }
}

TEST(SessionDispatch, ReplicatedStateChecksAndCapacity) {
    SessionWorld w;
    auto s = w.offline();
    // The four messages below fail or pass one check at a time, in the order session id, transfer,
    // capacity. Session 77 has room for 4 players here.
    tovek::test::stage_admitted(s, SessionPhase::Loading, 77, 4);
    s.record().transfer = 3;
    auto& d = s.record().state_delivery;

    // A foreign session id is dropped before any counting, so received stays 0, whereas a wrong
    // transfer in the right session raises both received and wrong_transfer to 1.
    ASSERT_TRUE(s.handle_server_message(state_with_players(78, 3, 1)).ok());  // another session
    EXPECT_EQ(d.received, 0u);
    ASSERT_TRUE(s.handle_server_message(state_with_players(77, 2, 1)).ok());  // another transfer
    EXPECT_EQ(d.received, 1u);
    EXPECT_EQ(d.wrong_transfer, 1u);
    ASSERT_TRUE(s.handle_server_message(state_with_players(77, 3, 4)).ok());  // exactly the capacity
    EXPECT_EQ(s.state(), SessionPhase::Loading);
    // Five players against a capacity of 4 end the session instead of trimming the list. The four
    // sent just before were within the limit, since the bound is inclusive.
    ASSERT_TRUE(s.handle_server_message(state_with_players(77, 3, 5)).ok());
    EXPECT_EQ(s.state(), SessionPhase::Disconnected);
    EXPECT_EQ(s.end_reason(), "snapshot exceeds admitted server capacity");
}

TEST(SessionDispatch, RosterAndNavigationCapacity) {
    for (int variant = 0; variant < 3; ++variant) {
        SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_admitted(s, SessionPhase::Playing, 77, 2);
        // Two different numbers, because the messages are stamped from different counters: the
        // roster carries the epoch, 9, and the navigation state carries the transfer, 4.
        s.record().epoch = 9;
        s.record().transfer = 4;
        protocol::GameMessage message;
        if (variant == 0) {
            protocol::Social social;
            social.session = 77;
            social.social_epoch = 9;
            protocol::social::Roster roster;
            // Three entries against the admitted capacity of 2, one more than allowed.
            roster.entries.resize(3);
            social.body = roster;
            message = social;
        } else {
            protocol::NavigationState nav;
            nav.session = 77;
            nav.epoch = 4;
            // One list is filled per variant and the other stays empty, so signals and subjects
            // are shown to be limited separately and not by their sum.
            if (variant == 1) nav.signals.resize(3);
            if (variant == 2) nav.subjects.resize(3);  // three players
            message = nav;
        }
        ASSERT_TRUE(s.handle_server_message(message).ok());
        EXPECT_EQ(s.end_reason(), "snapshot exceeds admitted server capacity") << variant;
    }
}

TEST(SessionDispatch, FramePartsCheckTheirGeneration) {
    SessionWorld w;
    auto s = w.offline();
    tovek::test::stage_admitted(s, SessionPhase::Loading);
    // Transfer and epoch differ on purpose: roster parts are matched against the epoch, 6, and
    // navigation parts against the transfer, 5. With equal numbers a mix-up of the two would go
    // unnoticed.
    s.record().transfer = 5;
    s.record().epoch = 6;
    protocol::FramePart part;
    part.session = 77;
    part.frame_class = protocol::FRAME_CLASS_ROSTER;
    // 1024 bytes out of an announced 2000 leave the frame unfinished, so the zeros are never
    // decoded as a roster.
    part.total = 2000;
    part.data.assign(1024, 0);
    part.epoch = 5;  // the transfer number where the epoch belongs
    ASSERT_TRUE(s.handle_server_message(part).ok());
    EXPECT_EQ(s.record().state_delivery.wrong_frame_generation, 1u);
    // The same part with the right epoch leaves the mismatch counter at 1 and brings the
    // assembler's part count to 1, which also shows that the earlier part never reached the
    // assembler.
    part.epoch = 6;
    ASSERT_TRUE(s.handle_server_message(part).ok());
    EXPECT_EQ(s.record().state_delivery.wrong_frame_generation, 1u);
    EXPECT_EQ(assembly_stats(s.record().frames).parts, 1u);

    // A map part announcing more than the capacity's limit passed the
    // generation check and is refused by the assembler: dropped and counted,
    // the session goes on.
    part.frame_class = protocol::FRAME_CLASS_NAVIGATION;
    part.epoch = 5;
    // 16 is the capacity stage_admitted applies by default, so this total is one byte over the
    // limit in force.
    part.total = static_cast<std::uint32_t>(protocol::frame_limit_for_capacity(16)) + 1;
    ASSERT_TRUE(s.handle_server_message(part).ok());
    EXPECT_EQ(s.state(), SessionPhase::Loading);
    EXPECT_EQ(s.record().frames.counters(protocol::FRAME_CLASS_NAVIGATION).rejected, 1u);
}

// Over its class's limit a map or roster part is dropped and counted while
// the session goes on, and the assembly in progress in that class is kept;
// an objective part over the limit its definitions allow ends the session.
TEST(SessionDispatch, OversizedFramePartsByClass) {
    // The capacity has to equal the one given to stage_admitted below. The same limit bounds
    // navigation and roster frames, while objective frames have their own.
    const auto first = static_cast<std::uint32_t>(protocol::frame_limit_for_capacity(4));
    // Twenty teams and nothing else: 45 + 20 * 86 + 2 * 3 bytes at most.
    constexpr std::uint32_t second = 1771;
    struct Row {
        std::uint8_t frame_class;
        std::uint32_t total;
        bool dropped;  // refused and counted, the session going on
        bool ends;
    };
    // A row with both flags false is a part the assembler accepts. Limits are inclusive: 1771 is
    // taken for objectives and 1772 ends the session.
    const Row rows[] = {
        {protocol::FRAME_CLASS_NAVIGATION, first, false, false},
        {protocol::FRAME_CLASS_NAVIGATION, first + 1, true, false},
        {protocol::FRAME_CLASS_ROSTER, first + 1, true, false},
        {protocol::FRAME_CLASS_OBJECTIVES, second, false, false},
        {protocol::FRAME_CLASS_OBJECTIVES, second + 1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "class " << int{row.frame_class} << " total " << row.total);
        SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_admitted(s, SessionPhase::Loading, 77, 4);
        auto& r = s.record();
        r.transfer = 5;
        r.epoch = 6;
        // With 20 as the first count and zeros for the rest, the limit comes to 45 + 1720 + 6 =
        // 1771. The next line confirms it before the rows rely on it.
        r.frames.set_objective_limit(20, 0, 0, 0);
        ASSERT_EQ(r.frames.second_limit(), second);

        protocol::FramePart part;
        part.session = 77;
        part.frame_class = row.frame_class;
        // Roster parts are stamped with the epoch, 6; navigation and objective parts with the
        // transfer, 5. A wrong stamp would be counted as a generation mismatch and never get to
        // the size check.
        part.epoch = row.frame_class == protocol::FRAME_CLASS_ROSTER ? 6 : 5;
        part.sequence = 1;
        // 1500 lies under the objective limit of 1771 too, so this first part is acceptable in all
        // three classes, and 1024 bytes of it leave the assembly open.
        part.total = 1500;
        part.data.assign(1024, 1);
        ASSERT_TRUE(s.handle_server_message(part).ok());  // an assembly in progress

        // A higher sequence marks a newer message of the same class, which is what lets an
        // accepted part displace the open assembly.
        part.sequence = 2;
        part.total = row.total;
        part.data.assign(1024, 2);
        ASSERT_TRUE(s.handle_server_message(part).ok());
        const auto& counters = r.frames.counters(row.frame_class);
        // Once the session has ended the counters are of no interest, so this row stops at the end
        // reason.
        if (row.ends) {
            EXPECT_EQ(s.end_reason(), "server frame exceeds admitted server capacity");
            continue;
        }
        EXPECT_EQ(s.state(), SessionPhase::Loading);
        EXPECT_EQ(counters.rejected, row.dropped ? 1u : 0u);
        // A newer message within the limit displaces the first; a dropped
        // part leaves it be.
        EXPECT_EQ(counters.abandoned, row.dropped ? 0u : 1u);
        // A refused total does not enter the maximum: after a navigation part of first + 1 it
        // still reads 1500, whereas an accepted objective part of 1771 raises it to 1771.
        EXPECT_EQ(counters.largest_total, row.dropped ? 1500u : row.total);
    }
}

TEST(SessionDispatch, ServerCloseStatusAndProbes) {
    SessionWorld w;
    auto s = w.offline();
    tovek::test::stage_admitted(s, SessionPhase::Playing);
    auto& r = s.record();
    // Request 41 is outstanding since the current clock_now. Moving the manual clock does not
    // reach the record, so clock_now is copied over by hand below, and the round trip comes out at
    // exactly 30 ms.
    r.status_request = StatusRequestInFlight{41, r.clock_now};
    w.clock.advance(30ms);
    r.clock_now = w.clock.now_monotonic();
    const auto heard = r.last_received;
    // Reply 40 does not answer request 41: no round trip is recorded and the request stays open
    // for the reply that does match.
    ASSERT_TRUE(s.handle_server_message(protocol::StatusReply{40, {}}).ok());
    EXPECT_FALSE(r.round_trip.has_value());
    ASSERT_TRUE(s.handle_server_message(protocol::StatusReply{41, {}}).ok());
    EXPECT_EQ(r.round_trip, 30ms);
    EXPECT_FALSE(r.status_request.has_value());
    EXPECT_EQ(r.last_received, heard);  // a status reply is not hearing from the server

    // The check waits for probe 6, so a reply to probe 5 leaves it pending. Unlike a status reply,
    // probe replies do bring last_received up to clock_now.
    r.path_check = PathCheck{std::nullopt, {}, {}, 6};
    ASSERT_TRUE(s.handle_server_message(protocol::PathProbeReply{77, 5}).ok());
    EXPECT_TRUE(r.path_check.has_value());
    ASSERT_TRUE(s.handle_server_message(protocol::PathProbeReply{77, 6}).ok());
    EXPECT_FALSE(r.path_check.has_value());
    EXPECT_EQ(r.last_received, r.clock_now);

    // The server's own words are appended to a fixed prefix, so the end reason shows who closed
    // the connection and why.
    ASSERT_TRUE(s.handle_server_message(protocol::ServerClose{77, "maintenance"}).ok());
    EXPECT_EQ(s.end_reason(), "server closed the connection: maintenance");
}

TEST(SessionDispatch, CapacityBudgets) {
    struct Row {
        std::uint16_t capacity;
        std::uint64_t polls;
    };
    // The budget is 256 for each started group of 16 players: 17 makes two groups, hence 512, and
    // 33 makes three, hence 768. Capacity 0 still gets 256, so a session can always receive
    // something.
    for (const Row row : {Row{0, 256}, Row{1, 256}, Row{16, 256}, Row{17, 512}, Row{32, 512}, Row{33, 768}}) {
        SessionWorld w;
        auto s = w.offline();
        // One call sets the receive budget and the frame limit together, so the two cannot drift
        // apart when the capacity changes.
        s.apply_capacity(row.capacity);
        EXPECT_EQ(s.record().receive_budget, row.polls) << row.capacity;
        EXPECT_EQ(s.record().frames.limit_for(protocol::FRAME_CLASS_NAVIGATION), protocol::frame_limit_for_capacity(row.capacity));
    }
}

TEST(SessionPoll, WatchdogAtTenSeconds) {
    for (const auto extra : {0ns, 1ns}) {
        SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_admitted(s, SessionPhase::Loading);
        // The poll compares clock_now with last_received, so silence is staged by moving clock_now
        // alone. Exactly 10 s is still alive; one nanosecond more ends the session.
        s.record().clock_now = s.record().last_received + 10s + extra;
        sim::TickInput input;
        ASSERT_TRUE(s.poll_session(input).ok());
        if (extra == 0ns) {
            EXPECT_EQ(s.state(), SessionPhase::Loading);
        } else {
            EXPECT_EQ(s.end_reason(), "server timed out after 10 seconds");
        }
    }
    // A transfer that progressed recently but started more than 300 s ago.
    SessionWorld w;
    auto s = w.offline();
    tovek::test::stage_admitted(s, SessionPhase::Loading);
    auto& r = s.record();
    // Hearing from the server just now rules out the ten-second timeout, so only the transfer's
    // own limits can end this session.
    r.last_received = r.clock_now;
    r.world_load = std::make_unique<WorldLoad>();
    r.world_load->started = r.clock_now - 300s - 1ns;
    // Progress 5 s ago is recent enough, which leaves the total of 300 s plus 1 ns as the limit
    // that is exceeded.
    r.world_load->progress_at = r.clock_now - 5s;
    sim::TickInput input;
    ASSERT_TRUE(s.poll_session(input).ok());
    EXPECT_EQ(s.end_reason(), "world transfer exceeded progress/time budget");
}

TEST(SessionPoll, SuppressedInputsStayClearedUntilReleased) {
    SessionWorld w;
    auto s = w.offline();
    // Bit 0 is the primary button and the action bits start at bit 2, so bit 3 stands for action
    // bit 1. That is why actions 0b11 comes back as 0b01.
    s.record().suppressed_inputs = 1 | (1 << 3);
    sim::TickInput held;
    held.primary = true;
    held.actions = 0b11;
    // The poll clears suppressed bits in the input it is given, so held is kept as an untouched
    // copy to present again later.
    sim::TickInput input = held;
    ASSERT_TRUE(s.poll_session(input).ok());
    EXPECT_FALSE(input.primary);
    EXPECT_EQ(input.actions, 0b01u);
    sim::TickInput released;
    // One poll with the buttons up ends the suppression; the same held input then passes through
    // unchanged.
    ASSERT_TRUE(s.poll_session(released).ok());
    input = held;
    ASSERT_TRUE(s.poll_session(input).ok());
    EXPECT_TRUE(input.primary);
    EXPECT_EQ(input.actions, 0b11u);
}

// Each suppressed button is cleared on its own: primary is bit 0, secondary
// bit 1, and a suppression lapses once its button is let go.
TEST(SessionPoll, EachButtonIsSuppressedOnItsOwn) {
    struct Row {
        std::uint64_t suppressed;
        bool primary;
        bool secondary;
    };
    const Row rows[] = {{1, false, true}, {2, true, false}, {3, false, false}};
    for (const Row& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        s.record().suppressed_inputs = row.suppressed;
        sim::TickInput input;
        input.primary = true;
        input.secondary = true;
        ASSERT_TRUE(s.poll_session(input).ok());
        EXPECT_EQ(input.primary, row.primary) << row.suppressed;
        EXPECT_EQ(input.secondary, row.secondary) << row.suppressed;
        // Both buttons are still down after this poll, so the suppression has not lapsed and would
        // clear them again on the next one.
        EXPECT_EQ(s.record().suppressed_inputs, row.suppressed) << row.suppressed;
        // held_inputs records what the player pressed before suppression, 1 + 2 = 3, even in the
        // row where both buttons are cleared.
        EXPECT_EQ(s.record().held_inputs, 3u) << row.suppressed;
    }
}

// Every sixtieth tick the poll refreshes the loading allowances from the
// memory status: half the least available figure, and that plus half the
// installed world's footprint, both under the cap when one is set. The
// JoinRequest of a connecting session carries them.
TEST(SessionPoll, TheLoadingAllowanceIsRefreshedEverySixtiethTick) {
    constexpr std::uint64_t gib = 1ull << 30;
    struct Row {
        std::uint64_t tick;
        std::optional<std::uint64_t> cap;
        std::uint64_t first;   // expected, without the footprint
        bool refreshed;
    };
    // Half of the least figure, 4 GiB, gives 2 GiB at tick 60. At tick 120 the cap of 1 GiB wins.
    // Tick 59 is no multiple of sixty, so its expected figure of 0 is not used.
    const Row rows[] = {
        {59, std::nullopt, 0, false},
        {60, std::nullopt, 2 * gib, true},
        {120, gib, gib, true},
    };
    for (const Row& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        // In the Connecting phase the poll sends a JoinRequest, so the allowances can also be read
        // back from what was sent.
        auto& sink = tovek::test::stage_admitted(s, SessionPhase::Connecting);
        auto& r = s.record();
        tovek::test::install_small_world(r);
        ASSERT_TRUE(r.world->set_voxel({3, 3, 3}, 0x03000001u));  // a page of terrain to count
        // Three different figures, unlike the fixture's equal ones, so the result shows that the
        // smallest was picked. The callback has to be in place before the poll that reads it.
        r.env.memory = [] { return core::Result<os::MemoryStatus>(os::MemoryStatus{6 * gib, 4 * gib, 10 * gib}); };
        const auto before = r.loading_allowance;
        r.allowance_cap = row.cap;
        r.tick = row.tick;
        sim::TickInput input;
        ASSERT_TRUE(s.poll_session(input).ok());
        if (!row.refreshed) {
            EXPECT_EQ(r.loading_allowance, before) << row.tick;
            continue;
        }
        const std::uint64_t footprint = r.world->byte_size();
        ASSERT_GT(footprint, 0u);
        // Under the cap, 1 GiB plus half the footprint is cut back to 1 GiB, so both allowances
        // are equal in that row; without a cap the second is larger.
        const std::uint64_t second = row.cap ? std::min(*row.cap, row.first + footprint / 2) : row.first + footprint / 2;
        EXPECT_EQ(r.loading_allowance[0], row.first) << row.tick;
        EXPECT_EQ(r.loading_allowance[1], second) << row.tick;
        const auto join = std::get<protocol::JoinRequest>(sink.messages().back());
        EXPECT_EQ(join.allowance, row.first) << row.tick;
        EXPECT_EQ(join.allowance_with_world, second) << row.tick;
    }
}

TEST(SessionSend, LinkFailuresWhileAdmitted) {
    struct Row {
        SessionPhase phase;
        bool admitted;
        bool absorbed;
    };
    // The session id decides, not the phase: a Playing session whose id was taken away gets the
    // error back just like a Connecting one.
    for (const Row row : {Row{SessionPhase::Playing, true, true}, Row{SessionPhase::Loading, true, true},
                          Row{SessionPhase::Connecting, false, false}, Row{SessionPhase::Playing, false, false}}) {
        SessionWorld w;
        auto s = w.offline();
        auto& sink = tovek::test::stage_admitted(s, row.phase);
        if (!row.admitted) s.record().session.reset();
        // Index 0 makes the first send fail, which is the one send_gated makes below.
        sink.failures.push_back({0, core::Error(core::ErrorKind::TimedOut, "timed out")});
        protocol::ActionRequest request;
        request.session = 77;
        // When absorbed, the call reports ok, raises link_failed and keeps the request in its
        // slot. Otherwise the transport's error is returned and the slot stays empty.
        const auto sent = s.send_gated(request, s.record().pending_action);
        EXPECT_EQ(sent.ok(), row.absorbed);
        EXPECT_EQ(s.record().link_failed, row.absorbed);
        EXPECT_EQ(s.record().pending_action.has_value(), row.absorbed);
        if (!row.absorbed) {
            EXPECT_EQ(sent.error().kind(), core::ErrorKind::TimedOut);
        }
    }
    // Without a connection at all.
    SessionWorld w;
    auto s = w.offline();
    // No sink was attached, so there is nothing to send through and the call reports NotConnected.
    const auto sent = s.send_to_server(protocol::Depart{1});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().kind(), core::ErrorKind::NotConnected);
    EXPECT_EQ(sent.error().message(), "not connected to a server");
}

// The gate keeps a request only when it encodes: live it goes out, during
// playback it is only checked; one that does not encode leaves the slot
// with what it held and reaches no transport.
TEST(SessionSend, TheGateKeepsOnlyRequestsThatEncode) {
    struct Row {
        const char* name;
        bool playback;
        float yaw;
        std::optional<std::string> refused;
        std::size_t datagrams;
    };
    // NAN is the yaw that fails to encode. Playback refuses it as well, with its own text, so a
    // bad request is noticed even though nothing would be sent.
    const Row rows[] = {
        {"live", false, 0.5f, std::nullopt, 1},
        {"live, a yaw the encoder refuses", false, NAN, "invalid outgoing packet", 0},
        {"playback", true, 0.5f, std::nullopt, 0},
        {"playback, a yaw the encoder refuses", true, NAN, "invalid offline outgoing packet", 0},
    };
    for (const Row& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        auto& sink = tovek::test::stage_admitted(s, SessionPhase::Playing);
        auto& r = s.record();
        r.replay_playing = row.playback;
        protocol::EditRequest earlier;
        earlier.session = 77;
        // The slot starts out holding request 1, so afterwards its number tells the cases apart: 2
        // if the new request was kept, 1 if it was refused.
        earlier.request = 1;
        r.pending_edit = earlier;
        protocol::EditRequest request = earlier;
        request.request = 2;
        request.yaw = row.yaw;
        const auto sent = s.send_gated(request, r.pending_edit);
        // Raw datagrams are counted here because messages() leaves out those that do not decode
        // and could hide one that was sent.
        EXPECT_EQ(sink.sent.size(), row.datagrams) << row.name;
        ASSERT_TRUE(r.pending_edit.has_value()) << row.name;
        const auto* kept = std::get_if<protocol::EditRequest>(&*r.pending_edit);
        ASSERT_NE(kept, nullptr) << row.name;
        if (row.refused) {
            ASSERT_FALSE(sent.ok()) << row.name;
            EXPECT_EQ(sent.error().kind(), core::ErrorKind::InvalidInput) << row.name;
            EXPECT_EQ(sent.error().message(), *row.refused) << row.name;
            EXPECT_EQ(kept->request, 1u) << row.name;
        } else {
            EXPECT_TRUE(sent.ok()) << row.name;
            EXPECT_EQ(kept->request, 2u) << row.name;
        }
    }
}

// A loading session without a transfer reports its allowance every sixth
// tick, and a status that views no server tick: it shows no world, whatever
// clock an earlier one left.
TEST(SessionPoll, AnIdleLoadingSessionReportsItsAllowanceAndViewsTickZero) {
    SessionWorld w;
    auto s = w.offline();
    auto& sink = tovek::test::stage_admitted(s, SessionPhase::Loading);
    auto& r = s.record();
    r.complete_content = false;
    // A clock that is set and has nonzero numbers, so the view tick of 0 below cannot simply come
    // from an unset clock.
    r.snapshot_clock.set = true;
    r.snapshot_clock.base = 400;
    r.snapshot_clock.newest = 10;
    // Tick 5 is no multiple of six and sends nothing. Tick 6 sends two messages, the allowance
    // first and the status second.
    r.tick = 5;
    ASSERT_TRUE(s.load_world_snapshot().ok());
    EXPECT_TRUE(sink.messages().empty());
    r.tick = 6;
    ASSERT_TRUE(s.load_world_snapshot().ok());
    ASSERT_EQ(sink.messages().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<protocol::LoadingAllowance>(sink.messages()[0]));
    const auto status = std::get<protocol::ClientInput>(sink.messages()[1]);
    EXPECT_EQ(status.view_tick, 0u);
    EXPECT_EQ(status.sequence, r.input_sequence);
    EXPECT_EQ(status.input, sim::TickInput{});
}

// Playback replays the recorded sequence: its idle loading step neither
// reports nor moves the input sequence on; live, the same step does both.
TEST(SessionPoll, AnIdlePlaybackSessionReportsNothing) {
    SessionWorld w;
    auto s = w.offline();
    auto& sink = tovek::test::stage_admitted(s, SessionPhase::Loading);
    auto& r = s.record();
    r.complete_content = false;
    r.replay_playing = true;
    r.tick = 6;
    const std::uint32_t sequence = r.input_sequence;
    ASSERT_TRUE(s.load_world_snapshot().ok());
    EXPECT_EQ(r.input_sequence, sequence);
    EXPECT_TRUE(sink.messages().empty());
    // Nothing but the playback flag changes, and the tick is still 6, so the report and the
    // sequence step that follow are due to the flag alone.
    r.replay_playing = false;
    ASSERT_TRUE(s.load_world_snapshot().ok());
    EXPECT_EQ(r.input_sequence, sequence + 1);
    EXPECT_EQ(sink.count<protocol::LoadingAllowance>(), 1u);
}

TEST(SessionPoll, PendingInputRingKeeps120) {
    SessionWorld w;
    auto s = w.offline();
    auto& sink = tovek::test::stage_admitted(s, SessionPhase::Playing);
    s.record().state_tick = 500;
    sim::TickInput input;
    // 121 polls number their inputs 1 to 121. The ring holds 120, so input 1 is dropped and the
    // oldest is 2. The sink still counts 121, because the limit affects what is kept, not what is
    // sent. clock_now stays put, so the ten-second limit is not approached.
    for (int i = 0; i < 121; ++i) {
        s.record().tick += 1;
        ASSERT_TRUE(s.poll_session(input).ok());
    }
    const auto& ring = s.record().pending_inputs;
    EXPECT_EQ(ring.size(), 120u);
    EXPECT_EQ(ring.at(0).sequence, 2u);
    EXPECT_EQ(ring.newest()->sequence, 121u);
    EXPECT_EQ(ring.newest()->tick, 500u + 121u);
    EXPECT_EQ(sink.count<protocol::ClientInput>(), 121u);

    // An invalid input travels as all zeros.
    sim::TickInput wild;
    // A forward of 2 is out of range and voids the whole input: the yaw is lost with it, not just
    // the bad field.
    wild.forward = 2;
    wild.yaw = 1.0f;
    s.record().tick += 1;
    ASSERT_TRUE(s.poll_session(wild).ok());
    const auto last = std::get<protocol::ClientInput>(sink.messages().back());
    EXPECT_EQ(last.input, sim::TickInput{});
}

// While the link looks stalled a playing session predicts nothing: it
// forgets its unacknowledged inputs and, on every sixth tick only, tells the
// server it is still there with a status that keeps nothing but the aim.
TEST(SessionPoll, AStalledLinkWhilePlayingSendsOnlyANeutralStatusEverySixthTick) {
    SessionWorld w;
    auto s = w.offline();
    auto& sink = tovek::test::stage_admitted(s, SessionPhase::Playing);
    auto& r = s.record();
    r.state_tick = 500;
    sim::TickInput input;
    input.forward = 1;
    input.primary = true;
    input.yaw = 0.5f;
    input.pitch = -0.25f;
    // This healthy poll leaves one input in the ring, so the empty ring during the stall is the
    // result of the stall.
    r.tick = 5;
    ASSERT_TRUE(s.poll_session(input).ok());  // a healthy tick keeps its input
    ASSERT_EQ(r.pending_inputs.size(), 1u);
    const std::uint32_t sequence = r.input_sequence;
    const std::size_t before = sink.messages().size();

    // The flag an absorbed send failure raises, set by hand here to make the link count as
    // stalled.
    r.link_failed = true;
    std::vector<std::uint64_t> sending_ticks;
    // Of ticks 6 to 13 only 6 and 12 are multiples of six, so eight polls send two statuses.
    for (std::uint64_t tick = 6; tick <= 13; ++tick) {
        r.tick = tick;
        sim::TickInput held = input;
        const std::size_t sent = sink.sent.size();
        ASSERT_TRUE(s.poll_session(held).ok());
        EXPECT_EQ(r.pending_inputs.size(), 0u) << tick;
        if (sink.sent.size() != sent) sending_ticks.push_back(tick);
    }
    EXPECT_EQ(sending_ticks, (std::vector<std::uint64_t>{6, 12}));
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size() - before, 2u);
    sim::TickInput neutral;
    neutral.yaw = 0.5f;
    neutral.pitch = -0.25f;
    for (std::size_t i = before; i < messages.size(); ++i) {
        EXPECT_EQ(std::get<protocol::ClientInput>(messages[i]).input, neutral);
    }
    // The sequence moves on with the two statuses sent, not with the eight polls.
    EXPECT_EQ(r.input_sequence, sequence + 2);
}
