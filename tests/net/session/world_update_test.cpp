// World updates while loading and playing: terrain changes within the
// reorder window, the changed-cell set, transfer chunks, region snapshot
// headers and downloads refused before they start.

#include <gtest/gtest.h>

#include "net/content/content_support.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/world_load.hpp"
#include "platform/crypto/sha256.hpp"

namespace world_update_test {

using namespace tovek;
using namespace tovek::net;
using tovek::test::SessionWorld;

namespace {

struct Playing {
    SessionWorld w;
    ClientSession s = w.offline();
    tovek::test::RecordingSink& sink = tovek::test::stage_playable(s);
    SessionRecord& r = s.record();
    Playing() {
        r.state = SessionPhase::Playing;
        r.state_tick = 1;
    }
    void handle(protocol::GameMessage m) { ASSERT_TRUE(s.handle_server_message(std::move(m)).ok()); }
    // Each change builds on its page's latest revision.
    std::map<protocol::PageKey, std::uint64_t> page_revisions;
    protocol::TerrainChange change(std::uint64_t sequence, std::array<std::uint64_t, 3> cell,
                                   std::optional<std::uint64_t> previous = std::nullopt) {
        auto& page = page_revisions[protocol::page_of(cell)];
        protocol::TerrainChange m;
        m.session = *r.session;
        m.epoch = r.transfer;
        m.change.sequence = sequence;
        m.change.previous = previous.value_or(page);
        m.change.revision = sequence;
        page = sequence;
        m.change.target = cell;
        m.change.block = {0x03000001u, 0};
        return m;
    }
};

}  // namespace

TEST(TerrainChanges, ReorderWindow) {
    Playing p;
    // Capacity 16: the window is 256 changes ahead of the last applied one.
    p.handle(p.change(256, {1, 1, 1}, 255));
    EXPECT_EQ(p.r.terrain_order.queued_bytes(), protocol::QUEUED_TERRAIN_CHANGE_BYTES);
    p.handle(p.change(257, {1, 1, 1}, 256));
    EXPECT_EQ(p.r.terrain_order.queued_bytes(), protocol::QUEUED_TERRAIN_CHANGE_BYTES);
    EXPECT_EQ(p.s.state(), SessionPhase::Playing);

    // The next in order is applied at once.
    p.handle(p.change(1, {2, 3, 4}, 0));
    EXPECT_EQ(p.r.terrain_order.delivered_sequence(), 1u);
    EXPECT_EQ(p.r.world->voxel_at({2, 3, 4})->value, 0x03000001u);
    EXPECT_EQ(p.r.world_revision, 1u);
}

// The window counts from the last applied change: once five are applied,
// a repeat of the fifth is dropped, the change 256 ahead waits in the
// orderer, the one 257 ahead is dropped.
TEST(TerrainChanges, TheWindowCountsFromTheLastAppliedChange) {
    Playing p;
    for (std::uint64_t sequence = 1; sequence <= 5; ++sequence) p.handle(p.change(sequence, {sequence, 1, 1}));
    ASSERT_EQ(p.r.terrain_order.delivered_sequence(), 5u);
    auto repeat = p.change(5, {9, 9, 9});
    p.handle(repeat);
    EXPECT_EQ(p.s.state(), SessionPhase::Playing);
    EXPECT_NE(p.r.world->voxel_at({9, 9, 9})->value, 0x03000001u);
    EXPECT_EQ(p.r.terrain_order.queued_bytes(), 0u);
    p.handle(p.change(5 + 256, {20, 1, 1}, 5 + 255));
    EXPECT_EQ(p.r.terrain_order.queued_bytes(), protocol::QUEUED_TERRAIN_CHANGE_BYTES);
    p.handle(p.change(5 + 257, {40, 1, 1}, 5 + 256));
    EXPECT_EQ(p.r.terrain_order.queued_bytes(), protocol::QUEUED_TERRAIN_CHANGE_BYTES);
    EXPECT_EQ(p.s.state(), SessionPhase::Playing);
}

TEST(TerrainChanges, RefusedChanges) {
    {
        Playing p;
        auto m = p.change(1, {1, 1, 1});
        m.change.collapsed = true;
        m.change.block = {0, 1};
        p.handle(m);
        EXPECT_EQ(p.s.end_reason(), "invalid collapse edit");
    }
    {
        Playing p;
        p.handle(p.change(1, {1, 64, 1}));
        EXPECT_EQ(p.s.end_reason(), "out-of-bounds authoritative edit");
    }
}

TEST(TerrainChanges, ChangedCellsAreListedOnceAndHistoryKeepsTheLatest) {
    Playing p;
    p.s.set_change_history_capacity(3);
    const std::array<std::uint64_t, 3> cells[] = {{1, 1, 1}, {2, 1, 1}, {1, 1, 1}, {3, 33, 5}, {4, 1, 1}};
    std::uint64_t sequence = 1;
    for (const auto& cell : cells) p.handle(p.change(sequence++, cell));
    ASSERT_EQ(p.r.change_history.size(), 3u);
    EXPECT_EQ(p.r.change_history.front().cell, (world::Cell3{1, 1, 1}));
    EXPECT_EQ(p.r.change_history.back().cell, (world::Cell3{4, 1, 1}));
    // Four distinct cells, in the order z, y, x.
    ASSERT_EQ(p.r.pending_terrain_changes.size(), 4u);
    EXPECT_EQ(p.r.pending_terrain_changes[2], (std::array<std::uint64_t, 3>{5, 33, 3}));
    const auto taken = p.s.take_terrain_changes();
    EXPECT_EQ(taken[2], (world::Cell3{3, 33, 5}));
    EXPECT_TRUE(p.r.pending_terrain_changes.empty());
    EXPECT_FALSE(p.r.cell_membership.contains({1, 1, 1}));
}

// The history is the queue of changes waiting for their particles: each
// record carries the block before and after, and a lower limit drops the
// oldest at once.
TEST(TerrainChanges, HistoryRecordsBothBlocksAndALowerLimitKeepsTheNewest) {
    Playing p;
    p.s.set_change_history_capacity(3);
    const auto before = *p.r.world->voxel_at({2, 1, 1});
    p.handle(p.change(1, {2, 1, 1}));
    auto collapse = p.change(2, {2, 1, 1});
    collapse.change.collapsed = true;
    collapse.change.block = {0, 0};
    p.handle(collapse);
    p.handle(p.change(3, {3, 1, 1}));
    ASSERT_EQ(p.r.change_history.size(), 3u);
    const ChangeRecord& placed = p.r.change_history[0];
    EXPECT_EQ(placed.previous_value, before.value);
    EXPECT_EQ(placed.value, 0x03000001u);
    EXPECT_FALSE(placed.collapsed);
    const ChangeRecord& gone = p.r.change_history[1];
    EXPECT_EQ(gone.previous_value, 0x03000001u);
    EXPECT_EQ(gone.value, 0u);
    EXPECT_TRUE(gone.collapsed);

    p.s.set_change_history_capacity(1);
    ASSERT_EQ(p.r.change_history.size(), 1u);
    EXPECT_EQ(p.r.change_history.front().cell, (world::Cell3{3, 1, 1}));
    p.s.set_change_history_capacity(0);
    EXPECT_TRUE(p.r.change_history.empty());
}

TEST(TerrainChanges, LoadingChangesKeepNoHistory) {
    Playing p;
    p.r.state = SessionPhase::Loading;
    p.s.set_change_history_capacity(3);
    p.handle(p.change(1, {1, 1, 1}));
    EXPECT_EQ(p.r.world->voxel_at({1, 1, 1})->value, 0x03000001u);
    EXPECT_TRUE(p.r.change_history.empty());
}

TEST(CellMembership, PageWordAndBit) {
    struct Row {
        std::array<std::uint64_t, 3> cell;  // x, y, z
        CellMembership::Key page;           // z, y, x pages
        std::size_t word;
        unsigned bit;
    };
    const Row rows[] = {
        // y = 33 is in the second page row; word ((z mod 16) * 32 + 1) / 4.
        {{3, 33, 5}, {0, 1, 0}, (5 * 32 + 1) / 4, 3 + 16},
        {{0, 0, 0}, {0, 0, 0}, 0, 0},
        {{15, 31, 15}, {0, 0, 0}, 127, 63},
        {{17, 64, 40}, {2, 2, 1}, (8 * 32 + 0) / 4, 1},
    };
    for (const auto& row : rows) {
        const auto place = CellMembership::place_of(row.cell);
        EXPECT_EQ(place.page, row.page);
        EXPECT_EQ(place.word, row.word);
        EXPECT_EQ(place.bit, row.bit);
    }
    CellMembership set;
    EXPECT_TRUE(*set.insert({3, 33, 5}));
    EXPECT_FALSE(*set.insert({3, 33, 5}));
    EXPECT_TRUE(*set.insert({3, 34, 5}));
    EXPECT_EQ(set.page_count(), 1u);
    set.clear();
    EXPECT_FALSE(set.contains({3, 33, 5}));
    EXPECT_TRUE(*set.insert({3, 33, 5}));
}

TEST(WorldTransfer, PartsFillTheBufferAndAMismatchEndsTheSession) {
    Playing p;
    p.r.state = SessionPhase::Loading;
    std::vector<std::uint8_t> payload(2024, 7);
    auto load = std::make_unique<WorldLoad>();
    load->offer = WorldOffer{tovek::test::small_bounds, payload.size(), crypto::sha256(payload), true};
    load->receiving = std::make_shared<std::vector<std::uint8_t>>(payload.size());
    load->chunk_flags.assign(2, 0);
    load->started = p.r.clock_now;
    load->progress_at = p.r.clock_now;
    p.r.world_load = std::move(load);
    auto part = [&](std::uint32_t index, std::size_t size, std::uint8_t fill) {
        protocol::WorldTransferPart m;
        m.session = *p.r.session;
        m.epoch = p.r.transfer;
        m.snapshot = true;
        m.part = index;
        m.data.assign(size, fill);
        return m;
    };
    // 1,000 bytes remain for the last chunk: 1,024 are dropped.
    p.handle(part(1, 1024, 7));
    EXPECT_EQ(p.r.world_load->received, 0u);
    // The map description's flag does not fit a world-state load.
    auto other = part(1, 1000, 7);
    other.snapshot = false;
    p.handle(other);
    EXPECT_EQ(p.r.world_load->received, 0u);
    p.handle(part(1, 1000, 7));
    EXPECT_EQ(p.r.world_load->received, 1u);
    EXPECT_EQ(p.r.world_load->contiguous, 0u);
    p.handle(part(1, 1000, 7));
    EXPECT_EQ(p.r.world_load->received, 1u);
    // A corrupted chunk.
    p.handle(part(0, 1024, 8));
    EXPECT_EQ(p.r.world_load->contiguous, 2u);
    ASSERT_TRUE(p.r.world_load->verification);
    sim::TickInput input;
    ASSERT_TRUE(p.s.poll_session(input).ok());
    EXPECT_EQ(p.s.end_reason(), "world snapshot SHA-256 mismatch");
}

TEST(WorldTransfer, RegionSnapshotHeaderChecks) {
    WorldCut cut;
    cut.transfer = 3;
    cut.change_sequence = 10;
    cut.water_base = 5;
    cut.interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    auto header = [](std::uint8_t flag) {
        std::vector<std::uint8_t> s(208, 0);
        s[6] = flag;
        return s;
    };
    auto cut_header = [&](std::uint64_t revision) {
        auto s = header(1);
        s[120] = 3;
        s[128] = 10;
        s[136] = static_cast<std::uint8_t>(revision);
        for (int a = 0; a < 3; ++a) s[168 + 8 * a] = 64;
        s[192] = 5;
        return s;
    };
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const WorldCut* cut;
        std::optional<std::string_view> refusal;
        std::uint64_t water_base = 5;  // the assembler's current base
    };
    const std::string_view invalid = "invalid terrain region snapshot";
    const std::string_view unconfirmed = "snapshot references an unconfirmed world cut";
    auto dirty = header(0);
    dirty[207] = 1;
    auto short_one = header(0);
    short_one.pop_back();
    auto reserved = header(0);
    reserved[7] = 1;
    // Each cut rule broken alone; the rest of the header is the confirmed cut.
    auto with = [&](std::size_t at, std::uint8_t value) {
        auto s = cut_header(4);
        s[at] = value;
        return s;
    };
    WorldCut lower_water = cut;
    lower_water.water_base = 4;
    const Row rows[] = {
        {"208 bytes, flag 0, zeros", header(0), nullptr, std::nullopt},
        {"207 bytes", short_one, nullptr, invalid},
        {"flag 2", header(2), nullptr, invalid},
        {"reserved byte", reserved, nullptr, invalid},
        {"flag 0 with cut bytes", dirty, nullptr, invalid},
        {"flag 1 without a cut", cut_header(4), nullptr, unconfirmed},
        {"flag 1 on the confirmed cut", cut_header(4), &cut, std::nullopt},
        {"flag 1, terrain revision above the world's", cut_header(5), &cut, unconfirmed},
        {"flag 1, another transfer", with(120, 4), &cut, unconfirmed},
        {"flag 1, reserved bytes after the transfer", with(124, 1), &cut, invalid},
        {"flag 1, change sequence above the cut's", with(128, 11), &cut, unconfirmed},
        {"flag 1, change sequence below the cut's", with(128, 9), &cut, std::nullopt},
        {"flag 1, another box minimum", with(152, 1), &cut, unconfirmed},
        {"flag 1, another box maximum", with(184, 63), &cut, unconfirmed},
        {"flag 1, water above the cut's base", cut_header(4), &lower_water, unconfirmed, 5},
        {"flag 1, water above the current base", cut_header(4), &cut, unconfirmed, 4},
        {"flag 1, water below both bases", with(192, 3), &lower_water, std::nullopt, 4},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(snapshot_header_refusal(row.bytes, row.cut, 4, row.water_base), row.refusal) << row.name;
    }
}

