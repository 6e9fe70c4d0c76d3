// Each way a server or its path can fail, against the loopback server over
// real UDP: the session ends with its one text and loses nothing. After
// every row the departure (if any) ends with its one line, the disposal
// queue drains, the loading ledger is back at its value before the join
// and no cache object is kept under a digest that failed its check.

#include <gtest/gtest.h>

#include <cstdio>

#include "net/loopback/joining.hpp"
#include "net/session/network_stats.hpp"
#include "transport/address_text.hpp"
#include "world/loading_ledger.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

namespace {

using Hash = std::array<std::uint8_t, 32>;

std::string hex(const Hash& h) {
    std::string out;
    char buffer[3];
    for (auto b : h) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        out += buffer;
    }
    return out;
}

// The cache folder outlives the session and its cache worker.
struct CacheFolder {
    test::TempFolder cache;
};

struct Row : CacheFolder, test::Joining {
    std::uint64_t ledger_before = world::loading_ledger().state().reserved;
    sim::TickInput input;

    Row() { start(test::Entry::Join, cache.path); }
    SessionRecord& r() { return session->record(); }
    // Ticks both sides until the session ends; false after `limit` ticks.
    bool until_ended(int limit) {
        for (int i = 0; i < limit; ++i) {
            if (session->state() == SessionPhase::Disconnected) return true;
            server.step(now());
            if (!session->tick_client(input, now()).ok()) return false;
            auto& rec = r();
            if (rec.presentation_content && rec.content_identity) {
                (void)session->confirm_content_installation(*rec.content_identity);
            }
            w.clock.advance(client_tick_duration);
            if ((rec.world_load && rec.world_load->cache_read) || rec.content_load) {
                std::this_thread::sleep_for(client_tick_duration);
            }
        }
        return session->state() == SessionPhase::Disconnected;
    }
    std::vector<std::string> lines_starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : w.lines.lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
    // The checks every row ends with.
    void settle(const std::vector<Hash>& refused = {}) {
        if (auto departure = session->take_departure()) {
            std::optional<DepartureOutcome> outcome;
            for (int i = 0; i < 200 && !outcome; ++i) {
                w.clock.advance(client_tick_duration);
                server.step(now());
                outcome = depart_session(*departure, now());
            }
            EXPECT_TRUE(outcome.has_value());
        }
        EXPECT_LE(lines_starting("departure session=").size(), 1u);
        for (int i = 0; i < 1000 && !r().disposal.untouched(); ++i) {
            session->run_world_disposal(std::chrono::milliseconds(50));
            if (r().disposal.job_count() == 0) break;
        }
        EXPECT_EQ(r().disposal.job_count(), 0u);
        session.reset();
        EXPECT_EQ(world::loading_ledger().state().reserved, ledger_before);
        for (const auto& hash : refused) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(cache.path)) {
                EXPECT_EQ(entry.path().filename().string().find(hex(hash)), std::string::npos) << entry.path();
            }
        }
    }
};

}  // namespace

TEST(FaultTable, ServerCloses) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    row.server.send(protocol::ServerClose{4242, "maintenance"});
    ASSERT_TRUE(row.until_ended(30));
    EXPECT_EQ(row.session->end_reason(), "server closed the connection: maintenance");
    row.settle();
}

TEST(FaultTable, SilentWhilePlaying) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    row.server.silent = true;
    ASSERT_TRUE(row.until_ended(700));
    EXPECT_EQ(row.session->end_reason(), "server timed out after 10 seconds");
    auto departure = row.session->take_departure();
    ASSERT_TRUE(departure.has_value());
    std::optional<DepartureOutcome> outcome;
    for (int i = 0; i < 200 && !outcome; ++i) {
        row.w.clock.advance(client_tick_duration);
        outcome = depart_session(*departure, row.now());
    }
    EXPECT_EQ(outcome, DepartureOutcome::Expired);
    EXPECT_EQ(row.lines_starting("departure session="),
              std::vector<std::string>{"departure session=4242 outcome=Expired attempts=10 elapsed_ms=1000"});
    row.settle();
}

TEST(FaultTable, WithheldWorldWhileStillHeard) {
    Row row;
    row.server.withhold_world = true;
    ASSERT_TRUE(row.until_ended(1000));
    EXPECT_EQ(row.session->end_reason(), "world transfer exceeded progress/time budget");
    row.settle();
}

TEST(FaultTable, NeverInPlay) {
    Row row;
    row.server.served->state.in_play = false;
    ASSERT_TRUE(row.until_ended(2000));
    EXPECT_EQ(row.session->end_reason(), "world catch-up exceeded progress/time budget");
    row.settle();
}

TEST(FaultTable, CorruptWorldChunk) {
    Row row;
    const auto hash = row.server.served->description.snapshot_hash;
    row.server.corrupt_objects.insert(hash);
    ASSERT_TRUE(row.until_ended(1000));
    EXPECT_EQ(row.session->end_reason(), "world snapshot SHA-256 mismatch");
    row.settle({hash});
}

TEST(FaultTable, CorruptArtifactChunk) {
    Row row;
    const Hash hash = test::join_fixture().required.begin()->first;
    row.server.corrupt_objects.insert(hash);
    ASSERT_TRUE(row.until_ended(1000));
    // The artifact is named by its manifest entry.
    const auto reason = row.session->end_reason().value_or("");
    EXPECT_TRUE(reason.starts_with("required artifact ")) << reason;
    EXPECT_TRUE(reason.ends_with(" failed SHA-256 verification")) << reason;
    row.settle({hash});
}

