// The tool keys pick from the session's weapon table: the melee and
// building keys by mechanism (never a primary or sidearm), the grenade key
// over stocked throwables, the weapon and utility keys, next and previous
// tool by rank, each inside the current loadout when the session has
// loadouts. Expected picks are worked out by hand from the ranks (melee 0,
// build 1, primary 2, throwable 3, sidearm 4, utility 5).

#include "ui/tool_keys.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

using A = ActionTag;
using M = defs::WeaponMechanism;
using S = defs::LoadoutSlot;

defs::WeaponDef weapon(std::string id, M mechanism, S slot, bool selectable = true) {
    defs::WeaponDef w;
    w.id = w.label = std::move(id);
    w.mechanism = mechanism;
    w.loadout = slot;
    w.loadout_selectable = selectable;
    return w;
}

// 0 bayonet (melee sidearm), 1 spade, 2 block, 3 rifle (primary, not
// selectable), 4 pistol, 5 medkit, 6 grenade (stock 2), 7 flare (stock 0),
// 8 carbine (selectable primary), 9 radar.
ToolTable table() {
    ToolTable t;
    t.tools.weapons = {weapon("bayonet", M::Melee, S::Sidearm),     weapon("spade", M::Melee, S::Shared),
                       weapon("block", M::Build, S::Shared),        weapon("rifle", M::Hitscan, S::Primary, false),
                       weapon("pistol", M::Hitscan, S::Sidearm),    weapon("medkit", M::Utility, S::Shared),
                       weapon("grenade", M::Projectile, S::Throwable), weapon("flare", M::Projectile, S::Throwable),
                       weapon("carbine", M::Ballistic, S::Primary), weapon("radar", M::Utility, S::Shared)};
    return t;
}

const std::vector<std::uint8_t> kStock = {0, 0, 0, 0, 0, 0, 2, 0, 0, 0};

// One loadout: carbine and rifle as primaries, the spade, the flare and
// the medkit; the carbine is the chosen primary.
ToolTable with_loadout() {
    ToolTable t = table();
    defs::ResolvedLoadout l;
    l.id = "assault";
    for (auto [w, primary] : {std::pair{8, 1}, {3, 1}, {1, 0}, {7, 0}, {5, 0}}) {
        l.items.push_back({0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint8_t>(primary), 0});
    }
    t.loadouts = {l};
    present::PreparedLoadout p;
    p.id = l.id;
    for (const auto& item : l.items) p.items.push_back({item.weapon, item.primary, 0, 0});
    t.tools.loadouts = {p};
    return t;
}

struct Case {
    A key;
    std::uint8_t held;
    std::optional<std::uint8_t> confirmed_weapon;
    std::optional<std::uint8_t> confirmed_grenade;
    std::optional<std::uint8_t> picked;
};

std::optional<std::uint8_t> pick(const ToolTable& t, const Case& c, std::optional<CurrentLoadout> loadout) {
    SelectionState s;
    s.weapon_confirmed = c.confirmed_weapon.has_value();
    s.confirmed_weapon = c.confirmed_weapon.value_or(0);
    s.grenade_confirmed = c.confirmed_grenade.has_value();
    s.confirmed_grenade = c.confirmed_grenade.value_or(0);
    return tool_for_key(t, c.key, ToolKeyState{c.held, &s, kStock, loadout});
}

TEST(ToolKeys, WithoutLoadoutsEachKeyPicksItsTool) {
    const std::optional<std::uint8_t> none;
    const Case cases[] = {
        // A confirmed primary is no melee or building tool: the first one of
        // the mechanism that is not a primary or sidearm is taken.
        {A::SelectSpade, 8, 8, none, 1},
        {A::SelectBlock, 8, none, none, 2},
        // Grenades: the first stocked throwable; holding the only stocked
        // one keeps it; a confirmed flare without stock gives way.
        {A::SelectGrenade, 8, none, none, 6},
        {A::SelectGrenade, 6, none, none, 6},
        {A::SelectGrenade, 8, none, 7, 6},
        // The weapon key: the confirmed primary, else the first selectable.
        {A::SelectWeapon, 1, none, none, 8},
        {A::SelectWeapon, 1, 8, none, 8},
        // Utilities cycle and wrap.
        {A::SelectUtility, 8, none, none, 5},
        {A::SelectUtility, 5, none, none, 9},
        {A::SelectUtility, 9, none, none, 5},
        // By rank: (0,1) (1,2) (2,3) (2,8) (3,6) (4,0) (4,4) (5,5) (5,9);
        // the flare without stock is no candidate.
        {A::NextTool, 4, none, none, 5},
        {A::PreviousTool, 4, none, none, 0},
        {A::NextTool, 3, none, none, 8},
        {A::NextTool, 8, none, none, 6},
        {A::NextTool, 9, none, none, 1},
        {A::PreviousTool, 1, none, none, 9},
        {A::PreviousTool, 0, none, none, 6},
        // Keys that are no tool keys pick nothing.
        {A::Jump, 8, none, none, none},
        {A::SelectSidearm, 8, none, none, none},
    };
    const ToolTable t = table();
    for (const Case& c : cases) {
        EXPECT_EQ(pick(t, c, std::nullopt), c.picked) << "key " << int(c.key) << " held " << int(c.held);
    }
}

