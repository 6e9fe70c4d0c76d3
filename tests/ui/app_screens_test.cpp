/*
 * Checks screen switching, menu rows, settings and coordinator editing against fake ports. Tests
 * that drive the app fill a UiFixture, take an app from it, call a function such as set_screen or
 * activate_menu_row, then read the outcome from the same fixture: its state, or calls the fakes
 * recorded. Changes made to the fixture after the app is taken still reach it, so one test can
 * walk through several situations, and later steps depend on what earlier ones left behind.
 * Layout, key, caption and coordinator checks call their functions directly with plain values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "defs/body.hpp"
#include "defs/definition.hpp"
#include "defs/weapon.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "support/ui/fake_ports.hpp"
#include "net/session/server_address.hpp"
#include "ui/app_screens.hpp"
#include "ui/coordinator_checks.hpp"
#include "ui/menu_entries.hpp"
#include "ui/settings_policy.hpp"

namespace tovek::ui::app_screens_test {
namespace {

using testing::UiFixture;
namespace fs = std::filesystem;

// Owns a fresh directory for the life of a test and removes it with its contents at scope end.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "tovek-ui-app-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place and creates the directory, so it needs
        // a writable buffer rather than a constant string.
        path = mkdtemp(templ.data());
    }
    ~TempDir() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Builds session content holding n team definitions and nothing else, with ids team0, team1 and so
// on. With n = 0 the content is empty.
net::SessionContent teams(std::size_t n) {
    net::SessionContent content;
    for (std::size_t i = 0; i < n; ++i) {
        defs::TeamDef team;
        team.id = "team" + std::to_string(i);
        team.label = "Team " + std::to_string(i);
        content.definitions.push_back(defs::Definition{team});
    }
    return content;
}

TEST(AppScreens, SwitchSeedsTheFrontEndAddressAndSetsTheInputMethod) {
    UiFixture f;
    f.front_end.address = "192.0.2.7:27777";
    f.state.context_help = HelpOverlay{"CHAT", {}, 0, false};
    // A press begun on a chat link must not outlive a screen switch, so it is planted here and
    // expected to be gone below.
    f.state.chat.press.kind = kRegionLink;
    auto app = f.app();
    set_screen(app, Screen::Chat);
    EXPECT_TRUE(f.state.edit.text.empty());
    EXPECT_TRUE(f.window.ime_allowed());
    EXPECT_FALSE(f.state.context_help);
    EXPECT_EQ(f.state.chat.press.kind, kNoPress);
    ASSERT_EQ(f.shell.captures, std::vector<bool>{false});  // the chat releases the cursor

    set_screen(app, Screen::Menu);
    EXPECT_FALSE(f.window.ime_allowed());

    // The front end shows again: its kept address, caret at the end.
    set_screen(app, Screen::Game);
    EXPECT_EQ(f.state.edit.text, "192.0.2.7:27777");
    // The address has 15 characters, so a caret at 15 sits behind the last one.
    EXPECT_EQ(f.state.edit.caret, 15u);
    // Chat and Menu recorded one capture call each; the switch to Game added none.
    EXPECT_EQ(f.shell.captures.size(), 2u);  // Game leaves the capture to the caller
    EXPECT_FALSE(f.window.ime_allowed());
    // Showing the front end is not enough to allow the input method: it takes a front screen whose
    // focused item is a text field.
    f.front_end.screen = FrontScreen::Direct;
    f.front_end.focus = kFocusDirectAddress;
    set_screen(app, Screen::Game);
    EXPECT_TRUE(f.window.ime_allowed());

    // While playing the edit field starts empty.
    f.session.phase = SessionState::Playing;
    set_screen(app, Screen::Game);
    EXPECT_TRUE(f.state.edit.text.empty());
}

// Three cases in order of precedence: a replay goes straight to the game even with a team choice
// pending, a live session with a pending choice goes to the team screen, and otherwise the game
// resumes with the cursor captured.
TEST(AppScreens, ResumeFollowsReplayThenTeamChoice) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.state.team_choice_pending = true;
    f.session.replay = true;
    f.state.screen = Screen::Menu;
    resume_game(app);
    EXPECT_EQ(f.state.screen, Screen::Game);
    EXPECT_EQ(f.shell.captures.back(), true);

    f.session.replay = false;
    resume_game(app);
    EXPECT_EQ(f.state.screen, Screen::Team);

    f.state.team_choice_pending = false;
    // Emptied so that the last check sees just the calls of the final resume.
    f.shell.captures.clear();
    resume_game(app);
    EXPECT_EQ(f.state.screen, Screen::Game);
    EXPECT_EQ(f.shell.captures, std::vector<bool>{true});
}

TEST(AppScreens, LeavingTheChatEmptiesTheFieldAndRecaptures) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    set_screen(app, Screen::Chat);
    f.state.edit.set_text("draft");
    // Asks for the cursor to be captured again on leaving; entering the chat had released it.
    f.state.chat_recapture = true;
    leave_chat(app);
    EXPECT_EQ(f.state.screen, Screen::Game);
    EXPECT_TRUE(f.state.edit.text.empty());
    EXPECT_EQ(f.shell.captures.back(), true);
}

TEST(AppScreens, RowCountsByScreen) {
    UiFixture f;
    auto app = f.app();
    const std::uint64_t bindings = f.controls.bindings.size();
    // The Controls row count below is the 45 bindings plus 2 further rows, so a new binding
    // changes both numbers.
    ASSERT_EQ(bindings, 45u);
    // With no coordinators left, the Coordinators screen counts just its 2 fixed rows.
    f.settings.coordinators.clear();
    struct Case {
        Screen screen;
        std::uint64_t rows;
    };
    // Team has no rows here because the session content holds no teams yet; Chat and Name are text
    // screens without rows.
    const Case cases[] = {
        {Screen::Settings, 17}, {Screen::Controls, 47}, {Screen::Coordinators, 2}, {Screen::RecordingConfirm, 3},
        {Screen::Coordinator, 4}, {Screen::Team, 0},      {Screen::Chat, 0},         {Screen::Name, 0},
    };
    for (const Case& c : cases) {
        f.state.screen = c.screen;
        EXPECT_EQ(menu_row_count(app), c.rows) << screen_name(c.screen);
    }
    // Editing an existing coordinator offers one row more than adding a new one, 5 instead of 4.
    f.state.coordinator_edit.existing = true;
    f.state.screen = Screen::Coordinator;
    EXPECT_EQ(menu_row_count(app), 5u);
    // Two teams give three rows: one for each team and one more.
    f.session.session_content = teams(2);
    f.state.screen = Screen::Team;
    EXPECT_EQ(menu_row_count(app), 3u);
}

TEST(AppScreens, ActiveFieldFollowsScreenFocusAndOverlays) {
    UiFixture f;
    auto app = f.app();
    f.state.screen = Screen::Chat;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::Chat);
    EXPECT_EQ(active_text_field(app).limit, 240u);
    // An open help overlay takes typing away from the chat although the screen stays the same; so
    // does a hidden selection, tested next.
    f.state.help_open = true;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::None);
    f.state.help_open = false;
    f.state.selection_shown = false;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::None);
    f.state.selection_shown = true;
    f.state.screen = Screen::Game;
    f.front_end.screen = FrontScreen::Servers;
    f.front_end.focus = kFocusServerSearch;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::ServerSearch);
    // While the front end is awaiting, a focused search field takes no text.
    f.front_end.awaiting = true;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::None);
    f.state.screen = Screen::ReplaySave;
    f.front_end.replay.file_busy = true;
    EXPECT_EQ(active_text_field(app).kind, TextFieldKind::None);
}

TEST(AppScreens, ScrollingUsesThePanelsVisibleRows) {
    UiFixture f;  // 1280 x 720: 7 visible rows
    auto app = f.app();
    f.state.screen = Screen::Settings;  // 17 rows: the scroll stops at 10
    scroll_menu(app, false, 7);
    EXPECT_EQ(f.state.menu_scroll, 7u);
    // A second step of 7 would reach 14, but 17 rows less 7 visible ones leave 10 as the last
    // scroll position.
    scroll_menu(app, false, 7);
    EXPECT_EQ(f.state.menu_scroll, 10u);
    // Row 2 lies above the visible rows 10 to 16, so the scroll moves up until it is the first one
    // shown.
    f.state.menu_selection = 2;
    keep_selection_visible(app);
    EXPECT_EQ(f.state.menu_scroll, 2u);
    // Row 16 lies below the visible rows 2 to 8; the least scroll that shows it is 16 - 7 + 1 =
    // 10.
    f.state.menu_selection = 16;
    keep_selection_visible(app);
    EXPECT_EQ(f.state.menu_scroll, 10u);
}

TEST(AppScreens, SavingReportsFailureAndAppliesLevels) {
    UiFixture f;
    // Above full level on purpose: the cues must receive 1.0. No store is set yet, so this save
    // fails, yet levels and frame pacing are still applied.
    f.settings.master = 1.5f;
    f.settings.vsync = false;
    f.renderer.renderer = true;
    auto app = f.app();
    save_settings_reporting(app);
    EXPECT_EQ(f.state.hint_text, "Could not save settings: no local settings directory");
    ASSERT_TRUE(f.cues.levels);
    EXPECT_EQ((*f.cues.levels)[0], 1.0f);
    EXPECT_EQ(f.renderer.unsynchronised, false);  // auto frame rate, refresh rate unknown
    EXPECT_EQ(f.shell.wakes, 1);
    // The refresh rate is in thousandths of a hertz, so this is 60 Hz. Once it is known, the
    // automatic frame rate can do the pacing and vsync off takes effect.
    f.shell.refresh = 60000;
    save_settings_reporting(app);
    EXPECT_EQ(f.renderer.unsynchronised, true);

    TempDir dir;
    f.store = std::make_unique<SettingsStore>(dir.path / "settings.json");
    f.state.hint_text.clear();
    f.settings.master = 0.5f;
    // The app is taken again now that the fixture has a store.
    auto stored = f.app();
    save_settings_reporting(stored);
    EXPECT_TRUE(f.state.hint_text.empty());
    EXPECT_TRUE(fs::exists(dir.path / "settings.json"));
}

TEST(AppScreens, SettingsRowsOpenScreensAndSave) {
    UiFixture f;
    auto app = f.app();
    f.settings.name = "Ada";
    set_screen(app, Screen::Settings);
    // The arguments are the row and the direction of change. Row 0 has no value to step; it opens
    // the name screen with the current name in the edit field.
    change_setting(app, 0, 1);
    EXPECT_EQ(f.state.screen, Screen::Name);
    EXPECT_EQ(f.state.edit.text, "Ada");
    set_screen(app, Screen::Settings);
    change_setting(app, 1, -1);  // 1280 x 720 is preset 3: down to 1024 x 768
    EXPECT_EQ(f.settings.width, 1024u);
    EXPECT_EQ(f.window.calls().back(), "request_redraw");
    // Row 16 is the last of the 17 settings rows.
    change_setting(app, 16, 1);  // Back without a session: the front end's Home
    ASSERT_FALSE(f.front_end.calls.empty());
    EXPECT_EQ(f.front_end.calls.back(), "show_front_screen 0");
}

TEST(MenuPanel, GeometryOfTheWorkedWindows) {
    // At scale 2 this window is 640 x 360 units, which is why the 640 x 360 window at scale 1
    // below also shows 7 rows and has half the content width, 560 against 1120.
    const MenuPanelLayout settings = menu_panel_layout(1280, 720, 2, false, 17);
    EXPECT_EQ(settings.panel, (std::array<float, 4>{64, 56, 1152, 608}));
    EXPECT_EQ(settings.rows_top, 136.0f);
    EXPECT_EQ(settings.visible_rows, 7u);
    EXPECT_EQ(settings.content_x, 80.0f);
    EXPECT_EQ(settings.content_width, 1120.0f);
    // Rows start 2 units above their pitch line, 4 units left of the content
    // and 28 units high.
    EXPECT_EQ(menu_row_rect(settings, 2, 0), (std::array<float, 4>{72, 132, 1136, 56}));
    // Three rows further down is 312 - 132 = 180 pixels, so the pitch is 60 pixels or 30 units, 2
    // units more than a row's height.
    EXPECT_EQ(menu_row_rect(settings, 2, 3), (std::array<float, 4>{72, 312, 1136, 56}));
    EXPECT_EQ(menu_panel_layout(640, 360, 1, false, 3).content_width, 560.0f);
    EXPECT_EQ(menu_panel_layout(640, 360, 1, false, 3).visible_rows, 7u);
    // A window too low for a full row still shows one, so the visible count does not drop to zero.
    EXPECT_EQ(menu_panel_layout(640, 100, 1, false, 3).visible_rows, 1u);
    // A text panel is 158 units high whatever the rows.
    EXPECT_EQ(menu_panel_layout(1280, 720, 2, true, 40).panel[3], 316.0f);
}

TEST(MenuPanel, NavigationKeys) {
    using window::KeyCode;
    // The arguments are the key, the selected row and the row count. Movement stops at the ends
    // instead of wrapping: down from row 4 of 5 stays at 4.
    EXPECT_EQ(menu_key_target(KeyCode::ArrowDown, 4, 5), 4u);
    EXPECT_EQ(menu_key_target(KeyCode::ArrowUp, 0, 5), 0u);
    EXPECT_EQ(menu_key_target(KeyCode::End, 1, 5), 4u);
    EXPECT_FALSE(menu_key_target(KeyCode::KeyA, 1, 5));
    // Hidden selection: the first or last visible row.
    EXPECT_EQ(menu_first_key_target(KeyCode::Tab, false, 3, 7, 17), 3u);
    // The flag picks the last visible row: scroll 3 plus 7 visible rows less one is 9. In the next
    // case just 4 rows exist, so the last is 3.
    EXPECT_EQ(menu_first_key_target(KeyCode::Tab, true, 3, 7, 17), 9u);
    EXPECT_EQ(menu_first_key_target(KeyCode::Tab, true, 0, 7, 4), 3u);
    // Without rows there is nothing to select, so the result is empty.
    EXPECT_FALSE(menu_first_key_target(KeyCode::Home, false, 0, 7, 0));
}

TEST(MenuPanel, FpsCapTexts) {
    // A cap of 0 means automatic and shows the display's rate, with decimals just where it is not
    // whole. A rate of 0 is unknown, and a set cap such as 144 ignores the rate.
    EXPECT_EQ(format_fps_cap(0, 59940), "Auto (59.94 Hz)");
    EXPECT_EQ(format_fps_cap(0, 60000), "Auto (60 Hz)");
    EXPECT_EQ(format_fps_cap(0, 0), "Auto (display)");
    EXPECT_EQ(format_fps_cap(144, 59940), "144");
}

TEST(MenuEntries, ListingBySessionAndPlayback) {
    UiFixture f;
    auto app = f.app();
    // Lists the entries anew on each call, so it reflects the fixture's state at that moment.
    // Comparing whole lists checks the order as well as the presence of entries.
    const auto captions = [&] {
        std::vector<std::string> out;
        for (MenuEntry e : listed_menu_entries(app)) out.push_back(menu_entry_caption(e, app));
        return out;
    };
    EXPECT_EQ(captions(), (std::vector<std::string>{"Servers", "Settings", "Help", "Replays", "Quit"}));

    f.session.phase = SessionState::Playing;
    f.session.session_presentation = defs::Presentation{};
    f.session.session_presentation->ui.selection = defs::SelectionUi{};
    f.session.part = Participation::Spectating;
    EXPECT_EQ(captions(), (std::vector<std::string>{"Resume", "Switch team", "Leave team", "Settings", "Help",
                                                    "Replays", "Save map", "Leave server", "Quit"}));

    // At the end of a recording only the rewinding entries stay.
    f.session.part = Participation::None;
    ReplayState at_end;
    at_end.playback = at_end.paused = at_end.at_end = true;
    f.front_end.replay = at_end;
    EXPECT_EQ(captions(), (std::vector<std::string>{"Back to replay", "Back 10 seconds", "Restart playback",
                                                    "Settings", "Help", "Replays", "Stop playback", "Quit"}));
}

// The recorded player of a replay is on a team with two grenades to choose
// from, but no server would answer a switch: the entry is not listed.
TEST(MenuEntries, AReplayOffersNoGrenadeSwitch) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    net::SessionContent content;  // weapon 0 primary, 1 and 2 throwable
    for (std::size_t i = 0; i < 3; ++i) {
        defs::WeaponDef w;
        w.id = "w" + std::to_string(i);
        w.loadout = i == 0 ? defs::LoadoutSlot::Primary : defs::LoadoutSlot::Throwable;
        content.definitions.push_back(defs::Definition{w});
    }
    // The loadout items below carry 0, 1 and 2 as their third value, matching the order of these
    // weapons.
    f.session.session_content = content;
    defs::ResolvedLoadout carried;
    carried.items.push_back(defs::ResolvedLoadoutItem{0, 0, 0, 1, 0});
    carried.items.push_back(defs::ResolvedLoadoutItem{0, 0, 1, 0, 0});
    carried.items.push_back(defs::ResolvedLoadoutItem{0, 0, 2, 0, 0});
    f.session.resolved_loadouts = {carried};
    f.session.current = LoadoutChoice{0, 0};
    const auto grenade_listed = [&] {
        const auto listed = listed_menu_entries(app);
        return std::find(listed.begin(), listed.end(), MenuEntry::SwitchGrenade) != listed.end();
    };
    // This live case shows that the setup does offer the switch, so the refusals below come from
    // playback alone.
    EXPECT_TRUE(grenade_listed());  // live, the switch is offered
    ReplayState playing;
    playing.playback = true;
    f.front_end.replay = playing;
    EXPECT_FALSE(grenade_listed());
    playing.paused = true;
    // The fixture holds a copy of the replay state, so a change to the local one must be assigned
    // again.
    f.front_end.replay = playing;
    EXPECT_FALSE(grenade_listed());
}

TEST(MenuEntries, ReplayItemsRefuseWithTheirReason) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Connecting;
    set_screen(app, Screen::Replays);
    const auto items = listed_replay_items(app);
    ASSERT_EQ(items.size(), 3u);  // record next join, open replay, back
    f.state.menu_selection = 1;
    activate_menu_row(app);
    EXPECT_EQ(f.state.hint_text, "Leave the server before recording or opening a replay.");
    EXPECT_TRUE(f.front_end.calls.empty());
    // The session is still connecting, so both reasons to refuse apply; the busy file is the one
    // reported.
    f.front_end.replay.file_busy = true;
    activate_menu_row(app);
    EXPECT_EQ(f.state.hint_text, "Wait for the replay file operation to finish.");
    f.front_end.replay.file_busy = false;
    f.session.phase = SessionState::Idle;
    activate_menu_row(app);
    EXPECT_EQ(f.front_end.calls, std::vector<std::string>{"show_replay_open"});
    // A row that succeeds also clears the hint left by the earlier refusal.
    EXPECT_TRUE(f.state.hint_text.empty());
}

TEST(MenuEntries, LeavingTheServer) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    set_screen(app, Screen::Menu);
    const auto listed = listed_menu_entries(app);
    const auto leave = std::find(listed.begin(), listed.end(), MenuEntry::Leave);
    ASSERT_NE(leave, listed.end());
    // The row is looked up because its position depends on which entries the session lists.
    f.state.menu_selection = static_cast<std::uint64_t>(leave - listed.begin());
    activate_menu_row(app);
    EXPECT_EQ(f.session.disconnects, std::vector<std::string>{"left the server"});
    EXPECT_EQ(f.cues.mixers_replaced, 1);
    // The order matters: the join state is cleared before the front end's home screen shows.
    EXPECT_EQ(f.front_end.calls, (std::vector<std::string>{"clear_join_state", "show_front_screen 0"}));
}

// Derives a public key from a fixed seed, so the hex text is a valid key and the same on each
// call. Tests can therefore compare a stored key with a second call.
std::string valid_key_hex() {
    crypto::Ed25519Seed seed{};
    seed.bytes[0] = 9;
    return crypto::hash_hex(crypto::Ed25519SigningKey(seed).public_key());
}

TEST(CoordinatorEditor, SaveTrimsAddsThePortAndLowerCasesTheKey) {
    UiFixture f;
    TempDir dir;
    f.store = std::make_unique<SettingsStore>(dir.path / "settings.json");
    f.settings.coordinators.clear();
    auto app = f.app();
    std::string upper = valid_key_hex();
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    open_coordinator_editor(app, false, 0);
    f.state.coordinator_edit.address = " host ";
    f.state.coordinator_edit.key = upper;
    // Row 2 of the editor saves. Trimming turns \" host \" into host, and the default port makes
    // it host:27778.
    f.state.menu_selection = 2;
    activate_menu_row(app);
    EXPECT_EQ(f.state.screen, Screen::Coordinators);
    ASSERT_EQ(f.settings.coordinators.size(), 1u);
    EXPECT_EQ(f.settings.coordinators[0].address, "host:27778");
    EXPECT_EQ(f.settings.coordinators[0].key, valid_key_hex());

    // A short key keeps the editor with the key's error.
    open_coordinator_editor(app, true, 0);
    f.state.coordinator_edit.key = "abc";
    f.state.menu_selection = 2;
    activate_menu_row(app);
    EXPECT_EQ(f.state.screen, Screen::Coordinator);
    EXPECT_EQ(f.state.hint_text, "coordinator requires a valid Ed25519 public key");

    // The same address twice is refused.
    open_coordinator_editor(app, false, 0);
    // Differs from the stored host:27778 in case and lacks the port, so the match is found just
    // when both are evened out before comparing. The list keeps its single entry.
    f.state.coordinator_edit.address = "HOST";
    f.state.coordinator_edit.key = valid_key_hex();
    f.state.menu_selection = 2;
    activate_menu_row(app);
    EXPECT_EQ(f.state.hint_text, "duplicate coordinator address");
    EXPECT_EQ(f.settings.coordinators.size(), 1u);
}

TEST(CoordinatorEditor, FieldsGoThroughTheEditField) {
    UiFixture f;
    auto app = f.app();
    open_coordinator_editor(app, false, 0);
    f.state.menu_selection = 0;
    activate_menu_row(app);
    EXPECT_EQ(f.state.screen, Screen::CoordinatorAddress);
    f.state.edit.set_text("example.org");
    // Committing copies the edit text into the editor's draft and returns to the editor. The
    // address still has no port here, since that is added on saving.
    commit_coordinator_field(app);
    EXPECT_EQ(f.state.screen, Screen::Coordinator);
    EXPECT_EQ(f.state.coordinator_edit.address, "example.org");
}

TEST(CoordinatorChecks, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space("\u3000 a b\t\n"), "a b");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space("x"), "x");
}

}  // namespace
}  // namespace tovek::ui::app_screens_test

namespace tovek::ui::app_screens_test {
namespace {
TEST(CoordinatorChecks, TheBuiltInListPasses) {
    // Guards the defaults that ship with the program: an entry with a malformed address or key
    // would fail here.
    EXPECT_TRUE(validate_coordinator_endpoints(settings::default_coordinators()));
}

// The address is judged before the key (its parser's error as it stands);
// a bad key is invalid data.
TEST(CoordinatorChecks, AddressFirstThenKeyAsInvalidData) {
    // Port 99999 is above 65535, so parsing fails. The parser's own error is taken as the expected
    // value, which keeps this test independent of its wording.
    const core::Error unparsable = net::parse_server_address("host:99999", 27778).error();
    const core::Error bad_key = core::invalid_data("coordinator requires a valid Ed25519 public key");
    struct Row {
        settings::Endpoint endpoint;
        core::Error expected;
    };
    // The first row has both parts wrong and must report the address; the second has a good key,
    // the third a good address, so each part is also seen failing alone.
    for (const Row& row : {Row{{"host:99999", "00"}, unparsable}, Row{{"host:99999", valid_key_hex()}, unparsable},
                           Row{{"host", "00"}, bad_key}}) {
        const auto checked = check_coordinator_key(row.endpoint);
        ASSERT_FALSE(checked.ok()) << row.endpoint.address;
        EXPECT_EQ(checked.error(), row.expected) << row.endpoint.address;
        // A list of one must give exactly the error of the single check, with nothing added to it.
        const std::vector<settings::Endpoint> list{row.endpoint};
        EXPECT_EQ(validate_coordinator_endpoints(list).error(), row.expected) << row.endpoint.address;
    }
}
}  // namespace
}  // namespace tovek::ui::app_screens_test

namespace tovek::ui::app_screens_test {
namespace {
TEST(CoordinatorChecks, SettingsWithABrokenDirectoryListAreNotValid) {
    settings::Settings s = default_settings();
    EXPECT_TRUE(settings_valid(s));
    // Repeating the first entry makes a duplicate address, although each entry is valid by itself.
    s.coordinators.push_back(s.coordinators.front());
    EXPECT_FALSE(settings_valid(s));
    // The duplicate is removed first so that the next failure can come just from the key.
    s.coordinators.pop_back();
    s.coordinators.front().key = "00";
    EXPECT_FALSE(settings_valid(s));
}
}  // namespace
}  // namespace tovek::ui::app_screens_test
