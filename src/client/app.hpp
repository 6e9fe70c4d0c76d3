#pragma once
// The application object: it owns every part of the client for the life of
// the window event loop and is the loop's four handlers. Window creation,
// the idle step with its ticks, window and device events, cursor capture,
// leaving a session and the orderly exit live here; the parts it drives
// are reached through their own narrow headers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/bank.hpp"
#include "audio/mixer.hpp"
#include "audio/output.hpp"
#include "assets/object_cache.hpp"
#include "client/instant.hpp"
#include "client/output.hpp"
#include "client/release_check.hpp"
#include "client/renderer_port.hpp"
#include "client/command_line.hpp"
#include "client/frame_pacer.hpp"
#include "client/content_install.hpp"
#include "client/diagnostics_lines.hpp"
#include "client/tick_diagnostics.hpp"
#include "client/effect_attachments.hpp"
#include "client/voxel_effect_emission.hpp"
#include "client/frame_state.hpp"
#include "client/hud_feed.hpp"
#include "client/map_feed.hpp"
#include "client/presentation_frame.hpp"
#include "client/session_interface.hpp"
#include "client/presentation_state.hpp"
#include "client/interface_composition.hpp"
#include "client/timing_histogram.hpp"
#include "client/tool_view.hpp"
#include "client/view_motion.hpp"
#include "client/weather_feed.hpp"
#include "ui/app_context.hpp"
#include "ui/damage_indicators.hpp"
#include "ui/events/presentation_events.hpp"
#include "ui/controls.hpp"
#include "ui/interface_state.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/native_text.hpp"
#include "frontend/browser/server_browser.hpp"
#include "frontend/map_export.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "frontend/screens/front_end.hpp"
#include "frontend/replay_file_work.hpp"
#include "frontend/replay_menus.hpp"
#include "ui/settings_policy.hpp"
#include "net/interpolation_players.hpp"
#include "net/session/client_session.hpp"
#include "client/tick_driver.hpp"
#include "client/view_angles.hpp"
#include "platform/os/clock.hpp"
#include "platform/window/event_loop.hpp"
#include "render/particle_effects.hpp"

namespace tovek::coordinator {
class ProviderRequests;
}  // namespace tovek::coordinator

namespace tovek::client {

class FrontHost;
class ReplayHost;
class ClientModsHostOfApp;
using settings::Settings;

using net::ClientSession;
// Packet characters the window's message hook collects between idle steps.
using NativeText = ui::NativeTextBuffer;
using SessionState = net::SessionPhase;

inline constexpr const char* kWindowTitle = "TOVEK / OF SKERNS 0.77.0 (2026.11.7.7)";
inline constexpr std::uint32_t kMinWidth = 640;
inline constexpr std::uint32_t kMinHeight = 360;
// The exit gives up waiting for a replay save or a map export after this.
inline constexpr std::uint64_t kExitWaitSeconds = 30;
// What content preparation gets of every presented frame while loading, even
// when the frame leaves no time over.
inline constexpr sim::Duration kLoadingPreparationSlice = sim::Duration::from_nanos(2'000'000);

// What run() builds before the loop starts.
struct AppParts {
    ClientSession session;
    std::shared_ptr<NativeText> native_text;
    Settings settings;
    CommandLine options;
    // Without one the application keeps a browser without a profile folder,
    // whose book refuses every change and every join.
    std::optional<frontend::ServerBrowser> browser;
    ReleaseCheck release_check;  // no receiving end: no check running
};

// The platform parts the application talks to; tests pass fakes.
struct AppServices {
    const os::Clock* clock = nullptr;
    RendererFactory renderer_factory;
    LineOutput* errors = nullptr;  // standard error
    // Prepares a session's content for installation; without one the
    // content waits (nothing in the program prepares it yet).
    ContentPreparationFactory prepare_content;
    // Writes the settings file; without one a save reports that it failed.
    std::function<core::Status<>(const Settings&)> save_settings;
    // The audio output host sessions start on; none: SDL's default driver.
    std::shared_ptr<audio_layer::Host> audio_host;
    // Where the interface saves the settings; none: every save fails as
    // without a settings folder.
    ui::SettingsStore* settings_store = nullptr;
};

class App final : public window::Application {
public:
    App(AppParts parts, AppServices services);
    ~App() override;

