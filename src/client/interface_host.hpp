/*
 * Lets the interface's code ask and command the application through two adapters that keep a
 * reference to the App and read its parts at the moment of the call. One adapter answers five port
 * interfaces; the other answers the handlers of pressed actions and passes loadouts and fatal
 * errors on to the first, so the ports must exist before those calls. Key, mouse button and wheel
 * handling put the event's loop into the ports for the length of one handler and then put the
 * previous one back. The adapters cannot be merged as they stand: both override held_weapon and
 * select_tool with the same parameters but different return types.
 */
#pragma once
// The application as the interface sees it: the ports of the interface's
// operations (session, front end, cues, shell, renderer) and the host of
// the pressed actions, each answering from the App's own parts. Requests go
// to the session's own operations, which make their own checks; parts the
// session does not offer yet answer neutrally.

#include <algorithm>
#include <vector>

#include "client/app.hpp"
#include "client/audio_host.hpp"
#include "client/display_host.hpp"
#include "client/menu_host.hpp"
#include "client/screen_host.hpp"
#include "client/session_host.hpp"
#include "client/shell_host.hpp"
#include "client/map_feed.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"

namespace tovek::client {

// One object stands behind five interfaces, so session, screen, sound, window and renderer
// questions meet in one place. Being nested in App, it may read the App's private parts directly.
// The bodies here follow pointers such as sessions_ and display_ without testing them, so those
// parts must be built before the first call that uses them.
class App::Ports final : public ui::SessionPort,
                         public ui::FrontEndPort,
                         public ui::CuePort,
                         public ui::ShellPort,
                         public ui::RendererPort {
public:
    // Stores the reference and reads nothing from the App, so it can run while the App's parts are
    // still being built.
    explicit Ports(App& app) : app_(app) {}

    // The loop of the event being handled: fatal errors end through it.
    window::ActiveLoop* loop = nullptr;

    // Session.
    ui::SessionState state() const override { return app_.sessions_->session.state(); }
    std::optional<std::uint64_t> session_id() const override { return app_.sessions_->session.session_id(); }
    bool replay_viewed() const override { return app_.replay_playing(); }
    const net::SessionContent* content() const override;
    // The session is handed to session_interface at the call, here as for participation and
    // roster; the port itself keeps no copy of the answer.
    const defs::Presentation* presentation() const override { return app_.screens_->session_interface.presentation(app_.sessions_->session); }
    // Tells only whether a navigation description is there: the pointer is compared with null and
    // not passed on.
    bool declares_navigation() const override { return session_navigation(app_.sessions_->session) != nullptr; }
    ui::Participation participation() const override { return app_.screens_->session_interface.participation(app_.sessions_->session); }
    // A span owns nothing, so a caller should use the entries at once and not store the span
    // across later changes of the session.
    std::span<const ui::RosterEntry> roster() const override { return app_.screens_->session_interface.roster(app_.sessions_->session); }
    std::optional<std::uint8_t> team_index() const override { return app_.sessions_->session.viewed_team(); }
    bool player_viewed() const override { return app_.current_view_subject().kind != ViewKind::None; }
    // Reads the player's own record, not the viewed one: while the camera follows somebody else
    // this still speaks of the own body.
    bool own_body_alive() const override { return app_.sessions_->session.record().own_player.alive; }
    // Needs an objective state and a subject. The kind is tested before the id because a view of
    // nobody has no id worth comparing. With v.id 7 and carriers 3 and 7 the second team matches
    // and the answer is true; with no teams any_of gives false.
    bool viewed_player_carries_marker() const override { const auto& o = app_.sessions_->session.record().objective_state; const ViewSubject v = app_.current_view_subject();
        return o && v.kind != ViewKind::None && std::ranges::any_of(o->record.teams, [&](const auto& t) { return t.flag.carrier == v.id; }); }
    std::int64_t player_counter(std::uint8_t field) const override;
    std::optional<std::uint8_t> held_weapon() const override;
    std::optional<ui::LoadoutChoice> current_loadout() const override;
    std::optional<ui::LoadoutChoice> queued_loadout() const override;
    bool selection_request_in_flight() const override;
    std::span<const defs::ResolvedLoadout> loadouts() const override;
    // Requests (app_requests.cpp).
    bool send_chat(std::uint8_t channel, std::string_view text) override;
    std::optional<std::uint32_t> send_social(const ui::TeamRequest& request) override;
    ui::SelectionResult choose_loadout(std::uint16_t loadout, std::uint8_t primary) override;
    ui::SelectionResult choose_weapon(std::uint8_t weapon) override;
    ui::SelectionResult select_tool(std::uint8_t weapon) override;
    void set_player_name(std::string_view name) override;
    // Copies the reason into a string of its own, so the caller's text need not outlive the call.
    void disconnect(std::string_view reason) override { app_.sessions_->session.disconnect(std::string(reason)); }

    // Front end (app_front_end.cpp).
    ui::FrontScreen front_screen() const override;
    std::uint8_t browser_focus() const override;
    bool awaiting_session_view() const override { return app_.awaiting_session_view(); }
    std::string kept_address() const override;
    void set_kept_address(std::string_view address) override;
    void show_front_screen(ui::FrontScreen screen) override;
    void request_join() override;
    void cancel_join() override;
    void leave_search_field() override;
    void apply_search_text() override;
    void clear_join_state() override { app_.menus_->browser.clear_join_state(); }
    void forget_row_click() override;
    void handle_front_end_key(std::optional<window::KeyCode> key, std::optional<std::string> text,
                              bool repeat) override;
    void handle_front_end_click() override;
    void scroll_server_list(bool up) override;
    // Client mods (app_client_mods.cpp).
    std::string mods_page_title() const override;
    std::uint8_t mods_page_kind() const override;
    std::uint64_t mods_row_count() const override;
    std::optional<std::pair<std::string, std::string>> mods_row(std::uint64_t index) const override;
    std::size_t mod_field_limit() const override;
    bool mod_text_adds_mod() const override;
    void commit_mod_text() override;
    void mods_back() override;
    void cycle_mod_setting(int step) override;
    void open_client_mods() override;
    // Save map (app_map_export.cpp).
    bool map_export_running() const override;
    bool map_export_result_waiting() const override;
    std::optional<std::string> map_export_status_text() const override;
    void show_map_export() override;
    void submit_map_export() override;
    // Gives either 32 bytes or an error, so the result must be tested before the bytes are read.
    core::Result<std::array<std::uint8_t, 32>> player_identity() override;
    // Replays (app_replays.cpp).
    ui::ReplayState replay_state() const override;
    bool replay_controls_active() const override;
    bool playback_speed_entry_selected() const override;
    std::optional<std::string> replay_status_text() const override;
    void submit_replay_file_name() override;
    void cancel_replay_file_work() override;
    bool take_saved_menu_state() override;
    void record_menu_action() override;
    void stop_recording() override;
    void begin_replay_save() override;
    void show_replay_open() override;
    void leave_replay_screens() override;
    void answer_recording_confirm(std::uint8_t answer) override;
    void toggle_replay_pause() override;
    void step_replay_speed(int direction) override;
    void request_replay_step() override;
    void replay_back_ten_seconds() override;
    void replay_forward_ten_seconds() override;
    void restart_replay_playback() override;
    void stop_replay() override;
    void quit_or_confirm_recording() override;

    // Cues.
    void replace_mixer() override { app_.audio_->mixer = std::make_unique<audio::Mixer>(); }

    // Shell.
    bool window_focused() const override { return app_.display_->window_focused; }
    bool minimap_visible() const override { return app_.minimap_visible(); }
    bool cursor_captured() const override { return app_.display_->cursor_captured; }
    void update_cursor_capture(bool capture, bool forced) override { app_.update_cursor_capture(capture, forced); }
    void exit_with_error(std::string text) override;
    std::optional<std::string> open_web_link(std::string_view link) override;
    bool web_link_pending() const override;
    bool presented_view_current() const override { return app_.display_->first_view_frame_presented; }
    // Counted in thousandths of a hertz: a 60 Hz display reads 60000, so divide by 1000 before
    // using it as a rate.
    std::uint32_t refresh_millihertz() const override { return app_.display_->pacer.refresh_mhz; }
    os::MonotonicTime animation_start() const override { return app_.shell_->started_at; }

    // Renderer.
    bool has_renderer() const override { return app_.display_->renderer != nullptr; }
    void set_unsynchronised(bool on) override;

private:
    // Not owned. The App must outlive this object and stay at its address, since a reference
    // cannot be pointed elsewhere later.
    App& app_;
};

// ToolRequestSink is a private base, so outside code cannot turn an InputHost into a sink by
// itself; tool_requests() is the way to it. The held weapon's requests are private overrides for
// the same reason, yet remain callable through the sink's interface.
class App::InputHost final : public ui::InputActionHost, private ui::ToolRequestSink {
public:
    explicit InputHost(App& app) : app_(app) {}

