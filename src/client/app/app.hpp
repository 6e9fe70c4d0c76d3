#pragma once
// The application object: it owns the client's parts for the life of the
// window event loop and is the loop's four handlers. Each handler calls the
// parts in a fixed order; the parts keep the state, the handlers the order.
//
// The library's folders, from the bottom up (a file includes only its own
// folder and those below it): shell/, presentation/, diagnostics/, smoke/,
// frame/, parts/ (the parts below and the adapters' faces), app/ (this
// class, every file that defines its members, the adapters, run.cpp).
//
// The parts (each owned here, built in this order, released in reverse):
//   ShellHost        shell_host.hpp         services, command line, exit state,
//                                           tick driver, run counters, clock
//   SessionHost      session_host.hpp       the session, joins in progress,
//                                           departures, coordinator requests,
//                                           content cache and preparation,
//                                           typed text, other players' samples
//   ScreenHost       screen_host.hpp        settings, bindings, interface
//                                           state, HUD/map/scoreboard lists,
//                                           terrain overview, interface layers
//   MenuHost         menu_host.hpp          browser, front end, release check,
//                                           replay menus and file work,
//                                           client-mods screen, map export
//   DisplayHost      display_host.hpp       window, renderer, frame state,
//                                           pacing, timings, focus/area,
//                                           cursor capture, frame counters
//   AudioHost        audio_host.hpp         audio output and session mixer
//   PresentationHost presentation_host.hpp  installed presentation, look,
//                                           view motion, tool view, aim, view
//                                           subject and effects, indicators,
//                                           weather, particles, tick snapshot
// The libraries reach the parts through adapters: App::Ports and
// App::InputHost (interface_host.hpp, answering in interface_host.cpp),
// FrontHost, ReplayHost and ClientModsHostOfApp (owned by the MenuHost).
// A part keeps its state behind operations that say what they do: the
// ShellHost its exit, tick driver and counters (its services and command
// line read-only), the SessionHost all but the session itself (joins,
// status text, content preparation, samples, departures, coordinator
// requests), the DisplayHost all but the renderer and the frame's state
// (the window, read-only to the handlers and whole only to the interface,
// pacing, focus, area, visibility, cursor capture, the presented view,
// counters), the ScreenHost the frame's interface layers and the last map
// drawn, the MenuHost its adapters, release check, web link, map export and
// notices, the AudioHost its output and mixer (read whole only through a
// const view), the
// PresentationHost its per-tick and replay bookkeeping, the build colour,
// the aim, the accepted loadout, the effect attachments' pacing and the
// voxel effects' world and ration; the handlers reach the rest directly.
//
// Calls per handler, in order:
//   resumed        Screen (drop queued edit) > Display (window, renderer,
//                  present mode, focus) > Shell (restart tick driver and
//                  run) > Display (pacing, refresh check)
//   window_event   Shell (exit gate) > Display (graphics faults) > Session
//                  (typed text) > per event: Display (size, focus,
//                  occlusion, redraw: the frame below) / Screen (keys,
//                  pointer, wheel, text) / Menu (front-end pointer)
//   device_event   Display (capture, focus) > Screen (overlay, sensitivity)
//                  > Presentation (look)
//   about_to_wait  Session (departures) > Shell (exit) > Display (faults) >
//                  Session (typed text) > Screen (key labels, text edits) >
//                  Session (join request) > Menu (release check) > Session
//                  (provider requests) > Menu (public lists, discovery) >
//                  Session (join route) > Menu (mods job, recording status)
//                  > Display (refresh) > Shell (ticks: per tick Session,
//                  Screen inputs, then Presentation and Audio: player
//                  loops, listener, sources, beds, tornadoes, ambience) >
//                  Presentation (dropped time) > Menu (replay after ticks) >
//                  Shell (keep-up watchdog) > Audio, Presentation (after the
//                  ticks) > Session (end of session) > Shell (once a second)
//                  > Session (content work) > Display (pacing, wake-up)
//   the frame      Display (skip, budget) > Session (view subject) >
//                  Display (renderer: world changes, camera, work slots with
//                  Audio water, Menu exports, Session disposal, Screen
//                  overview) > Presentation (view subject, aim) > Screen
//                  (interface layers) > Display (submit) > Menu (notices) >
//                  Display (time model)

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The loop's handler interface, which the application implements.
#include "platform/window/event_loop.hpp"

