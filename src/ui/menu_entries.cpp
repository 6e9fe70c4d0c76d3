/*
 * Turns session and replay state into the rows of the list screens and carries out the selected
 * one. For the menu, a snapshot of flags is taken first, a test on those flags decides which kinds
 * are listed, and the row number indexes the resulting list. Activation rebuilds that list instead
 * of storing it, so a row number has meaning only against the state of that moment. Being listed
 * and being usable are separate tests, since some rows stay visible while they can't act. The
 * coordinator editor works on a draft that reaches the settings only after it has been validated
 * and saved.
 */
#include "ui/menu_entries.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "defs/presentation.hpp"
#include "net/session/server_address.hpp"
#include "ui/app_screens.hpp"
#include "ui/coordinator_checks.hpp"
#include "ui/help_topics.hpp"
#include "ui/selection_screens.hpp"
#include "ui/setting_changes.hpp"
#include "ui/settings_policy.hpp"

namespace tovek::ui {

namespace {

// The presentation pointer can be null, so it is tested first; without one, or without a selection
// in it, no team row is listed.
bool declares_selection(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    return p != nullptr && p->ui.selection.has_value();
}

// Covers the joining states as well as play, which is why the Leave row also appears while
// connecting, then captioned "Cancel joining".
bool in_session(SessionState s) {
    return s == SessionState::Connecting || s == SessionState::Loading || s == SessionState::Playing;
}

// An empty optional compares unequal to both numbers, so an unset speed reads 1x, as does index 1.
const char* speed_caption(std::optional<std::uint8_t> speed) {
    if (speed == 0) return "Playback speed: 0.5x";
    if (speed == 2) return "Playback speed: 2x";
    return "Playback speed: 1x";
}

// A single step needs playback that is paused and short of its end, with no step, seek or file
// operation outstanding. Unlike the ten-second jumps it doesn't ask for navigation_ready.
bool step_available(const ReplayState& r, SessionState s) {
    return r.playback && s == SessionState::Playing && r.paused && !r.at_end && !r.step_pending && !r.seek_target &&
           !r.seek_pending && !r.file_busy;
}
// There is no at_end test, so a replay that has run out can still go back; in its place
// back_target must be set.
bool back_available(const ReplayState& r, SessionState s) {
    return r.playback && s == SessionState::Playing && r.navigation_ready && !r.step_pending && !r.seek_target &&
           !r.seek_pending && !r.file_busy && r.back_target;
}
// Refuses at the end, where nothing lies ahead, but needs no target. Neither jump asks for a
// pause, so both also work while the replay runs.
bool forward_available(const ReplayState& r, SessionState s) {
    return r.playback && s == SessionState::Playing && r.navigation_ready && !r.at_end && !r.step_pending &&
           !r.seek_target && !r.seek_pending && !r.file_busy;
}

// Ends a connection or an unfinished join: the join state goes first, then the session, then the
// mixer, and Home is shown last. Playback doesn't come through here, because the Leave row sends
// it to stop_replay.
void leave_session(AppContext& app) {
    app.front_end.clear_join_state();
    app.session.disconnect("left the server");
    app.cues.replace_mixer();
    app.front_end.show_front_screen(FrontScreen::Home);
}

// Expects a kind taken from the current list and doesn't test again whether it is listed.
void activate_menu_entry(AppContext& app, MenuEntry kind) {
    switch (kind) {
        case MenuEntry::Resume:
            // With no game to return to, the row leads to the Game screen and refills its address
            // field from the kept address. Clearing preedit keeps half-composed input out of the
            // new text.
            if (!app.playing()) {
                set_screen(app, Screen::Game);
                app.state.edit.set_text(app.front_end.kept_address());
                app.state.edit.preedit.clear();
            } else {
                resume_game(app);
            }
            return;
        case MenuEntry::ChooseTeam: set_screen(app, Screen::Team); return;
        case MenuEntry::LeaveTeam: send_team_request(app, TeamRequest{TeamRequest::Kind::Leave, 0}); return;
        case MenuEntry::ChooseLoadout: open_loadout_menu(app, kCategoryPrimary); return;
        case MenuEntry::SwitchGrenade: open_loadout_menu(app, kCategoryGrenade); return;
        case MenuEntry::Settings: set_screen(app, Screen::Settings); return;
        case MenuEntry::Help: set_screen(app, Screen::Help); return;
        case MenuEntry::SaveMap: app.front_end.show_map_export(); return;
        case MenuEntry::Replays: set_screen(app, Screen::Replays); return;
        case MenuEntry::PausePlayback: app.front_end.toggle_replay_pause(); return;
        case MenuEntry::PlaybackSpeed: app.front_end.step_replay_speed(1); return;
        case MenuEntry::StepForward: app.front_end.request_replay_step(); return;
        case MenuEntry::BackTenSeconds: app.front_end.replay_back_ten_seconds(); return;
        case MenuEntry::ForwardTenSeconds: app.front_end.replay_forward_ten_seconds(); return;
        case MenuEntry::RestartPlayback: app.front_end.restart_replay_playback(); return;
        case MenuEntry::Leave:
            // Playback is tested first because a replay also runs in the Playing state, so the
            // session state alone couldn't tell the two apart.
            if (app.front_end.replay_state().playback)
                app.front_end.stop_replay();
            else
                leave_session(app);
            return;
        case MenuEntry::Quit: app.front_end.quit_or_confirm_recording(); return;
    }
}

// Runs the item without looking at its state; activate_replays_row has by then refused the ones
// that aren't available.
void activate_replay_item(AppContext& app, ReplayMenuItem item) {
    switch (item) {
        case ReplayMenuItem::RecordNextJoin: app.front_end.record_menu_action(); return;
        case ReplayMenuItem::StopRecording: app.front_end.stop_recording(); return;
        case ReplayMenuItem::SaveRecording: app.front_end.begin_replay_save(); return;
        case ReplayMenuItem::OpenReplay: app.front_end.show_replay_open(); return;
        case ReplayMenuItem::PausePlayback: app.front_end.toggle_replay_pause(); return;
        case ReplayMenuItem::PlaybackSpeed: app.front_end.step_replay_speed(1); return;
        case ReplayMenuItem::StepForward: app.front_end.request_replay_step(); return;
        case ReplayMenuItem::BackTenSeconds: app.front_end.replay_back_ten_seconds(); return;
        case ReplayMenuItem::ForwardTenSeconds: app.front_end.replay_forward_ten_seconds(); return;
        case ReplayMenuItem::RestartPlayback: app.front_end.restart_replay_playback(); return;
        case ReplayMenuItem::StopPlayback: app.front_end.stop_replay(); return;
        case ReplayMenuItem::Back: app.front_end.leave_replay_screens(); return;
    }
}

// The row number is resolved against a freshly built list. If that list has become shorter, n can
// lie past its end and nothing happens.
void activate_replays_row(AppContext& app, std::uint64_t n) {
    const auto items = listed_replay_items(app);
    if (n >= items.size()) return;
    const ReplayMenuItem item = items[n];
    // A listed item can still be refused, and the hint says why. File work is tested first because
    // it blocks every item that can be refused. With it ruled out and the navigation items
    // handled, just recording the next join and opening a replay reach the last branch, so its
    // text fits both.
    if (!menu_entry_available(item, app)) {
        if (app.front_end.replay_state().file_busy)
            app.state.hint_text = std::string(kWaitForReplayFile);
        else if (item == ReplayMenuItem::StepForward || item == ReplayMenuItem::BackTenSeconds ||
                 item == ReplayMenuItem::ForwardTenSeconds)
            app.state.hint_text = std::string(kReplayNavigationUnavailable);
        else
            app.state.hint_text = std::string(kLeaveServerFirst);
        return;
    }
    // Cleared before the action, so a hint set by the action itself stays visible.
    app.state.hint_text.clear();
    activate_replay_item(app, item);
    // The action can change which rows are listed, so the menu state is clamped afterwards.
    clamp_menu_state(app);
}

// The rows are the bindings, then the defaults row, then the way back. With 20 bindings, rows 0 to
// 19 start a capture, row 20 restores the defaults, and row 21 or higher saves and returns to
// Settings.
void activate_controls_row(AppContext& app, std::uint64_t n) {
    const std::size_t bindings = app.controls.bindings.size();
    if (n < bindings) {
        // This only marks which binding is being captured; nothing is rebound or saved yet.
        app.state.binding_capture = n;
        app.state.hint_text.clear();
    } else if (n == bindings) {
        app.controls.restore_defaults();
        save_settings_reporting(app);
        app.state.hint_text = std::string(kDefaultControlsRestored);
    } else {
        save_settings_reporting(app);
        set_screen(app, Screen::Settings);
    }
}

// Checks the draft step by step and touches the live settings last. A failed check or save puts
// its error text in the hint and stays on the editor with the draft intact, so the input can be
// corrected.
void save_coordinator(AppContext& app) {
    CoordinatorEdit& edit = app.state.coordinator_edit;
    const std::string address = trim_white_space(edit.address);
    std::string key = trim_white_space(edit.key);
    // Folds ASCII capitals by their distance from 'A': 'B' gives 66 - 65 + 97 = 98, which is 'b'.
    // Digits and other bytes pass unchanged, and the locale has no influence.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto normalised = net::parse_server_address(address, kCoordinatorPort);
    if (!normalised) {
        app.state.hint_text = normalised.error().text();
        return;
    }
    // The parsed address and the folded key are stored, not the text as typed.
    settings::Endpoint endpoint{*normalised, key};
    if (auto checked = check_coordinator_key(endpoint); !checked) {
        app.state.hint_text = checked.error().text();
        return;
    }
    // Edits go into a copy, so a failed validation or save leaves app.settings as it was.
    settings::Settings copy = app.settings;
    if (edit.existing) {
        // An existing entry must carry its index; open_coordinator_editor sets the two together.
        // The size test below stops an index that no longer fits the list from being written
        // through.
        TOVEK_ASSERT(edit.index.has_value(), "selected directory");
        if (*edit.index >= copy.coordinators.size()) return;
        copy.coordinators[*edit.index] = endpoint;
    } else {
        copy.coordinators.push_back(endpoint);
    }
    // Validates the whole list as it would stand after the edit, not the one entry alone.
    if (auto valid = validate_coordinator_endpoints(copy.coordinators); !valid) {
        app.state.hint_text = valid.error().text();
        return;
    }
    // Saving comes before the copy replaces app.settings, so the settings in memory change only
    // once the save has succeeded.
    if (auto saved = save_settings(app, copy); !saved) {
        app.state.hint_text = saved.error().text();
        return;
    }
    app.settings = std::move(copy);
    set_screen(app, Screen::Coordinators);
}

// Acts on the stored entry the editor was opened for and ignores unsaved text in the draft. As in
// save_coordinator, the live settings are replaced only after a successful save, and a failure
// keeps the editor open with a hint.
void remove_coordinator(AppContext& app) {
    const CoordinatorEdit& edit = app.state.coordinator_edit;
    TOVEK_ASSERT(edit.index.has_value(), "selected directory");
    settings::Settings copy = app.settings;
    if (*edit.index < copy.coordinators.size())
        copy.coordinators.erase(copy.coordinators.begin() + static_cast<std::ptrdiff_t>(*edit.index));
    if (auto saved = save_settings(app, copy); !saved) {
        app.state.hint_text = saved.error().text();
        return;
    }
    app.settings = std::move(copy);
    set_screen(app, Screen::Coordinators);
}

// Rows 0 and 1 open a text screen whose result commit_coordinator_field brings back into the
// draft. Row 2 saves, and what row 3 does depends on whether the entry already exists.
void activate_coordinator_row(AppContext& app, std::uint64_t n) {
    CoordinatorEdit& edit = app.state.coordinator_edit;
    switch (n) {
        case 0:
        case 1: {
            // The draft text is copied before the screen changes and placed in the shared edit
            // field afterwards, so the field starts with it whatever the switch does to the
            // editing state.
            const std::string text = n == 0 ? edit.address : edit.key;
            set_screen(app, n == 0 ? Screen::CoordinatorAddress : Screen::CoordinatorKey);
            app.state.edit.set_text(text);
            app.state.edit.preedit.clear();
            return;
        }
        case 2: save_coordinator(app); return;
        case 3:
            if (edit.existing) {
                remove_coordinator(app);
                return;
            }
            // A new entry has nothing to remove, so its row 3 shares the default branch and
            // returns to the list without saving.
            [[fallthrough]];
        default: set_screen(app, Screen::Coordinators); return;
    }
}

}  // namespace

// Reads session, replay and participation once, so the rows of one list are judged by the same
// values. Conditions that combine several sources are settled here, and menu_entry_enabled then
// needs nothing but the flags.
MenuEntries menu_entries(const AppContext& app) {
    MenuEntries f;
    const ReplayState replay = app.front_end.replay_state();
    const Participation part = app.session.participation();
    f.session_state = app.session.state();
    f.playback = replay.playback;
    // This flag and paused are masked by playback and so read false outside a replay. seek_pending
    // and file_busy are passed on unmasked, because the rules that use them test playback
    // themselves.
    f.at_end = replay.playback && replay.at_end;
    f.seek_pending = replay.seek_pending;
    f.paused = replay.playback && replay.paused;
    f.file_busy = replay.file_busy;
    // The next flags build on each other: leaving a team needs the team row, and the loadout row
    // needs the leave row. Without a declared selection all three stay off.
    f.team_listed = !replay.playback && app.playing() && declares_selection(app);
    // team_chosen counts even while participation is still None, so a choice brings up this row
    // before the session reports it.
    f.leave_team_listed = f.team_listed && (part != Participation::None || app.state.team_chosen);
    // Participation that is neither None nor OnTeam lists "Leave team" but gives no loadout row
    // until a team is chosen.
    const bool on_team_or_chosen = part == Participation::OnTeam || app.state.team_chosen;
    f.choice_listed = f.leave_team_listed && on_team_or_chosen &&
                      (!app.session.loadouts().empty() || has_choosable_primary(app));
    // A replay's recorded player is on a team, but no server would answer
    // the switch.
    f.grenade_listed = !replay.playback && part == Participation::OnTeam &&
                       count_selection_choices(app, kCategoryGrenade) >= 2;
    return f;
}

// Decides what is listed, not what can be used right now. The switch has no default, so a compiler
// with switch warnings points out a kind added without a rule.
bool menu_entry_enabled(MenuEntry kind, const MenuEntries& f) {
    // Pause, speed, step and forward drop out at the end of a replay and during a seek. Back stays
    // listed through both, while Restart stays at the end but not during a seek.
    const bool playback_controls = f.playback && !f.at_end && !f.seek_pending;
    switch (kind) {
        case MenuEntry::Resume:
        case MenuEntry::Settings:
        case MenuEntry::Help:
        case MenuEntry::Replays:
        case MenuEntry::Quit: return true;
        case MenuEntry::ChooseTeam: return f.team_listed;
        case MenuEntry::LeaveTeam: return f.leave_team_listed;
        case MenuEntry::ChooseLoadout: return f.choice_listed;
        // The flag asks for at least two grenade choices, since a single one leaves nothing to
        // switch to.
        case MenuEntry::SwitchGrenade: return f.grenade_listed;
        // Playing alone isn't enough, because a replay is in that state too.
        case MenuEntry::SaveMap: return f.session_state == SessionState::Playing && !f.playback;
        case MenuEntry::PausePlayback:
        case MenuEntry::PlaybackSpeed:
        case MenuEntry::ForwardTenSeconds: return playback_controls;
        case MenuEntry::StepForward: return playback_controls && f.paused;
        case MenuEntry::BackTenSeconds: return f.playback;
        case MenuEntry::RestartPlayback: return f.playback && !f.seek_pending && !f.file_busy;
        case MenuEntry::Leave: return f.playback || in_session(f.session_state);
    }
    return false;
}

// The second test after listing: the three navigation kinds can be on the list without being
// ready, such as Back when no target is set. Other kinds are selectable whenever they are listed.
bool menu_entry_selectable(MenuEntry kind, const AppContext& app) {
    const ReplayState r = app.front_end.replay_state();
    const SessionState s = app.session.state();
    switch (kind) {
        case MenuEntry::StepForward: return step_available(r, s);
        case MenuEntry::BackTenSeconds: return back_available(r, s);
        case MenuEntry::ForwardTenSeconds: return forward_available(r, s);
        default: return true;
    }
}

std::string menu_entry_caption(MenuEntry kind, const AppContext& app) {
    const ReplayState r = app.front_end.replay_state();
    const SessionState s = app.session.state();
    const Participation part = app.session.participation();
    switch (kind) {
        case MenuEntry::Resume:
            // Tested before the session state, since a replay in the Playing state would otherwise
            // read "Resume".
            if (r.playback) return "Back to replay";
            if (s == SessionState::Connecting || s == SessionState::Loading) return "Back to joining";
            if (s == SessionState::Playing) return "Resume";
            return "Servers";
        case MenuEntry::ChooseTeam:
            // Participation counts only while Playing, but team_chosen counts in any state.
            // Playing with participation None and no chosen team therefore reads "Choose team".
            return (s == SessionState::Playing && part != Participation::None) || app.state.team_chosen
                       ? "Switch team"
                       : "Choose team";
        case MenuEntry::LeaveTeam: return "Leave team";
        case MenuEntry::ChooseLoadout:
            // Declared loadouts take precedence over single weapons. A pending team choice brings
            // back the "Choose" wording even if a loadout is current.
            if (!app.session.loadouts().empty())
                return !app.session.current_loadout() || app.state.team_choice_pending ? "Choose loadout"
                                                                                      : "Switch loadout";
            // A confirmed weapon of 0 stands for none yet.
            return app.state.selection.weapon_confirmed == 0 || app.state.team_choice_pending ? "Choose weapon"
                                                                                             : "Switch weapon";
        case MenuEntry::SwitchGrenade: return "Switch grenade";
        case MenuEntry::Settings: return "Settings";
        case MenuEntry::Help: return "Help";
        case MenuEntry::SaveMap: return "Save map";
        case MenuEntry::Replays: return "Replays";
        case MenuEntry::PausePlayback: return r.paused ? "Resume playback" : "Pause playback";
        case MenuEntry::PlaybackSpeed: return speed_caption(r.speed_index);
        case MenuEntry::StepForward: return "Step forward";
        case MenuEntry::BackTenSeconds: return "Back 10 seconds";
        case MenuEntry::ForwardTenSeconds: return "Forward 10 seconds";
        case MenuEntry::RestartPlayback: return "Restart playback";
        case MenuEntry::Leave:
            if (r.playback) return "Stop playback";
            // Outside playback the row is listed only in a session, so any state but Playing is
            // Connecting or Loading here.
            return s == SessionState::Playing ? "Leave server" : "Cancel joining";
        case MenuEntry::Quit: return "Quit";
    }
    return {};
}

// Skipping unlisted kinds leaves no gaps but makes row numbers shift with the state. An idle
// session with no replay and no participation gives Resume 0, Settings 1, Help 2, Replays 3 and
// Quit 4.
std::vector<MenuEntry> listed_menu_entries(const AppContext& app) {
    const MenuEntries flags = menu_entries(app);
    std::vector<MenuEntry> listed;
    for (MenuEntry kind : kMenuOrder)
        if (menu_entry_enabled(kind, flags)) listed.push_back(kind);
    return listed;
}

// Recording swaps the record and open rows for the stop row; a held recording can be saved once
// recording has stopped. Playback likewise hides record and open and brings in its own controls.
bool replay_item_listed(ReplayMenuItem item, const AppContext& app) {
    const ReplayState r = app.front_end.replay_state();
    const bool controls = r.playback && !r.at_end && !r.seek_pending;
    switch (item) {
        case ReplayMenuItem::RecordNextJoin:
        case ReplayMenuItem::OpenReplay: return !r.playback && !r.recording;
        case ReplayMenuItem::StopRecording: return r.recording;
        case ReplayMenuItem::SaveRecording: return r.held_recording && !r.recording;
        case ReplayMenuItem::PausePlayback:
        case ReplayMenuItem::PlaybackSpeed:
        case ReplayMenuItem::ForwardTenSeconds: return controls;
        case ReplayMenuItem::StepForward: return controls && r.paused;
        case ReplayMenuItem::BackTenSeconds:
        case ReplayMenuItem::StopPlayback: return r.playback;
        // File work doesn't hide this row, unlike its twin in the menu; activating it then gives
        // the waiting hint.
        case ReplayMenuItem::RestartPlayback: return r.playback && !r.seek_pending;
        case ReplayMenuItem::Back: return true;
    }
    return false;
}

// Tells whether an item can run now, which activate_replays_row asks after the item has been found
// in the list.
bool menu_entry_available(ReplayMenuItem item, const AppContext& app) {
    const ReplayState r = app.front_end.replay_state();
    const SessionState s = app.session.state();
    switch (item) {
        case ReplayMenuItem::RecordNextJoin:
        case ReplayMenuItem::OpenReplay:
            // Recording the next join and opening a replay both need the connection out of the
            // way, so joining or playing on a server refuses them.
            return !r.file_busy && (r.playback || s == SessionState::Idle || s == SessionState::Disconnected);
        case ReplayMenuItem::SaveRecording:
        case ReplayMenuItem::PlaybackSpeed:
        case ReplayMenuItem::RestartPlayback: return !r.file_busy;
        case ReplayMenuItem::StepForward: return step_available(r, s);
        case ReplayMenuItem::BackTenSeconds: return back_available(r, s);
        case ReplayMenuItem::ForwardTenSeconds: return forward_available(r, s);
        // Stopping, pausing and going back are not refused here, so a recording or replay can be
        // ended even during file work.
        default: return true;
    }
}

std::string replay_item_caption(ReplayMenuItem item, const AppContext& app) {
    const ReplayState r = app.front_end.replay_state();
    switch (item) {
        case ReplayMenuItem::RecordNextJoin: return r.record_next_join ? "Cancel next-join recording" : "Record next join";
        case ReplayMenuItem::StopRecording: return "Stop recording";
        case ReplayMenuItem::SaveRecording: return "Save recording\u2026";
        case ReplayMenuItem::OpenReplay: return "Open replay\u2026";
        // Taken from the menu's caption so that both screens word the toggle alike.
        case ReplayMenuItem::PausePlayback: return menu_entry_caption(MenuEntry::PausePlayback, app);
        case ReplayMenuItem::PlaybackSpeed: return speed_caption(r.speed_index);
        case ReplayMenuItem::StepForward: return "Step forward";
        case ReplayMenuItem::BackTenSeconds: return "Back 10 seconds";
        case ReplayMenuItem::ForwardTenSeconds: return "Forward 10 seconds";
        case ReplayMenuItem::RestartPlayback: return "Restart playback";
        case ReplayMenuItem::StopPlayback: return "Stop playback";
        case ReplayMenuItem::Back: return "Back";
    }
    return {};
}

// Walks the enum by number, so declaration order is display order. kReplayItemCount must match the
// number of enumerators: one too few would drop Back, the last one, from the screen.
std::vector<ReplayMenuItem> listed_replay_items(const AppContext& app) {
    std::vector<ReplayMenuItem> listed;
    for (std::size_t i = 0; i < kReplayItemCount; ++i) {
        const auto item = static_cast<ReplayMenuItem>(i);
        if (replay_item_listed(item, app)) listed.push_back(item);
    }
    return listed;
}

// Acts on whichever list screen is open. A row past the end does nothing on some screens and
// counts as the way back on others, such as Controls and Coordinators.
void activate_menu_row(AppContext& app) {
    // The cue is skipped while no content is loaded. It comes before the action, so a row that is
    // then refused sounds too.
    if (app.session.content() != nullptr) app.cues.play_local_cue(defs::LocalCue::Confirm);
    const std::uint64_t n = app.state.menu_selection;
    switch (app.state.screen) {
        case Screen::Menu: {
            const auto listed = listed_menu_entries(app);
            if (n < listed.size()) activate_menu_entry(app, listed[n]);
            return;
        }
        case Screen::Help: {
            // One row per topic, then the way back: with 6 topics, row 6 leaves the screen and row
            // 7 does nothing.
            const auto topics = present_help_topics(app);
            if (n < topics.size()) {
                open_help_overlay(app, topics[n].kind, topics[n].argument);
            } else if (n == topics.size()) {
                if (app.playing() || app.front_end.replay_state().playback)
                    set_screen(app, Screen::Menu);
                else
                    app.front_end.show_front_screen(FrontScreen::Home);
            }
            return;
        }
        case Screen::Settings: change_setting(app, n, 1); return;
        case Screen::Controls: activate_controls_row(app, n); return;
        case Screen::ClientMods: app.front_end.cycle_mod_setting(0); return;
        case Screen::Replays: activate_replays_row(app, n); return;
        case Screen::RecordingConfirm: {
            // Besides limiting the answers to 0, 1 and 2, this keeps the narrowing cast below from
            // wrapping, where 256 would turn into 0.
            if (n > 2) return;
            const ReplayState r = app.front_end.replay_state();
            // Answer 0 needs a recording, running or held, and no file operation under way. The
            // other two answers go through regardless.
            if (n == 0 && (r.file_busy || (!r.recording && !r.held_recording))) return;
            app.front_end.answer_recording_confirm(static_cast<std::uint8_t>(n));
            return;
        }
        case Screen::Coordinators: {
            // With 3 entries, rows 0 to 2 edit one, row 3 opens an empty editor, and row 4 or
            // higher returns to Settings.
            const std::size_t entries = app.settings.coordinators.size();
            if (n < entries)
                open_coordinator_editor(app, true, n);
            else if (n == entries)
                open_coordinator_editor(app, false, 0);
            else
                set_screen(app, Screen::Settings);
            return;
        }
        case Screen::Coordinator: activate_coordinator_row(app, n); return;
        case Screen::Team:
        case Screen::Loadout:
        case Screen::Weapon: activate_selection_row(app, n); return;
        default: return;
    }
}

// Fills the draft completely before the editor is shown. The index argument is ignored for a new
// entry.
void open_coordinator_editor(AppContext& app, bool existing, std::size_t index) {
    CoordinatorEdit& edit = app.state.coordinator_edit;
    edit.existing = existing;
    // The index is set exactly when existing is true, the pairing that saving and removing assert.
    edit.index = existing ? std::optional<std::size_t>(index) : std::nullopt;
    if (existing && index < app.settings.coordinators.size()) {
        edit.address = app.settings.coordinators[index].address;
        edit.key = app.settings.coordinators[index].key;
    } else {
        // The draft outlives the editor, so without clearing, a new entry would start with the
        // text of the previous one.
        edit.address.clear();
        edit.key.clear();
    }
    set_screen(app, Screen::Coordinator);
}

// Moves the typed text into the draft and leaves the shared edit field empty. Nothing is checked
// here, as validation waits for save_coordinator; on any other screen the call does nothing.
void commit_coordinator_field(AppContext& app) {
    if (app.state.screen == Screen::CoordinatorAddress)
        app.state.coordinator_edit.address = std::exchange(app.state.edit.text, {});
    else if (app.state.screen == Screen::CoordinatorKey)
        app.state.coordinator_edit.key = std::exchange(app.state.edit.text, {});
    else
        return;
    set_screen(app, Screen::Coordinator);
}

}  // namespace tovek::ui