    // --- the loop's handlers ---
    void resumed(window::ActiveLoop& loop) override;
    void window_event(window::ActiveLoop& loop, window::WindowId id, const window::WindowEvent& event) override;
    void device_event(window::ActiveLoop& loop, window::DeviceId id, const window::DeviceEvent& event) override;
    void about_to_wait(window::ActiveLoop& loop) override;

    // A failure the client cannot continue after: the latest text wins and
    // the orderly exit begins at once.
    void exit_with_error(window::ActiveLoop& loop, std::string text);
    // Starts the exit on the first call, continues it on every later one.
    void begin_exit(window::ActiveLoop& loop);
    // Takes (capture) or releases the cursor.
    void update_cursor_capture(bool capture, bool clear_inputs);
    // Replaces the session whole; the old one is told why it ends.
    void install_net_client(ClientSession session, std::string reason);
    void reset_session_view();

    // Installs a session's audio: a mixer wired to a new output session
    // (the output worker and SDL's audio start with the first one, on this
    // thread), the replay speed, the map's ambience and the weather beds.
    // A null host means SDL's default driver.
    void start_session_audio(const audio::AudioBank& bank, const std::optional<defs::Acoustics>& acoustics,
                             std::span<const audio::AmbienceEntry> ambience,
                             const std::optional<std::vector<std::uint64_t>>& weather_beds,
                             std::shared_ptr<audio_layer::Host> host = nullptr);
    const audio::Mixer& mixer() const noexcept { return *mixer_; }
    // The audio of each tick (presentation_audio.cpp). Where the listener
    // hears from at a tick fraction: the overview camera's eye while it
    // shows, else the viewed camera's place.
    world::Position listener_position(float fraction) const;
    // The players' looping sounds at a tick fraction, before the listener.
    void update_player_loops(float fraction);
    // The listener at the tick's camera, its axis across the aimed view;
    // answers that axis.
    std::array<float, 3> place_tick_listener();
    // The sources against the installed world: after the tick's
    // presentation events, and once more after the step's ticks.
    void update_audio_sources();
    // After the tick's weather visuals: the weather beds' levels while the
    // mixer plays, then the ambience around the listener.
    void update_weather_audio(const std::array<float, 3>& axis);
    // Once per idle step after the ticks: the replay's speed, the sources.
    void update_audio();
    // Everything that follows the simulation at tick rate, after each tick's
    // session work: effects, audio, events, weather and the view motion.
    void per_tick_presentation();
    // Drains the session's replies and social events into the feed, the
    // indicators, the selection state, cues, the weather's lightning and the
    // tool view (each tick).
    void apply_presentation_events();
    // Before the feed each tick: the particles' step follows the tick and
    // the tick grants their spawn time; a session that is not playing, or a
    // new world, starts them over; a replay's world changes show none.
    void tick_particle_effects();
    // After the ticks: a refused edit of a protected block shows its notice
    // for two seconds, once per answer.
    void show_protected_block_notice(Instant step_start);
    // After the feed each tick: the particles of the changed blocks the
    // session kept, as many as the tick's time pays for.
    void emit_voxel_effects();
    // Per-tick diagnostics: the combat state as a tick finds it, then, after
    // the tick, the observer line on every 30th tick and the lines its
    // changes and the world's objects call for (app_tick_diagnostics.cpp).
    void note_state_before_tick();
    void print_observer_line();
    void print_tick_lines();
    // The session's weather visuals and each frame's weather and smoke.
    WeatherFeed& weather() noexcept { return weather_; }
    // The instant the presentation is timed on (the feed, the HUD, the
    // muzzle flash, the view's transitions): the playback instant while a
    // replay plays (standing still while it is paused), else the clock.
    Instant presentation_now() const;

