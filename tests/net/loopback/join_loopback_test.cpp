// A real client joining the loopback server to Playing over UDP on
// 127.0.0.1: the session manifest and its artifacts resolved by the content
// library (cache, then the server's chunks), admitted and installed, the map description and the
// world state transferred, verified, decoded and installed, the first
// states applied. A second join on the same object cache fetches nothing.

#include <gtest/gtest.h>

#include "net/loopback/joining.hpp"
#include "net/session/session_views_match.hpp"
#include "protocol/codec.hpp"
#include "protocol/frame_assembler.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::Entry;
using tovek::test::Joining;
using tovek::test::TempFolder;

TEST(JoinLoopback, JoinToPlayingAndAgainFromTheCache) {
    const auto& fixture = tovek::test::join_fixture();
    for (const auto* object : {&fixture.manifest, &fixture.description, &fixture.snapshot}) {
        ASSERT_GE(object->size(), 208u);
    }
    for (const Entry entry : {Entry::Join, Entry::Rejoin}) {
        SCOPED_TRACE(entry == Entry::Join ? "join" : "rejoin");
        TempFolder cache;
        {
            Joining first;
            first.start(entry, cache.path);
            first.play();
            ASSERT_EQ(first.session->state(), SessionPhase::Playing) << first.session->end_reason().value_or("");
            std::size_t served = fixture.manifest.size();
            for (const auto& [hash, bytes] : fixture.required) served += bytes.size();
            const std::vector<std::string> expected = {
                "content verified: cached_objects=0 downloaded_bytes=" + std::to_string(served) +
                    " provider_objects=0 provider_bytes=0",
                "world loaded: [64, 64, 64], revision=7",
                "playing session=4242",
            };
            EXPECT_EQ(first.milestones(), expected);
            EXPECT_GT(first.server.transfer_requests_with_parts, 0u);
            // The floor arrived.
            EXPECT_EQ(first.session->record().world->voxel_at({3, 0, 3})->value, 0x01808080u);
            // The content and the world payloads are written by the cache
            // worker.
            const std::size_t objects = 1 + fixture.required.size() + 2;
            for (int i = 0; i < 2000 && cache.files() < objects; ++i) std::this_thread::sleep_for(1ms);
            ASSERT_EQ(cache.files(), objects);
        }
        Joining second;
        second.start(entry, cache.path);
        second.play();
        ASSERT_EQ(second.session->state(), SessionPhase::Playing) << second.session->end_reason().value_or("");
        const auto lines = second.milestones();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "content verified: cached_objects=" + std::to_string(1 + fixture.required.size()) +
                                " downloaded_bytes=0 provider_objects=0 provider_bytes=0");
        EXPECT_EQ(second.server.transfer_requests_with_parts, 0u);
    }
}

// A description that only moves the interest (an early state) starts the
// world's messages over but not the social epoch's: a roster whose parts
// straddle it still arrives whole.
TEST(JoinLoopback, AnEarlyStateDescriptionKeepsARosterBeingReassembled) {
    TempFolder cache;
    Joining j;
    j.start(Entry::Join, cache.path);
    j.play();
    ASSERT_EQ(j.session->state(), SessionPhase::Playing) << j.session->end_reason().value_or("");
    sim::TickInput input;
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            j.server.step(j.now());
            ASSERT_TRUE(j.session->tick_client(input, j.now()).ok());
            j.w.clock.advance(client_tick_duration);
        }
    };

    protocol::Social social;
    social.session = 4242;
    social.social_epoch = j.server.served->description.social_epoch;
    protocol::social::Roster roster;
    roster.revision = 1;
    roster.title = std::string(64, 't');
    for (std::uint64_t id = 1; id <= 16; ++id) {
        std::string name = "player " + std::to_string(id) + " ";
        name.resize(53, 'n');
        roster.entries.push_back({id, name, 0, 0, 0, std::nullopt, false});
    }
    social.body = roster;
    const auto datagrams = protocol::split_message(social);
    ASSERT_TRUE(datagrams.ok());
    std::vector<protocol::FramePart> parts;
    for (const auto& d : *datagrams)
        parts.push_back(std::get<protocol::FramePart>(*protocol::decode_message(d, protocol::DATAGRAM_LIMIT)));
    ASSERT_EQ(parts.size(), 2u);

    j.server.send(parts[0]);
    ticks(3);
    protocol::SessionDescription early = j.server.served->description;
    early.join_token = j.session->record().client_nonce;
    early.early_state = true;
    early.epoch += 1;
    early.revision += 1;
    j.server.send(early);
    ticks(3);
    ASSERT_EQ(j.session->state(), SessionPhase::Playing) << j.session->end_reason().value_or("");
    ASSERT_EQ(j.session->record().transfer, early.epoch);  // the description was applied
    EXPECT_TRUE(roster_entries(*j.session).empty());
    j.server.send(parts[1]);
    ticks(3);
    ASSERT_EQ(roster_entries(*j.session).size(), 16u);
    EXPECT_EQ(roster_entries(*j.session)[15].name, roster.entries[15].name);
}

