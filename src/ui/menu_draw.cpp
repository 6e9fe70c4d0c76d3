/*
 * Draws the menu panel and the message feed from the application state, pushing quads and text
 * into the caller's geometry. `draw_menu` settles the menu state, takes the layout, and lays down
 * backdrop, panel and title. Screens with a text field then go to `draw_text_screen`; the others
 * loop over the visible rows, where `draw_row` picks the columns for the current screen, and end
 * with a status line. Row numbers carry meaning here: each screen maps an index to an entry, with
 * fixed rows such as "Back" after the list. The feed is separate and stacks recent messages
 * upwards from a given height.
 */
#include "ui/menu_draw.hpp"

#include <algorithm>

#include "core/printed_form.hpp"
#include "defs/presentation.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_entries.hpp"
#include "ui/menu_panel.hpp"
#include "ui/selection_screens.hpp"
#include "ui/setting_changes.hpp"
#include "ui/text_fields.hpp"

namespace tovek::ui {
namespace {

using draw2d::InterfaceGeometry;
using draw2d::Rgba;
using namespace menu_colours;

// The one value of `team_request_state` that leaves the Team screen unlocked.
constexpr std::uint8_t kTeamKeysOpen = 2;

std::string on_off(bool on) { return on ? "On" : "Off"; }

// Tells whether a selection request holds up the current screen. The Weapon screen also waits for
// a loadout request, since either one can be outstanding there. `draw_menu` uses the answer only
// to drop the hover highlight; the keyboard highlight stays.
bool screen_locked(const AppContext& app) {
    const SelectionState& sel = app.state.selection;
    switch (app.state.screen) {
        case Screen::Team: return sel.team_request_state != kTeamKeysOpen;
        case Screen::Loadout: return sel.loadout_request_pending != 0;
        case Screen::Weapon: return sel.weapon_request_pending != 0 || sel.loadout_request_pending != 0;
        default: return false;
    }
}

// The result is null without a presentation or without its selection part, so callers test it
// before use. It points into the session's presentation and is not owned.
const defs::SelectionUi* selection_ui(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    return p != nullptr && p->ui.selection ? &*p->ui.selection : nullptr;
}

bool pointer_in(const AppContext& app, const std::array<float, 4>& r) {
    const auto& [px, py] = app.state.pointer;
    // The right and bottom edges are excluded, so two rows that touch cannot both be hovered. The
    // position counts only while `pointer_inside` is set.
    return app.state.pointer_inside && px >= r[0] && px < r[0] + r[2] && py >= r[1] && py < r[1] + r[3];
}

// One panel's geometry and the row being drawn.
struct Panel {
    // Borrowed from the caller of `draw_menu`; a Panel lasts for one call.
    InterfaceGeometry& g;
    float s = 1;
    float x = 0;  // content x
    float w = 0;  // content width
    // The top anchors the title and the text screens' status, the bottom the list screens' scroll
    // indicator and status.
    float top = 0;
    float bottom = 0;