    // One frame for a redraw request: whether an image was presented, or
    // the failure text the client cannot continue after.
    core::Result<bool> update_frame();
    // Advances the session's content preparation by at most `offered` and
    // installs it once complete.
    void advance_content_install(sim::Duration offered);
    const FrameState& frame_state() const noexcept { return frame_; }
    const std::shared_ptr<const InstalledPresentation>& presentation() const noexcept { return presentation_; }

    // "client stopped: frames=… ticks=… …"
    std::string summary_line() const;
    // The exit's timing summaries.
    std::vector<std::string> timing_lines() const;

    const std::optional<std::string>& fatal_error() const noexcept { return fatal_error_; }
    bool exiting() const noexcept { return exiting_; }
    bool cursor_captured() const noexcept { return cursor_captured_; }
    bool has_window() const noexcept { return window_ != nullptr; }
    bool has_renderer() const noexcept { return renderer_ != nullptr; }
    LookAngles look() const noexcept { return look_; }
    // The look angles with the own aimed firearm's sight sway: what the
    // camera and every request but fire take.
    LookAngles aimed_look() const;
    // The view operations of a frame (app_view_angles.cpp). Where the
    // present moment lies between the last two ticks: a replay's own
    // fraction while one plays (the frozen one while it is paused), else
    // the wall time since the last idle step plus the lag, at most 1.
    float render_tick_fraction() const;
    // The viewed subject's look angles without sway at the frame's moment:
    // an observed player's interpolated angles, a replay's recorded ones,
    // else the own look with its kick and view offset.
    LookAngles interpolated_view() const;
    // The field-of-view factor of the viewed player's aimed weapon (1 when
    // it has no aim record).
    float view_zoom() const;
    // The camera above the session's map region, looking down on all of
    // it: while playing with nobody to view, a world installed and a
    // renderer to show it. None otherwise, or when the eye would leave the
    // coordinate range.
    std::optional<OverviewView> overview_view() const;
    // The frame's camera at a tick fraction: the overview's eye looking
    // down when there is one; else the interpolated eye, the death camera
    // while the viewed player is dead, the walk bob and landing dip while
    // it lives.
    CameraView camera_view(float fraction, const std::optional<OverviewView>& overview) const;
    // The own aimed firearm's sight sway (yaw, pitch); none unless the own
    // living body is viewed while playing.
    std::optional<std::pair<float, float>> sight_sway() const;
    std::uint64_t frames() const noexcept { return frames_; }
    std::uint64_t ticks() const noexcept { return ticks_; }
    const TickDriver& tick_driver() const noexcept { return ticks_driver_; }
    const ui::InterfaceState& interface() const noexcept { return interface_; }
    ui::InterfaceState& interface() noexcept { return interface_; }
    ui::Controls& controls() noexcept { return controls_; }
    const defs::Colour& build_colour() const noexcept { return build_colour_; }
    // The colour actions of a building tool that colours its blocks: a step
    // through the match's palette, or the colour of the voxel aimed at
    // within reach (app_build_colour.cpp).
    void apply_colour_action(ui::ActionTag action);
    // Sprinting that keeps the held tool from being used: the tool says so,
    // sprinting is faster than walking, Sprint is held without crouching and
    // one direction is held.
    bool sprint_active() const;
    const std::optional<std::string>& status_message() const noexcept { return status_message_; }
    frontend::ReplayFileWork& replay_file_work() noexcept { return replay_file_work_; }
    frontend::ServerBrowser& browser() noexcept { return browser_; }
    ClientSession& session() noexcept { return session_; }
    const std::optional<std::uint64_t>& aimed_player() const noexcept { return aimed_player_; }
    const ui::DamageIndicators& damage_indicators() const noexcept { return damage_indicators_; }
    const render::ParticleEffects& particle_effects() const noexcept { return effects_; }
    // Replays: a loaded recording replaces the session with its playback
    // (a refusal is written as "replay: …"); stopping goes back to the
    // offline placeholder. The menus' controls, recording and saving live
    // in `replay_menus`.
    void play_recording(net::SharedRecording recording);
    void stop_replay();
    frontend::ReplayMenus& replay_menus() noexcept { return *replay_menus_; }
    bool update_available() const noexcept { return release_check_.update_available; }
    frontend::FrontEnd& front_end() noexcept { return *front_; }
    frontend::ClientModsScreen& client_mods_screen() noexcept { return *mods_screen_; }
    // A join, a connection, a load or the playing session's unready view
    // keeps the front end up.
    bool awaiting_session_view() const;
    // The interface's operations work on this view of the application.
    ui::AppContext ui_context();

private:
    friend class FrontHost;
    friend class AttachmentsOfApp;
    friend class ReplayHost;
    friend class ClientModsHostOfApp;
    class Tick;
    class FrameSlots;
    class Ports;
    class InputHost;
    class FeedHost;
    class ViewSubjectHost;
    ViewSubject current_view_subject() const;
    void compose_interface(window::Size size);
    void draw_help_panel(window::Size size);
    void draw_hud_and_reconnect_overlay(window::Size size);
    void print_map_lines(const ui::MapScene& scene, const ui::MapDrawResult& drawn);
    // The full map and the minimap show (each needs a viewed player and the
    // session's navigation definition; a held scoreboard hides both).
    bool full_map_visible() const;
    // The full map can be shown at all: playing, a player viewed and the
    // session's navigation definition declared.
    bool full_map_available() const;
    // The unzoomed full-map window, while the full map shows an overview.
    std::optional<ui::MapWindow> full_map_window() const;
    ui::MapInputContext map_input_context() const;
    bool minimap_visible() const;
    bool scoreboard_input_held() const;
    Instant now() const { return services_.clock->now_monotonic(); }
    bool playing() const noexcept { return session_.state() == SessionState::Playing; }
    bool replay_playing() const noexcept { return session_.record().replay_playing; }
    void diagnostic(std::string_view line);
    bool check_graphics_faults(window::ActiveLoop& loop);
    void take_native_text();
    void poll_join_request();
    // Connections to the configured coordinators for the session's content
    // providers, made anew for each provider key (the manifest the server
    // named) and polled every idle step.
    void poll_provider_requests();
    // Idle-time content installation: the time left before the next tick
    // and frame goes to the session's content preparation while it is due.
    void idle_content_work(Instant step_start);
    // The session waits for its content to be prepared and installed.
    bool content_install_due() const;
    // Takes the session's newest other-player records into their rings.
    void record_presentation_samples();
    void poll_join_route();
    // The public lists and the status probes follow what the player sees.
    void poll_server_browser();
    // A recording that stopped itself is reported; finished replay file
    // work is collected even while no frame is drawn.
    void poll_recording_status();
    // The in-game screen back to the game itself, as a new session starts.
    void show_game_screen();
    // The front end: its input, its layer of the frame, its join request.
    bool session_view_pending() const;
    frontend::PointerFacts pointer_facts() const;
    void front_end_pointer_moved(std::optional<std::array<float, 2>> previous);
    void draw_front_end_layer();
    void take_front_join_request();
    // The map export and the replay file work within a share of the frame;
    // their outcomes become the pending notices.
    void pump_map_export(sim::Duration share);
    void pump_replay_work(sim::Duration share);
    void check_display_refresh(Instant at);
    void apply_present_mode();
    // The held tool's view motion for one tick (presentation_tick.cpp).
    void step_tool_view();
    // The frame's aimed block and aimed teammate, from its view.
    void update_aim_targets(const FrameView& view, float fraction);
    // Keeps the view consistent with who is viewed (once per frame).
    void update_view_subject();
    // A tick that changed who is viewed: nothing the player held, dragged,
    // zoomed or was told about the last subject carries over to the next.
    void reset_subject_view(SubjectChange change);
    // The held tool's animation back to its start, its flash ended.
    void reset_tool_view();
    // The death camera while the viewed player is dead and its move runs.
    std::optional<DeathCamera> death_camera() const;
    // The weather visuals follow the tick (while a body is viewed).
    void update_weather_visuals();
    // Each playing frame steps the particles within `budget` over
    // `interval`, their radius the frame's view distance; the time it took.
    sim::Duration update_particle_effects(const FrameView& view, sim::Duration budget, sim::Duration interval);
    // The frame's queued weapon effects at their weapons' anchors, within
    // `budget`; the time it took.
    sim::Duration run_frame_attachments(const present::PresentationView& view, float fraction, sim::Duration budget);
    // After the last tick of a step: time the step dropped is not caught
    // up (the particles and the weather's saved time go, the view's motion
    // and decays jump ahead), except for the tool channels a tick restarted.
    void apply_dropped_time(const ToolGenerations& restarted);
    // After the keep-up watchdog: the sources, the protected-block notice,
    // the view subject.
    void after_ticks(Instant step_start);
    void once_a_second(Instant step_start, Instant at);
    void print_second_lines();
    // The parts of the once-a-second lines gathered from several places
    // (app_diagnostics.cpp).
    WeaponStats weapon_stats() const;
    WaterStats water_stats() const;
    std::string ui_stats();
    std::string roster_stats() const;
    std::string voxel_stats() const;
    std::optional<std::string> menu_stats();
    void frame(window::ActiveLoop& loop);
    // Normal speed live, a replay's clock speed during playback.
    float session_playback_speed() const noexcept;
    void focus_lost();
    // Keys, buttons and wheel steps in the interface's order of precedence.
    void handle_key_input(window::ActiveLoop& loop, const window::KeyboardInput& event);
    void handle_mouse_input(window::ActiveLoop& loop, const window::MouseInput& event);
    void handle_wheel_input(window::ActiveLoop& loop, const window::MouseWheel& event);
    void handle_pointer_moved(std::optional<std::array<float, 2>> previous);
    void handle_ime(const window::Ime& event);
    // A clipboard result waiting for the edit field.
    void apply_text_edits();
    // Whether this tick's record carries the held inputs.
    bool tick_input_active() const;
    // The key names shown follow the keyboard layout when it changed.
    void refresh_key_labels(const window::Window& window);
    // After each tick of a replay: the recorded look angles of the tick
    // before, the start of the frame's interpolation.
    void note_replay_angles();
    std::optional<LookAngles> replay_view_angles(float fraction) const;
    const defs::WeaponDef* viewed_weapon() const;
    void queue_departure();
    void poll_departures();
    bool exit_waits_done(Instant at);

