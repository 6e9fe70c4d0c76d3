#pragma once
// Where a key event on a screen with a text field goes: to the bindings
// (releases always, presses only without a field), to the editor's keys, or
// into the field as typed text. A key pressed while typing never counts as
// held game input.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/window/key_code.hpp"
#include "ui/controls.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

struct TextEntryKey {
    std::optional<window::KeyCode> key;
    InputContext context = InputContext::Game;
    bool pressed = true;
    bool repeat = false;
    bool shift = false;
    bool ctrl = false;
    std::optional<std::string> typed;  // the text the key typed, if any
};

// `own_limit` is the byte limit of a client-mod setting field.
std::optional<InputAction> route_text_entry_key(Controls& controls, TextEditor& editor, TextFieldKind kind,
                                                std::size_t own_limit, const TextEntryKey& event);

}  // namespace tovek::ui
