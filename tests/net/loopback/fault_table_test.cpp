// Each way a server or its path can fail, against the loopback server over
// real UDP: the session ends with its one text and loses nothing. After
// every row the departure (if any) ends with its one line, the disposal
// queue drains, the loading ledger is back at its value before the join
// and no cache object is kept under a digest that failed its check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "net/content/content_support.hpp"
#include "net/content/provider_server.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/network_stats.hpp"
#include "net/session/world_load.hpp"
#include "transport/address_text.hpp"
#include "world/loading_ledger.hpp"

namespace fault_table_test {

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
    tovek::test::TempFolder cache;
};

struct Row : CacheFolder, tovek::test::Joining {
    std::uint64_t ledger_before = world::loading_ledger().state().reserved;
    sim::TickInput input;

    explicit Row(tovek::test::Entry entry = tovek::test::Entry::Join) { start(entry, cache.path); }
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
        // Bytes queued for the cache carry their charge until the cache
        // worker has written them.
        for (int i = 0; i < 10000 && world::loading_ledger().state().reserved != ledger_before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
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
    const Hash hash = tovek::test::join_fixture().required.begin()->first;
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
            return tovek::test::DatagramFault::Drop;
        }
        return tovek::test::DatagramFault::None;
    };
    for (int i = 0; i < 10; ++i) row.until_ended(1);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(assembly_stats(row.r().frames).replaced_incomplete, 1u);
    EXPECT_GT(row.r().state_delivery.accepted, accepted + 5);
    EXPECT_EQ(row.session->state(), SessionPhase::Playing);
    row.session->disconnect_with_message("left the server");
    row.settle();
}

TEST(FaultTable, DuplicatedAndReorderedWorldParts) {
    Row row;
    std::size_t parts = 0;
    row.server.fault = [&](const protocol::GameMessage& m, std::size_t) {
        if (!std::holds_alternative<protocol::WorldTransferPart>(m)) return tovek::test::DatagramFault::None;
        ++parts;
        return parts % 3 == 1 ? tovek::test::DatagramFault::Duplicate
                              : parts % 3 == 2 ? tovek::test::DatagramFault::HoldBack : tovek::test::DatagramFault::None;
    };
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    EXPECT_GT(parts, 2u);
    const auto& lines = row.w.lines.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "world loaded: [64, 64, 64], revision=7"), lines.end());
    row.session->disconnect_with_message("left the server");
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
    row.session->disconnect_with_message("left the server");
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
    const auto connected = [&](tovek::test::LoopbackServer& server, const transport::SocketAddress& to) {
        auto socket =
            transport::TransportSocket::connect(to, tovek::test::joining_identity(), std::nullopt, row.w.clock).value();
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
    tovek::test::LoopbackServer restarted(3, 0, row.server.seed());
    const auto refused = row.session->offer_replacement_path(connected(restarted, restarted.address()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "replacement path has a different server identity or instance");
    EXPECT_EQ(row.session->state(), SessionPhase::Playing);
    row.session->disconnect_with_message("left the server");
    row.settle();
}

// The per-tick report reads off the wire with the server tick the player
// sees (behind the newest state, as an action request carries it) and the
// reference pair an edit of the same tick would carry: a tool choice still
// awaiting the server's answer is already followed.
TEST(FaultTable, TheReportCarriesTheViewTickAndThePredictedReference) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    ASSERT_TRUE(row.until_ended(30) == false);
    ASSERT_TRUE(row.session->select_tool(1).value());
    const auto predicted = row.session->action_reference();
    ASSERT_NE(predicted, row.r().action_reference);
    // The report sent before the choice reaches the server with it.
    ASSERT_FALSE(row.until_ended(1));
    // The view tick and reference each later report was sent with, against
    // the newest state the client held when it sent it.
    std::size_t seen = row.server.count<protocol::ClientInput>();
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const auto state_tick = row.r().state_tick;
        ASSERT_TRUE(state_tick.has_value());
        ASSERT_FALSE(row.until_ended(1));
        const auto& received = row.server.received();
        std::size_t n = 0;
        for (const auto& m : received) {
            const auto* status = std::get_if<protocol::ClientInput>(&m);
            if (status == nullptr || ++n <= seen) continue;
            ++checked;
            EXPECT_LE(status->view_tick + 3, *state_tick) << status->view_tick;
            EXPECT_GE(status->view_tick + 12, *state_tick) << status->view_tick;
            EXPECT_EQ((std::array<std::uint32_t, 2>{status->ack_a, status->ack_b}), predicted);
        }
        seen = n;
    }
    EXPECT_GT(checked, 20);
    row.session->disconnect_with_message("left the server");
    row.settle();
}