namespace tovek::audio {
struct AudioBank;
struct AmbienceEntry;
class Mixer;
}  // namespace tovek::audio
namespace tovek::audio_layer {
class Host;
}  // namespace tovek::audio_layer
namespace tovek::defs {
struct Acoustics;
struct WeaponDef;
}  // namespace tovek::defs
namespace tovek::frontend {
class FrontEnd;
struct PointerFacts;
class ReplayFileWork;
class ReplayMenus;
class ServerBrowser;
}  // namespace tovek::frontend
namespace tovek::net {
class ClientSession;
struct ReplayRecording;
}  // namespace tovek::net
namespace tovek::present {
struct PresentationView;
}  // namespace tovek::present
namespace tovek::render {
class ParticleEffects;
}  // namespace tovek::render
namespace tovek::sim {
struct Duration;
}  // namespace tovek::sim
namespace tovek::ui {
struct AppContext;
class Controls;
class DamageIndicators;
struct InterfaceState;
struct MapDrawResult;
struct MapInputContext;
struct MapScene;
struct MapWindow;
enum class ActionTag : std::uint8_t;
}  // namespace tovek::ui
namespace tovek::world {
struct Position;
}  // namespace tovek::world

namespace tovek::client {

// The parts.
class LineOutput;
class ShellHost;
class SessionHost;
class ScreenHost;
class MenuHost;
class DisplayHost;
class AudioHost;
class PresentationHost;
// The adapters through which the libraries reach the parts.
class FrontHost;
class ReplayHost;
class ClientModsHostOfApp;
class AttachmentsOfApp;

struct AppParts;
struct AppServices;
struct CameraView;
struct DeathCamera;
struct FrameState;
struct FrameView;
struct InstalledPresentation;
struct LookAngles;
struct OverviewView;
struct ToolGenerations;
struct ViewSubject;
struct WaterStats;
struct WeaponStats;
class TickDriver;
class WeatherFeed;
enum class SubjectChange : std::uint8_t;

inline constexpr const char* kWindowTitle = "TOVEK / OF SKERNS 0.77.0 (2026.11.7.7)";
inline constexpr std::uint32_t kMinWidth = 640;
inline constexpr std::uint32_t kMinHeight = 360;
// The exit gives up waiting for a replay save or a map export after this.
inline constexpr std::uint64_t kExitWaitSeconds = 30;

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
    void install_net_client(net::ClientSession session, std::string reason);
    void reset_session_view();

