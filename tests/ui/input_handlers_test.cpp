#include "ui/input_handlers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "defs/definition.hpp"
#include "platform/os/temp_folder.hpp"
#include "support/ui/fake_ports.hpp"
#include "ui/app_screens.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_panel.hpp"
#include "ui/text_entry.hpp"

namespace tovek::ui::input_handlers_test {
namespace {

using testing::RecordingActionHost;
using testing::UiFixture;
using window::KeyCode;

window::KeyboardInput key(KeyCode code, bool pressed = true, bool repeat = false) {
    window::KeyboardInput k;
    k.physical.code = code;
    k.state = pressed ? window::ElementState::Pressed : window::ElementState::Released;
    k.repeat = repeat;
    return k;
}

struct Handlers {
    UiFixture f;
    RecordingActionHost host;
    AppContext app = f.app();
    InputTargets targets{host, {}};

    void press(KeyCode code, bool repeat = false) { handle_key(app, targets, key(code, true, repeat)); }
    void release(KeyCode code) { handle_key(app, targets, key(code, false)); }
    void tap(KeyCode code) {
        press(code);
        release(code);
    }
    bool held(ActionTag tag) const {
        for (const HeldInput& h : f.controls.held)
            if (h.action.tag == tag) return true;
        return false;
    }
};

net::SessionContent teams(std::size_t n) {
    net::SessionContent content;
    for (std::size_t i = 0; i < n; ++i) {
        defs::TeamDef team;
        team.id = "t" + std::to_string(i);
        content.definitions.push_back(defs::Definition{team});
    }
    return content;
}

TEST(InputHandlers, EscapeWalksBackOneScreenAndARepeatDoesNothing) {
    struct Case {
        Screen from;
        bool playing;
        Screen to;
    };
    const Case cases[] = {
        {Screen::Name, false, Screen::Settings},        {Screen::Coordinators, false, Screen::Settings},
        {Screen::Coordinator, false, Screen::Coordinators}, {Screen::CoordinatorKey, false, Screen::Coordinator},
        {Screen::Controls, false, Screen::Settings},    {Screen::Menu, false, Screen::Game},
        {Screen::Menu, true, Screen::Game},             {Screen::Help, true, Screen::Menu},
        {Screen::Settings, false, Screen::Game},        {Screen::Game, true, Screen::Menu},
        {Screen::Chat, true, Screen::Game},
    };
    for (const Case& c : cases) {
        Handlers h;
        h.f.session.phase = c.playing ? SessionState::Playing : SessionState::Idle;
        set_screen(h.app, c.from);
        h.press(KeyCode::Escape);
        EXPECT_EQ(h.f.state.screen, c.to) << screen_name(c.from);
        // Held down: the auto-repeat acts no more.
        h.press(KeyCode::Escape, true);
        EXPECT_EQ(h.f.state.screen, c.to) << screen_name(c.from);
    }
    // Settings and Controls save on the way out; Escape on the front end
    // cancels the join.
    Handlers h;
    set_screen(h.app, Screen::Game);
    h.press(KeyCode::Escape);
    EXPECT_EQ(h.f.front_end.calls.back(), "cancel_join");
}

TEST(InputHandlers, EscapeClosesTheIntroductionOnceAndRecordsItSeen) {
    Handlers h;
    h.f.state.help_open = true;
    h.f.state.help_seen_pending = IdentityKey{9};
    set_screen(h.app, Screen::Menu);
    h.f.state.help_open = true;
    h.press(KeyCode::Escape);
    EXPECT_FALSE(h.f.state.help_open);
    EXPECT_EQ(h.f.settings.help_seen.count(IdentityKey{9}), 1u);
    // The repeat reaches neither the overlay nor the screen's Escape.
    h.press(KeyCode::Escape, true);
    EXPECT_EQ(h.f.state.screen, Screen::Menu);
}

// The first run's hint starts with GOT IT focused: Enter or Space closes it
// and records it seen, with no Tab before.
TEST(InputHandlers, EnterOrSpaceClosesTheFirstRunsHint) {
    for (const KeyCode confirm : {KeyCode::Enter, KeyCode::Space}) {
        SCOPED_TRACE(window::key_code_name(confirm));
        Handlers h;
        consider_introduction(h.app);
        ASSERT_TRUE(h.f.state.help_open);
        h.tap(confirm);
        EXPECT_FALSE(h.f.state.help_open);
        EXPECT_TRUE(h.f.settings.help_seen.contains(settings::IdentityBytes{1, 2, 3}));
        EXPECT_FALSE(h.f.state.context_help);  // GOT IT only closes it
    }
}

TEST(InputHandlers, TeamDigitsActivateTheirRowOnlyWhenListed) {
    Handlers h;
    h.f.session.phase = SessionState::Playing;
    h.f.session.session_content = teams(2);  // two teams and the spectate row
    set_screen(h.app, Screen::Team);
    h.press(KeyCode::Digit4);
    EXPECT_TRUE(h.f.session.socials.empty());
    h.press(KeyCode::Digit3);
    ASSERT_EQ(h.f.session.socials.size(), 1u);
    EXPECT_EQ(h.f.session.socials[0].kind, TeamRequest::Kind::Spectate);
    EXPECT_EQ(h.f.state.menu_selection, 2u);
    // The request is outstanding: the Team screen takes no keys until it ends.
    h.press(KeyCode::Digit1);
    EXPECT_EQ(h.f.session.socials.size(), 1u);
}

TEST(InputHandlers, MenuNavigationShowsTheSelectionFirstThenMovesAndWraps) {
    Handlers h;
    set_screen(h.app, Screen::Coordinator);
    h.f.state.coordinator_edit.existing = true;  // five rows
    h.f.state.selection_shown = false;
    h.f.state.menu_selection = 3;
    h.press(KeyCode::ArrowDown);  // only shows the first visible row
    EXPECT_TRUE(h.f.state.selection_shown);
    EXPECT_EQ(h.f.state.menu_selection, 0u);
    h.press(KeyCode::ArrowDown);
    EXPECT_EQ(h.f.state.menu_selection, 1u);
    h.f.state.menu_selection = 4;
    h.press(KeyCode::Tab);
    EXPECT_EQ(h.f.state.menu_selection, 0u);
    h.f.state.modifiers = kModifierShift;
    h.press(KeyCode::Tab);
    EXPECT_EQ(h.f.state.menu_selection, 4u);
}

TEST(InputHandlers, MenuRowsSpanTheirPitchWithTheBottomEdgeOutside) {
    Handlers h;  // 1280 x 720: scale 2
    set_screen(h.app, Screen::Settings);
    const MenuPanelLayout panel = menu_panel_layout(h.app);
    const float x = panel.content_x;
    // Row i spans y from rows_top + (30 i - 2) s for 28 s.
    EXPECT_EQ(menu_row_at(h.app, {x, panel.rows_top - 4.0f}), std::optional<std::uint64_t>(0));
    EXPECT_EQ(menu_row_at(h.app, {x, panel.rows_top - 4.01f}), std::nullopt);
    EXPECT_EQ(menu_row_at(h.app, {x, panel.rows_top + 51.99f}), std::optional<std::uint64_t>(0));
    EXPECT_EQ(menu_row_at(h.app, {x, panel.rows_top + 52.0f}), std::nullopt);
    EXPECT_EQ(menu_row_at(h.app, {x, panel.rows_top + 56.0f}), std::optional<std::uint64_t>(1));
    EXPECT_EQ(menu_row_at(h.app, {x - 8.0f, panel.rows_top}), std::optional<std::uint64_t>(0));
    EXPECT_EQ(menu_row_at(h.app, {x - 8.01f, panel.rows_top}), std::nullopt);

    // Moving inside one row keeps a row chosen with the keyboard; entering
    // another row selects it.
    h.f.state.menu_selection = 5;
    h.f.state.pointer_inside = true;
    h.f.state.pointer = {x, panel.rows_top + 10.0f};
    hover_menu(h.app, std::array<float, 2>{x + 30.0f, panel.rows_top + 12.0f});
    EXPECT_EQ(h.f.state.menu_selection, 5u);
    hover_menu(h.app, std::array<float, 2>{x, panel.rows_top + 70.0f});
    EXPECT_EQ(h.f.state.menu_selection, 0u);
}

TEST(InputHandlers, TypedNameIsSavedTrimmedOnEnter) {
    Handlers h;
    // A folder of this run's own: another run on the machine may be in this test too.
    const os::testing::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    h.f.store = std::make_unique<SettingsStore>(dir / "settings.json");
    h.app.settings_store = h.f.store.get();
    set_screen(h.app, Screen::Name);
    handle_ime(h.app, window::Ime{window::Ime::Kind::Commit, "  Tovek ", std::nullopt});
    h.press(KeyCode::Enter);
    EXPECT_EQ(h.f.settings.name, "Tovek");
    EXPECT_EQ(h.f.state.screen, Screen::Settings);
    std::ifstream file(dir / "settings.json");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"Tovek\""), std::string::npos) << text.str();
}

