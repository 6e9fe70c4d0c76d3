/*
 * Times the checks on a whole large composition, on a single rifle, and the expansion of role
 * patterns over that composition. The composition benchmark runs its checks as a chain, in which
 * the loadout result feeds the supply check and three passes fill one role table. The lists are
 * built before the timed loops, so only checks and expansion count.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "definition_fixtures.hpp"
#include "defs/content_roles.hpp"
#include "defs/definition_validation.hpp"
#include "defs/loadout_resolution.hpp"
#include "defs/map_object_links.hpp"

namespace {

using namespace tovek::defs;

// 255 weapons (the sixteen fixture weapons renamed in turn), 254 teams, and
// one loadout per team carrying the team's rifle and a few tools.
std::vector<Definition> large_composition() {
    std::vector<Definition> list;
    for (int t = 0; t < 254; ++t) {
        list.push_back(TeamDef{"team" + std::to_string(t), "Team " + std::to_string(t), {}});
    }
    const auto weapons = fixtures::all_weapons();
    for (int i = 0; i < 255; ++i) {
        // The fixture weapons repeat in turn, so with sixteen of them weapon 16 is the first one
        // again; its number, added to the id and to each part's model name, tells the copies
        // apart.
        WeaponDef w = weapons[i % weapons.size()];
        w.id += std::to_string(i);
        for (ViewPart& p : w.view.parts) p.model += std::to_string(i);
        list.push_back(Box<WeaponDef>(std::move(w)));
    }
    for (int t = 0; t < 254; ++t) {
        LoadoutDef l;
        l.id = "loadout" + std::to_string(t);
        l.label = "Loadout";
        l.teams = std::vector<std::string>{"team" + std::to_string(t)};
        // Integer division rounds t down to a multiple of 16: team 37 gets rifle32, team 253 gets
        // rifle240. These ids exist only while the fixture list has sixteen weapons with the rifle
        // first, the spade at index 2 and the grenade at index 4.
        l.items = {LoadoutItem{"rifle" + std::to_string(t / 16 * 16), {}, {}}, LoadoutItem{"spade2", {}, {}},
                   LoadoutItem{"grenade4", {}, {}}};
        list.push_back(std::move(l));
    }
    for (const Definition& d : fixtures::composition()) {
        // Weapons are stored boxed, so they are looked for with payload_if rather than as a plain
        // alternative.
        if (!std::holds_alternative<TeamDef>(d) && !payload_if<WeaponDef>(d) && !std::holds_alternative<LoadoutDef>(d)) {
            list.push_back(d);
        }
    }
    list.push_back(TeamDef{"red", "Red", {}});
    return list;
}

void BM_ValidateComposition_255Weapons254Teams(benchmark::State& state) {
    const auto list = large_composition();
    for (auto _ : state) {
        // Once this is false the later checks in the chain are skipped, so a failed pass does less
        // work and its time is no measure.
        bool ok = true;
        for (const Definition& d : list) ok = ok && validate_definition(d).ok();
        ok = ok && check_target_teams(list).ok() && check_resource_banks(list).ok();
        // Kept in a variable because the supply check needs the number of loadouts; loadouts.ok()
        // has to stand before that read.
        auto loadouts = validate_loadouts(list);
        ok = ok && loadouts.ok() && check_supply_loadouts(list, loadouts->size()).ok();
        ok = ok && build_control_point_table(list).ok();
        AssetRoleTable roles;
        ok = ok && add_weapon_model_roles(roles, list).ok() && add_supply_model_roles(roles, list).ok() &&
             add_target_model_roles(roles, list).ok();
        if (!ok) state.SkipWithError("composition refused");
        benchmark::DoNotOptimize(roles);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_ValidateComposition_255Weapons254Teams)->Unit(benchmark::kMicrosecond);

void BM_ValidateWeapon_Rifle(benchmark::State& state) {
    const Definition d = Box<WeaponDef>(fixtures::rifle());
    for (auto _ : state) benchmark::DoNotOptimize(validate_definition(d).ok());
}
BENCHMARK(BM_ValidateWeapon_Rifle);

// Expanding many patterns over a large list through the role index visits
// only the matching definitions.
void BM_ExpandPatterns_Indexed(benchmark::State& state) {
    const auto list = large_composition();
    // Built once before timing, so the figure covers the expansion alone.
    const RoleIndex index(list);
    std::vector<RolePattern> patterns;
    for (int i = 0; i < 1000; ++i) {
        patterns.push_back(RolePattern{"p" + std::to_string(i) + ".{id}", "game.nothing" + std::to_string(i), {}});
    }
    patterns.push_back(RolePattern{"weapon.{id}.model", "game.weapons", WeaponClass::Firearm});
    for (auto _ : state) {
        std::size_t n = 0;
        for (const RolePattern& p : patterns) n += expand_role_pattern(p, list, index).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ExpandPatterns_Indexed)->Unit(benchmark::kMicrosecond);

}  // namespace