    void text(float at, float y, std::string_view t, const Rgba& c) const { draw2d::draw_interface_text(g, at, y, s, t, c); }
    void fitted(float at, float y, std::string_view t, float width, const Rgba& c) const {
        // Callers subtract fixed margins from the panel width, which can go below zero on a narrow
        // panel.
        draw2d::draw_interface_text_clipped(g, at, y, s, t, std::max(0.0f, width), c);
    }
    // A value column starting at the fraction `from` of the width.
    void column(float from, float y, std::string_view t, const Rgba& c) const {
        // Starting at 0.62 of a 500-wide panel puts the text 310 in and leaves it 190 before it is
        // clipped.
        fitted(x + from * w, y, t, (1.0f - from) * w, c);
    }
};

// The row numbers follow the order of `kSettingsLabels`, so moving a label means moving its case
// too. Rows 15 and 16 fall to the default, and the empty string makes `draw_row` skip the value
// column.
std::string settings_value(const AppContext& app, std::size_t row) {
    const settings::Settings& st = app.settings;
    switch (row) {
        case 0: return st.name;
        case 1: {
            // Fullscreen shows the window's actual size instead of the stored width and height,
            // which are also the fallback when there is no window.
            if (st.fullscreen && app.window != nullptr) {
                const window::Size size = app.window->inner_size();
                return "Native (" + std::to_string(size.width) + " \u00d7 " + std::to_string(size.height) + ")";
            }
            return std::to_string(st.width) + " \u00d7 " + std::to_string(st.height);
        }
        case 2: return st.fullscreen ? "Borderless fullscreen" : "Windowed";
        case 3: {
            if (st.vsync) return "On";
            // The setting is off here, but vsync can still be in effect because of the frame cap
            // and refresh rate; "(Auto)" tells that apart from the player's own choice.
            return settings::vsync_in_effect(false, st.fps, app.shell.refresh_millihertz()) ? "On (Auto)" : "Off";
        }
        case 4: return format_fps_cap(st.fps.frames_per_second, app.shell.refresh_millihertz());
        case 5: return core::fixed_decimals(st.sensitivity, 5);
        case 6: return core::shortest_digits(st.fov) + "\u00b0";
        // Volumes are stored as fractions, so 0.5 is shown as 50 percent.
        case 7: return core::shortest_digits(st.master * 100.0f) + "%";
        case 8: return core::shortest_digits(st.game * 100.0f) + "%";
        case 9: return core::shortest_digits(st.ui * 100.0f) + "%";
        case 10: return on_off(st.camera_bob);
        case 11:
        case 13:
        case 14: return ">";
        case 12: return on_off(st.reduced_lightning_flashes);
        default: return {};
    }
}

// Indexed directly by row number. Too many labels fail to compile, but a missing one would leave a
// null pointer at the end of the array.
constexpr const char* kSettingsLabels[kSettingsRowCount] = {
    "Player name",   "Resolution",  "Window mode", "VSync",       "FPS cap",
    "Mouse sensitivity", "Vertical FOV", "Master volume", "Game volume", "UI volume",
    "Camera bob",    "Controls",    "Reduced lightning flashes", "Client mods", "Server directories",
    "Reset settings", "Back",
};

std::string joined_inputs(const Controls& controls, const Binding& b) {
    if (b.inputs.empty()) return "Unbound";
    std::string out;
    for (const auto& input : b.inputs) {
        if (!out.empty()) out += " / ";
        out += controls.input_label(input);
    }
    return out;
}

// The index is the directory's place in the settings list, and the status list may be shorter. An
// unfinished check hides any message, and a message takes precedence over the plain "Online".
std::string coordinator_status(const AppContext& app, std::size_t index) {
    const std::vector<DirectoryStatus> statuses = app.front_end.directory_status();
    if (index >= statuses.size()) return "Not checked";
    const DirectoryStatus& st = statuses[index];
    if (!st.finished) return "Checking\u2026";
    if (st.message) return *st.message;
    return st.answered ? "Online" : "Not checked";
}

std::size_t roster_on_team(const AppContext& app, std::uint8_t team) {
    std::size_t n = 0;
    for (const RosterEntry& e : app.session.roster()) n += e.team == team ? 1 : 0;
    return n;
}

// A newcomer who has not chosen yet is on no team but no spectator either.
std::size_t roster_spectators(const AppContext& app) {
    std::size_t n = 0;
    for (const RosterEntry& e : app.session.roster()) n += e.spectating ? 1 : 0;
    return n;
}

// Only a count of exactly one drops the plural: "0 players", "1 player", "2 players".
std::string players_text(std::size_t n) { return std::to_string(n) + " player" + (n == 1 ? "" : "s"); }

// The row's own columns, drawn in `c` (the row's text colour).
void draw_row(const AppContext& app, const Panel& p, std::uint64_t i, float y, const std::array<float, 4>& row,
              bool keyed, Rgba c) {
    const float s = p.s;
    const float label_x = p.x + 4.0f * s;
    // Most cases fetch their list again for each row and test the index against it before reading
    // an entry.
    switch (app.state.screen) {
        case Screen::Help: {
            const std::vector<HelpTopic> topics = present_help_topics(app);
            // The single row after the topics is "Back".
            p.text(label_x, y, i < topics.size() ? help_topic_caption(app, topics[i]) : std::string("Back"), c);
            return;
        }
        case Screen::Settings: {
            p.text(label_x, y, kSettingsLabels[i], c);
            const std::string value = settings_value(app, static_cast<std::size_t>(i));
            if (!value.empty()) p.column(0.53f, y, value, keyed ? menu_colours::kAccent : kText);
            return;
        }
        case Screen::Controls: {
            const auto& bindings = app.controls.bindings;
            // Two rows follow the bindings: the reset at index size and "Back" after it.
            if (i >= bindings.size()) {
                p.text(label_x, y, i == bindings.size() ? "Reset all controls" : "Back", c);
                return;
            }
            const Binding& b = bindings[i];
            // Clipping at 0.59 of the width, after a small inset, keeps a long caption clear of
            // the inputs, which start at 0.62.
            p.fitted(label_x, y, b.caption, 0.59f * p.w, c);
            // The row being captured shows the prompt in place of its inputs, so no conflict
            // colour is worked out for it.
            if (app.state.binding_capture == i) {
                p.column(0.62f, y, "Waiting\u2026", menu_colours::kAccent);
                return;
            }
            // One conflicting input is enough to colour the whole joined text.
            const bool conflict = std::any_of(b.inputs.begin(), b.inputs.end(), [&](const BoundInput& in) {
                return app.controls.conflicting_binding(static_cast<std::size_t>(i), in).has_value();
            });
            p.column(0.62f, y, joined_inputs(app.controls, b), conflict ? kWarn : menu_colours::kAccent);
            return;
        }
        case Screen::RecordingConfirm: {
            constexpr const char* kRows[3] = {"Save", "Discard", "Cancel"};
            const ReplayState r = app.front_end.replay_state();
            // There is nothing to save without a running or held recording, and a busy file blocks
            // saving too. The row is then dim even when highlighted.
            const bool save_off = r.file_busy || (!r.recording && !r.held_recording);
            // The cap at 2 keeps the index inside the three captions.
            p.text(label_x, y, kRows[std::min<std::uint64_t>(i, 2)], i == 0 && save_off ? kDim : c);
            return;
        }
        case Screen::Coordinators: {
            const auto& list = app.settings.coordinators;
            if (i < list.size()) {
                p.fitted(label_x, y, list[i].address, 0.68f * p.w, c);
                // The status is looked up by the same index as the address, so both lists must
                // keep the same order.
                p.column(0.72f, y, coordinator_status(app, static_cast<std::size_t>(i)), menu_colours::kAccent);
            } else {
                p.text(label_x, y, i == list.size() ? "Add directory" : "Back", c);
            }
            return;
        }
        case Screen::Coordinator: {
            const CoordinatorEdit& e = app.state.coordinator_edit;
            if (i == 0) {
                p.text(label_x, y, "Address", c);
                p.column(0.34f, y, e.address, kText);
            } else if (i == 1) {
                p.text(label_x, y, "Public key", c);
                p.column(0.34f, y, e.key, kText);
            } else if (i == 2) {
                p.text(label_x, y, "Save", c);
            } else {
                // An existing directory has "Remove directory" at row 3 and "Back" at row 4; for a
                // new one, "Back" is already row 3.
                p.text(label_x, y, i == 3 && e.existing ? "Remove directory" : "Back", c);
            }
            return;
        }
        case Screen::Menu: {
            const std::vector<MenuEntry> entries = listed_menu_entries(app);
            if (i >= entries.size()) return;
            const MenuEntry kind = entries[i];
            // Listed entries that cannot act now (the replay's step and jumps) are dim.
            p.text(label_x, y, menu_entry_caption(kind, app), menu_entry_selectable(kind, app) ? c : kDim);
            return;
        }
        case Screen::Replays: {
            const std::vector<ReplayMenuItem> items = listed_replay_items(app);
            if (i >= items.size()) return;
            // As on the main menu, a listed item that is not available is dim whatever the
            // highlight.
            p.text(label_x, y, replay_item_caption(items[i], app), menu_entry_available(items[i], app) ? c : kDim);
            return;
        }
        case Screen::Team: {
            const net::SessionContent* content = app.session.content();
            if (content == nullptr) return;
            const std::size_t teams = content->teams();
            const float count_x = p.x + p.w - 184.0f * s;
            if (i < teams) {
                const auto* team = content->nth<defs::TeamDef>(static_cast<std::size_t>(i));
                // Byte channels become fractions, so 255 gives 1.0; alpha is fully opaque.
                const Rgba swatch{team->color[0] / 255.0f, team->color[1] / 255.0f, team->color[2] / 255.0f, 1.0f};
                // An offset of 10·s centres the 8·s square in the 28·s height used for the row's
                // accent bar.
                draw2d::push_solid_quad(p.g, {label_x, row[1] + 10.0f * s, 8.0f * s, 8.0f * s}, swatch);
                p.fitted(p.x + 20.0f * s, y, std::to_string(i + 1) + ". " + team->label, p.w - 200.0f * s, c);
                const auto index = static_cast<std::uint8_t>(i);
                const auto roster = app.session.roster();
                const auto own = app.session.session_id();
                // The player's own id must appear in the roster before any team can be marked, so
                // the mark waits for the roster to list them.
                const bool listed = own && std::any_of(roster.begin(), roster.end(),
                                                       [&](const RosterEntry& e) { return e.player_id == *own; });
                // Having a team number is not enough: the choice must have been made, and a
                // spectator gets no mark on a team.
                const bool active = listed && app.state.team_chosen && app.session.own_team() == index &&
                                    app.session.participation() != Participation::Spectating;
                std::string count = players_text(roster_on_team(app, index));
                count += active ? " [ACTIVE]" : " ";
                p.text(count_x, y, count, kText);
            } else {
                // The row after the last team is the spectator choice and continues the numbering,
                // so with two teams it reads "3. SPECTATOR".
                draw2d::push_solid_quad(p.g, {label_x, row[1] + 10.0f * s, 8.0f * s, 8.0f * s}, kDim);
                p.fitted(p.x + 20.0f * s, y, std::to_string(i + 1) + ". SPECTATOR", p.w - 200.0f * s, c);
                p.text(count_x, y, players_text(roster_spectators(app)), kText);
            }
            return;
        }
        case Screen::Loadout: {
            const std::vector<std::size_t> offered = offered_loadouts(app);
            const auto loadouts = app.session.loadouts();
            // The row number leads to an entry in `offered`, which in turn is an index into
            // `loadouts`; both are checked because they come from separate calls.
            if (i >= offered.size() || offered[i] >= loadouts.size()) return;
            const std::size_t l = offered[i];
            const defs::ResolvedLoadout& loadout = loadouts[l];
            const std::string stats = std::to_string(unsigned{loadout.health}) + " HP / " +
                                      std::to_string(unsigned{loadout.blocks}) + " blocks / " +
                                      core::fixed_decimals(loadout.speed_multiplier, 2) + "\u00d7 speed";
            const float right = p.x + p.w - 4.0f * s;
            // The stats are drawn before the label because their left edge decides how much room
            // the label has.
            const float stats_left =
                draw2d::draw_interface_text_aligned(p.g, {right, y, 0.6f * p.w}, s, stats, kText, 1.0f);
            const auto current = app.session.current_loadout();
            const auto queued = app.session.queued_loadout();
            std::string marker;
            // A queued loadout that is also the current one keeps "[ACTIVE]", so "[NEXT]" appears
            // only where the loadout itself will change.
            if (queued && queued->loadout == l && !(current && current->loadout == l)) {
                marker = " [NEXT]";
            } else if (current && current->loadout == l) {
                marker = " [ACTIVE]";
            }
            p.fitted(label_x, y, std::to_string(i + 1) + ". " + loadout.label + marker,
                     std::max(0.0f, stats_left - p.x - 12.0f * s), c);
            return;
        }
        case Screen::Weapon: {
            const std::vector<std::uint8_t> offered = weapon_choice_scan(app);
            const net::SessionContent* content = app.session.content();
            if (i >= offered.size() || content == nullptr) return;
            // The scan yields weapon ids, not row numbers; the id is used for the lookup and
            // comparisons, while the printed number is the row's.
            const std::uint8_t w = offered[i];
            const defs::WeaponDef* weapon = content->weapon(w);
            if (weapon == nullptr) return;
            p.fitted(label_x, y, std::to_string(i + 1) + ". " + weapon->label, p.w - 112.0f * s, c);
            const SelectionState& sel = app.state.selection;
            const auto current = app.session.current_loadout();
            const bool primary_mode = sel.primary_choice != 0;
            // When choosing a primary, the loadout must match as well as the weapon, since the
            // same weapon may be offered in another loadout. Otherwise the id is compared with the
            // current selection choice.
            const bool active = primary_mode ? current && current->loadout == sel.primary_loadout && current->primary == w
                                             : current_selection_choice(app) == w;
            const float marker_x = p.x + p.w - 80.0f * s;
            const auto queued = app.session.queued_loadout();
            // "[NEXT]" exists only when choosing a primary and gives way to an active weapon.
            // "[ACTIVE]" further needs a living body in play, a team and no pending team choice,
            // so a dead player sees no active mark.
            if (primary_mode && queued && queued->loadout == sel.primary_loadout && queued->primary == w && !active) {
                p.text(marker_x, y, "[NEXT]", menu_colours::kAccent);
            } else if (active && app.session.own_body_alive() && app.playing() && app.session.own_team() &&
                       !app.state.team_choice_pending) {
                p.text(marker_x, y, "[ACTIVE]", menu_colours::kAccent);
            }
            return;
        }
        case Screen::ClientMods: {
            const auto r = app.front_end.mods_row(i);
            if (!r) return;
            // A row without an action stays dim even under the highlight.
            const Rgba label_colour = r->has_action ? c : kDim;
            // Without a detail the label may use nearly the full width; with one it stops at 0.55
            // so the value can start at 0.57.
            if (r->detail.empty()) {
                p.fitted(label_x, y, r->label, p.w - 8.0f * s, label_colour);
            } else {
                p.fitted(label_x, y, r->label, 0.55f * p.w, label_colour);
                p.column(0.57f, y, r->detail, kText);
            }
            return;
        }
        default: return;
    }
}

// Chooses one line by priority. The replay screens show the replay text whenever there is one,
// while the main menu shows it only during playback, recording or when the next join will be
// recorded. After that a hint wins, and the capture prompt appears only when the hint is empty.
std::string status_text(const AppContext& app) {
    const Screen screen = app.state.screen;
    const std::optional<std::string> replay = app.front_end.replay_status_text();
    if ((screen == Screen::Replays || screen == Screen::RecordingConfirm) && replay) return *replay;
    if (screen == Screen::Menu && replay) {
        const ReplayState r = app.front_end.replay_state();
        if (r.playback || r.recording || r.record_next_join) return *replay;
    }
    if (app.state.hint_text.empty() && app.state.binding_capture) return "Waiting for input\u2026";
    return app.state.hint_text;
}

// Draws the input field for each text screen, but a button only for the three screens that save or
// open a file. Those also have a status of their own; the others show just the hint.
void draw_text_screen(AppContext& app, const Panel& p, const MenuPanelLayout& layout) {
    const float s = p.s;
    draw_text_input(app, p.g, p.x, layout.rows_top, p.w, s);
    const Screen screen = app.state.screen;
    std::optional<std::string> status;
    if (screen == Screen::MapExport || screen == Screen::ReplaySave || screen == Screen::ReplayOpen) {
        // One rectangle serves both the drawing and the hover test, so the two cannot drift apart.
        const std::array<float, 4> button{p.x, layout.rows_top + 40.0f * s, 128.0f * s, 28.0f * s};
        draw2d::push_solid_quad(p.g, button, kRow);
        // Saving a map waits on the map export, the two replay screens on the replay file. While
        // busy, the button is dim and ignores the pointer.
        const bool busy = screen == Screen::MapExport ? app.front_end.map_export_running()
                                                      : app.front_end.replay_state().file_busy;
        if (!busy && pointer_in(app, button)) draw2d::push_solid_quad(p.g, {button[0], button[1], 2.0f * s, 28.0f * s}, menu_colours::kAccent);
        p.text(p.x + 8.0f * s, button[1] + 4.5f * s, screen == Screen::ReplayOpen ? "Open" : "Save", busy ? kDim : kText);
        status = screen == Screen::MapExport ? app.front_end.map_export_status_text() : app.front_end.replay_status_text();
    }
    // A status, when present, replaces the hint. The line is placed from the panel's top, unlike
    // the list screens' status, which hangs from the bottom.
    p.fitted(p.x, p.top + 128.0f * s, status ? *status : app.state.hint_text, p.w, menu_colours::kAccent);
}

}  // namespace

// Titles are fixed texts except where the front end or the presentation supplies one. A missing
// presentation or an empty title falls back to the built-in word, and a screen without a case gets
// an empty title.
std::string menu_title(const AppContext& app) {
    switch (app.state.screen) {
        case Screen::Menu: return "TOVEK / OF SKERNS";
        case Screen::Help: return "HELP";
        case Screen::Settings: return "SETTINGS";
        case Screen::Controls: return "CONTROLS";
        case Screen::ClientMods: return app.front_end.mods_page_title();
        case Screen::ModText: return app.front_end.mod_text_adds_mod() ? "MOD FILE OR FOLDER" : "EDIT MOD SETTING";
        case Screen::MapExport: return "SAVE MAP";
        case Screen::Replays: return "REPLAYS";
        case Screen::RecordingConfirm: return "SAVE RECORDING?";
        case Screen::ReplaySave: return "SAVE REPLAY";
        case Screen::ReplayOpen: return "OPEN REPLAY";
        case Screen::Coordinators: return "SERVER DIRECTORIES";
        case Screen::Coordinator: return "SERVER DIRECTORY";
        case Screen::CoordinatorAddress: return "DIRECTORY ADDRESS";
        case Screen::CoordinatorKey: return "DIRECTORY PUBLIC KEY";
        case Screen::Team: {
            const defs::SelectionUi* ui = selection_ui(app);
            return ui != nullptr && !ui->team_title.empty() ? ui->team_title : "TEAM";
        }
        case Screen::Loadout: return app.session.current_loadout() ? "SWITCH LOADOUT" : "CHOOSE LOADOUT";
        case Screen::Weapon: {
            // The order matters: choosing a primary comes before the grenade category, and both
            // come before the presentation's weapon title, which therefore never replaces them.
            if (app.state.selection.primary_choice != 0) return "CHOOSE PRIMARY";
            if (app.state.selection.weapon_category == kCategoryGrenade) return "GRENADE";
            const defs::SelectionUi* ui = selection_ui(app);
            return ui != nullptr && !ui->weapon_title.empty() ? ui->weapon_title : "WEAPON";
        }
        case Screen::Name: return "PLAYER NAME";
        default: return {};
    }
}

// Needs a window, as `app.window` is used without a test.
void draw_menu(AppContext& app, InterfaceGeometry& g) {
    const window::Size size = app.window->inner_size();
    const float wf = static_cast<float>(size.width);
    const float hf = static_cast<float>(size.height);
    const float s = ui_scale(app);
    // Runs before the layout and before the scroll and selection are read, so the whole frame
    // works from the settled values.
    clamp_menu_state(app);
    const MenuPanelLayout layout = menu_panel_layout(app);
    const Panel p{g, s, layout.content_x, layout.content_width, layout.panel[1], layout.panel[1] + layout.panel[3]};
    // Pushed back to front: backdrop over the whole window, then the panel, then text and rows.
    draw2d::push_solid_quad(g, {0.0f, 0.0f, wf, hf}, kBackdrop);
    draw2d::push_solid_quad(g, layout.panel, kPanel);
    p.text(p.x, p.top + 12.0f * s, menu_title(app), menu_colours::kAccent);
    // Text screens have no rows and draw their own status line, so they leave before the list.
    if (is_text_screen(app.state.screen)) {
        draw_text_screen(app, p, layout);
        return;
    }
    const InterfaceState& st = app.state;
    const std::uint64_t count = menu_row_count(app);
    const std::uint64_t first = st.menu_scroll;
    // The end is exclusive. With 17 rows, a scroll of 5 and room for 10, rows 5 to 14 are drawn
    // and the end is 15.
    const std::uint64_t end = std::min(count, first + layout.visible_rows);
    const bool locked = screen_locked(app);
    for (std::uint64_t i = first; i < end; ++i) {
        // The rectangle belongs to the slot on screen, so the scroll is taken off the row number.
        const std::array<float, 4> row = menu_row_rect(layout, s, i - first);
        // The pointer highlight is dropped while an input is being captured or a request is
        // pending; the keyboard highlight does not depend on either.
        const bool hover = !st.binding_capture && !locked && pointer_in(app, row);
        const bool keyed = i == st.menu_selection && st.selection_shown;
        if (hover || keyed) draw2d::push_solid_quad(g, row, kRow);
        // Only the keyboard selection gets the accent bar, which tells it from a hovered row with
        // the same fill.
        if (keyed) draw2d::push_solid_quad(g, {row[0], row[1], 2.0f * s, 28.0f * s}, menu_colours::kAccent);
        // The colour passed is the normal one; `draw_row` may still dim an entry that cannot act.
        draw_row(app, p, i, row[1] + 4.5f * s, row, keyed, hover || keyed ? kText : kDim);
    }
    if (count > layout.visible_rows) {
        // Rows are shown counted from one, so the exclusive end is already the last visible
        // number: 5 and 15 of 17 read "6–15 / 17".
        const std::string indicator = std::to_string(first + 1) + "\u2013" + std::to_string(end) + " / " +
                                      std::to_string(count);
        draw2d::draw_interface_text_aligned(g, {p.x, p.bottom - 42.0f * s, p.w}, s, indicator, kDim, 0.0f);
    }
    p.fitted(p.x, p.bottom - 20.0f * s, status_text(app), p.w, menu_colours::kAccent);
}

float draw_message_feed(AppContext& app, InterfaceGeometry& g, float s, float bottom, float width,
                        std::uint64_t max_lines) {
    // On the chat screen the history takes the feed's place and its result is returned instead;
    // the feed's bottom, width and line limit go unused.
    if (app.state.screen == Screen::Chat) return draw_chat_history(app, g, s);
    constexpr std::uint64_t kFeedLines = 5;
    constexpr std::size_t kSpansPerMessage = 8;
    // The caller can lower the limit of five lines but not raise it.
    const std::uint64_t n = std::min(max_lines, kFeedLines);
    const os::MonotonicTime now = app.clock.now_monotonic();
    // Collected from the bottom line upwards.
    std::vector<std::pair<std::string_view, Rgba>> lines;
    const auto& entries = app.state.messages.messages.entries();
    for (auto it = entries.rbegin(); it != entries.rend() && lines.size() < n; ++it) {
        // Skips the entry instead of ending the walk, so an earlier message that expires later is
        // still shown.
        if (it->expires_at <= now) continue;
        // The spans are views into the message's text, so the entries must stay unchanged until
        // the lines are drawn below.
        const std::vector<std::string_view> spans = wrap_text_spans(it->text, width, s, kSpansPerMessage);
        // The last wrapped line goes in first because it sits lowest. If the newest message takes
        // two lines and the one before it four, with room for five, the earlier one loses its
        // first line.
        for (auto line = spans.rbegin(); line != spans.rend() && lines.size() < n; ++line)
            lines.emplace_back(*line, it->colour);
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        draw2d::draw_interface_text(g, 8.0f * s, bottom - 17.0f * s * static_cast<float>(k + 1), s, lines[k].first,
                                    lines[k].second);
    // Returns the top of the highest line, so more can be stacked above: three lines from 600 give
    // 549, and an empty feed gives the bottom back unchanged.
    return bottom - 17.0f * s * static_cast<float>(lines.size());
}

}  // namespace tovek::ui