TEST(InputHandlers, GameKeysRunTheirActionsAndTheOpenMapTakesEveryPress) {
    Handlers h;
    h.f.session.phase = SessionState::Playing;
    h.f.shell.captured = true;
    h.host.is_playing = true;
    // Enter opens the chat, a bound action run at the press.
    h.press(KeyCode::KeyT);
    EXPECT_EQ(h.host.log, (std::vector<std::string>{"chat all"}));
    h.release(KeyCode::KeyT);
    // Movement is held for the ticks, and released again.
    h.press(KeyCode::KeyW);
    EXPECT_TRUE(h.held(ActionTag::MoveForward));
    h.release(KeyCode::KeyW);
    EXPECT_FALSE(h.held(ActionTag::MoveForward));
    // With the full map open no press reaches the game's actions.
    h.f.state.full_map_open = true;
    h.host.log.clear();
    h.press(KeyCode::KeyT);
    h.press(KeyCode::KeyW);
    EXPECT_TRUE(h.host.log.empty());
    EXPECT_FALSE(h.held(ActionTag::MoveForward));
}

TEST(InputHandlers, AFreeCursorClickOnlyCapturesIt) {
    Handlers h;
    h.f.session.phase = SessionState::Playing;
    h.f.shell.captured = false;
    h.host.is_playing = true;
    handle_mouse_button(h.app, h.targets, 1, true);
    EXPECT_EQ(h.f.shell.captures, (std::vector<bool>{true}));
    EXPECT_FALSE(h.held(ActionTag::PrimaryFire));
    handle_mouse_button(h.app, h.targets, 1, false);
    handle_mouse_button(h.app, h.targets, 1, true);
    EXPECT_TRUE(h.held(ActionTag::PrimaryFire));
    // The wheel over the game with a free cursor does nothing.
    h.f.shell.captured = false;
    h.host.log.clear();
    handle_mouse_wheel(h.app, h.targets, true);
    EXPECT_TRUE(h.host.log.empty());
}