// Abandoning a world load mid-decode leaves its decoder to the disposal
// queue, which releases it a unit per frame; the rest of the load (its
// buffers) goes at once and the ledger is back where it was.
TEST(FaultTable, ADisconnectDuringARegionDecodeReleasesItInSteps) {
    Row row;
    // One unit of decoding per tick: the decode is caught half way.
    row.r().work_budget = std::chrono::nanoseconds(1);
    for (int i = 0; i < 2000; ++i) {
        const auto& load = row.r().world_load;
        if (load && load->phase == LoadPhase::LoadRegions && load->region_loader->progress().done > 0) break;
        ASSERT_FALSE(row.until_ended(1));
    }
    ASSERT_TRUE(row.r().world_load && row.r().world_load->phase == LoadPhase::LoadRegions);
    row.session->disconnect_with_message("left the server");
    EXPECT_FALSE(row.r().world_load);
    ASSERT_EQ(row.r().disposal.job_count(), 1u);
    // Every reading of this clock costs a microsecond: a frame of three
    // microseconds has room for exactly one unit.
    net::testing::SteppingClock stepping(std::chrono::microseconds(1));
    const os::Clock* manual = row.r().env.clock;
    row.r().env.clock = &stepping;
    int frames = 0;
    while (row.r().disposal.job_count() != 0 && frames < 100000) {
        row.session->run_world_disposal(std::chrono::microseconds(3));
        ++frames;
    }
    row.r().env.clock = manual;
    EXPECT_EQ(row.r().disposal.job_count(), 0u);
    EXPECT_GT(frames, 1);
    row.settle();
}

// A load still transferring has no decoder: nothing is queued, its buffer
// and the ledger's charge for it go at once.
TEST(FaultTable, ADisconnectDuringTheTransferQueuesNothing) {
    Row row;
    for (int i = 0; i < 2000; ++i) {
        const auto& load = row.r().world_load;
        if (load && load->phase == LoadPhase::Transfer && load->offer.is_state && load->receiving) break;
        ASSERT_FALSE(row.until_ended(1));
    }
    const auto& load = row.r().world_load;
    ASSERT_TRUE(load && load->receiving);
    // The download buffer and its chunk flags are charged before a byte
    // is asked for.
    const std::uint64_t length = load->offer.length;
    EXPECT_GE(world::loading_ledger().state().reserved, row.ledger_before + length + (length + 1023) / 1024);
    row.session->disconnect_with_message("left the server");
    EXPECT_EQ(row.r().disposal.job_count(), 0u);
    row.settle();
}

// A server that repeats one observer view and sends nothing else is not
// heard from: the silence watchdog ends the session.
TEST(FaultTable, AServerRepeatingOneObserverView) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    protocol::ObserverView view;
    view.session = 4242;
    view.epoch = 7;
    view.tick = 5;
    row.server.send(view);
    ASSERT_FALSE(row.until_ended(2));
    row.server.silent = true;
    row.server.repeat_while_silent = view;
    ASSERT_TRUE(row.until_ended(700));
    EXPECT_EQ(row.session->end_reason(), "server timed out after 10 seconds");
    EXPECT_GT(row.server.repeated, 500u);
    row.settle();
}

// A map part over the limit the capacity sets is dropped and counted while
// play goes on; an objective part over the limit the loaded definitions set
// ends the session.
TEST(FaultTable, OversizedFrameParts) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    const auto& frames = row.r().frames;
    const auto part_over = [&](std::uint8_t frame_class) {
        protocol::FramePart part;
        part.session = *row.r().session;
        part.epoch = row.r().transfer;
        part.frame_class = frame_class;
        part.sequence = 1;
        // A part is for a message of more than one datagram (1154 bytes at
        // least): a small objective limit leaves no part within it.
        part.total = static_cast<std::uint32_t>(std::max<std::uint64_t>(frames.limit_for(frame_class) + 1, 1154));
        part.data.assign(1024, 0);
        return part;
    };
    // Set from the loaded definitions: smaller than any message parts carry.
    EXPECT_LT(frames.second_limit(), 1154u);
    row.server.send(part_over(protocol::FRAME_CLASS_NAVIGATION));
    ASSERT_FALSE(row.until_ended(30));
    EXPECT_EQ(frames.counters(protocol::FRAME_CLASS_NAVIGATION).rejected, 1u);

    row.server.send(part_over(protocol::FRAME_CLASS_OBJECTIVES));
    ASSERT_TRUE(row.until_ended(2));
    EXPECT_EQ(row.session->end_reason(), "server frame exceeds admitted server capacity");
    row.settle();
}

