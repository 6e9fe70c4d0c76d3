#include "present/weapon_order.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovek::present::weapon_order_test {
namespace {

using defs::LoadoutSlot;
using defs::WeaponDef;
using defs::WeaponMechanism;

WeaponDef weapon(LoadoutSlot slot, WeaponMechanism m, bool selectable = false) {
    WeaponDef w;
    w.loadout = slot;
    w.mechanism = m;
    w.loadout_selectable = selectable;
    return w;
}

TEST(WeaponOrder, ToolRanks) {
    struct Case {
        LoadoutSlot slot;
        WeaponMechanism mechanism;
        std::int32_t rank;
    } cases[] = {
        {LoadoutSlot::Primary, WeaponMechanism::Melee, 2},      {LoadoutSlot::Throwable, WeaponMechanism::Hitscan, 3},
        {LoadoutSlot::Sidearm, WeaponMechanism::Build, 4},      {LoadoutSlot::Shared, WeaponMechanism::Hitscan, 2},
        {LoadoutSlot::Shared, WeaponMechanism::Ballistic, 2},   {LoadoutSlot::Shared, WeaponMechanism::Melee, 0},
        {LoadoutSlot::Shared, WeaponMechanism::Build, 1},       {LoadoutSlot::Shared, WeaponMechanism::Projectile, 3},
        {LoadoutSlot::Shared, WeaponMechanism::Utility, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(tool_slot_rank(weapon(c.slot, c.mechanism)), c.rank);
}

// Folds the whole table the way the tool selection does: no seed, from index 0.
std::optional<std::uint8_t> cycle(const std::vector<WeaponDef>& table, std::uint8_t held, bool next,
                                  const LoadoutChoice& choice) {
    const ToolOrderKey current{tool_slot_rank(table[held]), held};
    const auto r = next ? next_weapon_choice(table, 0, std::nullopt, current, choice)
                        : previous_weapon_choice(table, 0, std::nullopt, current, choice);
    if (!r) return std::nullopt;
    return r->weapon;
}

TEST(WeaponOrder, CyclesByRankThenIndexAndWrapsBothWays) {
    // Order: melee 3 (rank 0), build 0 (1), hitscan 1 (2), primary 4 (2), utility 2 (5); 5 has a jetpack.
    std::vector<WeaponDef> table{
        weapon(LoadoutSlot::Shared, WeaponMechanism::Build),  weapon(LoadoutSlot::Shared, WeaponMechanism::Hitscan),
        weapon(LoadoutSlot::Shared, WeaponMechanism::Utility), weapon(LoadoutSlot::Shared, WeaponMechanism::Melee),
        weapon(LoadoutSlot::Primary, WeaponMechanism::Ballistic), weapon(LoadoutSlot::Shared, WeaponMechanism::Utility),
    };
    table[5].jetpack = defs::JetpackDef{};
    const LoadoutChoice none_declared{};
    struct Case {
        std::uint8_t held;
        bool next;
        std::uint8_t expected;
    } cases[] = {
        {3, true, 0},   // melee before build although its index is larger
        {0, true, 1},   // build to the hitscan of index 1
        {1, true, 4},   // equal rank 2: index 1 before index 4
        {4, true, 2},   // then the utility (rank 5); the jetpack at 5 is never reached
        {2, true, 3},   // wraps to the first of the order
        {3, false, 2},  // wraps backwards to the last
        {4, false, 1},
        {1, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cycle(table, c.held, c.next, none_declared), c.expected) << int(c.held) << " " << c.next;
    }
}

TEST(WeaponOrder, LoadoutDecidesTheCandidates) {
    std::vector<WeaponDef> table{
        weapon(LoadoutSlot::Shared, WeaponMechanism::Melee),       // 0, carried
        weapon(LoadoutSlot::Primary, WeaponMechanism::Hitscan),    // 1, chosen primary
        weapon(LoadoutSlot::Primary, WeaponMechanism::Ballistic),  // 2, another primary choice
        weapon(LoadoutSlot::Sidearm, WeaponMechanism::Hitscan),    // 3, not listed
    };
    const std::vector<PreparedLoadout> loadouts{{std::nullopt, {{0, 0}, {1, 1}, {2, 1}}, {}}};
    LoadoutChoice chosen{loadouts, 0, 1};
    EXPECT_EQ(cycle(table, 0, true, chosen), 1);
    EXPECT_EQ(cycle(table, 1, true, chosen), 0);   // 2 is a choice not taken, 3 is not listed
    EXPECT_EQ(cycle(table, 0, false, chosen), 1);
    // The only allowed weapon is the held one: it comes back both ways.
    const std::vector<PreparedLoadout> alone{{std::nullopt, {{1, 1}}, {}}};
    LoadoutChoice only{alone, 0, 1};
    EXPECT_EQ(cycle(table, 1, true, only), 1);
    EXPECT_EQ(cycle(table, 1, false, only), 1);
    // Loadouts declared but none chosen (or out of range, or a primary the loadout does not offer): nothing.
    EXPECT_EQ(cycle(table, 0, true, LoadoutChoice{loadouts, std::nullopt, 1}), std::nullopt);
    EXPECT_EQ(cycle(table, 0, true, LoadoutChoice{loadouts, 1, 1}), std::nullopt);
    EXPECT_EQ(cycle(table, 0, true, LoadoutChoice{loadouts, 0, 0}), std::nullopt);
}

TEST(WeaponOrder, SeedAndEqualKeysKeepTheEarlierAccumulator) {
    const std::vector<WeaponDef> table{weapon(LoadoutSlot::Shared, WeaponMechanism::Hitscan),
                                       weapon(LoadoutSlot::Shared, WeaponMechanism::Melee)};
    // A seed whose key equals a candidate's stays, both ways (its weapon byte tells them apart).
    const WeaponChoiceFold seed{false, {2, 0}, 9};
    const auto next = next_weapon_choice(std::span(table).first(1), 0, seed, {0, 1}, LoadoutChoice{});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->weapon, 9);
    const WeaponChoiceFold back_seed{false, {2, 0}, 9};
    const auto prev = previous_weapon_choice(std::span(table).first(1), 0, back_seed, {3, 5}, LoadoutChoice{});
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->weapon, 9);
    // Folding the rest from index 1: the melee lies before the held hitscan, so it is wrapped
    // and the unwrapped seed stays.
    const WeaponChoiceFold held_seed{false, {2, 0}, 0};
    const auto rest = next_weapon_choice(std::span(table).subspan(1), 1, held_seed, {2, 0}, LoadoutChoice{});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->weapon, 0);
    EXPECT_FALSE(rest->wrapped);
}