TEST(InputHandlers, BindingCaptureTakesTheNextInputAndEscapeCancelsIt) {
    Handlers h;
    set_screen(h.app, Screen::Controls);
    h.f.state.binding_capture = 0;  // Move forward
    h.press(KeyCode::Escape);
    EXPECT_FALSE(h.f.state.binding_capture.has_value());
    EXPECT_EQ(h.f.state.screen, Screen::Controls);
    // The wheel, as any input, is offered to the binding: taken by another
    // row, it is refused and the capture goes on.
    h.f.state.binding_capture = 0;
    handle_mouse_wheel(h.app, h.targets, true);
    EXPECT_EQ(h.f.state.hint_text, "Already used by Previous tool. Clear that binding first.");
    h.press(KeyCode::KeyS);
    EXPECT_EQ(h.f.state.hint_text, "Already used by Move backward. Clear that binding first.");
    ASSERT_TRUE(h.f.state.binding_capture.has_value());
    h.press(KeyCode::KeyJ);
    EXPECT_FALSE(h.f.state.binding_capture.has_value());
    EXPECT_EQ(h.f.controls.bindings[0].inputs.back(), settings::BoundInput::of_key(KeyCode::KeyJ));
    // Without a settings folder the save fails, and the hint says so.
    EXPECT_EQ(h.f.state.hint_text, "Could not save settings: no local settings directory");
}