// Content the client cannot simulate its player with is refused when it is
// installed, with the text content admission gives it: without a movement,
// or without the humanoid its hit boxes are posed from.
TEST(FaultTable, ContentWithoutAMovementOrAHumanoid) {
    struct Case {
        tovek::test::FixtureVariant variant;
        const char* text;
    };
    const Case cases[] = {
        {{.movement = false}, "native player simulation requires a movement definition"},
        {{.humanoid = false}, "native player simulation requires a humanoid hitbox definition"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Row row;
        row.server.served = tovek::test::join_fixture(k.variant).served;
        ASSERT_TRUE(row.until_ended(2000));
        EXPECT_EQ(row.session->end_reason(), k.text);
        EXPECT_TRUE(row.lines_starting("playing session=").empty());
        row.settle();
    }
}

// A world state covering another box than the one admitted is refused
// before a page of it is decoded.
TEST(FaultTable, ASnapshotOfAnotherBox) {
    Row row;
    row.server.served->description.interest_max = {32, 64, 64};
    bool decoded = false;
    for (int i = 0; i < 2000 && row.session->state() != SessionPhase::Disconnected; ++i) {
        row.until_ended(1);
        const auto& load = row.r().world_load;
        decoded = decoded || (load && load->phase == LoadPhase::LoadRegions);
    }
    EXPECT_EQ(row.session->end_reason(), "snapshot coverage differs from admitted interest");
    EXPECT_FALSE(decoded);
    row.settle();
}

// A map description of another world than the one the server described is
// refused in the step that verified it, before any of it is decoded.
TEST(FaultTable, ADescriptionOfOtherBounds) {
    Row row;
    row.server.served->description.world_max = {128, 64, 64};
    bool decoded = false;
    for (int i = 0; i < 2000 && row.session->state() != SessionPhase::Disconnected; ++i) {
        row.until_ended(1);
        const auto& load = row.r().world_load;
        decoded = decoded || (load && load->phase == LoadPhase::DecodeDescription);
    }
    EXPECT_EQ(row.session->end_reason(), "map/snapshot bounds mismatch");
    EXPECT_FALSE(decoded);
    EXPECT_FALSE(row.r().map_description.has_value());
    row.settle();
}

// A map description whose scene is not the manifest's ends the load once it
// is decoded, before the world state is asked for; a recording of the join
// keeps none of its bytes.
TEST(FaultTable, ADescriptionOfAnotherScene) {
    Row row(tovek::test::Entry::Rejoin);  // a session that may be recorded
    defs::Scene scene = *tovek::test::join_fixture().content.scene;
    scene.atmosphere.fog_end += 8.0f;
    const auto other = tovek::test::description_with_scene(scene);
    const Hash digest = crypto::sha256(other);
    auto& served = *row.server.served;
    served.description.description_length = static_cast<std::uint32_t>(other.size());
    served.description.description_hash = digest;
    served.objects[digest] = other;
    const auto started = row.session->start_recording();
    ASSERT_TRUE(started.ok()) << started.error().text();
    ASSERT_TRUE(row.until_ended(2000));
    EXPECT_EQ(row.session->end_reason(), "session map scene differs from manifest");
    std::size_t state_requests = 0;
    for (const auto& m : row.server.received()) {
        const auto* request = std::get_if<protocol::WorldTransferRequest>(&m);
        state_requests += request != nullptr && request->snapshot ? 1 : 0;
    }
    EXPECT_EQ(state_requests, 0u);
    // The recording so far (a join that never played commits nothing to
    // keep): the content is in it, the refused description is not.
    ASSERT_TRUE(row.r().recorder.has_value());
    const auto& objects = row.r().recorder->recording().objects;
    EXPECT_FALSE(objects.empty());
    for (const auto& object : objects) EXPECT_NE(object.hash, digest);
    (void)row.session->stop_recording();
    row.settle();
}

// Leaving forgets everything the session held: its content, its combat
// record, its views and its world's description.
TEST(FaultTable, LeavingForgetsTheSession) {
    Row row;
    row.play();
    ASSERT_EQ(row.session->state(), SessionPhase::Playing);
    ASSERT_NE(row.session->weapon_def(0), nullptr);
    row.session->disconnect_with_message("left the server");
    auto& r = row.r();
    EXPECT_EQ(row.session->weapon_def(0), nullptr);
    EXPECT_FALSE(r.content);
    EXPECT_EQ(r.combat, protocol::CombatState{});
    EXPECT_EQ(r.observer.size(), 0u);
    EXPECT_TRUE(r.latest.players.empty());
    EXPECT_FALSE(r.weather);
    EXPECT_FALSE(r.map_description);
    EXPECT_FALSE(r.map_document);
    EXPECT_FALSE(r.interest);
    EXPECT_FALSE(r.installed_interest);
    EXPECT_TRUE(r.pending_terrain_changes.empty());
    EXPECT_TRUE(r.change_history.empty());
    EXPECT_TRUE(r.changed_water_columns.empty());
    ASSERT_TRUE(r.content_providers);
    EXPECT_EQ(r.content_providers->provider_count(), 0u);
    row.settle();
}

namespace {

// A join without a content cache, so every object is fetched, with a
// content provider the coordinator added once the session was admitted.
struct ProviderRow : tovek::test::Joining {
    std::uint64_t ledger_before = world::loading_ledger().state().reserved;
    tovek::test::ProviderServer provider{31};
    sim::TickInput input;
    // Looks at the session after each of its ticks.
    std::function<void()> each_tick;

    explicit ProviderRow(const tovek::test::JoinFixture& fixture) {
        server.served = fixture.served;
        net::JoinOptions options;
        options.destination = server.address();
        options.connect = true;
        options.identity = tovek::test::joining_identity();
        session.emplace(std::move(net::ClientSession::join(std::move(options), env()).value()));
    }
    SessionRecord& r() { return session->record(); }
    // Ticks until Playing or ended, the provider joining once admitted; the
    // simulated seconds it took.
    double run(int limit) {
        bool added = false;
        int i = 0;
        for (; i < limit; ++i) {
            server.step(now());
            provider.step(now());
            if (!session->tick_client(input, now()).ok()) break;
            if (each_tick) each_tick();
            if (!added && session->state() == SessionPhase::Loading) {
                auto connection = provider.connect(w.clock);
                if (connection) r().content_providers->add_provider(std::move(*connection));
                added = true;
                // A pacing provider knows when the loading budget ends.
                if (provider.pace) provider.pace->budget_end = now() + kContentLoadingBudget;
            }
            if (r().presentation_content && r().content_identity) {
                (void)session->confirm_content_installation(*r().content_identity);
            }
            if (session->state() == SessionPhase::Playing || session->state() == SessionPhase::Disconnected) break;
            // While the client loads, the game server repeats its
            // description once a second, so a provider's time is never
            // taken for the server's silence.
            if (added && i % 60 == 0) {
                auto repeated = server.served->description;
                repeated.join_token = r().client_nonce;
                server.send(repeated);
            }
            w.clock.advance(client_tick_duration);
        }
        return i * std::chrono::duration<double>(client_tick_duration).count();
    }
    std::vector<std::string> lines_starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : w.lines.lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
};

}  // namespace

// A provider that sends a chunk a second of a 400 KB model would take
// nearly seven minutes: it is left early and the game server serves the
// model, well within the five-minute budget.
TEST(FaultTable, ATricklingProvider) {
    const auto fixture = tovek::test::join_fixture({.large_model = true});
    ProviderRow row(fixture);
    // The provider holds the model only.
    const auto model = std::max_element(fixture.required.begin(), fixture.required.end(),
                                        [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    ASSERT_GT(model->second.size(), 350'000u);
    row.provider.objects[model->first] = model->second;
    row.provider.chunk_interval = std::chrono::seconds(1);
    const double seconds = row.run(60 * 120);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    EXPECT_LT(seconds, 60.0);
    EXPECT_GT(row.provider.chunk_requests, 0);
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_TRUE(verified[0].ends_with(" provider_objects=0 provider_bytes=0")) << verified[0];
    row.session->disconnect_with_message("left the server");
}

// The same model from a provider that keeps up comes from the provider.
TEST(FaultTable, AProviderAtANormalRate) {
    const auto fixture = tovek::test::join_fixture({.large_model = true});
    ProviderRow row(fixture);
    for (const auto& [hash, bytes] : fixture.required) row.provider.objects[hash] = bytes;
    row.run(60 * 120);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].find(" provider_objects=0 "), std::string::npos) << verified[0];
    row.session->disconnect_with_message("left the server");
}

// While a provider sends the model, the connection screen's progress moves
// with what it has sent, not only once the model is whole.
TEST(FaultTable, AProvidersDownloadMovesTheLoadingProgress) {
    const auto fixture = tovek::test::join_fixture({.large_model = true});
    ProviderRow row(fixture);
    const auto model = std::max_element(fixture.required.begin(), fixture.required.end(),
                                        [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    row.provider.objects[model->first] = model->second;
    const std::uint64_t length = model->second.size();
    std::uint64_t widest = 0;
    int provider_ticks = 0;
    row.each_tick = [&] {
        const auto& load = row.r().content_load;
        if (!load) return;
        const auto p = load->progress();
        // The model in flight, nothing of it from the game server.
        if (!p.transferring || p.in_flight_length != length || p.in_flight_parts != 0 || p.completed == 0) return;
        ++provider_ticks;
        const auto shown = row.session->loading_progress();
        ASSERT_GE(shown.done, p.completed);
        ASSERT_LE(shown.done, p.completed + length);
        widest = std::max(widest, shown.done - p.completed);
    };
    row.run(60 * 120);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    ASSERT_EQ(verified[0].find(" provider_objects=0 "), std::string::npos) << verified[0];
    // 32 chunks a request: the model takes several ticks to arrive.
    ASSERT_GT(provider_ticks, 3);
    EXPECT_GE(widest, 32u * 1024u);
    row.session->disconnect_with_message("left the server");
}

// A provider serving other bytes under the right hash and length fails its
// verification and is left; the object comes from the game server.
TEST(FaultTable, AProviderServingOtherBytes) {
    const auto& fixture = tovek::test::join_fixture();
    ProviderRow row(fixture);
    for (const auto& [hash, bytes] : fixture.required) {
        auto other = bytes;
        for (auto& b : other) b ^= 0x5a;
        row.provider.objects[hash] = other;
    }
    row.run(60 * 120);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    EXPECT_GT(row.provider.chunk_requests, 0);
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_TRUE(verified[0].ends_with(" provider_objects=0 provider_bytes=0")) << verified[0];
    row.session->disconnect_with_message("left the server");
}

// A provider that sends most of the model at once and then one chunk just
// inside the stall limit would hold it for minutes: its pace since the
// burst gives it away, and the game server serves the model at once.
TEST(FaultTable, ABurstThenTrickleProvider) {
    const auto fixture = tovek::test::join_fixture({.large_model = true});
    ProviderRow row(fixture);
    const auto model = std::max_element(fixture.required.begin(), fixture.required.end(),
                                        [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    row.provider.objects[model->first] = model->second;
    const auto chunks = static_cast<std::uint32_t>((model->second.size() + 1023) / 1024);
    row.provider.burst_chunks = chunks * 4 / 5;
    row.provider.chunk_interval = std::chrono::milliseconds(1900);
    const double seconds = row.run(60 * 400);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    EXPECT_LT(seconds, 30.0);
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_TRUE(verified[0].ends_with(" provider_objects=0 provider_bytes=0")) << verified[0];
    row.session->disconnect_with_message("left the server");
}

// A provider that spreads every object over just under half of what is
// left of the loading budget is within its share for each object: it is
// used, not left as slow, and the join completes within the budget. Only
// the large model takes long here (the small objects come a chunk per
// longest gap), so the providers' time stays under half of the budget and
// the cap on their time together is not what this shows.
TEST(FaultTable, AProviderPacingEachObjectJustUnderItsOwnShareIsUsed) {
    const auto fixture = tovek::test::join_fixture({.large_model = true});
    ProviderRow row(fixture);
    for (const auto& [hash, bytes] : fixture.required) row.provider.objects[hash] = bytes;
    row.provider.pace = tovek::test::ProviderServer::Pace{{}, 0.45, std::chrono::milliseconds(1900)};
    const double seconds = row.run(60 * 400);
    ASSERT_EQ(row.session->state(), SessionPhase::Playing) << row.session->end_reason().value_or("");
    // The model is held for just under half of the budget; the join
    // completes soon after.
    EXPECT_LT(seconds, 160.0);
    const auto verified = row.lines_starting("content verified: ");
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].find(" provider_objects=0 "), std::string::npos) << verified[0];
    row.session->disconnect_with_message("left the server");
}

}  // namespace fault_table_test