TEST(WorldTransfer, AStateOfferBeyondTheFirstAllowanceAsksForNothing) {
    SessionWorld w;
    auto s = w.offline();
    auto& r = s.record();
    r.state = SessionPhase::Connecting;
    r.complete_content = false;
    auto sink = std::make_unique<tovek::test::RecordingSink>();
    auto& sent = *sink;
    r.packet_sink = std::move(sink);
    r.loading_allowance = {1u << 20, 1u << 20};
    protocol::SessionDescription d;
    d.join_token = r.client_nonce;
    d.session = 4242;
    d.world_max = {64, 64, 64};
    d.interest_max = {64, 64, 64};
    d.description_length = 300;
    d.snapshot_length = (1u << 20) - 1;
    auto described = world::World::create_uncovered(tovek::test::small_bounds);
    r.map_description = HeldDescription{
        std::make_shared<const map::MapDescription>(map::MapDescription{std::move(*described), nullptr}),
        d.description_hash, d.description_length};
    ASSERT_TRUE(s.handle_server_message(d).ok());
    // The bytes fit the allowance; with their 1,024 chunk flags they do not.
    EXPECT_EQ(s.end_reason(), "not enough memory to download this map");
    EXPECT_EQ(sent.count<protocol::WorldTransferRequest>(), 0u);
}

