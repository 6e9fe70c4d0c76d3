/*
 * Turns a HUD element into one JSON record. `write` puts the "kind" name first, then std::visit
 * selects the write_fields overload for the held alternative, which adds that alternative's own
 * keys before the record is ended.
 */
#include "defs/hud.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

namespace {

constexpr std::array<std::string_view, 4> kPromptConditionNames{"always", "alive", "dead", "has_attached_marker"};
// Indexed straight by the variant's index: index 2 is ActionPrompt, so entry 2 is "action_prompt".
// A new alternative needs its name at the same position.
constexpr std::array<std::string_view, 5> kKindNames{"text", "player_counter", "action_prompt", "loadout", "air"};

void write_fields(Fields& f, const hud::Text& r) { f.field("text", r.text); }
void write_fields(Fields& f, const hud::PlayerCounter& r) { f.field("label", r.label).field("field", r.field); }
void write_fields(Fields& f, const hud::ActionPrompt& r) {
    f.field("action", r.action).field("text", r.text).field("when", r.when);
}
void write_fields(Fields& f, const hud::Loadout& r) {
    f.field("health", r.health).field("ammo", r.ammo).field("blocks", r.blocks).field("projectiles", r.projectiles);
}
void write_fields(Fields& f, const hud::Air& r) { f.field("label", r.label); }

}  // namespace

std::string_view name(PromptCondition v) noexcept {
    const auto i = static_cast<std::size_t>(v);
    // A value cast from outside the four enumerators, such as 4, gives an empty name instead of
    // reading past the table.
    return i < kPromptConditionNames.size() ? kPromptConditionNames[i] : std::string_view();
}

std::string_view kind_name(const HudElement& e) noexcept { return kKindNames[e.value.index()]; }

void write(json::Writer& w, const HudElement& r) {
    Fields f(w);
    f.field("kind", kind_name(r));
    std::visit([&f](const auto& v) { write_fields(f, v); }, r.value);
    f.end();
}

}  // namespace tovek::defs