TEST(InputHandlers, SelectionScreensTakeTheMapKeyOnlyWhileAPlayerIsViewed) {
    Handlers h;
    h.f.session.phase = SessionState::Playing;
    h.f.session.session_content = teams(2);
    set_screen(h.app, Screen::Team);
    h.press(KeyCode::KeyM);
    EXPECT_TRUE(h.host.log.empty());
    h.release(KeyCode::KeyM);
    h.f.session.viewed = true;
    h.press(KeyCode::KeyM);
    EXPECT_EQ(h.host.log, (std::vector<std::string>{"map open"}));
    EXPECT_EQ(h.f.state.screen, Screen::Team);
    // Tab stays the list's key even though it is the scoreboard's.
    h.f.state.menu_selection = 0;
    h.press(KeyCode::Tab);
    EXPECT_EQ(h.f.state.menu_selection, 1u);
}

TEST(InputHandlers, EscapeFromThePrimaryChoiceReturnsToItsLoadout) {
    Handlers h;
    h.f.session.phase = SessionState::Playing;
    h.f.session.session_content = teams(1);
    defs::ResolvedLoadout two;
    two.items = {defs::ResolvedLoadoutItem{0, 0, 0, 1, 0}, defs::ResolvedLoadoutItem{0, 0, 1, 1, 0}};
    h.f.session.resolved_loadouts = {two, two, two};
    set_screen(h.app, Screen::Weapon);
    h.f.state.selection.primary_choice = 1;
    h.f.state.selection.primary_loadout = 2;
    h.press(KeyCode::Escape);
    EXPECT_EQ(h.f.state.screen, Screen::Loadout);
    EXPECT_EQ(h.f.state.selection.primary_choice, 0);
    EXPECT_EQ(h.f.state.menu_selection, 2u);
    // Without a team the next Escape goes to the menu.
    h.press(KeyCode::Escape);
    EXPECT_EQ(h.f.state.screen, Screen::Menu);
}

TEST(InputHandlers, AClickInTheFieldFocusesItAndElsewhereDropsTheFocus) {
    Handlers h;  // 1280 x 720: the text panel's field at rows_top 282, from x 72
    set_screen(h.app, Screen::Name);
    h.f.state.edit.set_text("Tovek");
    h.f.state.pointer_inside = true;
    h.f.state.pointer = {600.0f, 200.0f};  // above the field
    handle_mouse_button(h.app, h.targets, 1, true);
    EXPECT_FALSE(h.f.state.selection_shown);
    // Inside the field, left of its text's second character: the caret
    // lands after the first (16 px per character at s = 2).
    h.f.state.pointer = {80.0f + 20.0f, 282.0f};
    handle_mouse_button(h.app, h.targets, 1, true);
    EXPECT_TRUE(h.f.state.selection_shown);
    EXPECT_EQ(h.f.state.edit.caret, 1u);
    // Other buttons do nothing on a text screen.
    h.f.state.pointer = {600.0f, 200.0f};
    handle_mouse_button(h.app, h.targets, 2, true);
    EXPECT_TRUE(h.f.state.selection_shown);
}

}  // namespace
}  // namespace tovek::ui::input_handlers_test