// Playback finds the description among the recording's objects, checked
// as a download would be, and never asks the server for a chunk.
TEST(WorldTransfer, PlaybackTakesTheDescriptionFromTheRecording) {
    struct Row {
        const char* name;
        std::optional<std::size_t> stored;  // length of the object under the offer's digest
        std::optional<std::string> end;
    };
    const Row rows[] = {
        {"the object as offered", 300, std::nullopt},
        {"no object under the digest", std::nullopt, "replay is missing required map bytes"},
        {"an object one byte short", 299, "replay map length mismatch"},
    };
    for (const Row& row : rows) {
        SessionWorld w;
        auto s = w.offline();
        auto& r = s.record();
        r.state = SessionPhase::Connecting;
        r.complete_content = false;
        r.replay_playing = true;
        protocol::SessionDescription d;
        d.join_token = r.client_nonce;
        d.session = 4242;
        d.world_max = {64, 64, 64};
        d.interest_max = {64, 64, 64};
        d.description_length = 300;
        d.snapshot_length = 208;
        d.description_hash.fill(0x5a);
        if (row.stored) {
            r.playback.content_objects.push_back(
                RetainedObject{d.description_hash, std::make_shared<const std::vector<std::uint8_t>>(*row.stored, 1)});
        }
        ASSERT_TRUE(s.handle_server_message(d).ok()) << row.name;
        EXPECT_EQ(s.end_reason(), row.end) << row.name;
        if (row.end) continue;
        ASSERT_TRUE(r.world_load) << row.name;
        EXPECT_EQ(r.world_load->phase, LoadPhase::Transfer) << row.name;
        EXPECT_TRUE(r.world_load->verification.has_value()) << row.name;
        EXPECT_EQ(r.world_load->received, 1u) << row.name;
        // The stored bytes are not the digest's: the check ends playback.
        for (int i = 0; i < 6 && !s.end_reason(); ++i) ASSERT_TRUE(s.load_world_snapshot().ok()) << row.name;
        EXPECT_EQ(s.end_reason(), "world snapshot SHA-256 mismatch") << row.name;
    }
}

// A terrain change during the catch-up may complete the loading: the
// session plays only once the world, the content, an objective state and a
// ready replicated state are all there.
TEST(TerrainChanges, PlayingStartsOnlyWithEverythingInPlace) {
    struct Row {
        const char* name;
        void (*unset)(SessionRecord&);
        bool plays;
    };
    const Row rows[] = {
        {"everything in place", [](SessionRecord&) {}, true},
        {"no objective state", [](SessionRecord& r) { r.objective_state.reset(); }, false},
        {"no replicated state applied", [](SessionRecord& r) { r.state_tick.reset(); }, false},
        {"a replicated state not yet ready", [](SessionRecord& r) { r.state_ready = false; }, false},
    };
    for (const Row& row : rows) {
        Playing p;
        p.r.state = SessionPhase::Loading;
        p.r.state_ready = true;
        row.unset(p.r);
        p.handle(p.change(1, {1, 1, 1}));
        EXPECT_FALSE(p.s.end_reason()) << row.name;
        EXPECT_EQ(p.r.world->voxel_at({1, 1, 1})->value, 0x03000001u) << row.name;
        EXPECT_EQ(p.r.state, row.plays ? SessionPhase::Playing : SessionPhase::Loading) << row.name;
        const auto& lines = p.w.lines.lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "playing session=" + std::to_string(*p.r.session)),
                  row.plays ? 1 : 0)
            << row.name;
    }
}

