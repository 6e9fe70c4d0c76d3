// Every definition kind read from its array form (the kind first, then each
// key's value in the kind's declaration order) equals the one read from its
// canonical object, and writes back to the same canonical text.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../definition_fixtures.hpp"
#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/json_value.hpp"

namespace tovek::defs {
namespace {

// The keys of each kind in declaration order, as the kinds' tables give them.
const std::map<std::string, std::string> kKeys = {
    {"control_point", "id label site search_radius radius height links"},
    {"map_supply", "id label position model collection_radius payload replenish_ticks"},
    {"resource_bank", "id label capacity deposit_radius"},
    {"damageable_target", "id label position team model max_health"},
    {"environment", "id label relative weather"},
    {"team", "id label color"},
    {"weapon",
     "id label mechanism damage interval magazine reserve reload interrupt_reload pellets range automatic loadout "
     "loadout_selectable draw_ticks primary secondary stencil colorize sprint_blocks_use view held aim "
     "secondary_charge secondary_excavation_radius use_animation prime_animation ballistics hit_damage handling "
     "projectile throwing launcher surface_charge mine emplacement smoke blast_cover firearm flight "
     "magazine_reload treatment repair supply shield recon jetpack"},
    {"loadout", "id label teams health blocks speed_multiplier items"},
    {"movement", "id label motion"},
    {"terrain", "id label collapse_unsupported"},
    {"humanoid", "id label head torso arms legs foot_height"},
    {"navigation",
     "id label share_with_team range sight_angle hold_ticks fade_ticks enemy_players enemy_anchors enemy_markers "
     "anchor_label marker_label"},
    {"damage_policy", "id label teammate_damage self_damage"},
    {"named", "system id label"},
};

// The array form of a canonical definition object. A key the canonical text
// leaves out is an optional one, given as null.
std::string array_form(const std::string& canonical) {
    auto b = json::buffer_document(canonical);
    EXPECT_TRUE(b.ok());
    if (!b.ok()) return {};
    std::map<std::string, std::string> members;
    std::string kind;
    for (const json::BufferedMember m : b->root().members()) {
        if (m.key == "kind") {
            kind = std::string(m.value.string());
            continue;
        }
        auto v = json::to_json_value(m.value);
        EXPECT_TRUE(v.ok());
        std::string text;
        json::Sink sink = json::Sink::into(text);
        json::Writer w(sink);
        json::write_json_value(w, *v);
        members[std::string(m.key)] = text;
    }
    std::string out = "[\"" + kind + "\"";
    std::istringstream keys(kKeys.at(kind));
    std::size_t used = 0;
    for (std::string k; keys >> k;) {
        auto it = members.find(k);
        out += "," + (it == members.end() ? std::string("null") : it->second);
        used += it != members.end();
    }
    EXPECT_EQ(used, members.size()) << "a member outside the key table: " << canonical;
    return out + "]";
}

TEST(ArrayForm, EveryKindReadsAsItsObject) {
    std::vector<Definition> all = fixtures::composition();
    for (const WeaponDef& w : fixtures::all_weapons()) all.emplace_back(Box<WeaponDef>(w));
    all.emplace_back(Box<EnvironmentDef>(EnvironmentDef{"env", "Env", true, fixtures::rich_weather()}));
    std::map<std::string, int> kinds;
    for (const Definition& d : all) {
        const std::string canonical = canonical_json_text(d);
        const std::string array = array_form(canonical);
        auto r = read_definition_document(array);
        ASSERT_TRUE(r.ok()) << array << ": " << r.error().to_string();
        EXPECT_EQ(*r, d) << array;
        EXPECT_EQ(canonical_json_text(*r), canonical);
        ++kinds[std::string(kind_name(d))];
    }
    EXPECT_EQ(kinds.size(), kKeys.size());
}

}  // namespace
}  // namespace tovek::defs