TEST(WeaponOrder, PlainSessionsHoldWhatTheRecordHolds) {
    std::vector<WeaponDef> table{
        weapon(LoadoutSlot::Shared, WeaponMechanism::Melee),                // 0 always
        weapon(LoadoutSlot::Primary, WeaponMechanism::Hitscan, true),       // 1 the chosen primary
        weapon(LoadoutSlot::Primary, WeaponMechanism::Ballistic, true),     // 2 another primary
        weapon(LoadoutSlot::Throwable, WeaponMechanism::Projectile),        // 3 stock 0, not chosen
        weapon(LoadoutSlot::Throwable, WeaponMechanism::Projectile),        // 4 stock 2
        weapon(LoadoutSlot::Throwable, WeaponMechanism::Projectile),        // 5 remote charge
        weapon(LoadoutSlot::Primary, WeaponMechanism::Utility, true),       // 6 utility primary
        weapon(LoadoutSlot::Primary, WeaponMechanism::Projectile, true),    // 7 mechanism not offered
    };
    table[5].surface_charge = defs::SurfaceChargeDef{};
    table[5].surface_charge->activation = defs::RemoteActivation{};
    const std::vector<std::uint8_t> stock{0, 0, 0, 0, 2, 0, 0, 0};
    const std::vector<WeaponMechanism> offered{WeaponMechanism::Hitscan, WeaponMechanism::Ballistic};
    const PlainChoice choice{std::nullopt, 1, stock, offered};
    const bool expected[] = {true, true, false, false, true, true, true, true};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(plain_weapon_allowed(choice, table[i], i), expected[i]) << i;
    }
    // The chosen throwable is held without stock.
    EXPECT_TRUE(plain_weapon_allowed(PlainChoice{3, 1, stock, offered}, table[3], 3));
    // The candidates step by step with their ranks, indices counted from `first`.
    std::vector<ToolOrderKey> keys;
    for (auto k = next_cycle_candidate(table, 0, choice); k;) {
        keys.push_back(*k);
        const std::size_t after = static_cast<std::size_t>(k->index) + 1;
        k = next_cycle_candidate(std::span(table).subspan(after), after, choice);
    }
    EXPECT_EQ(keys, (std::vector<ToolOrderKey>{{0, 0}, {2, 1}, {3, 4}, {3, 5}, {2, 6}, {2, 7}}));
    EXPECT_EQ(next_cycle_candidate(std::span(table).subspan(2), 2, choice), (ToolOrderKey{3, 4}));
    // The utility primary (6) and the primary whose mechanism is not offered (7) rank 2 like the held one.
    const ToolOrderKey held{2, 1};
    const auto next = next_plain_weapon_choice(table, 0, std::nullopt, held, choice);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->weapon, 6);  // rank 2, index 6 follows (2, 1); 7 is (2, 7)
    const auto prev = previous_plain_weapon_choice(table, 0, std::nullopt, held, choice);
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->weapon, 0);
}

}  // namespace
}  // namespace tovek::present::weapon_order_test