TEST(ViewMessages, UndefinedHandlesEndTheSession) {
    struct Row {
        const char* name;
        protocol::GameMessage (*make)(const SessionRecord&);
        std::optional<std::string> end;
    };
    const Row rows[] = {
        {"observed team equal to the team count",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::ObserverView v;
             v.session = *r.session;
             v.subject = {protocol::ObservedSubject::Kind::Team, 1};
             return v;
         },
         "observer view references an undefined handle"},
        {"observed team below it",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::ObserverView v;
             v.session = *r.session;
             v.subject = {protocol::ObservedSubject::Kind::Team, 0};
             return v;
         },
         std::nullopt},
        {"an observed player on a jetpack the content has no control for",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::ObserverView v;
             v.session = *r.session;
             v.subject = {protocol::ObservedSubject::Kind::Player, 0};
             protocol::ObservedPlayer sample;
             sample.id = *r.session + 1;
             sample.body.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
             sample.alive = true;
             sample.link = protocol::PlayerLink{0, true};
             v.sample = sample;
             return v;
         },
         "observer view references an undefined handle"},
        {"an observed player without a jetpack",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::ObserverView v;
             v.session = *r.session;
             v.subject = {protocol::ObservedSubject::Kind::Player, 0};
             protocol::ObservedPlayer sample;
             sample.id = *r.session + 1;
             sample.body.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
             sample.alive = true;
             v.sample = sample;
             return v;
         },
         std::nullopt},
        {"navigation without a navigation definition",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::NavigationState n;
             n.session = *r.session;
             n.viewer = *r.session;
             return n;
         },
         "navigation state differs from admitted definitions"},
        {"navigation for another player",
         [](const SessionRecord& r) -> protocol::GameMessage {
             protocol::NavigationState n;
             n.session = *r.session;
             n.viewer = *r.session + 1;
             return n;
         },
         std::nullopt},
    };
    for (const auto& row : rows) {
        Playing p;
        p.handle(row.make(p.r));
        EXPECT_EQ(p.s.end_reason(), row.end) << row.name;
    }
}