TEST(FaultTable, WeatherTheContentLacks) {
    Row row;
    row.server.served->state.weather = protocol::WeatherState{};
    ASSERT_TRUE(row.until_ended(1000));
    EXPECT_EQ(row.session->end_reason(), "Invalid server state (weather)");
    const auto invalid = row.lines_starting("invalid replicated state field=weather ");
    EXPECT_EQ(invalid.size(), 1u);
    row.settle();
}

TEST(FaultTable, KeyRefreshNeverConfirmed) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    // Keys younger than two seconds are not refreshed.
    ASSERT_FALSE(row.until_ended(150));
    row.server.request_key_refresh(false);
    ASSERT_TRUE(row.until_ended(1200));
    const auto& lines = row.w.lines.lines;
    const auto departed = std::find(lines.begin(), lines.end(),
                                    "departure session=4242 outcome=TransportLost attempts=0 elapsed_ms=0");
    ASSERT_NE(departed, lines.end());
    const auto ended = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("disconnected: secure key refresh timed out; ");
    });
    ASSERT_NE(ended, lines.end());
    EXPECT_LT(departed, ended);
    row.settle();
}

TEST(FaultTable, DroppedPartOfALargeState) {
    Row row;
    auto& state = row.server.served->state;
    // Enough players that the state needs frame parts (capacity 16).
    for (std::uint64_t i = 1; i <= 16; ++i) {
        protocol::ReplicatedPlayer p;
        p.id = 1000 + i;
        p.position = world::Position{{static_cast<std::int64_t>(i), 1, 5}, {0.5f, 0.0f, 0.5f}};
        state.players.push_back(p);
    }
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(protocol::encode_message(state, encoded, protocol::DATAGRAM_LIMIT * 64).ok());
    ASSERT_GT(encoded.size(), 1153u);
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    const auto accepted = row.r().state_delivery.accepted;
    bool dropped = false;
    row.server.fault = [&](const protocol::GameMessage& m, std::size_t part) {
        if (!dropped && std::holds_alternative<protocol::ReplicatedState>(m) && part == 1) {
            dropped = true;
            return test::DatagramFault::Drop;
        }
        return test::DatagramFault::None;
    };
    for (int i = 0; i < 10; ++i) row.until_ended(1);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(assembly_stats(row.r().frames).replaced_incomplete, 1u);
    EXPECT_GT(row.r().state_delivery.accepted, accepted + 5);
    EXPECT_EQ(row.session->state(), SessionPhase::Playing);
    row.session->disconnect("left the server");
    row.settle();
}

TEST(FaultTable, DuplicatedAndReorderedWorldParts) {
    Row row;
    std::size_t parts = 0;
    row.server.fault = [&](const protocol::GameMessage& m, std::size_t) {
        if (!std::holds_alternative<protocol::WorldTransferPart>(m)) return test::DatagramFault::None;
        ++parts;
        return parts % 3 == 1 ? test::DatagramFault::Duplicate
                              : parts % 3 == 2 ? test::DatagramFault::HoldBack : test::DatagramFault::None;
    };
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    EXPECT_GT(parts, 2u);
    const auto& lines = row.w.lines.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "world loaded: [64, 64, 64], revision=7"), lines.end());
    row.session->disconnect("left the server");
    row.settle();
}

TEST(FaultTable, AnotherProtocolVersionWhilePlaying) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(protocol::encode_message(protocol::StatusRequest{1}, bytes, protocol::DATAGRAM_LIMIT).ok());
    bytes[5] = 92;
    row.server.send_raw(bytes);
    ASSERT_TRUE(row.until_ended(30));
    EXPECT_EQ(row.session->end_reason(), "incompatible protocol version");
    row.settle();
}

TEST(FaultTable, AnEchoedDepartureAfterLeaving) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    row.session->disconnect("left the server");
    row.settle();
    const auto departures = row.lines_starting("departure session=4242 ");
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_TRUE(departures[0].starts_with("departure session=4242 outcome=Acknowledged attempts=1 ")) << departures[0];
}

TEST(FaultTable, ASecondPathToTheSameInstanceAndARestartedInstance) {
    Row row;
    const auto second = row.server.add_path(2);
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    const auto connected = [&](test::LoopbackServer& server, const transport::SocketAddress& to) {
        auto socket =
            transport::TransportSocket::connect(to, test::joining_identity(), std::nullopt, row.w.clock).value();
        for (int i = 0; i < 20 && !socket.is_established(); ++i) {
            server.step(row.now());
            (void)socket.advance_handshake();
        }
        EXPECT_TRUE(socket.is_established());
        return socket;
    };
    const auto adopted = row.session->offer_replacement_path(connected(row.server, second));
    ASSERT_TRUE(adopted.ok()) << adopted.error().text();
    EXPECT_TRUE(*adopted);
    for (int i = 0; i < 4 && row.session->destination() != second; ++i) row.until_ended(1);
    EXPECT_EQ(row.lines_starting("session path changed: "),
              std::vector<std::string>{"session path changed: " + transport::format_socket_address(second)});

    // The same identity seed with a new process key: another instance.
    test::LoopbackServer restarted(3);
    const auto refused = row.session->offer_replacement_path(connected(restarted, restarted.address()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "replacement path has a different server identity or instance");
    EXPECT_EQ(row.session->state(), SessionPhase::Playing);
    row.session->disconnect("left the server");
    row.settle();
}
