/*
 * Sends a key event to the game bindings or to the text editor, depending on whether it is a
 * release and whether a field is active.
 */
#include "ui/text_entry_keys.hpp"

namespace tovek::ui {

std::optional<InputAction> route_text_entry_key(Controls& controls, TextEditor& editor, TextFieldKind kind,
                                                std::size_t own_limit, const TextEntryKey& event) {
    if (!event.pressed) {
        // Releases reach the bindings even while typing, so a key pressed earlier does not stay
        // held.
        if (event.key) controls.handle_input(InputContext::Game, BoundInput::of_key(*event.key), false);
        return std::nullopt;
    }
    if (kind == TextFieldKind::None) {
        if (event.repeat || !event.key) return std::nullopt;
        return controls.handle_input(event.context, BoundInput::of_key(*event.key), true);
    }
    const std::size_t limit = text_field_limit(kind).value_or(own_limit);
    controls.clear_held();
    // An unknown Ctrl combination ends here, before its typed text could be inserted.
    if (event.key && (editor.handle_key(*event.key, event.shift, event.ctrl) || event.ctrl)) return std::nullopt;
    if (!event.key && event.ctrl) return std::nullopt;
    if (event.typed) editor.insert_text(*event.typed, limit);
    return std::nullopt;
}

}  // namespace tovek::ui