    // Session.
    bool playing() const override { return app_.playing(); }
    // The same test as replay_viewed in Ports, so both adapters agree on whether a replay is on
    // screen. Change them together.
    bool replay_viewed() const override { return app_.replay_playing(); }
    ui::ViewSubject view_subject() const override;
    // Not enough by itself to let input reach the match: App::tick_input_active also wants a spawn
    // counter other than 0, a prepared view and more.
    bool own_alive() const override { return app_.sessions_->session.record().own_player.alive; }
    // True for whatever content the record holds, without asking content_installed. While a new
    // manifest loads, the record still holds the content before it, so this can be true during the
    // change.
    bool has_content() const override { return app_.sessions_->session.record().content.has_value(); }
    bool declares_navigation() const override { return session_navigation(app_.sessions_->session) != nullptr; }
    // Asks for the viewed player's session, whereas session_id in Ports asks for the session's own
    // id; the two can therefore differ in whether they have a value.
    bool session_id_known() const override { return app_.sessions_->session.viewed_player_session().has_value(); }
    bool viewed_present() const override { return app_.current_view_subject().kind != ViewKind::None; }
    // Despite the name it answers viewed_team(), the same source as team_index in Ports, and is
    // empty when there is no team to tell.
    std::optional<std::uint8_t> own_team() const override { return app_.sessions_->session.viewed_team(); }
    // A plain number with no empty state, unlike held_weapon in Ports. A caller that must know
    // whether anybody is viewed has to ask viewed_present() as well.
    std::uint8_t held_weapon() const override { return app_.sessions_->session.viewed_weapon_index(); }
    std::span<const defs::WeaponDef> weapons() const override;
    // Taken from the ports so that menus and key actions count through one list; an index found in
    // one means the same entry in the other.
    std::span<const defs::ResolvedLoadout> loadouts() const override { return app_.ports_->loadouts(); }
    std::optional<ui::CurrentLoadout> current_loadout() const override;
    const defs::SelectionUi* selection_ui() const override;
    // The conversion to the private base is allowed here because it happens inside the class. The
    // sink is this same object, so the reference is good for as long as the host lives.
    ui::ToolRequestSink& tool_requests() override { return *this; }
    // Requests (app_requests.cpp).
    core::Status<> request_reload() override;
    core::Status<> select_tool(std::uint8_t weapon) override;
    core::Status<> switch_observed(bool previous) override;
    std::optional<std::string> request_point(std::uint8_t mod_index, float yaw, float pitch) override;
    std::optional<std::string> request_map_point(std::uint8_t mod_index, const ui::MapCell& cell) override;
    std::optional<std::uint8_t> tool_for(ui::ActionTag action, const ui::SelectionState& choices) const override;
    std::uint8_t last_tool_without_loadouts(std::uint8_t w, const ui::SelectionState& choices) const override;

