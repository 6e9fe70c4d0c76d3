/*
 * Tests how Controls turns keys, mouse buttons and the wheel into actions and into the input
 * record of a tick. A table of rows, made of defaults, saved bindings and the actions a session
 * adds, says which input triggers what in which context. handle_input looks up a press, answers
 * with the action and remembers it as held or as a tap; sample_input then builds one record from
 * the held inputs and uses up the taps. While the map is shown, held inputs are parked so that
 * they do not move the player. The last tests cover the labels shown for keys and the choice of
 * key for shortcuts.
 */
#include "ui/controls.hpp"

#include <gtest/gtest.h>

#include "support/platform/fake_event_loop.hpp"

namespace tovek::ui {
namespace {

using window::KeyCode;
BoundInput key(KeyCode k) { return BoundInput::of_key(k); }
// Looks a key up by name. The name must be one that key_code_from_name knows, as the result is
// dereferenced without a test.
BoundInput key(std::string_view name) { return BoundInput::of_key(*window::key_code_from_name(name)); }
BoundInput mouse(std::uint16_t b) { return BoundInput::of_mouse(b); }

// Returns the first row with this tag, as a reference into the table, so it holds only until the
// table changes. Mod actions share a tag, which is why tests reach their rows by index. A missing
// row throws and so fails the test.
const Binding& row(const Controls& c, ActionTag tag) {
    for (const Binding& b : c.bindings) {
        if (b.action.tag == tag) return b;
    }
    throw std::logic_error("no row");
}
// Gets the index from the row's distance to the start of the table, which works because row
// returns a reference and not a copy. Capturing, clearing and conflict checks take such an index.
std::size_t row_index(const Controls& c, ActionTag tag) { return static_cast<std::size_t>(&row(c, tag) - c.bindings.data()); }

TEST(Controls, DefaultTableHasFortyFiveRowsWithTheThrowableRowBeforeTheSidearm) {
    const Controls c;
    ASSERT_EQ(c.bindings.size(), 45u);
    // A row's place and its tag's number differ here: row 13 has tag 14 and row 14 has tag 13.
    // Neither can be used to work out the other.
    EXPECT_EQ(c.bindings[13].action.tag, ActionTag::SelectGrenade);
    EXPECT_EQ(static_cast<int>(c.bindings[13].action.tag), 14);
    EXPECT_EQ(c.bindings[13].id, "core.SelectGrenade");
    EXPECT_EQ(c.bindings[14].caption, "Select sidearm");
    EXPECT_EQ(static_cast<int>(c.bindings[14].action.tag), 13);
    EXPECT_EQ(c.bindings[0].id, "core.MoveForward");
    // Row 44 is the last of the built-in ones, so the actions of a session start at 45.
    EXPECT_EQ(c.bindings[44].inputs, (std::vector<BoundInput>{key(KeyCode::KeyE)}));
    EXPECT_EQ(c.bindings[32].inputs, (std::vector<BoundInput>{key("F3")}));
}

TEST(Controls, SavedBindingsThatBreakTheirRowsRulesFallBackToTheDefault) {
    struct Case {
        const char* id;
        std::vector<BoundInput> saved;
        ActionTag tag;
        std::vector<BoundInput> resolved;
    };
    // Help takes F24 and mouse buttons 3 and 4, but not F5, F25 or button 2, and like Menu it may
    // not be empty. MapDrag may be empty but not use the wheel, which cannot be held down. Jump
    // takes two inputs at most. A bad list is replaced whole: J, K, L becomes Space and is not cut
    // to J, K.
    const std::vector<Case> cases = {
        {"core.Help", {key("F5")}, ActionTag::Help, {key("F1")}},
        {"core.Help", {key("F24")}, ActionTag::Help, {key("F24")}},
        {"core.Help", {mouse(4)}, ActionTag::Help, {mouse(4)}},
        {"core.Help", {mouse(2)}, ActionTag::Help, {key("F1")}},
        {"core.Help", {mouse(3)}, ActionTag::Help, {mouse(3)}},
        {"core.Help", {key("F25")}, ActionTag::Help, {key("F1")}},
        {"core.Help", {}, ActionTag::Help, {key("F1")}},
        {"core.MapDrag", {}, ActionTag::MapDrag, {}},
        {"core.MapDrag", {BoundInput::wheel_up()}, ActionTag::MapDrag, {mouse(1)}},
        {"core.Menu", {}, ActionTag::Menu, {key(KeyCode::Escape)}},
        {"core.Jump", {key(KeyCode::KeyJ), key(KeyCode::KeyK), key(KeyCode::KeyL)}, ActionTag::Jump, {key(KeyCode::Space)}},
        {"core.Jump", {key(KeyCode::KeyJ), key(KeyCode::KeyK)}, ActionTag::Jump, {key(KeyCode::KeyJ), key(KeyCode::KeyK)}},
        {"core.Reload", {}, ActionTag::Reload, {}},
    };
    for (const Case& c : cases) {
        // Only one row is saved in each case, so the others keep their defaults and cannot disturb
        // the result.
        const Controls controls(Bindings{{c.id, c.saved}});
        EXPECT_EQ(row(controls, c.tag).inputs, c.resolved) << c.id;
    }
}

TEST(Controls, SharedInputsResolveByContext) {
    Controls c;
    struct Case {
        BoundInput input;
        InputContext context;
        ActionTag action;
    };
    const Case cases[] = {
        {key(KeyCode::KeyR), InputContext::Game, ActionTag::Reload},
        {key(KeyCode::KeyR), InputContext::Map, ActionTag::MapReset},
        {mouse(1), InputContext::Game, ActionTag::PrimaryFire},
        {mouse(1), InputContext::Map, ActionTag::MapDrag},
        {BoundInput::wheel_up(), InputContext::Game, ActionTag::PreviousTool},
        {BoundInput::wheel_up(), InputContext::Map, ActionTag::MapZoomIn},
        {key(KeyCode::Space), InputContext::Game, ActionTag::Jump},
        {key(KeyCode::Space), InputContext::Replay, ActionTag::ReplayPause},
        {key(KeyCode::Period), InputContext::Replay, ActionTag::ReplayStep},
    };
    for (const Case& x : cases) {
        // Two rows may share an input when they act in different contexts, as KeyR does for Reload
        // in the game and MapReset on the map. Such a pair is no conflict.
        EXPECT_EQ(c.conflicting_binding(row_index(c, x.action), x.input), std::nullopt);
        const auto got = c.handle_input(x.context, x.input, true);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->tag, x.action);
        // Held: a second press (auto-repeat) does nothing until released.
        EXPECT_FALSE(c.handle_input(x.context, x.input, true));
        EXPECT_FALSE(c.handle_input(x.context, x.input, false));
        EXPECT_TRUE(c.handle_input(x.context, x.input, true));
        // Released again because the next case may use the same input in another context, and an
        // input still held would answer nothing.
        c.handle_input(x.context, x.input, false);
    }
}

TEST(Controls, CaptureRefusals) {
    Controls c;
    struct Case {
        ActionTag row;
        BoundInput input;
        std::optional<std::string> refusal;
    };
    // The cases share one table and run in order. A refusal names its reason, and nullopt means
    // that the input was accepted.
    const std::vector<Case> cases = {
        {ActionTag::Reload, key(KeyCode::KeyW), "Already used by Move forward. Clear that binding first."},
        {ActionTag::Help, key("F5"), "Use a function key (except F5) or an extra mouse button for help."},
        {ActionTag::MapDrag, BoundInput::wheel_down(), "Pan needs a held key or mouse button."},
        {ActionTag::Jump, key(KeyCode::Escape), "Escape is the emergency menu/cancel key."},
        {ActionTag::Menu, key(KeyCode::Escape), std::nullopt},
        {ActionTag::Reload, key(KeyCode::KeyZ), std::nullopt},
    };
    for (const Case& x : cases) {
        // A copy, not a reference: the row itself may change in the next call.
        const auto before = row(c, x.row).inputs;
        EXPECT_EQ(c.capture_input(row_index(c, x.row), x.input), x.refusal);
        // A refused input leaves the row as it was. An accepted one replaces the whole list, so
        // Reload ends with Z alone and no longer has R.
        if (x.refusal) EXPECT_EQ(row(c, x.row).inputs, before);
        else EXPECT_EQ(row(c, x.row).inputs, std::vector<BoundInput>{x.input});
    }
    // Menu and Help refuse to be emptied, so there is still a way to reach them. Jump has no such
    // rule and becomes unbound.
    EXPECT_FALSE(c.clear_binding(row_index(c, ActionTag::Menu)));
    EXPECT_FALSE(c.clear_binding(row_index(c, ActionTag::Help)));
    EXPECT_TRUE(c.clear_binding(row_index(c, ActionTag::Jump)));
    EXPECT_EQ(c.describe_action(ActionTag::Jump), "Unbound");
    c.restore_defaults();
    EXPECT_EQ(c.describe_action(ActionTag::Reload), "Position R");
}

TEST(Controls, KeyReleasedWhileTheMapIsShownIsNotHeldAfterItCloses) {
    Controls c;
    const BoundInput w = key(KeyCode::KeyW);
    c.handle_input(InputContext::Game, w, true);
    c.set_map_parking(true);
    EXPECT_EQ(c.sample_input(0, 0, true).forward, 0);  // parked inputs do not move
    // The release arrives in the map's context, yet it has to end the parked press too. Otherwise
    // W would come back when the map closes and the player would walk with no key down.
    c.handle_input(InputContext::Map, w, false);
    c.set_map_parking(false);
    EXPECT_EQ(c.sample_input(0, 0, true).forward, 0);

    c.handle_input(InputContext::Game, w, true);
    c.set_map_parking(true);
    c.set_map_parking(false);
    // This time W stays down while the map opens and closes, so the movement resumes without a new
    // press.
    EXPECT_EQ(c.sample_input(0, 0, true).forward, 1);
    // Pressed while the map is shown: parked, and acting once it closes.
    c.handle_input(InputContext::Game, w, false);
    c.set_map_parking(true);
    EXPECT_FALSE(c.handle_input(InputContext::Map, key(KeyCode::KeyD), true));
    c.set_map_parking(false);
    EXPECT_EQ(c.sample_input(0, 0, true).strafe, 1);
}

// What the held list keeps: at most 64 entries; over the full map only
// movement-class and mod inputs are parked; the map's opening and closing
// drop the taps; a new viewed subject keeps movement and both fire buttons;
// a held mod action past the 32nd sets the bit of its index mod 32.
TEST(Controls, HeldInputsKeepOnlyWhatTheTickRecordMayCarry) {
    Controls c;
    std::vector<SessionModAction> actions;
    Bindings saved;
    // Gives 70 actions a mouse button each, from 100 to 169, so that all can be held together.
    for (int i = 0; i < 70; ++i) {
        actions.push_back({"m", "a" + std::to_string(i), "A", false});
        saved["mod.m.a" + std::to_string(i)] = {mouse(static_cast<std::uint16_t>(100 + i))};
    }
    c.install_session_actions(actions, false, saved);
    for (int i = 0; i < 70; ++i) {
        // A full list still answers the press, it only stops recording it.
        EXPECT_EQ(c.handle_input(InputContext::Game, mouse(static_cast<std::uint16_t>(100 + i)), true),
                  InputAction::mod(static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(c.held.size(), 64u);
    // Mod 33 is held across ticks: bit 1 in every record, as mod 1 also is.
    EXPECT_EQ(c.sample_input(0, 0, true).actions, 0xFFFFFFFFu);
    c.clear_held();
    // Button 133 belongs to action 33, and 33 mod 32 = 1 sets bit 1. It is in both samples because
    // the button stays down; a tap would be in the first only.
    c.handle_input(InputContext::Game, mouse(133), true);
    EXPECT_EQ(c.sample_input(0, 0, true).actions, 0b10u);
    EXPECT_EQ(c.sample_input(0, 0, true).actions, 0b10u);
    c.clear_held();

    // Over the full map Chat's key is no map action and not parked; W is.
    c.set_map_parking(true);
    EXPECT_EQ(c.handle_input(InputContext::Map, key(KeyCode::KeyT), true), std::nullopt);
    EXPECT_EQ(c.handle_input(InputContext::Map, key(KeyCode::KeyW), true), std::nullopt);
    ASSERT_EQ(c.parked.size(), 1u);
    EXPECT_EQ(c.parked[0].action.tag, ActionTag::MoveForward);
    // Sets both latches by hand, as if taps had come in while the map was shown. Closing it must
    // drop them, or they would act in the game.
    c.mod_latch = 1;
    c.jump_latch = true;
    c.set_map_parking(false);
    EXPECT_EQ(c.mod_latch, 0u);
    EXPECT_FALSE(c.jump_latch);
    // Closing the map made the parked W held again, so the list is emptied before the next part.
    c.clear_held();

    c.handle_input(InputContext::Game, mouse(1), true);
    c.handle_input(InputContext::Game, mouse(2), true);
    c.handle_input(InputContext::Game, key(KeyCode::KeyR), true);
    c.release_held_actions();
    EXPECT_TRUE(c.holds(ActionTag::PrimaryFire));
    EXPECT_TRUE(c.holds(ActionTag::SecondaryFire));
    EXPECT_FALSE(c.holds(ActionTag::Reload));
}

TEST(Controls, TickInputSamplesHeldAxesAndConsumesTaps) {
    Controls c;
    c.handle_input(InputContext::Game, key(KeyCode::KeyW), true);
    c.handle_input(InputContext::Game, key(KeyCode::KeyS), true);
    c.handle_input(InputContext::Game, key(KeyCode::KeyA), true);
    c.handle_input(InputContext::Game, mouse(2), true);
    // W and S cancel each other out, so forward is 0, while A alone gives a strafe of -1. Yaw and
    // pitch are passed through unchanged.
    sim::TickInput t = c.sample_input(0.5f, -0.25f, true);
    EXPECT_EQ(t.forward, 0);
    EXPECT_EQ(t.strafe, -1);
    EXPECT_TRUE(t.secondary);
    EXPECT_FALSE(t.primary);
    EXPECT_EQ(t.yaw, 0.5f);
    EXPECT_EQ(t.pitch, -0.25f);
    EXPECT_EQ(t.reserved, (std::array<std::uint8_t, 3>{}));

    // A jump tap between two ticks reaches exactly one record.
    c.handle_input(InputContext::Game, key(KeyCode::Space), true);
    c.handle_input(InputContext::Game, key(KeyCode::Space), false);
    // The key was already up when the tick was sampled, so the held list alone would miss the
    // jump. A latch keeps the tap, and the first sample uses it up.
    EXPECT_TRUE(c.sample_input(0, 0, true).jump);
    EXPECT_FALSE(c.sample_input(0, 0, true).jump);
    // A tap made while inactive never reaches a later record.
    c.handle_input(InputContext::Game, key(KeyCode::Space), true);
    c.handle_input(InputContext::Game, key(KeyCode::Space), false);
    const sim::TickInput inactive = c.sample_input(1, 2, false);
    // W, S, A and mouse button 2 are still held, yet an inactive record carries only the view
    // angles. Sampling it also discards the waiting jump.
    EXPECT_EQ(inactive, (sim::TickInput{.yaw = 1, .pitch = 2}));
    EXPECT_FALSE(c.sample_input(0, 0, true).jump);
}

TEST(Controls, ModActionsLatchTheirBitAndGetFreeDefaultKeys) {
    Controls c;
    std::vector<SessionModAction> actions;
    // There are 34 actions so that one lies past bit 31. The second is marked and becomes a Point
    // action, not a plain mod action.
    for (int i = 0; i < 34; ++i) actions.push_back({"m", "a" + std::to_string(i), "A" + std::to_string(i), i == 1});
    const Bindings saved = {{"mod.other.x", {key(KeyCode::KeyG)}}, {"mod.m.a33", {key(KeyCode::KeyP)}}};
    // The result is the number of actions that found no place, here none. The true passed in
    // changes the caption of the weapon selection row.
    EXPECT_EQ(c.install_session_actions(actions, true, saved), 0u);
    ASSERT_EQ(c.bindings.size(), 45u + 34u);
    EXPECT_EQ(row(c, ActionTag::OpenWeaponSelection).caption, "Loadout selection");
    const Binding& first = c.bindings[45];
    EXPECT_EQ(first.id, "mod.m.a0");
    EXPECT_EQ(first.caption, "[mod] A0");
    // KeyG is held by another session's saved row; KeyF is free.
    EXPECT_EQ(first.inputs, std::vector<BoundInput>{key(KeyCode::KeyF)});
    EXPECT_EQ(c.bindings[46].action, InputAction::point(1));
    // KeyE is Sample colour's, so the second action gets KeyV; KeyB and KeyN
    // belong to game actions, so the third gets KeyH.
    EXPECT_EQ(c.bindings[46].inputs, std::vector<BoundInput>{key(KeyCode::KeyV)});
    EXPECT_EQ(c.bindings[47].inputs, std::vector<BoundInput>{key(KeyCode::KeyH)});

    const auto fired = c.handle_input(InputContext::Game, key(KeyCode::KeyP), true);
    ASSERT_TRUE(fired);
    EXPECT_EQ(*fired, InputAction::mod(33));
    c.handle_input(InputContext::Game, key(KeyCode::KeyP), false);
    // The tap of action 33 is in the first record only, in bit 1 because 33 mod 32 = 1. That bit
    // is shared with action 1.
    EXPECT_EQ(c.sample_input(0, 0, true).actions, 0b10u);
    EXPECT_EQ(c.sample_input(0, 0, true).actions, 0u);
    EXPECT_EQ(c.mod_action_kind(1), ActionTag::Point);

    // Removes the added rows and also undoes the changed caption.
    c.reset_session_actions();
    EXPECT_EQ(c.bindings.size(), 45u);
    EXPECT_EQ(row(c, ActionTag::OpenWeaponSelection).caption, "Weapon selection");
}

TEST(Controls, OnlyTwoHundredFiftySixModActionsAreInstalled) {
    Controls c;
    // All 300 have the same name, and repeats are not merged. The first 256 get the indexes 0 to
    // 255 and the remaining 44 are reported back.
    std::vector<SessionModAction> actions(300, SessionModAction{"m", "a", "A", false});
    EXPECT_EQ(c.install_session_actions(actions, false, {}), 44u);
    EXPECT_EQ(c.bindings.size(), 45u + 256u);
    EXPECT_EQ(c.bindings.back().action, InputAction::mod(255));
}

TEST(Controls, StaleModEntriesAreDroppedInIdOrderUntilTheMapFits) {
    Controls c;
    c.install_session_actions({{"live", "x", "X", false}}, false, {});
    Bindings map;
    c.to_settings(map);
    for (int i = 0; i < 1100; ++i) {
        char id[32];
        // Four digits with leading zeros make the order of the ids the order of the numbers. The
        // 1100 old entries alone exceed the limit of 1024, so dropping starts at 0000 and ends
        // before 1099.
        std::snprintf(id, sizeof id, "mod.old.%04d", i);
        map[id] = {};
    }
    // This id does not start with "mod.", so it is no old mod entry and must stay, even though no
    // row uses it.
    map["other.free.text"] = {};
    drop_stale_mod_bindings(map, c, 1024);
    EXPECT_EQ(map.size(), 1024u);
    EXPECT_TRUE(map.contains("mod.live.x"));
    EXPECT_TRUE(map.contains("other.free.text"));
    EXPECT_FALSE(map.contains("mod.old.0000"));
    EXPECT_TRUE(map.contains("mod.old.1099"));
}

TEST(KeyLabels, CharacterKeysFollowTheLayoutThenWhatTheyTyped) {
    window::FakeWindow w(window::WindowId{1}, window::WindowAttributes{});
    // Swaps Q and A, as on a French keyboard, so a label taken from the key's position would be
    // wrong.
    w.set_layout({{KeyCode::KeyQ, "a"}, {KeyCode::KeyA, "q"}});
    Controls c;
    auto labels = refresh_key_labels(w, c.cached_layout);
    ASSERT_TRUE(labels);
    c.key_labels = *labels;
    // The first call stored the layout in cached_layout. Finding the same one again, this call
    // returns nothing and the labels need no update.
    EXPECT_FALSE(refresh_key_labels(w, c.cached_layout));  // same layout
    EXPECT_EQ(c.input_label(key(KeyCode::KeyQ)), "a");
    record_key_label(c.key_labels, window::KeyboardInput{{KeyCode::KeyQ, 0}, "a", window::ElementState::Pressed, false});
    // What the key really typed takes the place of the layout's label, in upper case. W has
    // neither a layout entry nor a typed text, so its label names the position.
    EXPECT_EQ(c.input_label(key(KeyCode::KeyQ)), "A");
    EXPECT_EQ(c.input_label(key(KeyCode::KeyW)), "Position W");
    EXPECT_EQ(c.input_label(key(KeyCode::ArrowLeft)), "\u2190");
    EXPECT_EQ(c.input_label(mouse(4)), "Mouse 4");
    EXPECT_EQ(c.input_label(BoundInput::wheel_down()), "Wheel down");
    EXPECT_EQ(c.input_label(key(KeyCode::ControlLeft)), "Left Ctrl");
    EXPECT_EQ(c.describe_action(ActionTag::OpenTeamSelection), "Position ,");
}

TEST(KeyLabels, NormalisingPressedText) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a", "A"}, {"\u00e9", "\u00c9"}, {"\u00df", "\u00df"}, {"ab", "ab"}, {"", std::nullopt},
        {" ", std::nullopt}, {"\u00a0", std::nullopt}, {"\x7f", std::nullopt}, {"1", "1"},
    };
    for (const auto& [text, label] : cases) EXPECT_EQ(normalize_key_label(text), label) << text;
}

TEST(KeyLabels, ShortcutsUseTheTypedLetterWithCtrl) {
    const window::KeyboardInput typed_a{{KeyCode::KeyQ, 0}, "a", window::ElementState::Pressed, false};
    // The key at Q types "a", so with Control it counts as KeyA and the shortcut matches what is
    // printed on the key. Without Control the position counts.
    EXPECT_EQ(shortcut_key_code(KeyCode::KeyQ, typed_a, true), KeyCode::KeyA);
    EXPECT_EQ(shortcut_key_code(KeyCode::KeyQ, typed_a, false), KeyCode::KeyQ);
    const window::KeyboardInput typed_e{{KeyCode::Digit2, 0}, "\u00e9", window::ElementState::Pressed, false};
    EXPECT_EQ(shortcut_key_code(KeyCode::Digit2, typed_e, true), std::nullopt);
    EXPECT_EQ(shortcut_key_code(KeyCode::F1, typed_e, true), KeyCode::F1);
    EXPECT_EQ(shortcut_key_code(KeyCode::ShiftLeft, typed_a, false), std::nullopt);
}

}  // namespace
}  // namespace tovek::ui
