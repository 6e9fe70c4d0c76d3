/*
 * Declares two adapters nested in App, so that interface code can work against abstract bases and
 * need not know the App. An input event enters through App's handlers, which put its loop in
 * Ports, build an interface context and pass the InputHost along as the target of the actions. The
 * handlers then call back through these overrides, which read or change the App's parts. Both
 * adapters keep a reference to the same App, so a change made through one shows in the next answer
 * of the other.
 */
#pragma once
// The application as the interface sees it: the ports of the interface's
// operations (session, front end, cues, shell, renderer) and the host of
// the pressed actions, each answering from the App's own parts. Requests go
// to the session's own operations, which make their own checks; parts the
// session does not offer yet answer neutrally.

#include <vector>

#include "client/app/app.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"

namespace tovek::ui {
// A forward declaration is enough for tool_key_state to name this as its return type; the full
// type is needed only where that method is defined or called.
struct ToolKeyState;
}  // namespace tovek::ui

namespace tovek::client {

// One object stands behind all five port interfaces, so they share the App and the loop pointer.
// The loop is borrowed, not owned: it starts null, and LoopScope sets it for one handler and then
// puts the previous value back. Code that reads it must therefore allow for null outside a
// handler.
class App::Ports final : public ui::SessionPort,
                         public ui::FrontEndPort,
                         public ui::CuePort,
                         public ui::ShellPort,
                         public ui::RendererPort {
public:
    // Stores only the reference, so the App must outlive this object.
    explicit Ports(App& app) : app_(app) {}

    // The loop of the event being handled: fatal errors end through it.
    window::ActiveLoop* loop = nullptr;

    // Session.
    ui::SessionState state() const override;
    std::optional<std::uint64_t> session_id() const override;
    bool replay_viewed() const override;
    const net::SessionContent* content() const override;
    const defs::Presentation* presentation() const override;
    bool declares_navigation() const override;
    ui::Participation participation() const override;
    // A span does not own its entries. Use it before anything changes the roster, and copy what
    // has to be kept longer.
    std::span<const ui::RosterEntry> roster() const override;
    std::optional<std::uint8_t> own_team() const override;
    // Prefers a pending team change to the team own_team reports, so the two differ while a change
    // is waiting.
    std::optional<std::uint8_t> team_index() const override;
    bool player_viewed() const override;
    bool own_body_alive() const override;
    bool viewed_player_carries_marker() const override;
    std::int64_t player_counter(std::uint8_t field) const override;
    bool own_task_under_way() const override;
    // Optional here, while InputHost::held_weapon returns a plain index; a caller of this one has
    // to handle the empty case.
    std::optional<std::uint8_t> held_weapon() const override;
    std::optional<ui::LoadoutChoice> current_loadout() const override;
    std::optional<ui::LoadoutChoice> queued_loadout() const override;
    bool selection_request_in_flight() const override;
    std::optional<std::uint8_t> next_throwable(std::optional<std::uint8_t> choice) const override;
    std::span<const defs::ResolvedLoadout> loadouts() const override;
    // Returned by value, so the names stay valid whatever the session does afterwards.
    std::vector<std::string> profile_names(defs::ArgumentKind kind) const override;
    // Requests (app_requests.cpp).
    bool send_chat(std::uint8_t channel, std::string_view text) override;
    std::optional<std::uint32_t> send_social(const ui::TeamRequest& request) override;
    ui::SelectionResult choose_loadout(std::uint16_t loadout, std::uint8_t primary) override;
    ui::SelectionResult choose_weapon(std::uint8_t weapon) override;
    ui::SelectionResult select_tool(std::uint8_t weapon) override;
    // The text is borrowed for the length of the call, here and in the other string_view
    // parameters; whatever is kept beyond it must be copied, as disconnect does by building a
    // string.
    void set_player_name(std::string_view name) override;
    void disconnect(std::string_view reason) override;

    // Front end (app_front_end.cpp).
    ui::FrontScreen front_screen() const override;
    std::uint8_t browser_focus() const override;
    bool awaiting_session_view() const override;
    std::string kept_address() const override;
    void set_kept_address(std::string_view address) override;
    void show_front_screen(ui::FrontScreen screen) override;
    void request_join() override;
    void cancel_join() override;
    void leave_search_field() override;
    void apply_search_text() override;
    void clear_join_state() override;
    void forget_row_click() override;
    std::vector<ui::DirectoryStatus> directory_status() const override;
    // Key and text are separately optional, so an implementation has to check each before using
    // it.
    void handle_front_end_key(std::optional<window::KeyCode> key, std::optional<std::string> text,
                              bool repeat) override;
    void handle_front_end_click() override;
    void scroll_server_list(bool up) override;
    // Client mods (app_client_mods.cpp).
    std::string mods_page_title() const override;
    std::uint8_t mods_page_kind() const override;
    std::uint64_t mods_row_count() const override;
    std::optional<ui::ModsRowText> mods_row(std::uint64_t index) const override;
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
    // Can fail, so the result has to be checked before the 32 bytes are used.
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
    void play_local_cue(defs::LocalCue cue) override;
    // Three floats in a row: the order is master, game, ui, and the compiler does not notice if
    // they are swapped.
    void set_levels(float master, float game, float ui) override;
    void replace_mixer() override;

    // Shell.
    bool window_focused() const override;
    bool minimap_visible() const override;
    bool cursor_captured() const override;
    // Capture comes first and forced second, and both go on to App::update_cursor_capture in that
    // order; swapped arguments would still compile.
    void update_cursor_capture(bool capture, bool forced) override;
    void exit_with_error(std::string text) override;
    std::optional<std::string> open_web_link(std::string_view link) override;
    bool web_link_pending() const override;
    bool presented_view_current() const override;
    std::uint32_t refresh_millihertz() const override;
    os::MonotonicTime animation_start() const override;

    // Renderer.
    bool has_renderer() const override;
    void set_unsynchronised(bool on) override;

private:
    // The const on the queries covers this reference, not the App behind it: a const method could
    // still change the App, so keeping queries free of side effects is up to their code.
    App& app_;
};

// Kept apart from Ports because one class could not override both sets: held_weapon,
// current_loadout and select_tool take the same parameters in each but return different types.
// ToolRequestSink is a private base, so the request methods are reached through tool_requests()
// and not by converting the host.
class App::InputHost final : public ui::InputActionHost, private ui::ToolRequestSink {
public:
    // Keeps a reference only. Some answers go through the App's Ports, such as loadouts and
    // exit_with_error, so ports_ must be set before those are called.
    explicit InputHost(App& app) : app_(app) {}