// An objective state is taken only when it is newer than the last one, and
// then checked against the definitions; a stale one is dropped before its
// lists are looked at, and one naming damageable targets waits (dropped)
// for the map description while loading.
TEST(ObjectiveStates, StaleOrEarlyStatesAreDroppedAndTheRestChecked) {
    constexpr const char* differs = "objective state differs from resolved definitions";
    struct Row {
        const char* name;
        std::optional<std::uint32_t> earlier;  // a sound state taken first, at this sequence
        std::uint32_t sequence;
        int extra_teams;
        std::optional<std::uint16_t> stage;
        bool loading_with_target;
        std::optional<std::string> end;
        std::optional<std::uint32_t> taken;  // the objective sequence afterwards (none once ended)
    };
    const Row rows[] = {
        {"a sound state", std::nullopt, 10, 0, std::nullopt, false, std::nullopt, 10},
        {"a newer state with a team too many", 10, 11, 1, std::nullopt, false, differs, std::nullopt},
        {"the same sequence with a team too many", 10, 10, 1, std::nullopt, false, std::nullopt, 10},
        {"an older sequence with a team too many", 10, 9, 1, std::nullopt, false, std::nullopt, 10},
        {"a sequence past the wrap", 0xFFFFFFF0u, 3, 0, std::nullopt, false, std::nullopt, 3},
        {"the last lifecycle stage", std::nullopt, 10, 0, 1, false, std::nullopt, 10},
        {"a stage equal to the stage count", std::nullopt, 10, 0, 2, false, differs, std::nullopt},
        {"a damageable target before the map description", std::nullopt, 10, 0, std::nullopt, true, std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        Playing p;
        p.r.content->lifecycle_stages = 2;
        const auto state = [&](std::uint32_t sequence, int extra_teams) {
            protocol::ObjectiveState m;
            m.session = *p.r.session;
            m.epoch = p.r.transfer;
            m.tick = sequence;
            m.record.teams.resize(p.r.content->teams() + static_cast<std::size_t>(extra_teams));
            return m;
        };
        if (row.earlier) p.handle(state(*row.earlier, 0));
        ASSERT_FALSE(p.s.end_reason()) << row.name;
        auto m = state(row.sequence, row.extra_teams);
        if (row.stage) m.record.detail = protocol::ObjectiveDetail{*row.stage, 0};
        if (row.loading_with_target) {
            // Above the definition's health: it would be refused if looked at.
            defs::DamageableTargetDef target;
            target.id = "target";
            target.max_health = 10;
            p.r.content->definitions.emplace_back(target);
            m.record.targets.push_back(protocol::TargetState{world::Position{{4, 4, 4}, {0.5f, 0.0f, 0.5f}}, 11});
            p.r.state = SessionPhase::Loading;
            p.r.map_description.reset();
            p.r.objective_sequence.reset();
        }
        p.handle(m);
        EXPECT_EQ(p.s.end_reason(), row.end) << row.name;
        EXPECT_EQ(p.r.objective_sequence, row.taken) << row.name;
        if (row.taken && !row.end) {
            EXPECT_EQ(p.r.objective_state ? std::optional(p.r.objective_state->tick) : std::nullopt, row.taken)
                << row.name;
        }
    }
}

// Navigation states are for the viewed player: the observed one while
// watching a player (with its team), else the own player, whose team counts
// only while its own team is viewed alive. A state for the viewed player is
// taken, and without a navigation definition it ends the session; any
// other is dropped.
TEST(NavigationStates, OnlyTheViewedPlayersStatesAreTaken) {
    constexpr const char* taken = "navigation state differs from admitted definitions";
    struct Row {
        const char* what;
        bool watching;      // an observer view of player 5 (life 2, team 0) first
        bool own_team;      // a view of the own team 0 first
        std::uint16_t own_life;
        bool for_watched;   // the state names player 5, else the own player
        std::uint16_t life;
        std::optional<std::uint8_t> team;
        bool expect_taken;
    };
    const Row rows[] = {
        {"own player, no team", false, false, 1, false, 1, std::nullopt, true},
        {"own player, a team while none is viewed", false, false, 1, false, 1, 0, false},
        {"own player, another life", false, false, 1, false, 2, std::nullopt, false},
        {"another player", false, false, 1, true, 1, std::nullopt, false},
        {"own team viewed alive", false, true, 1, false, 1, 0, true},
        {"own team viewed alive, no team", false, true, 1, false, 1, std::nullopt, false},
        {"own team viewed before any life", false, true, 0, false, 0, 0, false},
        {"the watched player", true, false, 1, true, 2, 0, true},
        {"the watched player without its team", true, false, 1, true, 2, std::nullopt, false},
        {"the watched player's other life", true, false, 1, true, 1, 0, false},
        {"the own player while watching", true, false, 1, false, 1, std::nullopt, false},
    };
    for (const Row& row : rows) {
        Playing p;
        p.r.own_player.spawn_counter = row.own_life;
        if (row.watching || row.own_team) {
            protocol::ObserverView v;
            v.session = *p.r.session;
            v.epoch = p.r.transfer;
            v.tick = 3;
            if (row.watching) {
                v.subject = {protocol::ObservedSubject::Kind::Player, 0};
                protocol::ObservedPlayer sample;
                sample.id = 5;
                sample.life = 2;
                sample.team = 0;
                sample.body.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
                sample.alive = true;
                v.sample = sample;
            } else {
                v.subject = {protocol::ObservedSubject::Kind::Team, 0};
            }
            p.handle(v);
            ASSERT_FALSE(p.s.end_reason().has_value()) << row.what << ": " << *p.s.end_reason();
        }
        protocol::NavigationState n;
        n.session = *p.r.session;
        n.epoch = p.r.transfer;
        n.viewer = row.for_watched ? 5 : *p.r.session;
        n.life = row.life;
        n.team = row.team;
        p.handle(n);
        EXPECT_EQ(p.s.end_reason().has_value(), row.expect_taken) << row.what;
        if (row.expect_taken) {
            EXPECT_EQ(p.s.end_reason(), taken) << row.what;
        }
    }
}

// A change of what is watched (mode, team, or the watched player's id, life
// or team) starts the navigation aids over; the same view again keeps them.
TEST(NavigationStates, AnotherWatchedSubjectStartsTheAidsOver) {
    Playing p;
    std::uint32_t tick = 2;
    const auto view = [&](protocol::ObservedSubject::Kind kind, std::uint64_t id, std::uint16_t life) {
        protocol::ObserverView v;
        v.session = *p.r.session;
        v.epoch = p.r.transfer;
        v.tick = ++tick;
        v.subject = {kind, 0};
        if (kind == protocol::ObservedSubject::Kind::Player) {
            protocol::ObservedPlayer sample;
            sample.id = id;
            sample.life = life;
            sample.body.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
            sample.alive = true;
            v.sample = sample;
        }
        return v;
    };
    struct Step {
        const char* what;
        protocol::ObserverView view;
        bool restarts;
    };
    using Kind = protocol::ObservedSubject::Kind;
    const Step steps[] = {
        {"watching player 5", view(Kind::Player, 5, 2), true},
        {"player 5 again", view(Kind::Player, 5, 2), false},
        {"player 5's next life", view(Kind::Player, 5, 3), true},
        {"player 6", view(Kind::Player, 6, 3), true},
        {"the own team", view(Kind::Team, 0, 0), true},
        {"the own team again", view(Kind::Team, 0, 0), false},
    };
    for (const Step& step : steps) {
        p.r.navigation.tracker.record_sighting(42, 1, 1, true, true);
        p.handle(step.view);
        ASSERT_FALSE(p.s.end_reason().has_value()) << step.what << ": " << *p.s.end_reason();
        EXPECT_EQ(p.r.navigation.tracker.sighting(42) == nullptr, step.restarts) << step.what;
    }
}

namespace {

// A session showing its own team 0 alive, with a navigation definition.
struct Navigating : Playing {
    explicit Navigating(defs::EnemyVisibility enemy_players = defs::EnemyVisibility::Spotted) {
        defs::Navigation navigation;
        navigation.id = "navigation.default";
        navigation.enemy_players = enemy_players;
        r.content->definitions.emplace_back(std::move(navigation));
        r.own_player.spawn_counter = 1;
        view(protocol::ObservedSubject::Kind::Team, std::nullopt);
    }
    std::uint32_t view_tick = 2;
    // An observer view of the own team, or of player 5 (life 2, team 0).
    void view(protocol::ObservedSubject::Kind kind, std::optional<std::uint64_t> watched) {
        protocol::ObserverView v;
        v.session = *r.session;
        v.epoch = r.transfer;
        v.tick = ++view_tick;
        v.subject = {kind, 0};
        if (watched) {
            protocol::ObservedPlayer sample;
            sample.id = *watched;
            sample.life = 2;
            sample.team = 0;
            sample.body.position = world::Position{{8, 2, 8}, {0.5f, 0.0f, 0.5f}};
            sample.alive = true;
            v.sample = sample;
        }
        handle(v);
    }
    // A state for the own player on team 0.
    protocol::NavigationState state(std::uint32_t tick) const {
        protocol::NavigationState n;
        n.session = *r.session;
        n.epoch = r.transfer;
        n.tick = tick;
        n.viewer = *r.session;
        n.life = 1;
        n.team = 0;
        return n;
    }
};

protocol::MapSignal signal(std::uint64_t issuer, std::uint64_t issued, std::uint64_t expires) {
    protocol::MapSignal s;
    s.issuer = issuer;
    s.team = 0;
    s.position = world::Position{{4, 2, 4}, {0.5f, 0.0f, 0.5f}};
    s.issued = issued;
    s.expires = expires;
    return s;
}

protocol::MapSensorReport report(std::uint64_t observed, std::uint64_t expires) {
    return {world::Position{{6, 2, 6}, {0.5f, 0.0f, 0.5f}}, observed, expires};
}

}  // namespace

// What a state may carry depends on the definitions: sensor reports only
// where enemy players can be shown at all, and only with the side known;
// contacts only of defined teams (the content defines one).
TEST(NavigationStates, TheDefinitionsDecideWhatAStateMayCarry) {
    constexpr const char* refused = "navigation state differs from admitted definitions";
    using V = defs::EnemyVisibility;
    struct Row {
        const char* what;
        V enemy_players;
        std::size_t reports;
        std::optional<std::uint8_t> contact_team;
        std::optional<const char*> end;
    };
    const Row rows[] = {
        {"nothing to show", V::Never, 0, std::nullopt, std::nullopt},
        {"a report where enemies are never shown", V::Never, 1, std::nullopt, refused},
        {"a report where spotted enemies are shown", V::Spotted, 1, std::nullopt, std::nullopt},
        {"two reports where enemies are always shown", V::Always, 2, std::nullopt, std::nullopt},
        {"a contact of the defined team", V::Never, 0, 0, std::nullopt},
        {"a contact of the first undefined team", V::Always, 0, 1, refused},
        {"a contact of team 253", V::Always, 0, 253, refused},
    };
    for (const Row& row : rows) {
        Navigating p(row.enemy_players);
        ASSERT_FALSE(p.s.end_reason().has_value()) << row.what << ": " << *p.s.end_reason();
        auto n = p.state(100);
        for (std::size_t i = 0; i < row.reports; ++i) n.sensor_reports.push_back(report(95, 105));
        if (row.contact_team) {
            protocol::MapSubject contact;
            contact.id = 9;
            contact.team = *row.contact_team;
            contact.kind_flag = true;
            contact.position = world::Position{{7, 2, 7}, {0.5f, 0.0f, 0.5f}};
            n.subjects.push_back(contact);
        }
        p.handle(n);
        EXPECT_EQ(p.s.end_reason(), row.end) << row.what;
        if (!row.end) {
            EXPECT_EQ(p.r.navigation.sensor_reports.entries().size(), row.reports) << row.what;
            EXPECT_EQ(p.r.navigation.tracker.contacts().size(), row.contact_team ? 1u : 0u) << row.what;
        }
    }
    // Without its side known a state carries no reports, whatever the
    // definition allows.
    Navigating p(V::Always);
    p.r.own_player.spawn_counter = 0;
    auto n = p.state(100);
    n.life = 0;
    n.team.reset();
    n.sensor_reports.push_back(report(95, 105));
    p.handle(n);
    EXPECT_EQ(p.s.end_reason(), refused);
}

// Sensor reports run on an estimate of the server's clock that a late state
// does not set back (the map draws them by it); the own side's signals are
// judged at their state's own tick. A state is not a sign of life from the
// server.
TEST(NavigationStates, ReportsRunOnTheEstimatedClockAndSignalsAtTheirStatesTick) {
    Navigating p;
    p.r.last_received = {};
    p.r.tick = 10;
    auto first = p.state(100);
    first.signals = {signal(1, 90, 110), signal(2, 101, 120), signal(3, 50, 100)};
    first.sensor_reports = {report(95, 105)};
    p.handle(first);
    ASSERT_FALSE(p.s.end_reason().has_value()) << *p.s.end_reason();
    // At tick 100: signal 2 has not started and signal 3 has lapsed.
    ASSERT_EQ(p.r.navigation.signals.entries().size(), 1u);
    EXPECT_EQ(p.r.navigation.signals.entries()[0].issuer, 1u);
    EXPECT_EQ(p.r.navigation.sensor_reports.entries().size(), 1u);
    using Clock = TimedNavigationList<protocol::MapSensorReport>::Clock;
    EXPECT_EQ(p.r.navigation.sensor_reports.clock(), (Clock{100, 10}));
    EXPECT_EQ(p.r.last_received, os::MonotonicTime{});

    // Twenty local ticks on, a state of server tick 105 lags behind the
    // estimate of 120: its report (live from 104 to 110) has lapsed by the
    // estimate, its signal (live from 104 to 110) stands at tick 105.
    p.r.tick = 30;
    auto late = p.state(105);
    late.signals = {signal(4, 104, 110)};
    late.sensor_reports = {report(104, 110)};
    p.handle(late);
    ASSERT_FALSE(p.s.end_reason().has_value()) << *p.s.end_reason();
    EXPECT_TRUE(p.r.navigation.sensor_reports.entries().empty());
    EXPECT_EQ(p.r.navigation.sensor_reports.clock(), (Clock{120, 30}));
    ASSERT_EQ(p.r.navigation.signals.entries().size(), 1u);
    EXPECT_EQ(p.r.navigation.signals.entries()[0].issuer, 4u);
    // Between states the signal ages from its state's tick: 105 + 4 is
    // within its span, 105 + 5 is its end.
    p.r.navigation.expire(34);
    EXPECT_EQ(p.r.navigation.signals.entries().size(), 1u);
    p.r.navigation.expire(35);
    EXPECT_TRUE(p.r.navigation.signals.entries().empty());
}

// Signals belong to the side that placed them: the own player's view shows
// its team's; watching another player shows none, though the contacts of
// that player's side still come through.
TEST(NavigationStates, OnlyTheOwnPlayersViewKeepsSignals) {
    for (const bool watching : {false, true}) {
        Navigating p;
        if (watching) p.view(protocol::ObservedSubject::Kind::Player, 5);
        auto n = p.state(100);
        if (watching) {
            n.viewer = 5;
            n.life = 2;
        }
        n.signals = {signal(1, 90, 110)};
        protocol::MapSubject contact;
        contact.id = 9;
        contact.kind_flag = true;
        contact.position = world::Position{{7, 2, 7}, {0.5f, 0.0f, 0.5f}};
        n.subjects = {contact};
        p.handle(n);
        ASSERT_FALSE(p.s.end_reason().has_value()) << *p.s.end_reason();
        EXPECT_EQ(p.r.navigation.signals.entries().size(), watching ? 0u : 1u) << watching;
        EXPECT_EQ(p.r.navigation.tracker.contacts().size(), 1u) << watching;
    }
}

TEST(WaterUpdates, ASnapshotOfOneByteBeyondAPartCountsTwoParts) {
    Playing p;
    p.r.water.reset(3);
    // 1 form byte + 8 + 36 columns × 20 + 8 regions × 37 = 1,025 bytes.
    protocol::WaterPayload payload;
    for (std::uint64_t i = 0; i < 36; ++i) {
        protocol::WaterColumnUpdate column{i % 8, i / 8, {}};
        if (i < 8) {
            world::WaterRegion region;
            region.x0 = column.x, region.z0 = column.z, region.x1 = column.x + 1, region.z1 = column.z + 1;
            region.bottom = 1;
            region.top = 300;
            region.style.opacity = 200;
            column.regions.push_back(region);
        }
        payload.columns.push_back(std::move(column));
    }
    std::vector<std::uint8_t> bytes{protocol::WATER_FORM_RAW};
    const auto body = protocol::encode_water_body(payload);
    bytes.insert(bytes.end(), body.begin(), body.end());
    ASSERT_EQ(bytes.size(), 1025u);

    auto part = [&](std::uint32_t index) {
        protocol::WaterUpdate m;
        m.session = *p.r.session;
        m.epoch = p.r.transfer;
        m.update = 1;
        m.from_revision = 3;
        m.to_revision = 4;
        m.total_length = 1025;
        m.part = index;
        const std::size_t from = std::size_t{index} * 1024;
        m.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), from + 1024)));
        return m;
    };
    // The short last part first: nothing leads yet.
    p.handle(part(1));
    ASSERT_TRUE(p.r.last_water_update.has_value());
    EXPECT_EQ(p.r.last_water_update->parts, 0u);
    p.handle(part(0));
    ASSERT_EQ(p.s.state(), SessionPhase::Playing) << p.s.end_reason().value_or("");
    ASSERT_TRUE(p.r.last_water_update.has_value());
    EXPECT_EQ(p.r.last_water_update->generation, 1u);
    EXPECT_EQ(p.r.last_water_update->parts, 2u);
    EXPECT_TRUE(p.r.last_water_update->covered);
    // The empty columns were empty already: only the eight with water changed.
    EXPECT_EQ(p.r.changed_water_columns.size(), 8u);
}

