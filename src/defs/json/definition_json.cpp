#include "defs/json/definition_json.hpp"

#include "defs/json/definition_content.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

// Reads alternative I of the definition with Read; boxed kinds are read into
// their box.
template <std::size_t I, auto Read>
json::JsonStatus kind(const json::BufferedRest& rest, void* out) {
    auto& alternative = static_cast<Definition*>(out)->template emplace<I>();
    if constexpr (requires { *alternative; }) {
        return Read(rest, *alternative);
    } else {
        return Read(rest, alternative);
    }
}

constexpr json::VariantDesc kKinds[] = {
    {"control_point", &kind<0, &read_control_point_def_content>},
    {"map_supply", &kind<1, &read_map_supply_def_content>},
    {"resource_bank", &kind<2, &read_resource_bank_def_content>},
    {"damageable_target", &kind<3, &read_damageable_target_def_content>},
    {"environment", &kind<4, &read_environment_def_content>},
    {"team", &kind<5, &read_team_def_content>},
    {"weapon", &kind<6, &read_weapon_def_content>},
    {"loadout", &kind<7, &read_loadout_def_content>},
    {"movement", &kind<8, &read_movement_def_content>},
    {"terrain", &kind<9, &read_terrain_def_content>},
    {"humanoid", &kind<10, &read_humanoid_def_content>},
    {"navigation", &kind<11, &read_navigation_content>},
    {"damage_policy", &kind<12, &read_damage_policy_content>},
    {"named", &kind<13, &read_definition_named_content>},
};
static_assert(std::size(kKinds) == std::variant_size_v<Definition>);
constexpr json::TaggedOf<Definition> kDefinition{{"Definition", "kind", kKinds}};

}  // namespace

json::JsonStatus DefinitionForm::read(json::Cursor& c, Definition& out) {
    return json::read_tagged(c, kDefinition, &out);
}
json::JsonStatus DefinitionForm::read(json::BufferedRef v, Definition& out) {
    return json::read_tagged(v, kDefinition, &out);
}

json::JsonResult<Definition> read_definition_json(json::Cursor& c) { return json::read_value<DefinitionForm>(c); }

json::JsonResult<Definition> read_definition_document(std::string_view text) {
    return json::read_document<DefinitionForm>(text);
}

}  // namespace tovek::defs