    AppServices services_;
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<InputHost> input_host_;
    ClientSession session_;
    std::shared_ptr<NativeText> native_text_;
    Settings settings_;
    ui::Controls controls_;
    ui::InterfaceState interface_;
    // The direct-join address the front end keeps.
    std::string direct_join_;
    // The presentation's per-frame state.
    defs::Colour build_colour_{};
    ToolView tool_view_;
    ViewMotion motion_;
    std::optional<std::uint8_t> last_tool_slot_;
    // The frame's aim: the cell the dig or build tool points at, the
    // teammate under the crosshair (the HUD labels the name).
    std::optional<world::Cell3> aimed_block_;
    std::optional<std::uint64_t> aimed_player_;
    // What the event feed writes besides the interface's lines.
    ui::DamageIndicators damage_indicators_;
    // The loadout the server last accepted.
    std::optional<std::uint16_t> accepted_loadout_;
    ui::events::ViewEffects view_effects_;
    // Who was viewed, kept across frames and sessions.
    ui::events::ViewSubjectState view_subject_;
    std::uint32_t last_selection_reply_ = 0;
    frontend::ServerBrowser browser_;
    std::unique_ptr<coordinator::ProviderRequests> provider_requests_;  // made at the first idle step
    std::unique_ptr<FrontHost> front_host_;
    std::unique_ptr<frontend::FrontEnd> front_;
    ReleaseCheck release_check_;
    frontend::ReplayFileWork replay_file_work_;
    std::unique_ptr<ReplayHost> replay_host_;
    std::unique_ptr<frontend::ReplayMenus> replay_menus_;
    // The client-mods screen (built before it, released after it: its host),
    // and the current session's offered client mods as its content
    // resolution met them (a fresh list for each session).
    std::unique_ptr<ClientModsHostOfApp> mods_host_;
    std::unique_ptr<frontend::ClientModsScreen> mods_screen_;
    std::shared_ptr<std::vector<defs::Component>> client_offers_;
    std::optional<frontend::MapExport> map_export_;
    std::string map_export_target_;  // the path the running export writes
    CommandLine options_;
    // Where sessions keep verified content between joins (none: off).
    std::optional<assets::ObjectCache> content_cache_;
    std::string connect_text_;
    std::unique_ptr<Renderer> renderer_;
    std::shared_ptr<window::Window> window_;
    TimingHistogram redraw_wall_timing_;
    TimingHistogram present_interval_timing_;
    std::vector<net::Departure> departures_;
    // The output is released after the mixer: the mixer cancels its session,
    // the output closes the worker's mailbox without waiting for it.
    std::unique_ptr<audio::AudioOutput> audio_output_;
    std::unique_ptr<audio::Mixer> mixer_ = std::make_unique<audio::Mixer>();