// The pump reports an accepted water part once, with a hint of how many
// water updates one 2 ms receive pass could apply: the size estimate of the
// world's extent (308,264 for 16 x 32 x 16, the cap 4,194,303 for a 64-cell
// cube) without a measured step time, 1
// when a step takes longer than the pass, else the whole steps that fit.
TEST(WaterUpdates, AnAcceptedPartIsReportedOnceWithItsHint) {
    struct Row {
        const char* what;
        std::optional<world::WorldBounds> bounds;  // none: the 64-cell cube
        std::optional<double> step_seconds;
        std::uint32_t hint;
    };
    const Row rows[] = {
        {"no step time", std::nullopt, std::nullopt, 4'194'303},
        {"no step time, a 16 x 32 x 16 world", world::WorldBounds{{0, 0, 0}, {16, 32, 16}}, std::nullopt, 308'264},
        {"a step longer than the pass", std::nullopt, 0.003, 1},
        {"four steps fit the pass", std::nullopt, 0.0005, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Playing p;
        if (row.bounds) p.r.world.emplace(std::move(*world::World::create(*row.bounds)));
        auto socket = transport::TransportSocket::bind(
            transport::SocketAddress{transport::IpAddress::v4(127, 0, 0, 1), 0}, p.w.clock, crypto::system_random());
        ASSERT_TRUE(socket.ok());
        p.r.connection.emplace(std::move(*socket));
        p.r.transfer = 9;
        p.r.last_water_update = LastWaterUpdate{3, 2, true};
        p.r.water_report = WaterReportDue{true};
        if (row.step_seconds) p.r.water_cost = WaterCost{*row.step_seconds, 0.0};
        for (int pump = 0; pump < 2; ++pump) ASSERT_TRUE(p.s.connect_session(p.w.clock.now_monotonic()).ok());

        std::vector<protocol::WaterAck> acks;
        for (const auto& m : p.sink.messages()) {
            if (const auto* ack = std::get_if<protocol::WaterAck>(&m)) acks.push_back(*ack);
        }
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].session, *p.r.session);
        EXPECT_EQ(acks[0].epoch, 9u);
        EXPECT_EQ(acks[0].update, 3u);
        EXPECT_EQ(acks[0].received, 2u);
        EXPECT_EQ(acks[0].budget, row.hint);
        EXPECT_TRUE(acks[0].complete);
    }
}