    // Session.
    bool playing() const override;
    bool replay_viewed() const override;
    ui::ViewSubject view_subject() const override;
    bool own_alive() const override;
    bool has_content() const override;
    bool declares_navigation() const override;
    bool session_id_known() const override;
    bool viewed_present() const override;
    std::uint8_t held_weapon() const override;
    std::span<const defs::WeaponDef> weapons() const override;
    // Forwards to Ports::loadouts, so both adapters offer the same list; the span is borrowed
    // there too.
    std::span<const defs::ResolvedLoadout> loadouts() const override;
    std::optional<ui::CurrentLoadout> current_loadout() const override;
    const defs::SelectionUi* selection_ui() const override;
    ui::ToolRequestSink& tool_requests() override;
    // Requests (app_requests.cpp).
    core::Status<> request_reload() override;
    // Reports a core::Status<>, where the Ports method of the same name gives the interface a
    // SelectionResult.
    core::Status<> select_tool(std::uint8_t weapon) override;
    core::Status<> switch_observed(bool previous) override;
    // Yaw comes before pitch here and in the requests below; both are floats, so a swap compiles
    // unnoticed.
    std::optional<std::string> request_point(std::uint8_t mod_index, float yaw, float pitch) override;
    std::optional<std::string> request_map_point(std::uint8_t mod_index, const ui::MapCell& cell) override;
    // The choices are passed in as const, so looking up a tool cannot alter the selection through
    // them.
    std::optional<std::uint8_t> tool_for(ui::ActionTag action, const ui::SelectionState& choices) const override;
    std::uint8_t last_tool_without_loadouts(std::uint8_t w, const ui::SelectionState& choices) const override;

    // Shell.
    bool cursor_captured() const override;
    bool sprint_active() const override;
    bool reload_held() const override;
    bool scoreboard_held() const override;
    ui::RequestAngles angles() const override;
    void exit_with_error(std::string text) override;
    void toggle_diagnostics() override;
    void apply_colour_action(ui::ActionTag action) override;
    void trace_fire(bool queued) override;

    // Screens.
    void set_screen(ui::Screen screen) override;
    void open_chat(bool team) override;
    void open_team_selection() override;
    void open_loadout_menu(std::uint8_t kind) override;
    void set_full_map_open(bool open) override;
    bool replay_file_busy() const override;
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
    // This and the stencil request return nothing, so unlike with the other requests here the
    // caller cannot learn the outcome from the call.
    void request_place_line(float yaw, float pitch) override;
    void request_place_stencil(float yaw, float pitch) override;
    core::Status<> request_use(bool self, float yaw, float pitch) override;
    core::Status<> request_detonate() override;
    core::Status<> request_repair(float yaw, float pitch) override;

    // A plain helper, not part of either base; it returns its state by value, so the caller holds
    // a snapshot that does not follow later changes.
    ui::ToolKeyState tool_key_state(const ui::SelectionState& choices) const;

    // The same App that Ports refers to; it must outlive this object as well.
    App& app_;
};

}  // namespace tovek::client