TEST(ToolKeys, WithLoadoutsOnlyCarriedToolsArePicked) {
    const std::optional<std::uint8_t> none;
    const Case cases[] = {
        {A::SelectSpade, 8, none, none, 1},
        {A::SelectBlock, 8, none, none, none},  // the block is not carried
        {A::SelectGrenade, 8, none, none, 7},   // the loadout decides, not the stock
        {A::SelectWeapon, 1, none, none, 8},
        {A::SelectUtility, 8, none, none, 5},
        {A::SelectUtility, 5, none, none, 5},  // the radar is not carried
        // Carried: spade (0,1), carbine (2,8), flare (3,7), medkit (5,5);
        // the rifle is a primary that was not chosen.
        {A::NextTool, 8, none, none, 7},
        {A::PreviousTool, 8, none, none, 1},
        {A::NextTool, 5, none, none, 1},
    };
    const ToolTable t = with_loadout();
    for (const Case& c : cases) {
        EXPECT_EQ(pick(t, c, CurrentLoadout{0, 8}), c.picked) << "key " << int(c.key) << " held " << int(c.held);
    }
    // Without a current loadout nothing is carried: no tool, and cycling
    // keeps the held one.
    EXPECT_EQ(pick(t, {A::SelectSpade, 8, none, none, none}, std::nullopt), none);
    EXPECT_EQ(pick(t, {A::NextTool, 8, none, none, none}, std::nullopt), std::optional<std::uint8_t>(8));
    // A chosen primary that is no primary item of the loadout carries nothing.
    EXPECT_EQ(pick(t, {A::SelectSpade, 8, none, none, none}, CurrentLoadout{0, 1}), none);
}

TEST(ToolKeys, ASelectionRuleLimitsTheWeaponKey) {
    ToolTable t = table();
    t.tools.ui.selection = defs::SelectionUi{"TEAM", "WEAPON", {M::Hitscan}, false};
    // The only selectable primary is ballistic: the rule leaves none.
    EXPECT_EQ(pick(t, {A::SelectWeapon, 1, std::nullopt, std::nullopt, std::nullopt}, std::nullopt), std::nullopt);
    t.tools.ui.selection->weapon_choices.clear();  // an empty list allows every mechanism
    EXPECT_EQ(pick(t, {A::SelectWeapon, 1, std::nullopt, std::nullopt, std::nullopt}, std::nullopt),
              std::optional<std::uint8_t>(8));
}

TEST(ToolKeys, LastToolWithoutLoadoutsReplacesAUsedUpThrowable) {
    const ToolTable t = table();
    SelectionState s;
    const ToolKeyState state{0, &s, kStock, std::nullopt};
    struct {
        std::uint8_t w, expected;
    } const cases[] = {
        {8, 8},  // a selectable primary: the first allowed one
        {3, 3},  // not selectable: kept
        {7, 6},  // the flare has no stock left: the stocked grenade
        {6, 6},
        {1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(last_tool_without_loadouts(t, c.w, state), c.expected) << int(c.w);
    // A confirmed primary wins over the first selectable one.
    ToolTable two = t;
    two.tools.weapons.push_back(weapon("shotgun", M::Ballistic, S::Primary));
    s.weapon_confirmed = 1;
    s.confirmed_weapon = 10;
    EXPECT_EQ(last_tool_without_loadouts(two, 8, state), 10);
}

TEST(ToolKeys, FirstValidWeaponChoiceKeepsAValidChoice) {
    const ToolTable t = table();
    EXPECT_EQ(first_valid_weapon_choice(t, 1, M::Melee, std::nullopt), std::optional<std::uint8_t>(1));
    EXPECT_EQ(first_valid_weapon_choice(t, 0, M::Melee, std::nullopt), std::optional<std::uint8_t>(1));  // a sidearm
    EXPECT_EQ(first_valid_weapon_choice(t, 200, M::Build, std::nullopt), std::optional<std::uint8_t>(2));
    EXPECT_EQ(first_valid_weapon_choice(t, std::nullopt, M::Hitscan, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tovek::ui