// A water report still due when a new transfer is described belongs to the
// old transfer's water: the pump after the description sends none, as the
// new transfer has received no water yet.
TEST(WaterUpdates, ANewTransferDropsTheReportStillDue) {
    Playing p;
    p.r.complete_content = false;
    auto socket = transport::TransportSocket::bind(
        transport::SocketAddress{transport::IpAddress::v4(127, 0, 0, 1), 0}, p.w.clock, crypto::system_random());
    ASSERT_TRUE(socket.ok());
    p.r.connection.emplace(std::move(*socket));
    p.r.water.reset(3);
    // One column without water: 1 form byte + 8 + 20.
    protocol::WaterPayload payload;
    payload.columns.push_back(protocol::WaterColumnUpdate{0, 0, {}});
    std::vector<std::uint8_t> bytes{protocol::WATER_FORM_RAW};
    const auto body = protocol::encode_water_body(payload);
    bytes.insert(bytes.end(), body.begin(), body.end());
    protocol::WaterUpdate part;
    part.session = *p.r.session;
    part.epoch = p.r.transfer;
    part.update = 1;
    part.from_revision = 3;
    part.to_revision = 4;
    part.total_length = static_cast<std::uint32_t>(bytes.size());
    part.data = bytes;
    p.handle(part);
    ASSERT_EQ(p.s.state(), SessionPhase::Playing) << p.s.end_reason().value_or("");
    ASSERT_TRUE(p.r.water_report.has_value());

    protocol::SessionDescription d;
    d.join_token = p.r.client_nonce;
    d.session = *p.r.session;
    d.social_epoch = p.r.epoch;
    d.epoch = p.r.transfer + 1;
    d.capacity = 16;
    d.world_max = {64, 64, 64};
    d.interest_max = {64, 64, 64};
    d.description_length = 300;
    d.snapshot_length = 208;
    d.description_hash[0] = 1;
    d.snapshot_hash[0] = 2;
    p.handle(d);
    ASSERT_EQ(p.s.state(), SessionPhase::Loading) << p.s.end_reason().value_or("");
    ASSERT_TRUE(p.s.connect_session(p.w.clock.now_monotonic()).ok());
    for (const auto& m : p.sink.messages()) EXPECT_FALSE(std::holds_alternative<protocol::WaterAck>(m));
}

