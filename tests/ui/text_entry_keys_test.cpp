/*
 * Checks how a key event is shared between the game bindings and a text field. Without a field, a
 * fresh press of a bound key becomes an action; with one, the press edits the text and gives no
 * action. Each test reuses one Controls and one TextEditor, so later checks rest on earlier calls.
 */
#include "ui/text_entry_keys.hpp"

#include <gtest/gtest.h>

namespace tovek::ui {
namespace {

using window::KeyCode;

// A key event with the flags given and the rest as a plain press.
TextEntryKey key_event(std::optional<KeyCode> key, bool pressed = true, bool repeat = false) {
    TextEntryKey e;
    e.key = key;
    e.pressed = pressed;
    e.repeat = repeat;
    return e;
}

TEST(TextEntryKeys, KeysGoToTheBindingsOnlyWithoutAField) {
    Controls controls;
    TextEditor editor;
    const auto w = route_text_entry_key(controls, editor, TextFieldKind::None, 0, key_event(KeyCode::KeyW));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->tag, ActionTag::MoveForward);
    // Neither a repeat nor an event without a key code starts an action.
    EXPECT_FALSE(route_text_entry_key(controls, editor, TextFieldKind::None, 0, key_event(KeyCode::KeyS, true, true)));
    EXPECT_FALSE(route_text_entry_key(controls, editor, TextFieldKind::None, 0, key_event(std::nullopt)));
    // A field takes over: W is typed, and nothing stays held.
    EXPECT_FALSE(route_text_entry_key(controls, editor, TextFieldKind::Chat, 0,
                                      {KeyCode::KeyW, InputContext::Game, true, false, false, false, "w"}));
    EXPECT_EQ(editor.text, "w");
    EXPECT_TRUE(controls.held.empty());
    // The first call left W held; without its release on typing, the player would keep moving
    // forward.
    EXPECT_EQ(controls.sample_input(0, 0, true).forward, 0);
}

TEST(TextEntryKeys, EditingKeysAndCtrlTypeNothing) {
    Controls controls;
    TextEditor editor;
    editor.set_text("abc");
    // The event carries the text "\b" as well, but only the key's deletion may take effect.
    route_text_entry_key(controls, editor, TextFieldKind::Chat, 0,
                         {KeyCode::Backspace, InputContext::Game, true, false, false, false, "\b"});
    EXPECT_EQ(editor.text, "ab");
    route_text_entry_key(controls, editor, TextFieldKind::Chat, 0,
                         {KeyCode::KeyV, InputContext::Game, true, false, false, true, "v"});
    EXPECT_EQ(editor.text, "ab");
    route_text_entry_key(controls, editor, TextFieldKind::Chat, 0,
                         {std::nullopt, InputContext::Game, true, false, false, true, "x"});
    EXPECT_EQ(editor.text, "ab");
    // The field's limit, or the mod field's own.
    editor.set_text("");
    // The 3 is the mod field's own limit, which cuts "abcdef" to "abc"; the chat calls pass 0 and
    // use their fixed limit.
    route_text_entry_key(controls, editor, TextFieldKind::ModSetting, 3, {std::nullopt, InputContext::Game, true, false, false, false, "abcdef"});
    EXPECT_EQ(editor.text, "abc");
    // A release reaches the bindings even while typing.
    controls.handle_input(InputContext::Game, BoundInput::of_key(KeyCode::KeyD), true);
    route_text_entry_key(controls, editor, TextFieldKind::Chat, 0, key_event(KeyCode::KeyD, false));
    EXPECT_TRUE(controls.held.empty());
}

}  // namespace
}  // namespace tovek::ui
