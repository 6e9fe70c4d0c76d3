/*
 * Feeds hand-made record lists into the merges for grenades, placed equipment and emplacements,
 * then inspects the tracks left in the store. A merge takes a snapshot tick, a list and the
 * indexed definitions; records add or refresh tracks, and grenades and emplacements absent from
 * the list lose theirs. Between two merges the tests write to a track's tick or previous state, as
 * local stepping would, so the second merge shows what survives. Weapon numbers in the records
 * index the weapons of one shared definition list, whose order the expectations rest on. Other
 * tests cover the shortest-arc rotation and the memory charged for contact volumes.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "net/entity_merge.hpp"
#include "net/entity_orientation.hpp"
#include "support/test_humanoid.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net::test {
namespace {

// Baseline that passes the bounds check. The bounds test changes one field of it per row, so a
// dropped grenade can only be due to that field.
defs::ProjectileMotion valid_motion() {
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 10.0f;
    m.terminal_speed = 50.0f;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.rest_speed = 1.0f;
    m.water_drag = 1.0f;
    m.water_buoyancy = 1.0f;
    m.air_drag = 0.1f;
    m.air_shelter = 1.0f;
    return m;
}

// Values are positions among the weapon definitions alone and must follow the order in which
// definition_list() appends them. The list itself is one longer at the front: kHand is 0 but lies
// at element 1.
enum Weapon : std::uint8_t { kHand, kLauncher, kSupply, kMine, kEmplacement, kBroken, kRecon };

// A team first, so weapon indexes must skip non-weapon definitions.
std::vector<defs::Definition> definition_list() {
    std::vector<defs::Definition> out;
    out.emplace_back(defs::TeamDef{});
    defs::WeaponDef hand;
    hand.projectile = valid_motion();
    out.emplace_back(defs::Box<defs::WeaponDef>(hand));
    // Copied from the hand weapon, so it keeps a valid projectile motion and differs by its
    // launcher part, whose trigger makes its grenades contact-fused.
    defs::WeaponDef launcher = hand;
    launcher.launcher.emplace();
    launcher.launcher->trigger = defs::LauncherTrigger::ContactOrFuse;
    out.emplace_back(defs::Box<defs::WeaponDef>(launcher));
    // Starts blank rather than from the hand weapon: the motion of a supply lives in its own part,
    // and there is no projectile to fall back on. The recon weapon below is built the same way.
    defs::WeaponDef supply;
    supply.supply.emplace();
    supply.supply->motion = valid_motion();
    out.emplace_back(defs::Box<defs::WeaponDef>(supply));
    defs::WeaponDef mine = hand;
    mine.mine.emplace();
    out.emplace_back(defs::Box<defs::WeaponDef>(mine));
    defs::WeaponDef emplacement = hand;
    emplacement.emplacement.emplace();
    out.emplace_back(defs::Box<defs::WeaponDef>(emplacement));
    defs::WeaponDef broken = hand;
    // NaN fails any range comparison, so records naming this weapon have a definition but no
    // usable motion. That is a different case from an index past the last weapon.
    broken.projectile->radius = std::numeric_limits<float>::quiet_NaN();
    out.emplace_back(defs::Box<defs::WeaponDef>(broken));
    defs::WeaponDef recon;
    recon.recon.emplace();
    recon.recon->motion = valid_motion();
    out.emplace_back(defs::Box<defs::WeaponDef>(recon));
    return out;
}

IndexedDefinitions definitions() { return IndexedDefinitions(definition_list()); }

// Everything not set here keeps its default, so calling this again with the same arguments gives a
// record equal to the first; tests use that to write the expected value.
sim::ThrownGrenade grenade(std::uint32_t id, std::uint8_t weapon) {
    sim::ThrownGrenade g;
    g.id = id;
    g.weapon = weapon;
    g.velocity = {1.0f, 0.0f, 0.0f};
    return g;
}

// The owner defaults to 1 so that a test can set another one and have the same id belong to
// someone else.
sim::PlacedEquipment equipment(std::uint32_t id, std::uint8_t weapon, std::uint64_t owner = 1) {
    sim::PlacedEquipment e;
    e.id = id;
    e.weapon = weapon;
    e.owner = owner;
    return e;
}

// The merge keeps a grenade only when its weapon's motion lies within the
// definition bounds, ends included.
TEST(EntityMerge, AGrenadeIsKeptOnlyWithAMotionWithinItsBounds) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(defs::ProjectileMotion&);
        bool kept;
    };
    const Row rows[] = {
        {"the tests' motion", [](defs::ProjectileMotion&) {}, true},
        {"smallest radius", [](defs::ProjectileMotion& m) { m.radius = 0.02f; }, true},
        {"largest radius", [](defs::ProjectileMotion& m) { m.radius = 0.5f; }, true},
        {"radius too small", [](defs::ProjectileMotion& m) { m.radius = 0.019f; }, false},
        {"gravity too strong", [](defs::ProjectileMotion& m) { m.gravity = 60.5f; }, false},
        {"no terminal speed", [](defs::ProjectileMotion& m) { m.terminal_speed = 0.5f; }, false},
        {"restitution too high", [](defs::ProjectileMotion& m) { m.restitution = 0.95f; }, false},
        {"no air shelter", [](defs::ProjectileMotion& m) { m.air_shelter = 0.0f; }, false},
        {"infinite water drag",
         [](defs::ProjectileMotion& m) { m.water_drag = std::numeric_limits<float>::infinity(); }, false},
    };
    for (const Row& row : rows) {
        auto list = definition_list();
        // The added 1 steps over the team at the front of the list. The change has to come before
        // IndexedDefinitions is built from the list below, and a fresh list per row keeps one
        // row's change out of the next.
        row.change(*std::get<defs::Box<defs::WeaponDef>>(list[1 + kHand])->projectile);
        GrenadeTracks store;
        merge_grenades(store, 10, std::vector{grenade(1, kHand)}, IndexedDefinitions(list));
        EXPECT_EQ(store.tracks.size(), row.kept ? 1u : 0u) << row.name;
    }
}

TEST(EntityMerge, CatchUpCountsStepsAheadUpToFive) {
    struct Case {
        std::uint32_t track, snapshot;
        std::uint8_t out;
    };
    // The lead is track minus snapshot in unsigned 32-bit arithmetic. 109 over 100 leads by 9 and
    // is cut to 5; 355 leads by 255 and still counts, while 356 leads by 256 and gives 0. 99 wraps
    // to a huge lead, so it also gives 0. The last row crosses the wrap: 2 minus 0xFFFFFFFE is 4.
    const Case cases[] = {{103, 100, 3}, {109, 100, 5}, {100, 100, 0}, {99, 100, 0},
                          {355, 100, 5}, {356, 100, 0}, {2, 0xFFFFFFFEu, 4}};
    for (const Case& k : cases) EXPECT_EQ(catch_up_steps(k.track, k.snapshot), k.out) << k.track;
}

TEST(EntityMerge, AddsUpdatesAndRemovesGrenades) {
    const auto defs = definitions();
    GrenadeTracks store;
    merge_grenades(store, 10, std::vector{grenade(1, kHand), grenade(2, kHand), grenade(3, kLauncher)}, defs);
    ASSERT_EQ(store.tracks.size(), 3u);
    EXPECT_TRUE(has_contact_fused_grenade(store));
    // The session has built the bodies the contact-fused grenade flies at.
    store.contact_volumes.emplace_back();
    store.contact_volumes.back().player = 7;
    // A new track starts at the snapshot's own tick, so it has nothing to catch up.
    EXPECT_EQ(store.tracks[1].timing.tick, 10u);
    store.tracks[1].timing.tick = 13;  // stepped ahead locally
    // Current and previous get different offsets, neither of them the record's 0, so the checks
    // after the merge can tell a replaced state from a kept one.
    store.tracks[1].current.record.position.offset[0] = 0.5f;
    store.tracks[1].previous.record.position.offset[0] = 0.25f;

    // 2 and 3 gone; 4 names no weapon, 5 an invalid motion: neither is kept.
    merge_grenades(store, 10, std::vector{grenade(1, kHand), grenade(4, 200), grenade(5, kBroken)}, defs);
    ASSERT_EQ(store.tracks.size(), 1u);
    const GrenadeTrack& t = store.tracks.at(1);
    // The track stood at tick 13 and the snapshot is for tick 10, so three steps must be replayed
    // on top of the server's record.
    EXPECT_EQ(t.timing.catch_up, 3);
    // Comparing the whole record shows that the locally stepped offset of 0.5 was overwritten.
    EXPECT_EQ(t.current.record, grenade(1, kHand));
    EXPECT_EQ(t.previous.record.position.offset[0], 0.25f);  // a merge never resets previous
    EXPECT_FALSE(has_contact_fused_grenade(store));
    // With no contact-fused grenade left, no body is tested any more.
    EXPECT_TRUE(store.contact_volumes.empty());

    // A record turning unsupported removes its existing track.
    merge_grenades(store, 11, std::vector{grenade(1, kBroken)}, defs);
    EXPECT_TRUE(store.tracks.empty());
    // The track has to be added again first, or the empty list that follows would have nothing to
    // remove.
    merge_grenades(store, 12, std::vector{grenade(1, kHand)}, defs);
    merge_grenades(store, 13, std::vector<sim::ThrownGrenade>{}, defs);
    EXPECT_TRUE(store.tracks.empty());
}

TEST(EntityMerge, RepeatedIdInAListDoesNotBreakTheStore) {
    const auto defs = definitions();
    GrenadeTracks store;
    merge_grenades(store, 10, std::vector{grenade(1, kHand), grenade(1, kLauncher)}, defs);
    ASSERT_EQ(store.tracks.size(), 1u);
    // The later of two records with one id wins.
    EXPECT_EQ(store.tracks[1].current.record.weapon, kLauncher);
    EmplacementTracks places;
    sim::EmplacementState e;
    e.id = 1;
    e.weapon = kEmplacement;
    merge_emplacements(places, 10, 1, std::vector{e, e}, defs);
    // Both copies are taken, and each one adds a pose to the same track.
    EXPECT_EQ(places.tracks[1].poses.length, 2);
}

// A list in no id order over standing tracks: each id ends as its own
// records taken in list order leave it, whatever lies between them.
TEST(EntityMerge, AListInAnyOrderMergesEachIdAsItsRecordsComeInTheList) {
    const auto defs = definitions();
    GrenadeTracks store;
    merge_grenades(store, 10, std::vector{grenade(1, kHand), grenade(3, kHand), grenade(5, kHand), grenade(7, kHand),
                                          grenade(9, kHand)},
                   defs);
    for (auto& [id, t] : store.tracks) {
        t.timing.tick = 13;  // stepped ahead locally
        t.previous.record.position.offset[0] = 0.25f;
    }
    // Traced by id: 9 and 5 are refreshed; 2 is added and then switches weapon; 7 is refreshed and
    // then dropped by its broken record; 3 is dropped; 4 is refused at first and added by its
    // later record; 1 is not listed and goes. That leaves 2, 4, 5 and 9.
    merge_grenades(store, 10,
                   std::vector{grenade(9, kHand), grenade(2, kHand), grenade(7, kHand), grenade(5, kHand),
                               grenade(4, kBroken), grenade(2, kLauncher), grenade(3, kBroken), grenade(7, kBroken),
                               grenade(4, kHand)},
                   defs);
    std::vector<std::uint32_t> ids;
    for (const auto& [id, t] : store.tracks) ids.push_back(id);
    // The ids are compared in the order the store yields them, so this also requires ascending
    // iteration whatever the order of the list.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 4, 5, 9}));
    struct Expected {
        std::uint32_t id;
        std::uint8_t weapon;
        std::uint8_t catch_up;
        float previous;  // 0.25 for a track kept across the merge
    };
    // Kept tracks show 13 - 10 = 3 steps to catch up and the 0.25 written above; tracks created by
    // this merge show 0 for both.
    const Expected rows[] = {{2, kLauncher, 0, 0.0f}, {4, kHand, 0, 0.0f}, {5, kHand, 3, 0.25f}, {9, kHand, 3, 0.25f}};
    for (const Expected& row : rows) {
        ASSERT_TRUE(store.tracks.contains(row.id)) << row.id;
        const GrenadeTrack& t = store.tracks.at(row.id);
        EXPECT_EQ(t.current.record.weapon, row.weapon) << row.id;
        EXPECT_EQ(t.timing.catch_up, row.catch_up) << row.id;
        EXPECT_EQ(t.previous.record.position.offset[0], row.previous) << row.id;
    }
}

TEST(EntityMerge, GrenadeOrientationFollowsLauncherAndContact) {
    const auto defs = definitions();
    GrenadeTracks store;
    auto fired = grenade(1, kLauncher);
    // Pointing along -z makes the expected rotation a half turn, far from the identity that the
    // hand grenade gets.
    fired.velocity = {0.0f, 0.0f, -3.0f};
    merge_grenades(store, 10, std::vector{fired, grenade(2, kHand)}, defs);
    // Components are x, y, z, w: a half turn about y. The last one is the cosine of a quarter turn
    // in float, which is not exactly 0.
    const Quaternion half{-0.0f, 1.0f, -0.0f, -4.371139e-8f};
    EXPECT_EQ(store.tracks[1].current.orientation, half);
    EXPECT_EQ(store.tracks[1].previous.orientation, half);
    EXPECT_EQ(store.tracks[2].current.orientation, kIdentityRotation);

    // Unchanged and in flight: keeps its stepped orientation.
    store.tracks[1].current.orientation = {0.0f, 0.0f, 1.0f, 0.0f};
    merge_grenades(store, 11, std::vector{fired}, defs);
    EXPECT_EQ(store.tracks[1].current.orientation, (Quaternion{0.0f, 0.0f, 1.0f, 0.0f}));

    // Switching weapon recomputes both.
    merge_grenades(store, 12, std::vector{grenade(1, kHand)}, defs);
    EXPECT_EQ(store.tracks[1].current.orientation, kIdentityRotation);
    EXPECT_EQ(store.tracks[1].previous.orientation, kIdentityRotation);
    EXPECT_EQ(store.tracks[1].timing.catch_up, 0);

    // Stuck to a cell: faces along the contact normal, grounded.
    auto stuck = grenade(1, kHand);
    // The second triple is the contact normal, here +x.
    stuck.anchor = sim::Anchor{{0, 0, 0}, {1, 0, 0}};
    merge_grenades(store, 13, std::vector{stuck}, defs);
    const Quaternion q = store.tracks[1].current.orientation;
    // Turning +z onto +x is 90 degrees about y, so y and w are the sine and cosine of 45 degrees,
    // about 0.7071.
    EXPECT_NEAR(q[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6f);
    EXPECT_TRUE(store.tracks[1].current.grounded);
}

TEST(EntityOrientation, ShortestArcTable) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::array<float, 3> d;
        Quaternion q;
    };
    const float h = std::sqrt(0.5f);
    // Lengths other than 1 are accepted, as {0, 0, 2} shows. Zero and infinite directions have no
    // usable heading and give the identity. For -z any axis across z would do, and the half turn
    // about y is the one expected.
    const Case cases[] = {
        {{0, 0, 2}, kIdentityRotation},         {{0, 0, 0}, kIdentityRotation},
        {{inf, 0, 0}, kIdentityRotation},       {{0, 0, -1}, {-0.0f, 1.0f, -0.0f, -4.371139e-8f}},
        {{1, 0, 0}, {-0.0f, h, 0.0f, h}},       {{0, 1, 0}, {-h, 0.0f, 0.0f, h}},
    };
    for (const Case& k : cases) {
        const Quaternion q = shortest_arc_from_z(k.d);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], k.q[i], 1e-6f) << k.d[0] << k.d[1] << k.d[2];
    }
    const Quaternion half = shortest_arc_from_z({0, 0, -1});
    // EXPECT_NEAR cannot tell -0 from 0, so the signs need a check of their own.
    EXPECT_TRUE(std::signbit(half[0]) && std::signbit(half[2]));
}

TEST(EntityMerge, EquipmentIdentityAndRestReplacePrevious) {
    const auto defs = definitions();
    struct Case {
        const char* name;
        sim::PlacedEquipment next;
        bool previous_reset;
        std::uint8_t catch_up;
    };
    auto moved = equipment(1, kSupply);
    moved.position.offset = {0.5f, 0.0f, 0.0f};
    auto other_owner = moved;
    other_owner.owner = 2;
    auto resting = moved;
    resting.anchor = sim::Anchor{};
    // A new owner under the same id counts as another object: previous is replaced and no steps
    // are owed. Coming to rest also replaces previous, but the track keeps its tick, so 12 - 10 =
    // 2 steps remain.
    const Case cases[] = {
        {"same", moved, false, 2},
        {"owner", other_owner, true, 0},
        {"rest", resting, true, 2},
    };
    for (const Case& k : cases) {
        EquipmentTracks store;
        merge_supplies(store, 10, std::vector{equipment(1, kSupply)}, defs);
        // This reference is used again after the second merge, so the merge must update the entry
        // in place; erasing and adding it again would leave the reference dangling.
        EquipmentTrack& t = store.tracks.at(1);
        t.timing.tick = 12;
        // Differs from the 0.5 of the incoming records, so previous can equal the new record only
        // if the merge replaced it.
        t.previous.position.offset = {0.25f, 0.0f, 0.0f};
        merge_supplies(store, 10, std::vector{k.next}, defs);
        EXPECT_EQ(t.current, k.next) << k.name;
        EXPECT_EQ(t.previous == k.next, k.previous_reset) << k.name;
        EXPECT_EQ(t.timing.catch_up, k.catch_up) << k.name;
        EXPECT_EQ(t.timing.steps, 0) << k.name;
    }
}

TEST(EntityMerge, EachEquipmentKindChecksItsOwnDefinition) {
    const auto defs = definitions();
    using Merge = void (*)(EquipmentTracks&, std::uint32_t, std::span<const sim::PlacedEquipment>,
                           const IndexedDefinitions&);
    struct Case {
        Merge merge;
        std::uint8_t supported;
    };
    const Case cases[] = {{merge_supplies, kSupply}, {merge_recon_stations, kRecon}, {merge_mines, kMine}};
    for (const Case& k : cases) {
        EquipmentTracks store;
        std::vector<sim::PlacedEquipment> list;
        // One record for every weapon, with ids from 1. The loop ends at kRecon because it is the
        // last enumerator; a weapon added after it would go untested here.
        for (std::uint8_t w = 0; w <= kRecon; ++w) list.push_back(equipment(w + 1, w));
        k.merge(store, 1, list, defs);
        ASSERT_EQ(store.tracks.size(), 1u);
        EXPECT_EQ(store.tracks.begin()->second.current.weapon, k.supported);
    }
}

sim::EmplacementState emplacement(std::uint32_t id, float aim_yaw, std::uint8_t team = 0) {
    sim::EmplacementState e;
    e.id = id;
    e.weapon = kEmplacement;
    e.team = team;
    e.aim_yaw = aim_yaw;
    return e;
}

TEST(EntityMerge, EmplacementsFollowTheClockAndKeepEightPoses) {
    const auto defs = definitions();
    EmplacementTracks store;
    merge_emplacements(store, 100, 1, std::vector{emplacement(1, 0.0f), emplacement(2, 0.0f)}, defs);
    ASSERT_EQ(store.tracks.size(), 2u);
    // A repeated tick changes nothing, not even removals.
    merge_emplacements(store, 100, 2, std::vector<sim::EmplacementState>{}, defs);
    EXPECT_EQ(store.tracks.size(), 2u);
    // The second call passed local tick 2; still reading 1 shows that a repeated snapshot tick
    // returns before recording it.
    EXPECT_EQ(store.last_local, 1u);

    // With the merge at tick 100 this makes nine poses for a ring of eight, so the oldest falls
    // out and the counts left run from 1 to 8. Emplacement 2 is missing from these lists and is
    // removed.
    for (std::uint32_t i = 1; i <= 8; ++i) {
        merge_emplacements(store, 100 + i, 1 + i, std::vector{emplacement(1, static_cast<float>(i) / 10)}, defs);
    }
    ASSERT_EQ(store.tracks.size(), 1u);
    const EmplacementTrack& t = store.tracks.at(1);
    ASSERT_EQ(t.poses.length, 8);
    EXPECT_EQ(t.poses.poses[0].count, 1u);
    EXPECT_EQ(t.poses.poses[7].count, 8u);
    // Count 7 holds yaw 0.7 and count 8 holds 0.8, so halfway between them is 0.75.
    EXPECT_FLOAT_EQ(interpolate_emplacement_pose(t.poses, 7.5).yaw, 0.75f);

    // The team changes from 0 to 1 here. The ring must start over with one pose, and previous must
    // be the new record, so nothing blends across the change.
    merge_emplacements(store, 110, 20, std::vector{emplacement(1, 1.0f, 1)}, defs);
    EXPECT_EQ(store.tracks.at(1).poses.length, 1);
    EXPECT_EQ(store.tracks.at(1).previous, emplacement(1, 1.0f, 1));

    // A NaN base yaw never matches, so the ring restarts each time.
    auto odd = emplacement(1, 1.0f, 1);
    odd.yaw = std::numeric_limits<float>::quiet_NaN();
    merge_emplacements(store, 111, 21, std::vector{odd}, defs);
    // This second merge is the telling one: had the two NaN yaws matched, the ring would now hold
    // two poses.
    merge_emplacements(store, 112, 22, std::vector{odd}, defs);
    EXPECT_EQ(store.tracks.at(1).poses.length, 1);

    store.clear();
    EXPECT_TRUE(store.tracks.empty());
    EXPECT_FALSE(store.clock.started);
    EXPECT_EQ(store.clock.rate, 1.0);
}

// The players' volumes are as many as the server lists: they are reserved
// from the loading ledger before they are made, and a list the ledger has
// no room for makes none.
TEST(EntityMerge, ContactVolumesArePaidForBeforeTheyAreMade) {
    constexpr std::size_t kPlayers = 2'000;
    std::vector<protocol::ReplicatedPlayer> players(kPlayers);
    for (std::size_t i = 0; i < kPlayers; ++i) {
        players[i].id = 1 + i;
        players[i].alive = 1;
        players[i].weapon = kLauncher;
        // Spreads the players over a grid 40 cells wide: player 1999 stands at x 39, z 49.
        players[i].position = world::Position{{static_cast<std::int64_t>(i % 40), 1, static_cast<std::int64_t>(i / 40)}, {}};
    }
    const auto defs = definitions();
    const auto ledger_of = [](std::uint64_t bytes) {
        // The byte count is captured by value because the ledger keeps calling this after
        // ledger_of has returned.
        return world::LoadingLedger([bytes]() -> core::Result<os::MemoryStatus> {
            return os::MemoryStatus{bytes, bytes, bytes};
        });
    };
    {
        world::LoadingLedger roomy = ledger_of(std::uint64_t{1} << 32);
        {
            // The inner scope destroys the store before the ledger it draws on, so the check after
            // it can see the whole reservation given back.
            GrenadeTracks store(roomy);
            merge_grenades(store, 10, std::vector{grenade(1, kLauncher)}, defs);
            ASSERT_TRUE(refresh_contact_volumes(store, tovek::test::test_humanoid(), players, defs).ok());
            ASSERT_EQ(store.contact_volumes.size(), kPlayers);
            // At least the volumes and the index's members as they lie.
            EXPECT_GE(roomy.state().reserved,
                      store.contact_volumes.capacity() * sizeof(ContactVolume) + kPlayers * 3 * sizeof(std::uint32_t));
            const std::uint64_t charged = roomy.state().reserved;
            // A shorter list keeps what the longest one reserved.
            ASSERT_TRUE(refresh_contact_volumes(store, tovek::test::test_humanoid(),
                                                std::span(players).first(10), defs).ok());
            EXPECT_EQ(store.contact_volumes.size(), 10u);
            EXPECT_EQ(roomy.state().reserved, charged);
        }
        EXPECT_EQ(roomy.state().reserved, 0u);
    }
    // Room for half of the volumes alone (the ledger lends half of memory).
    world::LoadingLedger tight = ledger_of(kPlayers * sizeof(ContactVolume));
    GrenadeTracks store(tight);
    merge_grenades(store, 10, std::vector{grenade(1, kLauncher)}, defs);
    const auto made = refresh_contact_volumes(store, tovek::test::test_humanoid(), players, defs);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().text(), "loading memory is busy");
    EXPECT_TRUE(store.contact_volumes.empty());
    // Capacity, not just size, must be 0: a vector that was allocated and then cleared would pass
    // the check above.
    EXPECT_EQ(store.contact_volumes.capacity(), 0u);
    EXPECT_EQ(tight.state().reserved, 0u);
}

}  // namespace
}  // namespace tovek::net::test