// Past the content download, loading progress follows the step the session
// is in: nothing while content waits to be installed, revisions during
// catch-up, and for a world-state load its chunks, then its hashed bytes.
// A map description load reports nothing.
TEST(LoadingProgress, EachLoadingStepCountsItsOwnUnits) {
    SessionWorld w;
    auto s = w.offline();
    auto& r = s.record();
    r.state = SessionPhase::Loading;
    r.complete_content = true;
    r.content_installed = false;
    r.catch_up = CatchUp{10, r.clock_now, r.clock_now};
    r.state_tick = 5;
    r.world_revision = 14;
    r.state_revision = 20;
    // Content still to be installed comes first.
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{0, 0}));
    r.content_installed = true;
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{4, 10}));

    const struct {
        std::optional<std::uint32_t> state_tick;
        std::uint64_t world_revision;
        std::uint64_t state_revision;
        LoadingProgress expected;
    } catch_up_rows[] = {
        {std::nullopt, 14, 20, {0, 0}},  // no replicated state applied yet
        {5, 10, 20, {0, 10}},
        {5, 20, 20, {10, 10}},
        {5, 22, 20, {12, 12}},  // applied beyond what the state named
        {5, 8, 3, {0, 0}},      // both behind the start
    };
    for (const auto& row : catch_up_rows) {
        r.state_tick = row.state_tick;
        r.world_revision = row.world_revision;
        r.state_revision = row.state_revision;
        EXPECT_EQ(s.loading_progress(), row.expected) << row.world_revision << " " << row.state_revision;
    }
    r.catch_up.reset();
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{0, 0}));

    // A world state of three chunks (2,049 bytes), one received.
    std::vector<std::uint8_t> payload(2049, 7);
    auto load = std::make_unique<WorldLoad>();
    load->offer = WorldOffer{tovek::test::small_bounds, payload.size(), crypto::sha256(payload), true};
    load->chunk_flags = {1, 0, 0};
    load->received = 1;
    r.world_load = std::move(load);
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{1, 3}));
    // The same offer for the map description.
    r.world_load->offer.is_state = false;
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{0, 0}));
    r.world_load->offer.is_state = true;

    // Verifying 200,000 bytes: one 64 KiB step hashed.
    std::vector<std::uint8_t> big(200'000, 3);
    r.world_load->verification.emplace(std::make_shared<const std::vector<std::uint8_t>>(big), crypto::sha256(big),
                                       w.clock);
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{0, 200'000}));
    ASSERT_TRUE(r.world_load->verification->step(std::chrono::nanoseconds{0}).ok());
    EXPECT_EQ(s.loading_progress(), (LoadingProgress{65'536, 200'000}));
}

// The cost of a water snapshot is spread over every column it carries, the
// unchanged ones too (each is compared), so a snapshot that changes nothing
// still tells the cost per column.
TEST(WaterUpdates, TheCostPerColumnCountsEveryColumnOfTheSnapshot) {
    Playing p;
    p.r.water.reset(3);
    // 36 columns, the first 8 with water.
    protocol::WaterPayload payload;
    for (std::uint64_t i = 0; i < 36; ++i) {
        protocol::WaterColumnUpdate column{i % 8, i / 8, {}};
        if (i < 8) {
            world::WaterRegion region;
            region.x0 = column.x, region.z0 = column.z, region.x1 = column.x + 1, region.z1 = column.z + 1;
            region.bottom = 1;
            region.top = 300;
            region.style.opacity = 200;
            column.regions.push_back(region);
        }
        payload.columns.push_back(std::move(column));
    }
    std::vector<std::uint8_t> bytes{protocol::WATER_FORM_RAW};
    const auto body = protocol::encode_water_body(payload);
    bytes.insert(bytes.end(), body.begin(), body.end());
    const auto snapshot = [&](std::uint32_t update, std::uint64_t from) {
        std::vector<protocol::GameMessage> parts;
        for (std::uint32_t index = 0; std::size_t{index} * 1024 < bytes.size(); ++index) {
            protocol::WaterUpdate m;
            m.session = *p.r.session;
            m.epoch = p.r.transfer;
            m.update = update;
            m.from_revision = from;
            m.to_revision = from + 1;
            m.total_length = static_cast<std::uint32_t>(bytes.size());
            m.part = index;
            const std::size_t at = std::size_t{index} * 1024;
            m.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1024)));
            parts.emplace_back(std::move(m));
        }
        return parts;
    };
    struct Case {
        std::uint32_t update;
        std::chrono::microseconds applying;  // between the two readings around the apply
        std::size_t changed;
        double estimate, deviation;  // seconds per column
    };
    // 36 µs over 36 columns: 1 µs each. Then the same water again changes
    // nothing, and 72 µs over the same 36 columns raise the estimate by
    // half the difference.
    const Case cases[] = {{1, std::chrono::microseconds(36), 8, 1e-6, 0.0},
                          {2, std::chrono::microseconds(72), 8, 1.5e-6, 0.25e-6}};
    const os::Clock* manual = p.r.env.clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        const auto parts = snapshot(c.update, 2 + c.update);
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) p.handle(parts[i]);
        net::testing::SteppingClock stepping(c.applying);
        p.r.env.clock = &stepping;
        p.handle(parts.back());
        p.r.env.clock = manual;
        ASSERT_EQ(p.s.state(), SessionPhase::Playing) << p.s.end_reason().value_or("");
        ASSERT_EQ(p.r.last_water_update->generation, c.update);
        EXPECT_EQ(p.r.changed_water_columns.size(), c.changed);
        ASSERT_TRUE(p.r.water_cost.has_value());
        EXPECT_NEAR(p.r.water_cost->estimate, c.estimate, 1e-12);
        EXPECT_NEAR(p.r.water_cost->deviation, c.deviation, 1e-12);
    }
}

}  // namespace world_update_test
