#pragma once
// Captions of inputs: fixed texts for most keys and buttons, and for the 50
// character keys the character the keyboard layout puts on them, refreshed
// when the layout changes and amended by the keys actually pressed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/events.hpp"
#include "platform/window/key_code.hpp"
#include "settings/bound_input.hpp"

namespace tovek::window {
class Window;
}

namespace tovek::ui {

using KeyLabels = std::map<window::KeyCode, std::string>;

inline bool is_character_key(window::KeyCode code) noexcept {
    return static_cast<std::uint8_t>(code) < window::kCharacterKeyCount;
}

// "Mouse 4", "Wheel up", "Left Ctrl", "W", "1", "F3", ...
std::string fixed_label(const settings::BoundInput& input);

// A pressed key's text as a caption: none for empty, over 32 bytes, control
// or white-space text; one character is upper-cased when its upper case is
// one character.
std::optional<std::string> normalize_key_label(std::string_view text);

// The layout's captions of the character keys, or none when the layout is
// the one already cached (which is then left as it is).
std::optional<KeyLabels> refresh_key_labels(const window::Window& window, std::optional<std::uint64_t>& cached_layout);
// Amends the captions with what a pressed character key typed.
void record_key_label(KeyLabels& labels, const window::KeyboardInput& event);
// The key a shortcut means: with Ctrl held, a character key counts as the
// letter it types (so Ctrl+C copies on any layout); modifiers count as none.
std::optional<window::KeyCode> shortcut_key_code(window::KeyCode code, const window::KeyboardInput& event,
                                                 bool ctrl_held);

}  // namespace tovek::ui
