/*
 * Checks whether a thrown grenade's state is one its weapon could have, and what a fresh combat
 * state holds. The builders start from one plain weapon and one grenade that fit together, and
 * each table row alters that pair before passing it to grenade_matches_weapon. A grenade with an
 * anchor must also lie still, one radius off its anchor's face, which anchored_grenade_at_rest
 * tests directly in the second test. The last test is independent of the others and covers
 * CombatState::initial with its validity check.
 */
#include "sim/grenade_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sim/object_records.hpp"
#include "sim_test_support.hpp"

namespace tovek::sim {
namespace {

using namespace test;

// Radius 0.1 matters beyond this weapon: resting() and the face table place grenades exactly that
// far from a surface.
defs::WeaponDef grenade_weapon() {
    defs::WeaponDef w;
    w.mechanism = defs::WeaponMechanism::Projectile;
    defs::ProjectileMotion m;
    m.radius = 0.1f;
    w.projectile = m;
    w.throwing = defs::ThrowingDef{};
    return w;
}

// Adhesion lets a grenade keep an anchor; the plain weapon refuses the same resting grenade.
defs::WeaponDef sticky_weapon() {
    defs::WeaponDef w = grenade_weapon();
    w.throwing->terrain_adhesion = defs::TerrainAdhesionDef{};
    return w;
}

// A charge may also rest on a face, without any adhesion. Its timed fuse may hold at most the 120
// ticks given here, so 120 passes and 121 fails. The rows that should pass with a charge set phase
// to 2, since phase 1 is refused.
defs::WeaponDef timed_charge() {
    defs::WeaponDef w = grenade_weapon();
    defs::SurfaceChargeDef c;
    c.activation = defs::TimedActivation{120};
    c.terrain_radius = 2;
    w.surface_charge = c;
    return w;
}

// Remote activation needs an Armed fuse; a Timed one is refused even when its count is small. With
// limits 30 and 600, {30, 600} is the largest pair accepted, {31, 600} and {3, 601} each break one
// limit, and {30, 30} counts as run out.
defs::WeaponDef remote_charge() {
    defs::WeaponDef w = timed_charge();
    w.surface_charge->activation = defs::RemoteActivation{30, 600};
    return w;
}

// Moving, without an anchor, and with 60 ticks left, which is also within the 120 of timed_charge.
ThrownGrenade flying() {
    ThrownGrenade g;
    g.position = at({2, 10, -3}, {0.5f, 0.5f, 0.5f});
    g.velocity = {1.0f, 2.0f, -3.0f};
    g.fuse = fuse::Timed{60};
    return g;
}

// Resting on top of cell (2, 9, -3): centre one radius (0.1) above its face.
ThrownGrenade resting(float extra = 0.0f) {
    ThrownGrenade g = flying();
    // Rest means a velocity equal to zero with no tolerance: minus zero still counts, while the
    // 1e-30 in the table does not.
    g.velocity = {0.0f, -0.0f, 0.0f};
    g.position = at({2, 10, -3}, {0.5f, 0.1f + extra, 0.5f});
    // The normal points from the anchor cell to the cell holding the grenade: (2, 9, -3) + (0, 1,
    // 0) is the cell set above.
    g.anchor = Anchor{{2, 9, -3}, {0, 1, 0}};
    return g;
}

TEST(GrenadeCheck, MatchesItsWeapon) {
    // Comparisons with NaN are false, so a check written as "greater than the limit" would let it
    // through; the NaN rows guard against that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string what;
        ThrownGrenade grenade;
        defs::WeaponDef weapon;
        bool ok;
    };
    // Takes the grenade by value and returns the changed copy, so each row starts from an
    // unaltered one.
    auto with = [](ThrownGrenade g, auto change) {
        change(g);
        return g;
    };
    auto weapon_with = [](defs::WeaponDef w, auto change) {
        change(w);
        return w;
    };
    // Limits are tested from both sides. The velocity bound applies to either sign: -425.01935
    // passes and 425.0194 fails. A projectile radius of 0.02 passes and 0.01 fails, and phase 4
    // passes where 5 fails on a plain grenade. For resting grenades 0.00005 off the face is
    // accepted and 0.0002 is not.
    const Case cases[] = {
        {"plain grenade", flying(), grenade_weapon(), true},
        {"no projectile record", flying(), weapon_with(grenade_weapon(), [](auto& w) { w.projectile.reset(); }),
         false},
        {"not a projectile mechanism", flying(),
         weapon_with(grenade_weapon(), [](auto& w) { w.mechanism = defs::WeaponMechanism::Utility; }), false},
        {"a mine", flying(), weapon_with(grenade_weapon(), [](auto& w) { w.mine = defs::MineDef{}; }), false},
        {"timed fuse at zero", with(flying(), [](auto& g) { g.fuse = fuse::Timed{0}; }), grenade_weapon(), false},
        {"armed fuse without a charge", with(flying(), [](auto& g) { g.fuse = fuse::Armed{1, 10}; }),
         grenade_weapon(), false},
        {"velocity at the bound", with(flying(), [](auto& g) { g.velocity[1] = -425.01935f; }), grenade_weapon(),
         true},
        {"velocity above the bound", with(flying(), [](auto& g) { g.velocity[1] = 425.0194f; }), grenade_weapon(),
         false},
        {"velocity NaN", with(flying(), [&](auto& g) { g.velocity[2] = nan; }), grenade_weapon(), false},
        {"phase 5", with(flying(), [](auto& g) { g.phase = 5; }), grenade_weapon(), false},
        {"phase 4", with(flying(), [](auto& g) { g.phase = 4; }), grenade_weapon(), true},
        {"radius below 0.02", flying(), weapon_with(grenade_weapon(), [](auto& w) { w.projectile->radius = 0.01f; }),
         false},
        {"radius 0.02", flying(), weapon_with(grenade_weapon(), [](auto& w) { w.projectile->radius = 0.02f; }), true},
        {"box not representable",
         with(flying(), [](auto& g) { g.position.cell[1] = std::numeric_limits<std::int64_t>::max() - 1; }),
         grenade_weapon(), false},
        {"charge phase differs", with(flying(), [](auto& g) { g.phase = 1; }), timed_charge(), false},
        {"charge timed within its fuse", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Timed{120}; }),
         timed_charge(), true},
        {"charge timed beyond its fuse", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Timed{121}; }),
         timed_charge(), false},
        {"timed fuse on a remote charge", with(flying(), [](auto& g) { g.phase = 2; }), remote_charge(), false},
        {"remote within limits", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Armed{30, 600}; }),
         remote_charge(), true},
        {"remote fuse run out", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Armed{30, 30}; }),
         remote_charge(), false},
        {"remote armed too long", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Armed{31, 600}; }),
         remote_charge(), false},
        {"remote beyond its lifetime", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Armed{3, 601}; }),
         remote_charge(), false},
        {"armed fuse on a timed charge", with(flying(), [](auto& g) { g.phase = 2; g.fuse = fuse::Armed{3, 60}; }),
         timed_charge(), false},
        {"resting sticky grenade", resting(), sticky_weapon(), true},
        {"resting without adhesion or charge", resting(), grenade_weapon(), false},
        {"resting charge", with(resting(), [](auto& g) { g.phase = 2; }), timed_charge(), true},
        {"resting 0.00005 off its face", resting(0.00005f), sticky_weapon(), true},
        {"resting 0.0002 off its face", resting(0.0002f), sticky_weapon(), false},
        {"resting but moving", with(resting(), [](auto& g) { g.velocity[0] = 1e-30f; }), sticky_weapon(), false},
        {"resting with NaN velocity", with(resting(), [&](auto& g) { g.velocity[0] = nan; }), sticky_weapon(),
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(grenade_matches_weapon(c.grenade, c.weapon), c.ok) << c.what;
}

