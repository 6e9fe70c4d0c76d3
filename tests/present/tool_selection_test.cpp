/*
 * Checks which weapon index the selection keys land on: cycling by rank, stepping through grenades
 * or utilities, and picking the loadout item. The tests start from one shared weapon table and a
 * stock array with matching indices, then vary the remembered throwable, the stock or the chosen
 * loadout. Expected results are plain indices into that table, so reordering it changes nearly
 * every expectation.
 */
#include "present/tool_selection.hpp"

#include <gtest/gtest.h>

namespace tovek::present::tool_selection_test {
namespace {

defs::WeaponDef weapon(defs::LoadoutSlot slot, defs::WeaponMechanism mechanism, bool selectable = true) {
    defs::WeaponDef w;
    w.loadout = slot;
    w.mechanism = mechanism;
    w.loadout_selectable = selectable;
    return w;
}

// spade 0, block 1, rifle 2 (primary, not selectable), pistol 3, jetpack 4,
// grenades 5 and 7 in stock, grenade 6 out of stock.
PlayerPresentation table() {
    using defs::LoadoutSlot;
    using defs::WeaponMechanism;
    PlayerPresentation p;
    // The jetpack has the same mechanism as an ordinary utility; only its jetpack part sets it
    // apart.
    defs::WeaponDef jetpack = weapon(LoadoutSlot::Shared, WeaponMechanism::Utility);
    jetpack.jetpack = defs::JetpackDef{};
    const defs::WeaponDef grenade = weapon(LoadoutSlot::Throwable, WeaponMechanism::Projectile);
    // The order here must match kStock and the indices written in the tests.
    p.weapons = {weapon(LoadoutSlot::Shared, WeaponMechanism::Melee),
                 weapon(LoadoutSlot::Shared, WeaponMechanism::Build),
                 weapon(LoadoutSlot::Primary, WeaponMechanism::Hitscan, false),
                 weapon(LoadoutSlot::Sidearm, WeaponMechanism::Hitscan),
                 jetpack,
                 grenade,
                 grenade,
                 grenade};
    return p;
}

// Stock is looked up by weapon index. The spade, block and pistol have 0 here and are still
// reachable, so zero stock only drops items such as grenade 6.
const std::array<std::uint8_t, 8> kStock{0, 0, 0, 0, 0, 2, 0, 1};

// The pistol at index 3 comes after the grenades at 5 and 7, which shows that rank is compared
// before index: 5, 7, 3, then round to 0.
TEST(ToolSelection, CyclingFollowsRankThenIndexAndWrapsBothWays) {
    const PlayerPresentation p = table();
    const ToolChoices c{std::nullopt, std::nullopt, kStock, std::nullopt};
    struct Case {
        std::uint8_t from;
        CycleDirection direction;
        std::uint8_t to;
    } cases[] = {
        {3, CycleDirection::Next, 0},      // the pistol wraps to the spade
        {3, CycleDirection::Previous, 7},  // and back to the last grenade
        {5, CycleDirection::Next, 7},      // the empty grenade is skipped
        {7, CycleDirection::Next, 3},
        {0, CycleDirection::Next, 1},      // melee before build
        {0, CycleDirection::Previous, 3},
        {1, CycleDirection::Next, 2},
    };
    for (const Case& k : cases) EXPECT_EQ(cycle_tool_by_rank(p, k.from, c, k.direction), k.to) << int(k.from);
    // With nothing in stock the remembered throwable stays in the cycle.
    const std::array<std::uint8_t, 8> empty{};
    const ToolChoices remembered{std::nullopt, std::uint8_t{6}, empty, std::nullopt};
    // Grenade 7 is out of stock as well but not remembered, so stepping back from the pistol lands
    // on 6.
    EXPECT_EQ(cycle_tool_by_rank(p, 3, remembered, CycleDirection::Previous), 6);
    EXPECT_EQ(cycle_tool_by_rank(p, 6, remembered, CycleDirection::Next), 3);
    // A remote charge at zero stock is kept.
    PlayerPresentation remote = table();
    // Index 6 has no stock in kStock, and the table above skips it going from 5 to 7. With remote
    // activation set, the same step stops at 6.
    remote.weapons[6].surface_charge = defs::SurfaceChargeDef{};
    remote.weapons[6].surface_charge->activation = defs::RemoteActivation{};
    EXPECT_EQ(cycle_tool_by_rank(remote, 5, c, CycleDirection::Next), 6);
}

TEST(ToolSelection, LoadoutsDecideWhatIsCarried) {
    PlayerPresentation p = table();
    PreparedLoadout heavy;
    // The first number of each item is a weapon index; the 1 beside the pistol marks it as a
    // choice, while the spade and grenade come with the loadout.
    heavy.items = {{3, 1}, {0, 0}, {5, 0}};  // the pistol is the primary choice
    p.loadouts = {heavy};
    ToolChoices none{std::nullopt, std::nullopt, kStock, std::nullopt};
    // With nothing carried there is nowhere to move, so the current tool is returned.
    EXPECT_EQ(cycle_tool_by_rank(p, 3, none, CycleDirection::Next), 3);  // loadouts but none chosen
    // The selection names loadout 0 and its choice item, weapon 3.
    ToolChoices chosen{std::nullopt, std::nullopt, kStock, LoadoutSelection{0, 3}};
    EXPECT_EQ(cycle_tool_by_rank(p, 3, chosen, CycleDirection::Next), 0);
    // The block at 1 is passed over because the loadout does not list it. Grenade 7 has stock but
    // is not listed either, so 5 is the only grenade.
    EXPECT_EQ(cycle_tool_by_rank(p, 0, chosen, CycleDirection::Next), 5);
    EXPECT_EQ(next_grenade_tool(p, 0, chosen), 5);
    EXPECT_EQ(loadout_item_or_next(p, chosen), 3);
    // Weapon 0 is in the loadout but not as a choice, so the selection is treated like none at
    // all.
    ToolChoices wrong{std::nullopt, std::nullopt, kStock, LoadoutSelection{0, 0}};  // not a choice item
    EXPECT_EQ(cycle_tool_by_rank(p, 3, wrong, CycleDirection::Next), 3);
    EXPECT_FALSE(loadout_item_or_next(p, wrong));
}

TEST(ToolSelection, GrenadeAndUtilityKeys) {
    PlayerPresentation p = table();
    const ToolChoices c{std::nullopt, std::nullopt, kStock, std::nullopt};
    EXPECT_EQ(next_grenade_tool(p, 0, c), 5);
    EXPECT_EQ(next_grenade_tool(p, 5, c), 7);
    EXPECT_EQ(next_grenade_tool(p, 7, c), 5);
    // The jetpack is never the utility; two utilities wrap.
    EXPECT_FALSE(next_utility_tool(p, 0, c));
    // The new utilities get indices 8 and 9, past the end of kStock, and are found all the same:
    // they need no stock entry.
    p.weapons.push_back(weapon(defs::LoadoutSlot::Shared, defs::WeaponMechanism::Utility));
    p.weapons.push_back(weapon(defs::LoadoutSlot::Shared, defs::WeaponMechanism::Utility));
    EXPECT_EQ(next_utility_tool(p, 0, c), 8);
    EXPECT_EQ(next_utility_tool(p, 8, c), 9);
    EXPECT_EQ(next_utility_tool(p, 9, c), 8);
    PlayerPresentation lone;
    lone.weapons = {weapon(defs::LoadoutSlot::Throwable, defs::WeaponMechanism::Projectile)};
    // The only throwable is already held, so the search comes back to it, even though its stock
    // entry is 0.
    EXPECT_EQ(next_grenade_tool(lone, 0, c), 0);
    // The mechanism is still Projectile; changing the slot alone stops the weapon from counting as
    // a grenade.
    lone.weapons[0].loadout = defs::LoadoutSlot::Shared;
    EXPECT_FALSE(next_grenade_tool(lone, 0, c));
}

}  // namespace
}  // namespace tovek::present::tool_selection_test
