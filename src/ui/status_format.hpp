#pragma once
// Small value texts for other parts: the replay panel's play time and the
// JSON values of the diagnostics trace about the viewed player's jetpack and
// held tool (compact, keys in alphabetical order).

#include <cstdint>
#include <optional>
#include <string>

namespace tovek::ui {

struct JetpackStatus {
    float fuel = 0;
    float ignition = 0;
    float recovery = 0;
    float recharge_remainder = 0;
    std::uint8_t weapon = 0;
    std::optional<bool> active;  // none: the player has no jetpack
};

struct ToolStatus {
    std::uint64_t id = 0;
    std::uint8_t weapon = 0;
    std::optional<bool> active;  // none: no tool state
};

// "M:SS", minutes not wrapped at hours: 3725 gives "62:05".
std::string format_minutes_seconds(std::uint64_t seconds);
std::optional<std::string> jetpack_state_json(const JetpackStatus& jetpack);
// The id is written as a string of its decimal digits, which JSON readers
// that hold numbers as doubles keep exact.
std::optional<std::string> tool_state_json(const ToolStatus& tool);

}  // namespace tovek::ui
