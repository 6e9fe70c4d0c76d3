// Combat-record checks against the definitions, build-tool cell lists and
// the jetpack list.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "net/combat_check.hpp"
#include "net/jetpack_list.hpp"
#include "net/placement_lines.hpp"

namespace tovek::net::entity_checks_test {
namespace {

using world::Cell3;
using Cells = std::vector<Cell3>;

// ---------------------------------------------------------------- lines

TEST(LineCells, WorkedLinesAndTheirReverses) {
    struct Case {
        Cell3 from, to;
        Cells cells;
    };
    const Case cases[] = {
        {{0, 0, 0}, {2, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}},
        // A tie goes to x before y, in both directions.
        {{0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}},
        {{5, -3, 7}, {5, -3, 7}, {{5, -3, 7}}},
        // Across zero on two axes: (2i+1)/n gives z (n=1) its step at 1/1,
        // x (n=2) at 1/2 and 3/2.
        {{-1, 4, 0}, {1, 4, 1}, {{-1, 4, 0}, {0, 4, 0}, {0, 4, 1}, {1, 4, 1}}},
    };
    // Each line must also walk the same cells backwards. From (1, 1, 0) to (0, 0, 0) the expected
    // list is (1,1,0), (1,0,0), (0,0,0), so seen from that end y moves first. A tie rule that
    // ignored the direction would pass through (0,1,0) instead and fail here.
    for (const Case& c : cases) {
        EXPECT_EQ(line_cells(c.from, c.to, 100), c.cells);
        Cells back(c.cells.rbegin(), c.cells.rend());
        EXPECT_EQ(line_cells(c.to, c.from, 100), back);
    }
}

TEST(LineCells, ConsecutiveCellsShareAFaceAndTheCountIsBounded) {
    const Cell3 from{3, -8, 11}, to{-9, 5, 2};  // 12 + 13 + 9 = 34 steps
    // A line has one cell more than it has steps, and the last argument limits cells, not steps:
    // 34 steps fit a limit of 35 exactly.
    const auto cells = line_cells(from, to, 35);
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 35u);
    for (std::size_t i = 1; i < cells->size(); ++i) {
        std::int64_t moved = 0;
        // Summing the moves over the three axes makes a diagonal step count 2 or 3 and a repeated
        // cell 0, so only a step through one face gives 1.
        for (int a = 0; a < 3; ++a) moved += std::llabs((*cells)[i][a] - (*cells)[i - 1][a]);
        EXPECT_EQ(moved, 1) << i;
    }
    EXPECT_FALSE(line_cells(from, to, 34));  // steps equal to the maximum count
    // A line that starts and ends in the same cell takes no steps but still covers that cell, so
    // it needs room for one.
    EXPECT_FALSE(line_cells({0, 0, 0}, {0, 0, 0}, 0));
    EXPECT_TRUE(line_cells({0, 0, 0}, {0, 0, 0}, 1));
}

TEST(LineCells, EndsAtTheEdgesOfTheCellRangeAreRefusedWithoutOverflow) {
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    // From the lowest to the highest int64 is 2^64 - 1 steps. That distance overflows a signed
    // subtraction, and its cell count of 2^64 is one more than even the largest limit allows.
    EXPECT_FALSE(line_cells({lo, 0, 0}, {hi, 0, 0}, std::numeric_limits<std::uint64_t>::max()));
    // With two such axes the sum of the steps no longer fits 64 unsigned bits either. A wrapped
    // sum would look like a smaller line and could slip under the limit.
    EXPECT_FALSE(line_cells({lo, lo, 0}, {hi, hi, 0}, std::numeric_limits<std::uint64_t>::max()));
    // The range's last cell is itself usable: a short line ending there is listed in full, without
    // stepping past the end.
    EXPECT_EQ(line_cells({hi - 1, 0, 0}, {hi, 0, 0}, 4), (Cells{{hi - 1, 0, 0}, {hi, 0, 0}}));
}

// -------------------------------------------------------------- stencils

defs::BuildStencilDef stencil(std::vector<defs::CellOffset> cells, defs::StencilRotation r) {
    defs::BuildStencilDef s;
    s.cells = std::move(cells);
    s.rotation = r;
    return s;
}

TEST(StencilCells, CardinalStencilsTurnInQuarterTurns) {
    constexpr float pi = 3.14159265358979323846f;
    // The second offset has y and z parts, so the cases show that height is untouched and both
    // horizontal axes turn. A quarter turn maps (x, y, z) to (z, y, -x): (0, 2, 3) becomes (3, 2,
    // 0), which from the anchor is (13, 22, 30).
    const auto s = stencil({{1, 0, 0}, {0, 2, 3}}, defs::StencilRotation::Cardinal);
    const Cell3 anchor{10, 20, 30};
    struct Case {
        float yaw;
        Cells cells;
    };
    const Case cases[] = {
        {0.0f, {{11, 20, 30}, {10, 22, 33}}},
        {pi / 2, {{10, 20, 29}, {13, 22, 30}}},   // (1,0,0) -> (0,0,-1)
        {-pi / 2, {{10, 20, 31}, {7, 22, 30}}},   // (1,0,0) -> (0,0,1)
        {pi, {{9, 20, 30}, {10, 22, 27}}},
        {-pi, {{9, 20, 30}, {10, 22, 27}}},
        {0.7f, {{11, 20, 30}, {10, 22, 33}}},     // rounds to no turn
        {0.8f, {{10, 20, 29}, {13, 22, 30}}},     // rounds to a quarter
    };
    // The yaw goes to the nearest quarter turn, so the switch lies at pi/4, about 0.785: 0.7 is
    // 0.45 of a quarter and stays, 0.8 is 0.51 and turns. Results are compared as lists, so the
    // cells must keep the stencil's order.
    for (const Case& c : cases) EXPECT_EQ(stencil_cells(s, anchor, c.yaw), c.cells) << c.yaw;

    // A Fixed stencil ignores a yaw that would turn a Cardinal one by a quarter.
    const auto fixed = stencil({{1, 0, 0}}, defs::StencilRotation::Fixed);
    EXPECT_EQ(stencil_cells(fixed, anchor, pi / 2), (Cells{{11, 20, 30}}));
}

TEST(StencilCells, RefusesBadShapesYawsAndOverflow) {
    const auto one = stencil({{1, 0, 0}}, defs::StencilRotation::Fixed);
    // The yaw is checked even though a Fixed stencil does not use it.
    EXPECT_FALSE(stencil_cells(one, {0, 0, 0}, std::nanf("")));
    // This lies just above pi. The float nearest to pi itself is accepted by the cardinal cases,
    // with either sign.
    EXPECT_FALSE(stencil_cells(one, {0, 0, 0}, 3.1416f));
    EXPECT_FALSE(stencil_cells(one, {0, 0, 0}, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(stencil_cells(stencil({}, defs::StencilRotation::Fixed), {0, 0, 0}, 0.0f));
    EXPECT_FALSE(stencil_cells(stencil(std::vector<defs::CellOffset>(256, {0, 1, 0}), defs::StencilRotation::Fixed),
                               {0, 0, 0}, 0.0f));
    // 255 cells is the largest stencil accepted, and the limit counts entries: these are all the
    // same offset, and repeats are not refused.
    EXPECT_TRUE(stencil_cells(stencil(std::vector<defs::CellOffset>(255, {0, 1, 0}), defs::StencilRotation::Fixed),
                              {0, 0, 0}, 0.0f));
    // The anchor fits the cell range, but adding the offset's 1 to its x would overflow.
    EXPECT_FALSE(stencil_cells(one, {std::numeric_limits<std::int64_t>::max(), 0, 0}, 0.0f));
}

// ----------------------------------------------------------- jetpack list

defs::ClientComposition composition_with_actions(std::vector<std::string> actions) {
    defs::ClientComposition c;
    defs::PublicMod m;
    m.enabled = true;
    m.metadata.id = "acme.jets/1";
    // A jetpack names its action as "mod.", the mod's id, a dot and the action's name, so "fly"
    // here is reached as "mod.acme.jets/1.fly".
    for (auto& a : actions) m.metadata.presentation.actions.push_back({a, a, std::nullopt});
    c.mods.push_back(m);
    return c;
}

defs::WeaponDef weapon(std::string id, defs::LoadoutSlot slot = defs::LoadoutSlot::Shared, std::uint8_t magazine = 10) {
    defs::WeaponDef w;
    w.id = std::move(id);
    w.loadout = slot;
    w.magazine = magazine;
    return w;
}

defs::JetpackDef jetpack(std::string action) {
    defs::JetpackDef j;
    j.action = std::move(action);
    // The combat checks below lean on these numbers: fuel up to 120, ignition up to 6, recovery up
    // to 30 and a recharge remainder below 4.
    j.acceleration = 20;
    j.max_rise_speed = 6;
    j.fuel_ticks = 120;
    j.ignition_ticks = 6;
    j.recharge_delay_ticks = 30;
    j.recharge_ticks = 4;
    j.mount.scale = 1;
    return j;
}

TEST(JetpackList, ResolvesEachJetpackInDefinitionOrder) {
    const auto comp = composition_with_actions({"mark", "fly"});
    std::vector<defs::Definition> d;
    // Having no jetpack at all is a valid, empty list, not an error.
    EXPECT_EQ(build_jetpack_list(d, comp).value(), std::vector<JetpackEntry>{});

    auto a = weapon("a"), b = weapon("b");
    a.jetpack = jetpack("mod.acme.jets/1.fly");
    b.jetpack = jetpack("mod.acme.jets/1.fly");
    b.jetpack->fuel_ticks = 90;
    // A weapon without a jetpack adds no entry, so list positions count jetpacks and not weapons:
    // "a" is entry 0 although it is the second weapon.
    d.emplace_back(defs::Box<defs::WeaponDef>(weapon("plain")));
    d.emplace_back(defs::Box<defs::WeaponDef>(a));
    d.emplace_back(defs::Box<defs::WeaponDef>(b));
    const auto list = build_jetpack_list(d, comp);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 2u);
    // "fly" is the second declared action, hence 1. Two jetpacks may share one action while
    // keeping their own values, as the differing fuel shows.
    EXPECT_EQ(list.value()[0].action_index, 1);
    EXPECT_EQ(list.value()[1].action_index, 1);
    EXPECT_EQ(list.value()[0].jetpack, *a.jetpack);
    EXPECT_EQ(list.value()[1].jetpack, *b.jetpack);

    auto c = weapon("c");
    c.jetpack = jetpack("mod.acme.jets/1.hover");
    // One jetpack whose action is not declared fails the whole list, although "a" and "b" still
    // resolve.
    d.emplace_back(defs::Box<defs::WeaponDef>(c));
    const auto bad = build_jetpack_list(d, comp);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "Invalid jetpack control");
}

// Only the first 256 declared actions have a number a jetpack can hold; a
// handle declared twice keeps its first.
TEST(JetpackList, OnlyTheFirst256ActionsAreNumbered) {
    std::vector<std::string> names;
    for (int i = 0; i < 258; ++i) names.push_back("a" + std::to_string(i));
    // The repeated name still uses up position 200. If it were dropped, later actions would move
    // down by one and "a256" would wrongly get number 255.
    names[200] = "a3";
    const auto comp = composition_with_actions(names);
    const auto list_of = [&](std::string action) {
        auto w = weapon("w");
        w.jetpack = jetpack("mod.acme.jets/1." + action);
        std::vector<defs::Definition> d;
        d.emplace_back(defs::Box<defs::WeaponDef>(w));
        return build_jetpack_list(d, comp);
    };
    EXPECT_EQ(list_of("a3").value()[0].action_index, 3);
    EXPECT_EQ(list_of("a255").value()[0].action_index, 255);
    // Past 255 the lookup has to fail. A number cut to eight bits would turn these two into 0 and
    // 1 and bind the jetpack to another action.
    EXPECT_FALSE(list_of("a256").ok());
    EXPECT_FALSE(list_of("a257").ok());
}

// ---------------------------------------------------------- combat state

// The check over these definitions with their tables.
bool checks(const sim::CombatState& c, const std::vector<defs::Definition>& d) {
    return check_combat_state(c, IndexedDefinitions(d));
}

// Teams red and blue; weapons: 0 rifle (primary, magazine 30, chambered,
// reserve 90), 1 pistol (sidearm, 12), 2 pack (shared, jetpack), 3 carbine
// (primary, 20); loadouts: 0 "assault" for red only (rifle 25/60, pistol,
// carbine, pack), 1 "open" (carbine, pistol); one resource bank of 50.
struct Match {
    std::vector<defs::Definition> d;
    Match() {
        defs::TeamDef red, blue;
        red.id = "red";
        blue.id = "blue";
        auto rifle = weapon("rifle", defs::LoadoutSlot::Primary, 30);
        rifle.reserve = 90;
        rifle.magazine_reload = defs::MagazineReload{true, 0};
        auto pack = weapon("pack");
        pack.jetpack = jetpack("mod.acme.jets/1.fly");
        defs::LoadoutDef assault, open;
        assault.id = "assault";
        assault.teams = std::vector<std::string>{"red"};
        assault.health = 100;
        assault.items = {{"rifle", 25, 60}, {"pistol", {}, {}}, {"carbine", {}, {}}, {"pack", {}, {}}};
        open.id = "open";
        open.health = 80;
        open.items = {{"carbine", {}, {}}, {"pistol", {}, {}}};
        defs::ResourceBankDef bank;
        bank.id = "bank";
        bank.capacity = 50;
        // The kinds are mixed on purpose: teams, weapons and loadouts are each numbered among
        // their own kind, in definition order. The carbine is the ninth definition but weapon 3,
        // and both loadouts name it before it is defined.
        d.emplace_back(red);
        d.emplace_back(defs::Box<defs::WeaponDef>(rifle));
        d.emplace_back(assault);
        d.emplace_back(defs::Box<defs::WeaponDef>(weapon("pistol", defs::LoadoutSlot::Sidearm, 12)));
        d.emplace_back(blue);
        d.emplace_back(defs::Box<defs::WeaponDef>(pack));
        d.emplace_back(open);
        d.emplace_back(bank);
        d.emplace_back(defs::Box<defs::WeaponDef>(weapon("carbine", defs::LoadoutSlot::Primary, 20)));
    }
};

sim::CombatState living() {
    // The 4 is the number of weapons in Match. The magazine and reserve lists need one entry per
    // weapon, so a test that adds a weapon must lengthen both.
    sim::CombatState c = sim::CombatState::initial(4);
    c.health = 100;
    c.max_health = 100;
    return c;
}

TEST(CombatCheck, WithoutALoadoutTheMagazineAndItsChamberBoundTheStock) {
    Match m;
    auto c = living();
    EXPECT_TRUE(checks(c, m.d));
    // The chamber adds one round to the magazine: 30 + 1 = 31 is the most the rifle can hold, and
    // 32 is refused.
    c.magazine[0] = 31;
    EXPECT_TRUE(checks(c, m.d));
    c.magazine[0] = 32;
    EXPECT_FALSE(checks(c, m.d));
    c.magazine[0] = 0;
    c.reserve[0] = 90;
    EXPECT_TRUE(checks(c, m.d));
    c.reserve[0] = 91;
    EXPECT_FALSE(checks(c, m.d));
    c.reserve[0] = 0;
    c.reserve[1] = 1;  // the pistol has no reserve
    EXPECT_FALSE(checks(c, m.d));
}

TEST(CombatCheck, ALoadoutSetsTheLimitsAndOnlyTheChosenPrimaryMayHoldRounds) {
    Match m;
    auto c = living();
    // The choice holds the loadout's number, then the weapon number of its primary, not a position
    // in the loadout's item list.
    c.loadout = sim::LoadoutChoice{0, 0};  // assault with the rifle
    c.magazine = {25, 12, 0, 0};
    c.reserve = {60, 0, 0, 0};
    EXPECT_TRUE(checks(c, m.d));
    // The loadout's 25 replaces the bound of 31 that holds without a loadout, so 26 is refused
    // although the rifle could take it. Items without their own numbers use the weapon's: the
    // pistol's 12 passed above.
    c.magazine[0] = 26;
    EXPECT_FALSE(checks(c, m.d));
    c.magazine[0] = 25;
    c.magazine[3] = 1;  // the carbine is listed but not the chosen primary
    EXPECT_FALSE(checks(c, m.d));
    c.magazine[3] = 0;
    c.max_health = 101;
    c.health = 100;
    EXPECT_FALSE(checks(c, m.d));  // above the loadout's health

    // "open" does not list the rifle: nothing may be held in it.
    c = living();
    c.max_health = 80;
    c.health = 80;
    c.loadout = sim::LoadoutChoice{1, 3};
    c.magazine = {1, 0, 0, 20};
    EXPECT_FALSE(checks(c, m.d));
    c.magazine[0] = 0;
    EXPECT_TRUE(checks(c, m.d));
    // Weapon 0 is a primary, but "open" does not contain it; the next choice is in "open" but in
    // the wrong slot. A chosen primary has to meet both conditions.
    c.loadout = sim::LoadoutChoice{1, 0};  // a primary the loadout does not list
    EXPECT_FALSE(checks(c, m.d));
    c.loadout = sim::LoadoutChoice{1, 1};  // a sidearm as the primary
    EXPECT_FALSE(checks(c, m.d));
    c.loadout = sim::LoadoutChoice{2, 3};  // no third loadout
    EXPECT_FALSE(checks(c, m.d));
}

TEST(CombatCheck, ALoadoutClosedToTheTeamIsHeldOnlyByTheDead) {
    Match m;
    auto c = living();
    c.team = 1;  // blue; "assault" is red only
    c.loadout = sim::LoadoutChoice{0, 0};
    EXPECT_FALSE(checks(c, m.d));
    c.health = 0;
    EXPECT_TRUE(checks(c, m.d));
    // The next choice is always checked against the team to come.
    c.next_loadout = sim::LoadoutChoice{0, 0};
    // With no next team set, the current one counts as the team to come, and blue may not use
    // "assault". Being dead excuses only the loadout already held.
    EXPECT_FALSE(checks(c, m.d));
    c.next_team = 0;
    EXPECT_TRUE(checks(c, m.d));
    c.next_team = 2;
    EXPECT_FALSE(checks(c, m.d));
    c.next_team.reset();
    c.next_loadout.reset();
    // An unknown team is refused even for the dead: only 0 and 1 are defined.
    c.team = 2;
    EXPECT_FALSE(checks(c, m.d));
}

TEST(CombatCheck, TheJetpackFollowsItsEnableWordAndDefinition) {
    Match m;
    auto c = living();
    c.life = 0;
    // The values are fuel, ignition, recovery, recharge remainder, weapon number and whether the
    // jetpack is active.
    c.action = sim::JetpackState{0, 0, 0, 0, 2, true};
    EXPECT_FALSE(checks(c, m.d));  // disabled but in use
    c.action.reset();
    EXPECT_TRUE(checks(c, m.d));

    c.life = 1;
    EXPECT_FALSE(checks(c, m.d));  // enabled with a jetpack weapon, none held
    // Fuel and recovery sit at their limits, and the remainder of 3 is the highest below the
    // recharge of 4.
    c.action = sim::JetpackState{120, 0, 30, 3, 2, false};
    EXPECT_TRUE(checks(c, m.d));
    struct Bad {
        const char* what;
        sim::JetpackState s;
    };
    const Bad bad[] = {
        {"fuel over", {121, 0, 30, 3, 2, false}},
        {"ignition over", {0, 7, 0, 0, 2, false}},
        {"recovery over", {0, 0, 31, 0, 2, false}},
        {"remainder not below recharge", {0, 0, 0, 4, 2, false}},
        {"another weapon", {0, 0, 0, 0, 1, false}},
        {"active, ignition short", {0, 5, 30, 0, 2, true}},
        {"active, recovery short", {0, 6, 29, 0, 2, true}},
    };
    for (const Bad& b : bad) {
        c.action = b.s;
        EXPECT_FALSE(checks(c, m.d)) << b.what;
    }
    // An active jetpack needs ignition and recovery at exactly their full values, 6 and 30. Fuel
    // may already be 0.
    c.action = sim::JetpackState{0, 6, 30, 0, 2, true};
    EXPECT_TRUE(checks(c, m.d));
    {
        Match broken;
        // Definition 5 is the pack. The edit is made in a Match of its own, so the checks that
        // follow still see a usable jetpack.
        auto& pack = *std::get<defs::Box<defs::WeaponDef>>(broken.d[5]);
        pack.jetpack->mount.scale = 0;  // a definition the simulation cannot use
        EXPECT_FALSE(checks(c, broken.d));
    }

    // A second jetpack weapon leaves the held one ambiguous.
    auto second = weapon("second");
    second.jetpack = jetpack("mod.acme.jets/1.fly");
    m.d.emplace_back(defs::Box<defs::WeaponDef>(second));
    // Five weapons need five stock entries. Without these two lines the state would be refused for
    // its list lengths and the ambiguity would not be tested.
    c.magazine.push_back(0);
    c.reserve.push_back(0);
    EXPECT_FALSE(checks(c, m.d));
    // Unless a loadout leaves it out ("open" lists neither: no jetpack).
    c.loadout = sim::LoadoutChoice{1, 3};
    // "open" allows only 80 health, so both values drop to leave the jetpack as the sole reason
    // for the next refusal.
    c.max_health = 80;
    c.health = 80;
    EXPECT_FALSE(checks(c, m.d));
    c.action.reset();
    EXPECT_TRUE(checks(c, m.d));
}

TEST(CombatCheck, ResourcesCountsAndTheSimulationsOwnRangesAreChecked) {
    Match m;
    auto c = living();
    c.cargo = 50;
    EXPECT_TRUE(checks(c, m.d));
    c.cargo = 51;
    EXPECT_FALSE(checks(c, m.d));
    c.cargo = 0;
    // Four weapons are numbered 0 to 3, so 4 is the first number out of range.
    c.weapon = 4;
    EXPECT_FALSE(checks(c, m.d));
    c.weapon = 3;
    c.magazine.pop_back();
    c.reserve.pop_back();
    EXPECT_FALSE(checks(c, m.d));  // one stock entry short
    c = living();
    c.reserve.pop_back();
    EXPECT_FALSE(checks(c, m.d));  // reserve list of another length
    c = living();
    c.health = 101;
    EXPECT_FALSE(checks(c, m.d));

    // Without a resource bank any resources are refused.
    std::vector<defs::Definition> no_bank;
    // Leaving out the bank does not shift any weapon, team or loadout number, so the same state
    // stays valid until it holds cargo.
    for (auto& d : m.d)
        if (!defs::payload_if<defs::ResourceBankDef>(d)) no_bank.push_back(d);
    c = living();
    EXPECT_TRUE(checks(c, no_bank));
    c.cargo = 1;
    EXPECT_FALSE(checks(c, no_bank));
    // With no definitions at all, a state with four stock entries matches nothing and is refused.
    EXPECT_FALSE(check_combat_state(living(), {}));
}

}  // namespace
}  // namespace tovek::net::entity_checks_test
