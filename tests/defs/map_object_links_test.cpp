/*
 * Checks the links between map objects and the rest of a definition list: target teams, resource
 * banks, supplies that need loadouts, and control points that name each other. Each case edits a
 * fresh composition and expects the first error of cross_check, which runs the separate checks in
 * a fixed order. A second test looks at the table that turns link ids into indices, and at its
 * size limit.
 */
#include "defs/map_object_links.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "definition_fixtures.hpp"

namespace tovek::defs::map_object_links_test {
namespace {

using namespace fixtures;

template <class T>
std::string message_of(const core::Result<T>& r) {
    return r.ok() ? std::string() : r.error().message();
}

// The cross-checks in the order the composition runs them.
std::string cross_check(const std::vector<Definition>& list, std::size_t loadouts) {
    // The braces evaluate all three checks before the loop starts, and the loop then reports the
    // first failure in this order. Reordering them changes the message for a list that breaks
    // several rules.
    for (auto status : {check_target_teams(list), check_resource_banks(list), check_supply_loadouts(list, loadouts)}) {
        if (!status.ok()) return status.error().message();
    }
    // The table is built last, so an unknown link is reported when the other checks have passed.
    return message_of(build_control_point_table(list));
}

// T cannot be deduced from the arguments, so callers name the definition type to remove.
template <class T>
void erase_all(std::vector<Definition>& list) {
    std::erase_if(list, [](const Definition& d) { return std::holds_alternative<T>(d); });
}

TEST(MapObjectLinks, CrossChecks) {
    struct Case {
        const char* what;
        std::function<void(std::vector<Definition>&)> change;
        std::size_t loadouts;
        std::string message;
    };
    // The target named core is reached by position, so composition() has to keep it second to
    // last. The loadout count is passed in separately, and one is enough for ammo supplies.
    const Case cases[] = {
        {"as given", [](auto&) {}, 2, ""},
        {"unknown team", [](auto& l) { std::get<DamageableTargetDef>(l[l.size() - 2]).team = "green"; }, 2,
         "damageable target core references unknown team green"},
        {"team later in the list", [](auto& l) { l.push_back(TeamDef{"green", "Green", {}}); 
                                                 // The pushed team has moved core from second to last
                                                 // to third from last. The team now stands after the
                                                 // target, which shows that references may point
                                                 // forward in the list.
                                                 std::get<DamageableTargetDef>(l[l.size() - 3]).team = "green"; }, 2, ""},
        {"no teams at all", [](auto& l) { erase_all<TeamDef>(l); }, 2,
         "damageable target core references unknown team red"},
        {"named resource policy", [](auto& l) { l.push_back(NamedDef{"game.resources", "gold", "Gold"}); }, 2,
         "resource policy requires a typed resource bank definition"},
        {"two banks", [](auto& l) { l.push_back(ResourceBankDef{"bank2", "Bank", 1, 1}); }, 2,
         "multiple resource bank definitions"},
        {"no bank", [](auto& l) { erase_all<ResourceBankDef>(l); }, 2,
         "resource map supplies require a resource bank definition"},
        {"ammo without loadouts", [](auto&) {}, 0, "ammo and block map supplies require complete loadout profiles"},
        {"ammo with one loadout", [](auto&) {}, 1, ""},
        {"health without loadouts",
         [](auto& l) {
             for (Definition& d : l) {
                 // Swapping the payload keeps the supplies in the list but takes away their need
                 // for loadouts, so a count of 0 is accepted.
                 if (auto* s = std::get_if<MapSupplyDef>(&d); s && std::holds_alternative<AmmoPayload>(s->payload)) {
                     s->payload = HealthPayload{10};
                 }
             }
         },
         0, ""},
        {"unknown link",
         [](auto& l) {
             for (Definition& d : l) {
                 if (auto* p = std::get_if<ControlPointDef>(&d); p && p->id == "bravo") p->links.push_back("charlie");
             }
         },
         2, "control point bravo links to unknown point charlie"},
    };
    for (const Case& c : cases) {
        auto list = composition();
        c.change(list);
        EXPECT_EQ(cross_check(list, c.loadouts), c.message) << c.what;
    }
}

TEST(MapObjectLinks, ControlPointTable) {
    const auto list = composition();
    const auto table = build_control_point_table(list);
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[0].point->id, "alpha");
    // The two points name each other, and each id becomes a position in the table: alpha at 0
    // links to 1, bravo at 1 links to 0.
    EXPECT_EQ((*table)[0].links, std::vector<std::uint16_t>{1});
    EXPECT_EQ((*table)[1].links, std::vector<std::uint16_t>{0});

    std::vector<Definition> many;
    // The points have no links, so just their number matters: 65535 fit and the next one is
    // refused.
    for (int i = 0; i < 65535; ++i) many.push_back(ControlPointDef{"p" + std::to_string(i), "P", RelativeSite{}, 0, 1, 1, {}});
    EXPECT_TRUE(build_control_point_table(many).ok());
    many.push_back(ControlPointDef{"last", "P", RelativeSite{}, 0, 1, 1, {}});
    EXPECT_EQ(message_of(build_control_point_table(many)), "control-point count exceeds wire representation");
}

}  // namespace
}  // namespace tovek::defs::map_object_links_test