    // Shell.
    bool cursor_captured() const override { return app_.display_->cursor_captured; }
    bool sprint_active() const override { return app_.sprint_active(); }
    bool reload_held() const override;
    bool scoreboard_held() const override;
    ui::RequestAngles angles() const override;
    // Passed to the ports because they hold the loop of the event being handled, through which a
    // fatal error ends the client.
    void exit_with_error(std::string text) override { app_.ports_->exit_with_error(std::move(text)); }
    // Flips the flag in place, so a second press restores the earlier state.
    void toggle_diagnostics() override { app_.screens_->interface.diagnostics_overlay = !app_.screens_->interface.diagnostics_overlay; }
    void apply_colour_action(ui::ActionTag action) override { app_.apply_colour_action(action); }
    void trace_fire(bool queued) override;

    // Screens.
    void set_screen(ui::Screen screen) override;
    void open_chat(bool team) override;
    void open_team_selection() override;
    void open_loadout_menu(std::uint8_t kind) override;
    void set_full_map_open(bool open) override;
    bool replay_file_busy() const override { return app_.menus_->replay_file_work.has_job(); }
    // Replays (app_replays.cpp).
    bool replay_at_end() const override;
    std::optional<std::uint8_t> replay_speed_index() const override;
    void replay_control(ui::ActionTag action) override;

private:
    // The held weapon's actions, each the session's request of that name
    // (app_requests.cpp); a refusal sends nothing and is no error.
    core::Result<bool> request_fire(float yaw, float pitch) override;
    core::Status<> request_prime(float yaw, float pitch) override;
    core::Status<> request_block_edit(bool place, float yaw, float pitch) override;
    // Returns nothing, as does the stencil request below, so the caller cannot learn from the call
    // whether anything was sent.
    void request_place_line(float yaw, float pitch) override;
    void request_place_stencil(float yaw, float pitch) override;
    core::Status<> request_use(bool self, float yaw, float pitch) override;
    // Takes no angles, unlike the other requests of the sink: the caller has no aim to supply for
    // it.
    core::Status<> request_detonate() override;
    core::Status<> request_repair(float yaw, float pitch) override;

    // A helper of this class and not an override. It is const and takes the selection choices from
    // its caller, so it leaves both unchanged.
    ui::ToolKeyState tool_key_state(const ui::SelectionState& choices) const;

    // Not owned, under the same lifetime rule as in Ports; calls that go on through app_.ports_
    // also need the ports to be alive.
    App& app_;
};

}  // namespace tovek::client
