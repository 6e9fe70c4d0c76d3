#pragma once
// Custom HUD elements a presentation adds, drawn in list order.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tovek::json {
class Writer;
}  // namespace tovek::json

namespace tovek::defs {

enum class PromptCondition : std::uint8_t { Always, Alive, Dead, HasAttachedMarker };
std::string_view name(PromptCondition v) noexcept;

namespace hud {

struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct PlayerCounter {
    std::string label;
    std::uint8_t field = 0;
    friend bool operator==(const PlayerCounter&, const PlayerCounter&) = default;
};
struct ActionPrompt {
    std::string action;
    std::string text;
    PromptCondition when = PromptCondition::Always;
    friend bool operator==(const ActionPrompt&, const ActionPrompt&) = default;
};
struct Loadout {
    std::string health;
    std::string ammo;
    std::string blocks;
    std::string projectiles;
    friend bool operator==(const Loadout&, const Loadout&) = default;
};
struct Air {
    std::string label;
    friend bool operator==(const Air&, const Air&) = default;
};

}  // namespace hud

// Variant order is the order of the "kind" names.
struct HudElement {
    std::variant<hud::Text, hud::PlayerCounter, hud::ActionPrompt, hud::Loadout, hud::Air> value;
    friend bool operator==(const HudElement&, const HudElement&) = default;
};

// The "kind" name of an element.
std::string_view kind_name(const HudElement& e) noexcept;

void write(json::Writer& w, const HudElement& r);

}  // namespace tovek::defs