    // Installs a session's audio: a mixer wired to a new output session
    // (the output worker and SDL's audio start with the first one, on this
    // thread), the replay speed, the map's ambience and the weather beds.
    // A null host means SDL's default driver.
    void start_session_audio(const audio::AudioBank& bank, const std::optional<defs::Acoustics>& acoustics,
                             std::span<const audio::AmbienceEntry> ambience,
                             const std::optional<std::vector<std::uint64_t>>& weather_beds,
                             std::shared_ptr<audio_layer::Host> host = nullptr);
    const audio::Mixer& mixer() const noexcept;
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
    // The weapons' bloom timers, one tick down (each presented tick).
    void step_presentation_timers();
    // Before the feed each tick: the particles' step follows the tick and
    // the tick grants their spawn time; a session that is not playing, or a
    // new world, starts them over; a replay's world changes show none.
    void tick_particle_effects();
    // After the ticks: a refused edit of a protected block shows its notice
    // for two seconds, once per answer.
    void show_protected_block_notice(os::MonotonicTime step_start);
    // After the feed each tick: the particles of the changed blocks the
    // session kept, as many as the tick's time pays for.
    void emit_voxel_effects();
    // Per-tick diagnostics: the combat state as a tick finds it, then, after
    // the tick, the observer line on every 30th tick and the lines its
    // changes and the world's objects call for (app_tick_diagnostics.cpp).
    void note_state_before_tick();
    void print_observer_line();
    void print_tick_lines();
    // Whether the player the camera follows is alive: the own body in its
    // own view, the newest observed sample while following another; false
    // with no one followed. The observer and camera lines report it.
    bool view_subject_alive() const;
    // The session's weather visuals and each frame's weather and smoke.
    WeatherFeed& weather() noexcept;
    // The instant the presentation is timed on (the feed, the HUD, the
    // muzzle flash, the view's transitions): the playback instant while a
    // replay plays (standing still while it is paused), else the clock.
    os::MonotonicTime presentation_now() const;

    // One frame for a redraw request: whether an image was presented, or
    // the failure text the client cannot continue after.
    core::Result<bool> update_frame();
    // Advances the session's content preparation by at most `offered` and
    // installs it once complete.
    void advance_content_install(sim::Duration offered);
    const FrameState& frame_state() const noexcept;
    const std::shared_ptr<const InstalledPresentation>& presentation() const noexcept;

    // "client stopped: frames=… ticks=… …"
    std::string summary_line() const;
    // The exit's timing summaries.
    void print_timing(LineOutput& out) const;

