// A real join of the loopback server recorded from its start, saved to a
// replay file and read back, then played offline: the replay session loads
// the same content and world from the recording alone and reaches the same
// scene, without a connection.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "assets/cache_worker.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/replay_support.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_fixture.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"
#include "protocol/codec.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<const transport::LocalIdentity> identity() {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(44);
    crypto::Ed25519Seed seed{std::span<const std::uint8_t, 32>(bytes)};
    return transport::build_noise(seed).value();
}

struct TempCache {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tovek-replay-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    TempCache() { std::filesystem::create_directories(path); }
    ~TempCache() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::vector<std::string> milestones(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.starts_with("world loaded") || line.starts_with("playing session")) out.push_back(line);
    }
    return out;
}

// Confirms the content when the session asks the application to.
void confirm_content(ClientSession& session) {
    auto& r = session.record();
    if (r.presentation_content && r.content_identity) {
        ASSERT_TRUE(session.confirm_content_installation(*r.content_identity).ok());
    }
}

// A recorded join, ticked until Playing and a few ticks beyond; with
// `leave`, the player leaves before the recording is stopped.
SharedRecording record_join(tovek::test::SessionWorld& w, tovek::test::LoopbackServer& server, bool leave = false) {
    TempCache cache;
    assets::CacheWorkerSlot worker;
    auto env = w.env();
    env.cache_worker = &worker;
    auto socket = transport::TransportSocket::connect(server.address(), identity(), std::nullopt, w.clock).value();
    auto session = ClientSession::rejoin(server.address(), assets::ObjectCache(cache.path), std::move(socket), env);
    EXPECT_TRUE(session.ok());
    EXPECT_TRUE(session->start_recording().ok());
    sim::TickInput input;
    int after = -1;
    for (int i = 0; i < 3000 && after != 0; ++i) {
        server.step(w.clock.now_monotonic());
        EXPECT_TRUE(session->tick_client(input, w.clock.now_monotonic()).ok());
        confirm_content(*session);
        if (session->state() == SessionPhase::Disconnected) break;
        if (after > 0) --after;
        if (after < 0 && session->state() == SessionPhase::Playing) after = 30;
        input.yaw = 0.001f * static_cast<float>(i % 100);
        w.clock.advance(client_tick_duration);
        auto& r = session->record();
        if ((r.world_load && r.world_load->cache_read) || r.content_load) std::this_thread::sleep_for(client_tick_duration);
    }
    EXPECT_EQ(session->state(), SessionPhase::Playing) << session->end_reason().value_or("");
    EXPECT_FALSE(session->recording_stop_message().has_value());
    if (leave) session->disconnect_with_message("left the server");
    auto recording = session->stop_recording();
    EXPECT_TRUE(recording.has_value());
    return recording ? *recording : nullptr;
}

}  // namespace