TEST(GrenadeCheck, RestsOneRadiusOffEveryKindOfFace) {
    struct Case {
        std::array<std::int32_t, 3> normal;
        world::Cell3 cell;
        world::Offset3 offset;
        bool ok;
    };
    // Anchor cell (0, 0, 0); radius 0.1.
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0.1f, 0.5f, 0.5f}, true},   {{-1, 0, 0}, {-1, 0, 0}, {0.9f, 0.5f, 0.5f}, true},
        {{0, -1, 0}, {0, -1, 0}, {0.5f, 0.9f, 0.5f}, true}, {{0, 0, 1}, {0, 0, 1}, {0.5f, 0.5f, 0.1f}, true},
        {{0, 0, -1}, {0, 0, -1}, {0.5f, 0.5f, 0.9f}, true}, {{0, 0, -1}, {0, 0, -1}, {0.5f, 0.5f, 0.8f}, false},
        {{1, 1, 0}, {1, 1, 0}, {0.1f, 0.1f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        const Anchor anchor{{0, 0, 0}, c.normal};
        EXPECT_EQ(anchored_grenade_at_rest(anchor, at(c.cell, c.offset), {0.0f, 0.0f, 0.0f}, sticky_weapon(), 0.1f),
                  c.ok)
            << c.normal[0] << " " << c.normal[1] << " " << c.normal[2];
    }
}

TEST(InitialCombatState, HasOneZeroedEntryPerWeapon) {
    const CombatState none = CombatState::initial(0);
    EXPECT_TRUE(none.magazine.empty());
    EXPECT_TRUE(none.reserve.empty());
    // With no weapons the vector must not have reserved any memory.
    EXPECT_EQ(none.magazine.capacity(), 0u);
    // 255 is the largest count that combat_state_valid accepts.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{255}}) {
        const CombatState c = CombatState::initial(n);
        EXPECT_EQ(c.magazine, std::vector<std::uint8_t>(n, 0));
        EXPECT_EQ(c.reserve, std::vector<std::uint16_t>(n, 0));
        EXPECT_EQ(c.fraction, 1.0f);
        EXPECT_FALSE(c.action || c.loadout || c.next_loadout || c.next_team);
        // Undoes what initial() sets, the fraction and the two vectors, and compares the rest with
        // a default state. A field that initial() filled with anything else would show up here.
        CombatState zeroed = c;
        zeroed.fraction = 0.0f;
        zeroed.magazine.clear();
        zeroed.reserve.clear();
        EXPECT_EQ(zeroed, CombatState{});
        EXPECT_TRUE(combat_state_valid(c)) << n;
    }
    // initial() still builds a state for 256 weapons; it is the validity check that turns it down.
    EXPECT_FALSE(combat_state_valid(CombatState::initial(256)));
}

}  // namespace
}  // namespace tovek::sim
