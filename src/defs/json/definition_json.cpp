/*
 * Turns a tagged JSON object into one alternative of the Definition variant. json::read_tagged
 * finds the tag and looks it up in kKinds, whose row supplies a function for buffered members and
 * one for text that follows the tag. Both functions first make the alternative inside the caller's
 * Definition and then let the payload's own reader fill it in place. The table works through void
 * pointers, so the index in each row is what ties a tag to its type.
 */
#include "defs/json/definition_json.hpp"

#include <cstddef>
#include <string_view>
#include <variant>

#include "defs/json/definition_content.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

// Makes alternative I of the definition. A boxed kind's record is made on
// the heap with its box: it is reserved from the read's charge first.
template <std::size_t I, class Source>
json::JsonResult<std::variant_alternative_t<I, Definition>*> make_kind(Source& from, void* out) {
    using Alternative = std::variant_alternative_t<I, Definition>;
    // Only boxed alternatives have heap_bytes, so the others skip the reservation. It has to come
    // before emplace: when it is refused, the status returns with nothing allocated and the
    // Definition still holding its former alternative.
    if constexpr (requires { Alternative::heap_bytes(); }) {
        TOVEK_TRY_STATUS(json::reserve_held(from, Alternative::heap_bytes()));
    }
    // out must be the address of a whole Definition, as DefinitionForm::read passes it; the cast
    // cannot check that.
    return &static_cast<Definition*>(out)->template emplace<I>();
}

// Reads alternative I of the definition with Read; boxed kinds are read into
// their box.
template <std::size_t I, auto Read>
json::JsonStatus kind(const json::BufferedRest& rest, void* out) {
    // A second dereference compiles only for a box, so the test below picks the record inside the
    // box or the alternative itself.
    TOVEK_TRY(auto* alternative, make_kind<I>(rest, out));
    if constexpr (requires { **alternative; }) {
        return Read(rest, **alternative);
    } else {
        return Read(rest, *alternative);
    }
}

// The counterpart of kind for a tag that came first: the charge is found through the cursor
// instead of the buffered rest.
template <std::size_t I, auto Read>
json::JsonStatus kind_after_tag(json::Cursor& c, void* out, std::string_view tag) {
    TOVEK_TRY(auto* alternative, make_kind<I>(c, out));
    if constexpr (requires { **alternative; }) {
        return Read(c, **alternative, tag);
    } else {
        return Read(c, *alternative, tag);
    }
}

// The indices follow the order of the variant's alternatives. A row with the wrong index does not
// slip through, since its reader would be handed a record of another type and the template would
// not compile.
constexpr json::VariantDesc kKinds[] = {
    {"control_point", &kind<0, &read_control_point_def_content>,
     &kind_after_tag<0, &read_control_point_def_after_tag>},
    {"map_supply", &kind<1, &read_map_supply_def_content>,
     &kind_after_tag<1, &read_map_supply_def_after_tag>},
    {"resource_bank", &kind<2, &read_resource_bank_def_content>,
     &kind_after_tag<2, &read_resource_bank_def_after_tag>},
    {"damageable_target", &kind<3, &read_damageable_target_def_content>,
     &kind_after_tag<3, &read_damageable_target_def_after_tag>},
    {"environment", &kind<4, &read_environment_def_content>,
     &kind_after_tag<4, &read_environment_def_after_tag>},
    {"team", &kind<5, &read_team_def_content>,
     &kind_after_tag<5, &read_team_def_after_tag>},
    {"weapon", &kind<6, &read_weapon_def_content>,
     &kind_after_tag<6, &read_weapon_def_after_tag>},
    {"loadout", &kind<7, &read_loadout_def_content>,
     &kind_after_tag<7, &read_loadout_def_after_tag>},
    {"movement", &kind<8, &read_movement_def_content>,
     &kind_after_tag<8, &read_movement_def_after_tag>},
    {"terrain", &kind<9, &read_terrain_def_content>,
     &kind_after_tag<9, &read_terrain_def_after_tag>},
    {"humanoid", &kind<10, &read_humanoid_def_content>,
     &kind_after_tag<10, &read_humanoid_def_after_tag>},
    {"navigation", &kind<11, &read_navigation_content>,
     &kind_after_tag<11, &read_navigation_after_tag>},
    {"damage_policy", &kind<12, &read_damage_policy_content>,
     &kind_after_tag<12, &read_damage_policy_after_tag>},
    {"named", &kind<13, &read_definition_named_content>,
     &kind_after_tag<13, &read_definition_named_after_tag>},
};
// Adding an alternative without a row stops the build here.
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