// Leaving while a second world is being loaded: the abandoned region loader
// and the installed world both become disposal jobs, and both are released.
TEST(JoinLoopback, LeavingDuringASecondWorldLoadQueuesTheLoaderAndTheWorld) {
    TempFolder cache;
    Joining j;
    j.start(Entry::Join, cache.path);
    j.play();
    ASSERT_EQ(j.session->state(), SessionPhase::Playing) << j.session->end_reason().value_or("");
    auto& r = j.session->record();
    ASSERT_TRUE(r.world);
    ASSERT_EQ(r.disposal.job_count(), 0u);

    // The least work a tick: a cache hit the worker answers at once (it may
    // on a busy machine) would otherwise load this small world whole within
    // the tick that asked, leaving no loader to abandon.
    j.session->set_work_budget(std::chrono::nanoseconds(1));
    protocol::SessionDescription next = j.server.served->description;
    next.join_token = r.client_nonce;
    next.epoch += 1;
    next.revision += 1;
    j.server.send(next);
    sim::TickInput input;
    bool loading_regions = false;
    for (int i = 0; i < 2000 && !loading_regions; ++i) {
        j.server.step(j.now());
        ASSERT_TRUE(j.session->tick_client(input, j.now()).ok());
        loading_regions = r.world_load && r.world_load->region_loader.has_value();
        if (!loading_regions) j.w.clock.advance(client_tick_duration);
        ASSERT_NE(j.session->state(), SessionPhase::Disconnected) << j.session->end_reason().value_or("");
    }
    ASSERT_TRUE(loading_regions);
    ASSERT_TRUE(r.world);  // the first world stays until the second is installed

    j.session->disconnect_with_message("left the server");
    EXPECT_FALSE(r.world_load);
    EXPECT_FALSE(r.world);
    EXPECT_EQ(r.disposal.job_count(), 2u);
    for (int i = 0; i < 10'000 && r.disposal.job_count() > 0; ++i) j.session->run_world_disposal(std::chrono::milliseconds(5));
    EXPECT_EQ(r.disposal.job_count(), 0u);
}

// A description that changes only the interest brings a new capacity's
// budgets but keeps the frame limit the full description set: the parts of
// a frame in flight are judged by the limit they were sent under.
TEST(JoinLoopback, AnInterestOnlyDescriptionKeepsTheFrameLimit) {
    TempFolder cache;
    Joining join;
    join.start(Entry::Join, cache.path);
    join.play();
    ASSERT_EQ(join.session->state(), SessionPhase::Playing);
    auto& r = join.session->record();
    const std::uint64_t limit = r.frames.limit_for(protocol::FRAME_CLASS_NAVIGATION);
    ASSERT_EQ(limit, protocol::frame_limit_for_capacity(16));

    auto d = join.server.served->description;
    d.join_token = r.client_nonce;
    d.epoch = r.transfer + 1;
    d.early_state = true;
    d.capacity = 40;
    join.server.send(d);
    sim::TickInput input;
    for (int i = 0; i < 10 && r.transfer != d.epoch; ++i) {
        join.server.step(join.now());
        ASSERT_TRUE(join.session->tick_client(input, join.now()).ok());
        join.w.clock.advance(client_tick_duration);
    }
    ASSERT_EQ(r.transfer, d.epoch) << join.session->end_reason().value_or("");
    EXPECT_EQ(r.capacity, 40u);
    EXPECT_EQ(r.receive_budget, 768u);
    EXPECT_EQ(r.frames.limit_for(protocol::FRAME_CLASS_NAVIGATION), limit);
    join.session->disconnect_with_message("left the server");
}

// The map's signals and sensor reports were drawn for the old interest: an
// interest-only description (a new transfer) clears them, while the
// tracked players, sized by the full description, stay.
TEST(JoinLoopback, AnInterestOnlyDescriptionClearsTheMapsTimedLists) {
    TempFolder cache;
    Joining join;
    join.start(Entry::Join, cache.path);
    join.play();
    ASSERT_EQ(join.session->state(), SessionPhase::Playing);
    auto& r = join.session->record();
    protocol::MapSignal signal;
    signal.issuer = 4242;
    signal.issued = 0;
    signal.expires = 1'000'000;
    protocol::MapSensorReport report;
    report.observed = 0;
    report.expires = 1'000'000;
    r.navigation.signals.apply_at_tick(10, r.tick, {signal});
    r.navigation.sensor_reports.apply_estimated(10, r.tick, {report});
    r.navigation.tracker.record_sighting(7, 10, r.tick, true, true);
    ASSERT_EQ(r.navigation.signals.entries().size(), 1u);
    ASSERT_EQ(r.navigation.sensor_reports.entries().size(), 1u);

    auto d = join.server.served->description;
    d.join_token = r.client_nonce;
    d.epoch = r.transfer + 1;
    d.early_state = true;
    join.server.send(d);
    sim::TickInput input;
    for (int i = 0; i < 10 && r.transfer != d.epoch; ++i) {
        join.server.step(join.now());
        ASSERT_TRUE(join.session->tick_client(input, join.now()).ok());
        join.w.clock.advance(client_tick_duration);
    }
    ASSERT_EQ(r.transfer, d.epoch) << join.session->end_reason().value_or("");
    EXPECT_TRUE(r.navigation.signals.entries().empty());
    EXPECT_TRUE(r.navigation.sensor_reports.entries().empty());
    EXPECT_NE(r.navigation.tracker.sighting(7), nullptr);
    join.session->disconnect_with_message("left the server");
}

namespace join_loopback_test {

// Sends the next world (a new transfer of the same map) and ticks until the
// session has installed it or has ended; true when it was installed.
bool load_next_world(Joining& j) {
    auto& r = j.session->record();
    const std::uint64_t generation = r.world_generation;
    protocol::SessionDescription next = j.server.served->description;
    next.join_token = r.client_nonce;
    next.epoch += 1;
    next.revision += 1;
    j.server.send(next);
    sim::TickInput input;
    for (int i = 0; i < 2000; ++i) {
        j.server.step(j.now());
        EXPECT_TRUE(j.session->tick_client(input, j.now()).ok());
        if (r.world_generation != generation) return true;
        if (j.session->state() == SessionPhase::Disconnected) return false;
        j.w.clock.advance(client_tick_duration);
        if (r.world_load && r.world_load->cache_read) std::this_thread::sleep_for(client_tick_duration);
    }
    return false;
}

}  // namespace join_loopback_test

// Installing a second world tells the server the allowances for it at once
// (its footprint, the input sequence not advanced) and starts a new
// catch-up.
TEST(JoinLoopback, ASecondWorldIsAnnouncedWithAFreshAllowance) {
    TempFolder cache;
    Joining j;
    j.start(Entry::Join, cache.path);
    j.play();
    ASSERT_EQ(j.session->state(), SessionPhase::Playing) << j.session->end_reason().value_or("");
    auto& r = j.session->record();
    const std::size_t before = j.server.received().size();
    ASSERT_TRUE(join_loopback_test::load_next_world(j)) << j.session->end_reason().value_or("");
    EXPECT_EQ(r.world_generation, 2u);
    ASSERT_TRUE(r.catch_up.has_value());
    EXPECT_EQ(r.catch_up->started, j.now());
    EXPECT_EQ(r.catch_up->world_revision, r.world_revision);
    // What the installing tick sent arrives with the server's next step.
    const std::size_t sent_before_install = j.server.received().size();
    j.server.step(j.now());
    ASSERT_GE(sent_before_install, before);
    std::vector<protocol::LoadingAllowance> installed;
    for (std::size_t i = sent_before_install; i < j.server.received().size(); ++i) {
        if (const auto* a = std::get_if<protocol::LoadingAllowance>(&j.server.received()[i])) installed.push_back(*a);
    }
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].epoch, r.transfer);
    EXPECT_EQ(installed[0].sequence, r.input_sequence);
    EXPECT_EQ(installed[0].world_bytes, r.world->byte_size());
    EXPECT_EQ(installed[0].allowance, r.loading_allowance[0]);
    EXPECT_EQ(installed[0].allowance_with_world, r.loading_allowance[1]);
    j.session->disconnect_with_message("left the server");
}

// A world installed under a held description is checked against the
// manifest's scene too: a manifest scene that no longer matches ends the
// session and the decoded world is not installed.
TEST(JoinLoopback, AWorldUnderADescriptionOfAnotherSceneIsNotInstalled) {
    TempFolder cache;
    Joining j;
    j.start(Entry::Join, cache.path);
    j.play();
    ASSERT_EQ(j.session->state(), SessionPhase::Playing) << j.session->end_reason().value_or("");
    auto& r = j.session->record();
    ASSERT_TRUE(r.content && r.content->scene);
    r.content->scene->atmosphere.fog_end += 8.0f;
    EXPECT_FALSE(join_loopback_test::load_next_world(j));
    EXPECT_EQ(j.session->end_reason(), "session map scene differs from manifest");
    EXPECT_EQ(r.world_generation, 1u);
}