TEST(ReplayLoopback, ARecordedJoinPlaysBackOfflineToTheSameScene) {
    tovek::test::SessionWorld live;
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = tovek::test::join_fixture().served;
    auto recorded = record_join(live, server);
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(recorded->complete);
    EXPECT_EQ(recorded->flags, REPLAY_FLAG_COMPLETE_CONTENT | REPLAY_FLAG_NATIVE_PRESENTATION);
    const auto expected = milestones(live.lines.lines);
    ASSERT_EQ(expected, (std::vector<std::string>{"world loaded: [64, 64, 64], revision=7", "playing session=4242"}));

    // Through a file and back, as a saved replay is opened.
    auto ledger = net::test::fixed_ledger();
    auto file = net::test::write_whole(recorded, *ledger);
    auto reread = net::test::read_whole(std::move(file), *ledger);
    ASSERT_TRUE(reread.ok()) << reread.error().text();
    ASSERT_TRUE((*reread)->complete);

    tovek::test::SessionWorld offline;
    auto replay = ClientSession::play_replay(*reread, offline.env());
    ASSERT_TRUE(replay.ok()) << replay.error().text();
    sim::TickInput ignored;
    for (int i = 0; i < 3000 && replay->state() != SessionPhase::Playing; ++i) {
        auto ticked = replay->tick_client(ignored, offline.clock.now_monotonic());
        ASSERT_TRUE(ticked.ok()) << ticked.error().text();
        confirm_content(*replay);
        offline.clock.advance(client_tick_duration);
    }
    ASSERT_EQ(replay->state(), SessionPhase::Playing) << replay->end_reason().value_or("");
    EXPECT_FALSE(replay->record().connection.has_value());
    EXPECT_EQ(milestones(offline.lines.lines), expected);
    EXPECT_EQ(replay->record().world->voxel_at({3, 0, 3})->value, 0x01808080u);
    EXPECT_FALSE(replay->playback().clock->bootstrapping);

    // It plays on to the end of the recording and stays there.
    for (int i = 0; i < 200 && !replay->playback().paused; ++i) {
        ASSERT_TRUE(replay->tick_client(ignored, offline.clock.now_monotonic()).ok());
        offline.clock.advance(client_tick_duration);
    }
    EXPECT_TRUE(replay->playback().paused);
    EXPECT_EQ(replay->state(), SessionPhase::Playing);
    EXPECT_EQ(replay->replay_tick_fraction(offline.clock.now_monotonic()), 1.0f);
}

// Leaving clears the block placement preview as a recorded operation, the
// last one of the recording, so playback ends without a preview too.
TEST(ReplayLoopback, LeavingRecordsTheClearedPreview) {
    tovek::test::SessionWorld live;
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = tovek::test::join_fixture().served;
    auto recorded = record_join(live, server, true);
    ASSERT_TRUE(recorded);
    ASSERT_FALSE(recorded->events.empty());
    const auto& last = recorded->events.back().bytes;
    ASSERT_TRUE(last);
    EXPECT_EQ(std::vector<std::uint8_t>(last->begin(), last->end()), net::test::encoded(replay_op::ClearPlacementPreview{}));
}

// Status replies and route hints belong to the live link alone: a recorded
// join holds every other message it received, its states with the
// readiness the session had when it took them, but none of those.
TEST(ReplayLoopback, StatusRepliesAndRouteHintsAreNeverRecorded) {
    tovek::test::SessionWorld live;
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = tovek::test::join_fixture().served;
    server.route_hints = {protocol::route::Ipv4{{192, 0, 2, 7}, 27777}};
    auto recorded = record_join(live, server);
    ASSERT_TRUE(recorded);
    // Both were asked for, and so answered, while it recorded.
    ASSERT_GE(server.count<protocol::StatusRequest>(), 1u);
    ASSERT_GE(server.count<protocol::RouteQuery>(), 1u);

    std::map<protocol::MessageKind, std::size_t> kinds;
    std::set<std::uint8_t> state_readiness;
    for (const auto& event : recorded->events) {
        const auto op = decode_replay_operation(*event.bytes);
        ASSERT_TRUE(op.ok()) << op.error().text();
        const auto* packet = std::get_if<replay_op::ServerMessage>(&*op);
        if (packet == nullptr) continue;
        const auto message = protocol::decode_message(packet->bytes, protocol::DATAGRAM_LIMIT);
        ASSERT_TRUE(message.ok());
        ++kinds[protocol::kind_of(*message)];
        if (std::holds_alternative<protocol::ReplicatedState>(*message)) state_readiness.insert(packet->readiness);
    }
    EXPECT_EQ(kinds.count(protocol::MessageKind::StatusReply), 0u);
    EXPECT_EQ(kinds.count(protocol::MessageKind::RouteHints), 0u);
    EXPECT_GE(kinds[protocol::MessageKind::SessionDescription], 1u);
    // Content installed and present, a world installed, Playing: all four
    // bits for the states that came once it played.
    EXPECT_TRUE(state_readiness.contains(0b1111)) << state_readiness.size();
}
