/*
 * Carries the client from start-up through window creation and session changes to its exit, with
 * the work handed to host objects that share their state through the application. The constructor
 * builds those hosts and starts the clocks; resumed then creates the window and renderer and
 * restarts the clocks. A failure on the way goes through exit_with_error into begin_exit, which is
 * called again on later wake-ups until departures and pending file work allow the loop to stop. A
 * session change has two separate steps, install_net_client for the session itself and
 * reset_session_view for what was shown of the last one. Releasing the cursor belongs to both the
 * exit and the view reset.
 */
#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/client_mods_host.hpp"
#include "client/parts/front_host.hpp"
#include "client/parts/replay_host.hpp"
#include "client/shell/web_links.hpp"

#include "client/app/interface_host.hpp"

#include <cmath>

#include "client/presentation/renderer_port.hpp"
#include "coordinator/requests.hpp"
#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "net/session/session_record.hpp"
#include "sim/player_body.hpp"
#include "client/presentation/weather_feed.hpp"

namespace tovek::client {

// The initializers depend on each other: sessions_ and present_ read from shell_, and menus_ takes
// a reference into screens_. Members are initialized in declaration order, so shell_ and screens_
// must be declared ahead of their users. The options are moved into the shell first, which is why
// they are read back through shell_->options() and no longer from parts.
App::App(AppParts parts, AppServices services)
    : shell_(std::make_unique<ShellHost>(std::move(services), std::move(parts.options))),
      ports_(std::make_unique<Ports>(*this)),
      input_host_(std::make_unique<InputHost>(*this)),
      sessions_(std::make_unique<SessionHost>(std::move(parts.session), std::move(parts.native_text),
                                              shell_->options().connect_given
                                                  ? std::optional<std::string>(shell_->options().connect)
                                                  : std::nullopt,
                                              shell_->options().cache)),
      screens_(std::make_unique<ScreenHost>(std::move(parts.settings))),
      menus_(std::make_unique<MenuHost>(
          parts.browser ? std::move(*parts.browser) : frontend::ServerBrowser::load(std::nullopt, {}),
          std::move(parts.release_check), screens_->interface.edit, *this)),
      display_(std::make_unique<DisplayHost>()),
      audio_(std::make_unique<AudioHost>()),
      present_(std::make_unique<PresentationHost>(*shell_->services().clock)) {
    // One reading of the clock serves both the run and the pacing, so the two count from the same
    // instant.
    const Instant start = now();
    const CommandLine& options = shell_->options();
    // The address field is filled from the options in either case; only an address that was really
    // given also opens the joining screen.
    menus_->front->address_text = options.connect;
    sessions_->set_connect_text(options.connect);
    if (options.connect_given) menus_->front->enter_joining_screen();
    // Chat and feed lines keep their web links (underlined, clickable).
    screens_->interface.messages.find_links = &message_links;
    shell_->start_run(start);
    display_->start_pacing(start);
}

// Defined here, where the host headers are included, because destroying a unique_ptr needs the
// complete type it points to.
App::~App() = default;

void App::diagnostic(std::string_view line) { shell_->diagnostic(line); }

// Rows run from the top, four bytes per pixel. The shape is centred on the fixed point (32, 32),
// so it fits a side of 64. Coordinates become int before the subtraction, since an unsigned x
// below 32 would wrap around.
std::vector<std::uint8_t> window_icon_rgba() {
    constexpr std::uint32_t side = window::kIconSide;
    std::vector<std::uint8_t> pixels(side * side * 4, 0);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // A light diamond with a bar through it.
            const int dx = std::abs(static_cast<int>(x) - 32), dy = std::abs(static_cast<int>(y) - 32);
            // The first test draws the diamond's outline, the second the bar. Pixel (32, 12) has
            // dx 0 and dy 20, a sum within 18 to 24, so it is light; (32, 22) sums to 10 and lies
            // outside the bar, so it stays black. The bar's largest sum is 14 + 2 = 16, which
            // keeps it clear of the outline.
            const bool mark = (dx + dy <= 24 && dx + dy >= 18) || (dy <= 2 && dx <= 14);
            std::uint8_t* p = &pixels[(y * side + x) * 4];
            p[0] = p[1] = p[2] = mark ? 0xE8 : 0x00;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

// A repeated resume with a window present changes nothing. Window and renderer are attached
// together, so if either fails the exit runs without an attached window.
void App::resumed(window::ActiveLoop& loop) {
    if (display_->has_window()) return;
    // A text-field operation queued before the window existed has nothing
    // to apply to.
    screens_->interface.pending_edit.reset();
    window::WindowAttributes attributes;
    attributes.title = kWindowTitle;
    attributes.icon_rgba = window_icon_rgba();
    attributes.inner_size = window::Size{screens_->settings.width, screens_->settings.height};
    attributes.min_inner_size = window::Size{kMinWidth, kMinHeight};
    attributes.fullscreen = screens_->settings.fullscreen;
    auto created = loop.create_window(attributes);
    if (!created) {
        exit_with_error(loop, created.error().text());
        return;
    }
    std::shared_ptr<window::Window> window = std::move(*created);
    screens_->refresh_key_labels(*window);
    auto renderer = shell_->services().renderer_factory(window);
    if (!renderer) {
        exit_with_error(loop, renderer.error().text());
        return;  // the window is released and closes
    }
    display_->attach(std::move(window), std::move(*renderer));
    apply_present_mode();
    display_->allow_ime(false);
    display_->take_focus();
    // Read after the window and renderer exist, so the time spent creating them lies before the
    // restarted ticks, run and pacing.
    const Instant at = now();
    shell_->restart_ticks(at);
    shell_->start_run(at);
    display_->restart_pacing(at);
    check_display_refresh(at);
}

void App::apply_present_mode() {
    display_->apply_present_mode(screens_->settings.vsync, screens_->settings.fps);
}

void App::check_display_refresh(Instant at) {
    display_->check_display_refresh(at, screens_->settings.vsync, screens_->settings.fps);
}

// The text is stored first because begin_exit picks the message for the server by whether a fatal
// error is set. Once an exit is running, a further failure no longer changes that message.
void App::exit_with_error(window::ActiveLoop& loop, std::string text) {
    shell_->fail(std::move(text));
    begin_exit(loop);
}

void App::queue_departure() {
    if (auto line = sessions_->queue_departure()) diagnostic(*line);
}

void App::poll_departures() {
    for (const std::string& line : sessions_->poll_departures(now())) diagnostic(line);
}

// Answers false until the wait has passed, then true on later calls as well, while the report is
// taken only once. The messages spell out 30 s and have to change together with kExitWaitSeconds.
bool App::exit_waits_done(Instant at) {
    if (!shell_->exit_waited(at, sim::Duration{kExitWaitSeconds, 0})) return false;
    // A writer stuck on a dead disk must not hold the window open for good.
    if (shell_->take_exit_wait_report()) {
        if (menus_->replay_file_work.has_job()) {
            shell_->services().errors->line("exit: replay save did not finish within 30 s; leaving without it");
        }
        if (menus_->map_export_busy()) {
            shell_->services().errors->line("exit: map export did not finish within 30 s; leaving without it");
        }
    }
    return true;
}

void App::begin_exit(window::ActiveLoop& loop) {
    // The steps in this block belong to the first call alone; everything below it is repeated on
    // each call until the loop exits.
    if (!shell_->exiting()) {
        menus_->replay_menus->stop_recording();
        menus_->replay_file_work.cancel();
        shell_->start_exit(now());
        menus_->browser->clear_join_state();
        sessions_->session.disconnect_with_message(shell_->fatal_error() ? "client error" : "quit the game");
        // The sounds stop with the exit, not when its last work is done.
        audio_->replace_mixer();
        update_cursor_capture(false, true);
    }
    queue_departure();
    poll_departures();
    // A save still being encoded goes on with a tick's budget each wake-up.
    menus_->replay_menus->apply_replay_work_result(
        menus_->replay_file_work.pump(to_chrono(sim::kTick), shell_->options().trace_frames));
    // The exit finishes the map export, encoding included.
    const MenuHost::ExportAtExit export_at_exit = menus_->finish_map_export_at_exit();
    if (export_at_exit.failure) shell_->services().errors->line("map export: " + net::escape_log_text(*export_at_exit.failure));
    const bool jobs_done = !menus_->replay_file_work.has_job() && export_at_exit.finished;
    // The time limit replaces unfinished jobs only, not departures. With a save still running
    // after 31 s, the exit completes if the departures are done and otherwise keeps waiting. The
    // limit is checked last, so its report appears only when jobs are all that holds the exit up.
    if (sessions_->departures_done() && (jobs_done || exit_waits_done(now()))) {
        // The exit is complete: the renderer (and with it the device) goes
        // first, then the window closes.
        display_->close();
        loop.exit();
    } else {
        loop.set_wait_until(later_by(now(), sim::kTick));
    }
}

// During a replay a request to capture is passed on as a release, and the tool view and aim
// progress are left alone. The placement preview is cleared ahead of the window check, so that
// also happens without a window.
void App::update_cursor_capture(bool capture, bool clear_inputs) {
    const bool replay = replay_playing();
    // A released cursor ends any block placement preview.
    if (!capture && !replay && sessions_->session.record().placement_preview) sessions_->session.clear_placement_preview();
    if (!display_->has_window()) return;
    const std::optional<std::string> failure = display_->capture_cursor(capture && !replay);
    // The state is read back because the request can fail. A capture that was wanted but not
    // obtained clears the held inputs even when clear_inputs is false.
    const bool captured = display_->cursor_captured();
    if (clear_inputs || (capture && !captured)) screens_->controls.clear_held();
    if (!replay) {
        present_->tool_view = ToolView{};
        present_->motion.aim_progress = 0.0f;
    }
    diagnostic(std::string("cursor captured=") + (captured ? "true" : "false") +
               " focused=" + (display_->focused() ? "true" : "false"));
    if (failure) shell_->services().errors->line("cursor capture: " + *failure);
}

void App::install_net_client(ClientSession session, std::string reason) {
    // A recording ends with its session and waits in memory to be saved.
    menus_->replay_menus->stop_recording();
    menus_->replay_file_work.cancel();
    if (auto line = sessions_->replace_session(std::move(session), std::move(reason))) diagnostic(*line);
}

// The cursor release tests for a replay on the session current at this moment, so the session
// installed at the time of the call decides whether the tool view is reset by that step.
void App::reset_session_view() {
    update_cursor_capture(false, true);
    // The built-in bindings again, without the last session's mod actions.
    screens_->controls.reset_session_actions();
    audio_->replace_mixer();  // a released mixer prints its session's lines first
    display_->forget_presented_view();
    display_->frame.camera_probe = {};
    present_->installed.reset();
    sessions_->drop_preparation();
    *present_->weather = WeatherFeed{};
    screens_->overview.clear();
    // Nothing said in the last session is shown in the next one; message
    // ids still never repeat.
    screens_->interface.messages.messages = {};
    // The fields are emptied one by one because a fresh messages object would also lose
    // find_links, which the constructor sets.
    screens_->interface.messages.combat_feed = {};
    screens_->interface.messages.scroll = 0;
    screens_->interface.messages.unread = 0;
    screens_->interface.sent_history.clear();
    screens_->interface.history_cursor = 0;
    screens_->interface.chat = ui::ChatLog{};
    display_->frame.view_context = {};
    screens_->interface.full_map_open = false;
    screens_->interface.cursor_released_by_map = false;
    screens_->interface.map_view.reset();
    present_->reset_session_view();
    // The reset can run before a window exists, when there is no renderer to rebuild.
    if (display_->renderer) {
        display_->renderer->rebuild_camera_group();
        display_->renderer->replace_application_atlas({}, {});
    }
}

// Position, eye and revision come from the session held when the line is built, so after a
// replacement they describe the new one.
std::string App::summary_line() const {
    using core::fixed_decimals;
    // The local player's own body, also while another player is watched.
    const sim::PlayerBody& body = sessions_->session.record().body;
    return "client stopped: frames=" + std::to_string(display_->frames()) + " ticks=" + std::to_string(shell_->ticks()) +
           " position=" + world::to_string(body.position) + " eye=" + world::to_string(sim::player_eye(body)) +
           " body_height=" + fixed_decimals(sim::body_height(body.crouched), 3) +
           " yaw=" + fixed_decimals(present_->look.yaw, 3) + " pitch=" + fixed_decimals(present_->look.pitch, 3) +
           " revision=" + std::to_string(sessions_->session.record().world_revision) +
           " peak_y=" + fixed_decimals(present_->peak_y(), 3);
}

void App::print_timing(LineOutput& out) const {
    display_->print_timing(out);
}

}  // namespace tovek::client