    const std::optional<std::string>& fatal_error() const noexcept;
    bool exiting() const noexcept;
    bool cursor_captured() const noexcept;
    bool has_renderer() const noexcept;
    LookAngles look() const noexcept;
    // The look angles with the own aimed firearm's sight sway: what the
    // camera and every request but fire take.
    LookAngles aimed_view_angles() const;
    float aimed_view_yaw() const;
    float aimed_view_pitch() const;
    // The view operations of a frame (app_view_angles.cpp). Where the
    // present moment lies between the last two ticks: a replay's own
    // fraction while one plays (the frozen one while it is paused), else
    // the wall time since the last idle step plus the lag, at most 1.
    float render_tick_fraction() const;
    // The viewed subject's look angles without sway at the frame's moment:
    // an observed player's interpolated angles, a replay's recorded ones,
    // else the own look with its kick and view offset.
    LookAngles interpolated_view_angles() const;
    float interpolated_view_yaw() const;
    float interpolated_view_pitch() const;
    // The field-of-view factor of the viewed player's aimed weapon (1 when
    // it has no aim record).
    float view_zoom() const;
    // The viewed player's aim progress at the frame's moment, between the
    // last two ticks' values.
    float interpolated_aim_progress() const;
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
    // How far the viewed player's aimed firearm rests on a surface (0 to 1):
    // it calms the sight's sway and the shot's recoil.
    float view_aim_probe() const;
    std::uint64_t frames() const noexcept;
    std::uint64_t ticks() const noexcept;
    const TickDriver& tick_driver() const noexcept;
    const ui::InterfaceState& interface() const noexcept;
    ui::InterfaceState& interface() noexcept;
    ui::Controls& controls() noexcept;
    const std::array<std::uint8_t, 3>& build_colour() const noexcept;
    // The colour actions of a building tool that colours its blocks: a step
    // through the match's palette, or the colour of the voxel aimed at
    // within reach (app_build_colour.cpp).
    void apply_colour_action(ui::ActionTag action);
    // Sprinting that keeps the held tool from being used: the tool says so,
    // sprinting is faster than walking, Sprint is held without crouching and
    // one direction is held.
    bool sprint_active() const;
    const std::optional<std::string>& status_message() const noexcept;
    frontend::ReplayFileWork& replay_file_work() noexcept;
    frontend::ServerBrowser& browser() noexcept;
    net::ClientSession& session() noexcept;
    const std::optional<std::uint64_t>& aimed_player() const noexcept;
    const ui::DamageIndicators& damage_indicators() const noexcept;
    const render::ParticleEffects& particle_effects() const noexcept;
    // Replays: a loaded recording replaces the session with its playback
    // (a refusal is written as "replay: …"); stopping goes back to the
    // offline placeholder. The menus' controls, recording and saving live
    // in `replay_menus`.
    void play_recording(std::shared_ptr<const net::ReplayRecording> recording);
    void stop_replay();
    frontend::ReplayMenus& replay_menus() noexcept;
    bool update_available() const noexcept;
    frontend::FrontEnd& front_end() noexcept;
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
    // Whether the HUD drew its message feed (on the chat screen: the chat
    // history).
    bool draw_hud_and_reconnect_overlay(window::Size size);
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
    os::MonotonicTime now() const;
    bool playing() const noexcept;
    bool replay_playing() const noexcept;
    // The recorded ticks a watched replay plays per tick: 0.5, 1 or 2 (1
    // when none is watched).
    double replay_rate() const noexcept;
    void diagnostic(std::string_view line);
    bool check_graphics_faults(window::ActiveLoop& loop);
    void take_native_text();
    void poll_join_request();
    // Idle-time content installation: the time left before the next tick
    // and frame goes to the session's content preparation while it is due.
    void idle_content_work(os::MonotonicTime step_start);
    // The session waits for its content to be prepared and installed.
    bool content_install_due() const;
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
    // The last presented frame showed the session's current subject, whose
    // body is ready: game input acts on what the screen shows.
    bool presented_view_matches() const;
    frontend::PointerFacts pointer_facts() const;
    void front_end_pointer_moved(std::optional<std::array<float, 2>> previous);
    void draw_front_end_layer();
    void take_front_join_request();
    // The map export and the replay file work within a share of the frame;
    // their outcomes become the pending notices.
    void pump_map_export(sim::Duration share);
    void pump_replay_work(sim::Duration share);
    void check_display_refresh(os::MonotonicTime at);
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
    // Whether the player the camera views is alive: the own player in its
    // own view, the newest observed sample while observing; no one in any
    // other view.
    bool viewed_player_alive() const;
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
    void after_ticks(os::MonotonicTime step_start);
    void once_a_second(os::MonotonicTime step_start, os::MonotonicTime at);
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
    // After the pointer moved: pans the full map with it while a drag is on
    // and the map shows; nothing otherwise.
    void drag_full_map();
    void handle_ime(const window::Ime& event);
    // A clipboard result waiting for the edit field.
    void apply_text_edits();
    // Whether this tick's record carries the held inputs.
    bool tick_input_active() const;
    // After each tick of a replay: the recorded look angles of the tick
    // before, the start of the frame's interpolation.
    void note_replay_angles();
    std::optional<LookAngles> replay_view_angles(float fraction) const;
    const defs::WeaponDef* viewed_weapon() const;
    void queue_departure();
    void poll_departures();
    bool exit_waits_done(os::MonotonicTime at);

    // The parts, in the order they are built; they are released in the
    // opposite order (the presentation before the audio, the renderer before
    // the menus' adapters, the session last).
    std::unique_ptr<ShellHost> shell_;
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<InputHost> input_host_;
    std::unique_ptr<SessionHost> sessions_;
    std::unique_ptr<ScreenHost> screens_;
    std::unique_ptr<MenuHost> menus_;
    std::unique_ptr<DisplayHost> display_;
    std::unique_ptr<AudioHost> audio_;
    std::unique_ptr<PresentationHost> present_;
};

// The 64 x 64 RGBA window icon: a light mark on an opaque black square.
std::vector<std::uint8_t> window_icon_rgba();

}  // namespace tovek::client
