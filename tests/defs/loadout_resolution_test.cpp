/*
 * Checks how loadouts are validated on their own and then resolved against the teams and weapons
 * of a definition list. The failure tests share one pattern: take a fixture that passes, change
 * it, and compare the exact error text, where an empty string means success. The resolution tests
 * give a whole list to validate_loadouts and look at the indices it puts in place of ids; the
 * limit tests grow such a list to the last accepted size and then by one. The last test covers the
 * mapping from key names to field positions.
 */
#include "defs/loadout_resolution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "definition_fixtures.hpp"

namespace tovek::defs::loadout_resolution_test {
namespace {

using namespace fixtures;

// Folds success and failure into one string, so a table can expect either with a single
// comparison, and an unexpected error shows its text in the test output.
template <class T>
std::string message_of(const core::Result<T>& r) {
    return r.ok() ? std::string() : r.error().message();
}

// Searches the list and returns a reference into it, so a change made through it edits the list
// itself. The reference is lost when the vector reallocates, so look the loadout up again after a
// push_back. An unknown id throws, which fails the test without a null check in the caller.
LoadoutDef& loadout_named(std::vector<Definition>& list, std::string_view id) {
    for (Definition& d : list) {
        auto* l = std::get_if<LoadoutDef>(&d);
        if (l && l->id == id) return *l;
    }
    throw std::logic_error("no such loadout");
}

// Weapons sit in the variant inside a Box, so this takes one more dereference than loadout_named.
// The same limit on the life of the reference applies.
WeaponDef& weapon_named(std::vector<Definition>& list, std::string_view id) {
    for (Definition& d : list) {
        auto* w = std::get_if<Box<WeaponDef>>(&d);
        if (w && (*w)->id == id) return **w;
    }
    throw std::logic_error("no such weapon");
}

TEST(Loadouts, RecordCheck) {
    const LoadoutDef base = first_of<LoadoutDef>();
    const std::string kTeams = "invalid loadout teams";
    const std::string kRecord = "invalid loadout identity, health, speed or equipment";
    struct Case {
        const char* what;
        std::function<void(LoadoutDef&)> change;
        std::string message;
    };
    std::vector<LoadoutItem> many;
    // The ids w0 to w255 all differ, so the 256-item case is refused for its count and not for a
    // repeated weapon. No such weapons need to exist, since the record check sees just the
    // loadout.
    for (int i = 0; i < 256; ++i) many.push_back(LoadoutItem{"w" + std::to_string(i), {}, {}});
    // The speed rows cover the float edge cases: -0.0f is not less than zero and passes, while NaN
    // has to be refused although every ordered comparison with it is false.
    const Case cases[] = {
        {"as given", [](LoadoutDef&) {}, ""},
        {"empty teams", [](LoadoutDef& l) { l.teams = std::vector<std::string>{}; }, kTeams},
        {"no teams", [](LoadoutDef& l) { l.teams.reset(); }, ""},
        {"repeated team", [](LoadoutDef& l) { l.teams = std::vector<std::string>{"red", "red"}; }, kTeams},
        {"team not an id", [](LoadoutDef& l) { l.teams = std::vector<std::string>{"Red"}; }, kTeams},
        // Teams are checked before the identity.
        {"bad teams and id", [](LoadoutDef& l) { l.teams = std::vector<std::string>{}; l.id = "X"; }, kTeams},
        {"bad id", [](LoadoutDef& l) { l.id = "X"; }, kRecord},
        {"bad label", [](LoadoutDef& l) { l.label = ""; }, kRecord},
        {"health 0", [](LoadoutDef& l) { l.health = 0; }, kRecord},
        {"health 1", [](LoadoutDef& l) { l.health = 1; }, ""},
        {"speed -0", [](LoadoutDef& l) { l.speed_multiplier = -0.0f; }, ""},
        {"speed -0.5", [](LoadoutDef& l) { l.speed_multiplier = -0.5f; }, kRecord},
        {"speed NaN", [](LoadoutDef& l) { l.speed_multiplier = NAN; }, kRecord},
        {"speed infinite", [](LoadoutDef& l) { l.speed_multiplier = INFINITY; }, kRecord},
        {"no items", [](LoadoutDef& l) { l.items.clear(); }, kRecord},
        {"255 items", [&](LoadoutDef& l) { l.items.assign(many.begin(), many.begin() + 255); }, ""},
        {"256 items", [&](LoadoutDef& l) { l.items = many; }, kRecord},
        {"same weapon twice", [](LoadoutDef& l) { l.items.push_back(l.items[0]); }, kRecord},
        {"weapon not an id", [](LoadoutDef& l) { l.items[0].weapon = "Rifle"; }, kRecord},
    };
    for (const Case& c : cases) {
        LoadoutDef l = base;
        c.change(l);
        EXPECT_EQ(message_of(l.is_valid()), c.message) << c.what;
    }
}

TEST(Loadouts, ResolvesInListOrder) {
    const auto list = composition();
    const auto resolved = validate_loadouts(list);
    ASSERT_TRUE(resolved.ok()) << message_of(resolved);
    ASSERT_EQ(resolved->size(), 2u);
    const ResolvedLoadout& soldier = (*resolved)[0];
    EXPECT_EQ(soldier.id, "soldier");
    EXPECT_EQ(soldier.teams, (std::vector<std::uint16_t>{0, 1}));  // "red", "blue" sorted by index
    EXPECT_EQ(soldier.jetpack, std::optional<std::uint16_t>(15));
    // rifle: stock 31 (chambered 30), reserve 60 of 90; spade: unlimited reserve.
    const std::vector<ResolvedLoadoutItem> items = {
        {1, 60, 0, 1, 31}, {0, 0, 2, 0, 0}, {1, 0, 4, 0, 2}, {1, 0, 15, 0, 0}};
    // The third value of an item is the weapon's index: 0 for the rifle and 15 for the jetpack,
    // the same number that soldier.jetpack holds.
    EXPECT_EQ(soldier.items, items);
    const ResolvedLoadout& sniper = (*resolved)[1];
    EXPECT_FALSE(sniper.teams.has_value());
    EXPECT_FALSE(sniper.jetpack.has_value());
    EXPECT_EQ(sniper.items[0], (ResolvedLoadoutItem{1, 20, 1, 1, 5}));

    // The second argument is the weapon being chosen and the third the one selected now. Both are
    // weapon indices, not positions in items: 4 is the soldier's third item.
    EXPECT_TRUE(loadout_allows_choice(soldier, 0, 0));   // the selected primary itself
    EXPECT_TRUE(loadout_allows_choice(soldier, 4, 0));   // a throwable while the rifle is held
    EXPECT_FALSE(loadout_allows_choice(soldier, 4, 2));  // a sidearm is held
    EXPECT_FALSE(loadout_allows_choice(soldier, 1, 0));  // not carried

    // While one primary weapon is held, another primary is no choice.
    ResolvedLoadout two_primaries;
    // A resolved loadout can be built by hand here because the check takes no definition list,
    // just the record and two indices.
    two_primaries.items = {{0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}};
    EXPECT_FALSE(loadout_allows_choice(two_primaries, 1, 0));
    EXPECT_TRUE(loadout_allows_choice(two_primaries, 1, 1));
}

TEST(Loadouts, ResolutionFailures) {
    struct Case {
        const char* what;
        std::function<void(std::vector<Definition>&)> change;
        std::string message;
    };
    // The chambered round raises the rifle's limit from 30 to 31, so a stock of 32 is refused,
    // while the marksman's limit stays at its 5. With a magazine of 255 a stock of 255 passes,
    // which a limit wrapped round to 0 would refuse. Removing the sniper's first item must leave
    // another one behind, or the record check would answer first with its own message.
    const Case cases[] = {
        {"unknown team", [](auto& l) { loadout_named(l, "soldier").teams->push_back("green"); },
         "loadout soldier references missing team green"},
        {"unknown weapon", [](auto& l) { loadout_named(l, "sniper").items.push_back({"bow", {}, {}}); },
         "loadout sniper references missing weapon bow"},
        {"two jetpacks",
         [](auto& l) {
             // The copy needs its own id, or the repeated weapon would be reported before the
             // second jetpack. It joins the list before the loadout is looked up, since the
             // push_back may move the list's elements.
             WeaponDef second = jetpack();
             second.id = "jetpack2";
             l.push_back(Box<WeaponDef>(second));
             loadout_named(l, "soldier").items.push_back({"jetpack2", {}, {}});
         },
         "loadout soldier carries multiple jetpacks"},
        {"stock 32 of chambered 30", [](auto& l) { loadout_named(l, "soldier").items[0].stock = 32; },
         "loadout soldier stock exceeds weapon rifle capacity"},
        {"stock 6 of 5", [](auto& l) { loadout_named(l, "sniper").items[0].stock = 6; },
         "loadout sniper stock exceeds weapon marksman capacity"},
        {"chambered 255 stays 255",
         [](auto& l) {
             // Both values are raised together: with the magazine left at 30, a stock of 255 would
             // be over the limit.
             weapon_named(l, "rifle").magazine = 255;
             loadout_named(l, "soldier").items[0].stock = 255;
         },
         ""},
        {"reserve above weapon's", [](auto& l) { loadout_named(l, "soldier").items[0].reserve = 91; },
         "loadout soldier reserve exceeds finite weapon rifle capacity"},
        {"reserve equal to weapon's", [](auto& l) { loadout_named(l, "soldier").items[0].reserve = 90; }, ""},
        {"reserve for unlimited weapon", [](auto& l) { loadout_named(l, "soldier").items[1].reserve = 10; },
         "loadout soldier reserve exceeds finite weapon spade capacity"},
        {"no primary", [](auto& l) { loadout_named(l, "sniper").items.erase(loadout_named(l, "sniper").items.begin()); },
         "loadout sniper requires a primary weapon"},
        {"record check first", [](auto& l) { loadout_named(l, "sniper").health = 0; },
         "invalid loadout identity, health, speed or equipment"},
        {"repeated loadout", [](auto& l) { l.push_back(loadout_named(l, "sniper")); },
         "duplicate loadout or profile count exceeds representation"},
        {"repeated team", [](auto& l) { l.push_back(TeamDef{"red", "Again", {}}); }, "invalid loadout team registry"},
        {"repeated weapon", [](auto& l) { l.push_back(Box<WeaponDef>(rifle())); }, "invalid loadout weapon registry"},
    };
    for (const Case& c : cases) {
        // A fresh list for each case keeps one change from reaching the next.
        auto list = composition();
        c.change(list);
        EXPECT_EQ(message_of(validate_loadouts(list)), c.message) << c.what;
    }
}

TEST(Loadouts, RegistryLimits) {
    std::vector<Definition> list;
    for (int i = 0; i < 255; ++i) {
        // Distinct ids w0 to w254 give 255 accepted weapons. The 256th is refused with the same
        // message as a repeated id, so its id must be new for the count to be what is tested.
        WeaponDef w = spade();
        w.id = "w" + std::to_string(i);
        list.push_back(Box<WeaponDef>(std::move(w)));
    }
    // A list without loadouts is valid, which lets the weapon and team limits be tested alone.
    EXPECT_TRUE(validate_loadouts(list).ok());
    WeaponDef extra = spade();
    extra.id = "extra";
    list.push_back(Box<WeaponDef>(extra));
    EXPECT_EQ(message_of(validate_loadouts(list)), "invalid loadout weapon registry");

    std::vector<Definition> teams;
    // Resolved teams are 16-bit indices, so 65536 teams use 0 to 65535 and one more has no index
    // left.
    for (int i = 0; i < 65536; ++i) teams.push_back(TeamDef{"t" + std::to_string(i), "T", {}});
    EXPECT_TRUE(validate_loadouts(teams).ok());
    teams.push_back(TeamDef{"last", "T", {}});
    EXPECT_EQ(message_of(validate_loadouts(teams)), "loadout team count exceeds representation");

    // Loadouts are numbered in 16 bits: 65535 resolve, one more is refused.
    std::vector<Definition> loadouts = {Box<WeaponDef>(rifle())};
    // The loadouts share one rifle, which keeps the weapon count far from its own limit of 255.
    // The loadout limit is one lower than that for teams.
    for (int i = 0; i < 65535; ++i) {
        loadouts.push_back(LoadoutDef{"l" + std::to_string(i), "L", std::nullopt, 100, 0, 1, {{"rifle", {}, {}}}});
    }
    const auto all = validate_loadouts(loadouts);
    ASSERT_TRUE(all.ok()) << message_of(all);
    EXPECT_EQ(all->size(), 65535u);
    loadouts.push_back(LoadoutDef{"last", "L", std::nullopt, 100, 0, 1, {{"rifle", {}, {}}}});
    EXPECT_EQ(message_of(validate_loadouts(loadouts)), "duplicate loadout or profile count exceeds representation");
}

}  // namespace
}  // namespace tovek::defs::loadout_resolution_test

namespace tovek::defs::loadout_resolution_test {
namespace {

TEST(Loadouts, FieldMatchers) {
    EXPECT_EQ(*LoadoutDef::visit_field_str("id"), 0u);
    EXPECT_EQ(*LoadoutDef::visit_field_str("items"), 6u);
    const std::uint8_t bytes[] = {'b', 'l', 'o', 'c', 'k', 's'};
    EXPECT_EQ(*LoadoutDef::visit_field_bytes(bytes), 4u);
    EXPECT_EQ(*LoadoutItem::visit_field_str("reserve"), 2u);
    // Matching is exact and case-sensitive, and the error lists the accepted names in field order,
    // so renaming or reordering fields changes this text.
    const auto unknown = LoadoutItem::visit_field_str("Weapon");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "unknown field `Weapon`, expected one of `weapon`, `stock`, `reserve`");
    EXPECT_FALSE(LoadoutDef::visit_field_str("team").ok());
}

}  // namespace
}  // namespace tovek::defs::loadout_resolution_test
