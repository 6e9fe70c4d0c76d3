#include "net/loopback/hostile/hostile_shapes.hpp"
#include "net/loopback/hostile/hostile_world_shapes.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "protocol/navigation_state.hpp"
#include "protocol/social_message.hpp"
#include "sim/object_records.hpp"

namespace tovek::test::hostile {

namespace {

using protocol::ReplicatedPlayer;
namespace ws = world_shapes;

// The most players a session may declare (its capacity is 16 bits).
constexpr std::size_t kPlayersCap = 65'535;
// The most players one state carries: at about 80 bytes a player, 52,000
// fill the 4 MiB a bulk message may take (65,535 do not encode).
constexpr std::size_t kStatePlayersCap = 52'000;
// Team indices run 0..253; 254 and 255 are the spectators and the unassigned.
// The content check refuses a 255th team definition ("public definition
// count exceeds representation"), so 254 is also the most teams a roster
// can be over.
constexpr std::size_t kTeamsCap = 254;

// Room for n players: the description's capacity.
void capacity_for(ServedSession& served, std::size_t n) {
    served.description.capacity = static_cast<std::uint16_t>(std::clamp<std::size_t>(n, 16, kPlayersCap));
}

// A spot on the fixture's floor for the i-th element, inside the world.
world::Position spot(std::size_t i) {
    const auto x = static_cast<std::int64_t>(2 + i % 60);
    const auto z = static_cast<std::int64_t>(2 + (i / 60) % 60);
    const auto y = static_cast<std::int64_t>(1 + (i / 3'600) % 30);
    return world::Position{{x, y, z}, {0.5f, 0.0f, 0.5f}};
}

ReplicatedPlayer player(std::uint64_t id, std::size_t i) {
    ReplicatedPlayer p;
    p.id = id;
    p.position = spot(i);
    p.yaw = static_cast<float>(i % 628) / 100.0f - 3.14f;
    p.team = static_cast<std::uint8_t>(i % 2);
    p.alive = 1;
    p.life = static_cast<std::uint16_t>(1 + i % 1000);
    return p;
}

// Cells of one layer of the floor `spot` fills.
constexpr std::size_t kFloorCells = 3'600;

// Players spread over the whole floor at any count, so a small list stands
// in front of the camera as much as a long one does.
void players_with_ids(ShapeStep& step, std::span<const std::uint64_t> ids) {
    step.state.players.clear();
    step.state.players.reserve(ids.size());
    const std::size_t n = ids.size();
    for (std::size_t i = 0; i < n; ++i) {
        ReplicatedPlayer p = player(ids[i], i);
        if (n < kFloorCells) p.position = spot(i * kFloorCells / n);
        step.state.players.push_back(p);
    }
}

// Ids 1..n, the same order every state.
void players_in_order(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint64_t> ids(in.n);
    std::iota(ids.begin(), ids.end(), std::uint64_t{1});
    players_with_ids(step, ids);
}

// A wholly new set of ids every state.
void players_new_set(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint64_t> ids(in.n);
    std::iota(ids.begin(), ids.end(), std::uint64_t{in.number} * kPlayersCap + 1);
    players_with_ids(step, ids);
}

// The same large random 64-bit ids, in a new order every state.
std::vector<std::uint64_t> random_ids(std::size_t n) {
    std::mt19937_64 ids_random(0x1d5);
    std::vector<std::uint64_t> ids(n);
    for (auto& id : ids) id = ids_random() | (std::uint64_t{1} << 63);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void players_random(const ShapeInput& in, ShapeStep& step) {
    auto ids = random_ids(in.n);
    std::shuffle(ids.begin(), ids.end(), *in.random);
    players_with_ids(step, ids);
}

// Ids that are multiples of one of the standard library's bucket counts:
// every id lands in one bucket of a hash table of that size.
constexpr std::uint64_t kBucketPrime = 85'229;

void players_colliding(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint64_t> ids(in.n);
    for (std::size_t i = 0; i < in.n; ++i) ids[i] = (i + 1) * kBucketPrime;
    std::shuffle(ids.begin(), ids.end(), *in.random);
    players_with_ids(step, ids);
}

// A navigation update of n player contacts, half of them dead, large random
// ids in a new order every update; the state carries no players.
void navigation_contacts(const ShapeInput& in, ShapeStep& step) {
    protocol::NavigationState nav;
    nav.session = step.state.session;
    nav.epoch = step.state.epoch;
    nav.tick = in.tick;
    nav.team = 0;
    auto ids = random_ids(in.n);
    std::shuffle(ids.begin(), ids.end(), *in.random);
    nav.subjects.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        protocol::MapSubject s;
        s.kind = protocol::SubjectKind::Player;
        s.kind_flag = (ids[i] & 1) != 0;  // alive: half of them
        s.id = ids[i];
        s.team = static_cast<std::uint8_t>(i % 2);
        s.position = spot(i);
        s.yaw = 0.25f;
        nav.subjects.push_back(s);
    }
    step.messages.emplace_back(std::move(nav));
}

// A roster of n entries whose teams take every value of the byte (the 254
// team indices, spectators and the unassigned), a new revision every state,
// while the Team screen (open on joining) draws it.
void roster_teams(const ShapeInput& in, ShapeStep& step) {
    protocol::social::Roster roster;
    roster.revision = in.number;
    roster.title = "Hostile";
    roster.entries.reserve(in.n);
    for (std::size_t i = 0; i < in.n; ++i) {
        protocol::social::RosterEntry e;
        e.id = i + 1;
        e.name = "player " + std::to_string(i + 1) + " of a very long name";
        e.team = static_cast<std::uint8_t>(i % 256);  // every team, the spectators and the unassigned
        e.kills = static_cast<std::uint16_t>(i % 97);
        e.deaths = static_cast<std::uint16_t>(i % 89);
        e.ping = static_cast<std::uint16_t>(i % 400);
        e.ready = e.team < protocol::TEAM_STATE_SPECTATOR && i % 3 == 0;
        roster.entries.push_back(std::move(e));
    }
    step.messages.emplace_back(protocol::Social{step.state.session, 1, std::move(roster)});
}

// 52,000 players (at the cap) and a burst of n declared feed events, each
// caused by another player (never the viewed one): the fixture's "hit".
constexpr std::size_t kFeedPlayers = 52'000;
constexpr std::uint32_t kHitEvent = 1;

void feed_burst(const ShapeInput& in, ShapeStep& step) {
    const std::size_t players = in.n >= 10'000 ? kFeedPlayers : 64;
    std::vector<std::uint64_t> ids(players);
    std::iota(ids.begin(), ids.end(), std::uint64_t{1});
    players_with_ids(step, ids);
    // The burst once; then the players alone.
    if (in.number != 1) return;
    for (std::size_t i = 0; i < in.n; ++i) {
        protocol::social::FeedEvent e;
        e.presentation = kHitEvent;
        e.anchor = 0;
        e.weapon = 0;
        e.actor = players - i % players;  // the last players first: the walk goes furthest
        e.target = 1 + i % players;
        e.position = spot(i);
        e.actor_name = "actor";
        e.target_name = "target";
        step.events.emplace_back(std::move(e));
    }
}

void describe_feed(ServedSession& served, std::size_t n) { capacity_for(served, n >= 10'000 ? kFeedPlayers : 64); }

// Contact-fused shells at their cap among living players, all in the air
// over the floor: every one steps against the bodies every tick. Players
// and shells share the 4 MiB of one state: 26,000 players and n shells.
constexpr std::size_t kShellPlayers = 26'000;
constexpr std::size_t kShellsCap = 31'000;
// The fixture's weapons: six tools, the smoke grenade, then the launcher.
constexpr std::uint8_t kLauncher = 7;

void contact_shells(const ShapeInput& in, ShapeStep& step) {
    const std::size_t players = in.n >= kShellsCap ? kShellPlayers : 64;
    std::vector<std::uint64_t> ids(players);
    std::iota(ids.begin(), ids.end(), std::uint64_t{1});
    players_with_ids(step, ids);
    step.state.grenades.clear();
    step.state.grenades.reserve(in.n);
    for (std::size_t i = 0; i < in.n; ++i) {
        sim::ThrownGrenade g;
        g.id = static_cast<std::uint32_t>(i + 1);
        g.owner = ids[i % players];
        g.team = static_cast<std::uint8_t>(i % 2);
        g.weapon = kLauncher;
        g.position = spot(i + 7);
        g.position.cell[1] += 2;
        g.velocity = {1.0f, 2.0f, 0.5f};
        g.fuse = sim::fuse::Timed{600};
        step.state.grenades.push_back(g);
    }
}

void describe_shells(ServedSession& served, std::size_t n) { capacity_for(served, n >= kShellsCap ? kShellPlayers : 64); }

// Events at 50 a second (the client's ticks are 60 a second), one of them
// lost the first time it goes: a sound server re-sends after the resync.
void events_flowing(const ShapeInput& in, ShapeStep& step) {
    const auto due = [](std::uint32_t tick) { return std::uint64_t{tick} * 50 / 60; };
    for (auto k = due(in.tick - 1); k < due(in.tick); ++k) {
        step.events.emplace_back(protocol::social::SystemLine{"event " + std::to_string(k)});
    }
}

// The twentieth event is lost once, well after the join has settled.
bool the_twentieth(std::uint32_t sequence) { return sequence == 20; }

// Models at the face cap, held and rolling: every model role shares one
// model of 129,654 faces, so each drawn item is one.
// The fixture's weapons: the block tool (which colours its blocks) and the
// smoke grenade (the timed grenade sticks where it lands; the smoke grenade
// rolls on).
constexpr std::uint8_t kBlockTool = 3;
constexpr std::uint8_t kSmokeGrenade = 6;
constexpr std::size_t kModelShapeCap = 1'024;

// n players in view, each holding the block tool in its own colour.
void models_held(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint64_t> ids(in.n);
    std::iota(ids.begin(), ids.end(), std::uint64_t{1});
    players_with_ids(step, ids);
    for (std::size_t i = 0; i < in.n; ++i) {
        auto& p = step.state.players[i];
        p.weapon = kBlockTool;
        p.block_color = {static_cast<std::uint8_t>(i), 90, static_cast<std::uint8_t>(255 - i % 256)};
    }
}

// The fixture grenades' radius: a grenade this far over the floor lies on
// it, and the floor takes its small fall without a bounce, so it rolls.
constexpr float kGrenadeRadius = 0.1f;
constexpr float kOverTheFloor = kGrenadeRadius + 0.001f;

// n smoke grenades rolling along the floor, new each state.
void models_rolling(const ShapeInput& in, ShapeStep& step) {
    std::vector<std::uint64_t> ids(16);
    std::iota(ids.begin(), ids.end(), std::uint64_t{1});
    players_with_ids(step, ids);
    step.state.grenades.clear();
    step.state.grenades.reserve(in.n);
    const std::size_t spread = std::max<std::size_t>(1, kFloorCells / in.n);
    for (std::size_t i = 0; i < in.n; ++i) {
        sim::ThrownGrenade g;
        g.id = static_cast<std::uint32_t>(in.number * in.n + i + 1);
        g.owner = ids[i % ids.size()];
        g.team = static_cast<std::uint8_t>(g.owner % 2);
        g.weapon = kSmokeGrenade;
        g.position = spot(i * spread);
        g.position.offset[1] = kOverTheFloor;
        g.velocity = {1.5f, 0.0f, 0.5f};
        g.fuse = sim::fuse::Timed{600};
        step.state.grenades.push_back(g);
    }
}

// Damageable targets on the floor in view, each drawn by a model of its
// own: every one is a batch of its own in the frame's model pass.
constexpr std::size_t kTargetModelsCap = 30'000;

void describe_targets(FixtureVariant& variant, std::size_t n) { variant.scaled.target_models = n; }

// Named definitions and one role pattern over them: the content's check
// expands the pattern once per definition and then refuses the roles it
// yields, which the manifest does not declare. The cap is what the
// manifest's byte budget admits of such definitions (74 bytes each),
// rounded down: 3,000,000 of them make a manifest of 222 MB.
constexpr std::size_t kPatternDefinitionsCap = 2'700'000;

void describe_role_pattern(FixtureVariant& variant, std::size_t n) {
    variant.scaled.pattern_definitions = n;
    variant.refused = true;
}

constexpr Shape kShapes[] = {
    {"players_in_order", "players: ids 1..n, the same order every state", 1'024, kStatePlayersCap, false, capacity_for,
     players_in_order, nullptr},
    {"players_new_set", "players: a wholly new set of ids every state", 1'024, kStatePlayersCap, false, capacity_for,
     players_new_set, nullptr},
    {"players_random", "players: large random 64-bit ids, a new order every state", 1'024, kStatePlayersCap, false,
     capacity_for, players_random, nullptr},
    {"players_colliding", "players: ids that are multiples of 85,229 (one hash bucket), shuffled", 1'024,
     kStatePlayersCap, false, capacity_for, players_colliding, nullptr},
    {"navigation_contacts", "navigation: player contacts, half dead, random ids in a new order every update", 1'024,
     protocol::MAP_PLAYERS_MAX, false, capacity_for, navigation_contacts, nullptr},
    {"roster_teams", "roster: entries over 254 teams and both team states, a new revision every state, Team screen open",
     1'024, kPlayersCap, false, capacity_for, roster_teams, nullptr, kTeamsCap, true},
    {"feed_burst", "feed: declared events of other players in one burst, with 52,000 players (64 small)", 100,
     10'000, false, describe_feed, feed_burst, nullptr},
    {"contact_shells", "grenades: contact-fused shells in flight among 26,000 living players (64 small)", 100,
     kShellsCap, false, describe_shells, contact_shells, nullptr, 2, false, true},
    {"events_lost", "social events at 50 a second, one lost: resyncs per lost event", 1, 1, true, capacity_for,
     events_flowing, the_twentieth},
    {"models_held", "models: players holding a colorized item whose model is at the face cap", 16, kModelShapeCap,
     false, capacity_for, models_held, nullptr, 2, false, false, true},
    {"models_rolling", "models: grenades rolling on the floor, their model at the face cap", 16, kModelShapeCap, false,
     capacity_for, models_rolling, nullptr, 2, false, false, true},
    // The world's shapes (hostile_world_shapes.hpp).
    {"weather_profiles", "weather: weather and tornado profiles, every state naming the last, 64 tornadoes and 64 debris of it",
     64, ws::kProfilesCap, false, capacity_for, ws::profiles_last, nullptr, 2, false, false, false, ws::describe_profiles},
    {"debris_kind", "debris: pieces in the air of the last of 65,535 tornado profiles", 100, ws::kDebrisCap, false,
     capacity_for, ws::debris_last_kind, nullptr, 2, false, false, false, ws::describe_debris},
    {"tornado_ids", "tornadoes: live ones whose ids are multiples of 85,229 (one hash bucket), shuffled", 100,
     ws::kTornadoesCap, false, capacity_for, ws::tornado_ids_colliding, nullptr, 2, false, false, false, ws::describe_tornadoes},
    {"tornado_wind", "tornadoes and debris: n live tornadoes and n debris pieces stepping in their wind", 100,
     ws::kWindPairsCap, false, capacity_for, ws::tornadoes_and_debris, nullptr, 2, false, false, false, ws::describe_tornadoes},
    {"water_ambiences", "ambience: water ambiences each on its own body", 100, ws::kWaterAmbiencesCap, false,
     capacity_for, ws::as_served, nullptr, 2, false, false, false, ws::describe_water},
    {"target_models", "targets: damageable targets in view, each drawn by a model of its own", 64, kTargetModelsCap,
     false, capacity_for, ws::as_served, nullptr, 2, false, false, false, describe_targets},
    {"role_pattern", "content: named definitions and one role pattern over them, the join refused", 1'000,
     kPatternDefinitionsCap, false, capacity_for, ws::as_served, nullptr, 2, false, false, false,
     describe_role_pattern},
};

}  // namespace

std::span<const Shape> shapes() { return kShapes; }

const Shape* find_shape(std::string_view name) {
    for (const auto& s : kShapes) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

}  // namespace tovek::test::hostile