    std::optional<std::string> fatal_error_;
    bool exiting_ = false;
    std::optional<Instant> exit_started_at_;
    bool exit_wait_reported_ = false;
    bool connect_requested_ = false;
    std::optional<std::string> status_message_;
    SessionState last_session_state_ = SessionState::Idle;
    TickDriver ticks_driver_;
    Instant started_at_;
    Instant refresh_check_at_;
    Instant stats_since_;
    std::optional<Instant> last_present_;
    FrameState frame_;
    // The HUD's lists, kept between frames.
    HudFeed hud_feed_;
    SessionInterface session_interface_;
    MapFeed map_feed_;
    // The last map drawn; its lists keep their storage between frames.
    ui::MapDrawResult map_drawn_;
    TerrainOverview overview_;
    std::unique_ptr<ContentPreparation> content_preparation_;
    // The installed presentation the frame draws, and the other players'
    // samples it draws them from.
    std::shared_ptr<const InstalledPresentation> presentation_;
    // The session's weather visuals and the weather and smoke of each frame.
    WeatherFeed weather_;
    // The presentation's particle bursts, and the world instance they were
    // thrown into.
    render::ParticleEffects effects_;
    std::optional<std::uint64_t> effects_world_;
    AttachmentPacing attachment_pacing_;
    VoxelEffectRation voxel_ration_;
    bool voxel_effects_enabled_ = false;  // this tick's step of the effects ran
    std::optional<std::pair<std::uint32_t, protocol::EditOutcome>> last_edit_answer_;
    net::PlayerSamples player_samples_;
    net::Digest preparation_identity_{};
    InterfaceLayers interface_layers_;
    // Job results taken during a frame, until the frame hands them on.
    std::optional<std::string> pending_export_;
    std::optional<std::string> pending_replay_;
    bool first_view_frame_presented_ = false;
    FramePacer pacer_;
    bool window_occluded_ = false;
    bool window_has_area_ = true;
    bool window_focused_ = true;
    bool cursor_captured_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint32_t frames_this_second_ = 0;
    std::uint32_t fps_ = 0;
    float peak_y_ = 0.0f;
    bool grounded_before_tick_ = false;
    float vertical_speed_before_tick_ = 0.0f;
    CombatSnapshot combat_before_tick_;
    LookAngles look_{0.0f, kStartPitch};
    // Who was viewed when the last tick ended.
    ViewSubject last_tick_subject_;
    // The replay's recorded look angles of the last two replayed ticks.
    std::optional<std::pair<std::uint64_t, LookAngles>> replay_angles_seen_;
    std::optional<LookAngles> replay_previous_angles_;
};

// The 64 x 64 RGBA window icon: a light mark on an opaque black square.
std::vector<std::uint8_t> window_icon_rgba();

}  // namespace tovek::client
