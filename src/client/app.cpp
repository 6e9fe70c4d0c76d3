/*
 * Builds the client application, opens its window and renderer, swaps its network sessions and
 * winds it down. The constructor connects the hosts and screens to the App, and resumed later adds
 * the window and renderer together. A session that is replaced or ended leaves a departure in
 * departures_, which is polled until it has an outcome. begin_exit is made to be called
 * repeatedly: the first call stops the session and the sounds, and each call advances the
 * remaining work until the loop can exit.
 */
#include "client/app.hpp"
#include "client/client_mods_host.hpp"
#include "client/front_host.hpp"
#include "client/replay_host.hpp"
#include "client/web_links.hpp"

#include "client/interface_host.hpp"

#include <cmath>

#include "coordinator/requests.hpp"
#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {

// Members are initialised in declaration order, not in the order listed here. controls_ reads
// settings_, while ticks_driver_ and effects_ read services_, so those two must stay declared
// ahead of their readers.
App::App(AppParts parts, AppServices services)
    : services_(std::move(services)),
      ports_(std::make_unique<Ports>(*this)),
      input_host_(std::make_unique<InputHost>(*this)),
      session_(std::move(parts.session)),
      native_text_(std::move(parts.native_text)),
      settings_(std::move(parts.settings)),
      controls_(settings_.bindings),
      browser_(parts.browser ? std::move(*parts.browser) : frontend::ServerBrowser::load(std::nullopt, {})),
      release_check_(std::move(parts.release_check)),
      options_(std::move(parts.options)),
      ticks_driver_(services_.clock->now_monotonic()),
      effects_(*services_.clock) {
    const Instant start = now();
    connect_text_ = options_.connect;
    direct_join_ = options_.connect;
    connect_requested_ = options_.connect_given;
    // Each screen takes a reference to its host, so the host has to be made first.
    front_host_ = std::make_unique<FrontHost>(*this);
    front_ = std::make_unique<frontend::FrontEnd>(browser_, interface_.edit, *front_host_);
    front_->address_text = options_.connect;
    replay_host_ = std::make_unique<ReplayHost>(*this);
    replay_menus_ = std::make_unique<frontend::ReplayMenus>(*replay_host_);
    mods_host_ = std::make_unique<ClientModsHostOfApp>(*this);
    mods_screen_ = std::make_unique<frontend::ClientModsScreen>(*mods_host_);
    if (connect_requested_) front_->enter_joining_screen();
    if (options_.cache) content_cache_.emplace(*options_.cache);
    // Chat and feed lines keep their web links (underlined, clickable).
    interface_.messages.find_links = &message_links;
    started_at_ = refresh_check_at_ = stats_since_ = start;
    pacer_.deadline = start;
}

App::~App() = default;

// The caller builds the line before this test, so its cost is paid even with diagnostics off.
void App::diagnostic(std::string_view line) {
    if (options_.diagnostics) services_.errors->line(line);
}

std::vector<std::uint8_t> window_icon_rgba() {
    constexpr std::uint32_t side = window::kIconSide;
    std::vector<std::uint8_t> pixels(side * side * 4, 0);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // A light diamond with a bar through it.
            const int dx = std::abs(static_cast<int>(x) - 32), dy = std::abs(static_cast<int>(y) - 32);
            // The sum |dx| + |dy| is constant along a diamond, so 18 to 24 draws its outline; the
            // bar is 29 pixels wide and 5 high. Pixel (32, 52) has the sum 20 and is lit, while
            // (32, 42) has 10, lies outside the bar and stays black.
            const bool mark = (dx + dy <= 24 && dx + dy >= 18) || (dy <= 2 && dx <= 14);
            std::uint8_t* p = &pixels[(y * side + x) * 4];
            p[0] = p[1] = p[2] = mark ? 0xE8 : 0x00;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

void App::resumed(window::ActiveLoop& loop) {
    // A further resume with the window still open changes nothing.
    if (window_) return;
    // A text-field operation queued before the window existed has nothing
    // to apply to.
    interface_.pending_edit.reset();
    window::WindowAttributes attributes;
    attributes.title = kWindowTitle;
    attributes.icon_rgba = window_icon_rgba();
    attributes.inner_size = window::Size{settings_.width, settings_.height};
    attributes.min_inner_size = window::Size{kMinWidth, kMinHeight};
    attributes.fullscreen = settings_.fullscreen;
    auto created = loop.create_window(attributes);
    if (!created) {
        exit_with_error(loop, created.error().text());
        return;
    }
    // Held in a local until the renderer exists, so a failure here leaves both window_ and
    // renderer_ unset.
    std::shared_ptr<window::Window> window = std::move(*created);
    refresh_key_labels(*window);
    auto renderer = services_.renderer_factory(window);
    if (!renderer) {
        exit_with_error(loop, renderer.error().text());
        return;  // the window is released and closes
    }
    renderer_ = std::move(*renderer);
    window_ = std::move(window);
    apply_present_mode();
    window_->set_ime_allowed(false);
    window_->focus_window();
    window_focused_ = window_->has_focus();
    const Instant at = now();
    // The clocks start again here, so the time spent on creating the window and renderer does not
    // count as ticks to catch up or as a late frame.
    ticks_driver_ = TickDriver(at);
    started_at_ = at;
    pacer_.deadline = at;
    pacer_.redraw_due = false;
    check_display_refresh(at);
    stats_since_ = started_at_;
}

void App::apply_present_mode() {
    if (!renderer_) return;
    // Without a fixed frame rate or a known refresh rate nothing else would pace the frames, so
    // vsync is then used even when the setting is off.
    const bool limited = !settings_.fps.is_auto() || pacer_.refresh_mhz != 0;
    const bool vsync = settings_.vsync || !limited;
    if (vsync != renderer_->present_mode_vsync()) renderer_->set_present_mode_vsync(vsync);
}

void App::check_display_refresh(Instant at) {
    // The next check is set before the early return, so it moves on by a second even while there
    // is no window.
    refresh_check_at_ = later_by(at, sim::Duration{1, 0});
    if (!window_) return;
    const auto monitor = window_->current_monitor();
    const std::uint32_t rate = monitor ? monitor->refresh_mhz : 0;
    // The present mode depends on whether the refresh rate is known, so it is decided again when
    // the pacer reports a change.
    if (pacer_.set_refresh_rate(at, rate)) apply_present_mode();
}

void App::exit_with_error(window::ActiveLoop& loop, std::string text) {
    // Stored before begin_exit, which picks the disconnect reason by it.
    fatal_error_ = std::move(text);
    begin_exit(loop);
}

void App::queue_departure() {
    auto departure = session_.take_departure();
    // Without a departure to take, this does nothing, which lets begin_exit call it on each pass.
    if (!departure) return;
    diagnostic("network_end " + net::format_network_stats(session_.network_stats()));
    departures_.push_back(std::move(*departure));
}

void App::poll_departures() {
    for (auto it = departures_.begin(); it != departures_.end();) {
        if (const auto outcome = net::depart_session(*it, now())) {
            diagnostic("departure_complete outcome=" + std::string(net::departure_outcome_name(*outcome)));
            // erase returns the following element, so the loop steps forward itself only when the
            // departure stays.
            it = departures_.erase(it);
        } else {
            ++it;
        }
    }
}

bool App::exit_waits_done(Instant at) {
    // False until an exit has begun and its full waiting time has passed.
    if (!exit_started_at_ || span_between(*exit_started_at_, at) < sim::Duration{kExitWaitSeconds, 0}) return false;
    // A writer stuck on a dead disk must not hold the window open for good.
    if (!exit_wait_reported_) {
        // Later passes ask again, so the flag keeps these lines from being repeated.
        exit_wait_reported_ = true;
        if (replay_file_work_.has_job()) {
            services_.errors->line("exit: replay save did not finish within 30 s; leaving without it");
        }
        if (map_export_ && !map_export_->idle()) {
            services_.errors->line("exit: map export did not finish within 30 s; leaving without it");
        }
    }
    return true;
}

void App::begin_exit(window::ActiveLoop& loop) {
    // This part must run once: a second pass would disconnect again and restart the waiting time.
    if (!exiting_) {
        replay_menus_->stop_recording();
        replay_file_work_.cancel();
        exiting_ = true;
        exit_started_at_ = now();
        browser_.clear_join_state();
        // Disconnecting comes before queue_departure below, which then collects the departure this
        // leaves.
        session_.disconnect(fatal_error_ ? "client error" : "quit the game");
        // The sounds stop with the exit, not when its last work is done.
        mixer_.reset();
        // The reset above destroys the old mixer first; assignment alone would build the new one
        // while the old still existed.
        mixer_ = std::make_unique<audio::Mixer>();
        update_cursor_capture(false, true);
    }
    queue_departure();
    poll_departures();
    // A save still being encoded goes on with a tick's budget each wake-up.
    replay_menus_->apply_replay_work_result(
        replay_file_work_.pump(to_chrono(sim::kTick), options_.trace_frames));
    // The exit finishes a map already encoded; one still encoding is dropped.
    bool export_finished = true;
    if (map_export_) {
        const auto outcome = map_export_->pump(std::chrono::nanoseconds{0});
        if (outcome.kind == frontend::MapExportOutcome::Kind::Failed) {
            services_.errors->line("map export: " + net::escape_log_text(outcome.text));
        }
        // The export is kept for another pass only while it is still writing and has no outcome
        // yet.
        if (outcome.kind != frontend::MapExportOutcome::Kind::Nothing || !map_export_->writing()) {
            map_export_.reset();
        }
        export_finished = !map_export_.has_value();
    }
    const bool jobs_done = !replay_file_work_.has_job() && export_finished;
    // The time limit covers the file jobs alone; departures must all have an outcome before the
    // exit completes.
    if (departures_.empty() && (jobs_done || exit_waits_done(now()))) {
        // The exit is complete: the renderer (and with it the device) goes
        // first, then the window closes.
        renderer_.reset();
        window_.reset();
        loop.exit();
    } else {
        loop.set_wait_until(later_by(now(), sim::kTick));
    }
}

void App::update_cursor_capture(bool capture, bool clear_inputs) {
    // A replay gets no capture: a request for one takes the release branch below and leaves the
    // cursor free.
    const bool replay = replay_playing();
    // A released cursor ends any block placement preview.
    if (!capture && !replay && session_.record().placement_preview) session_.clear_placement_preview();
    if (!window_) return;
    bool captured = false;
    std::optional<std::string> failure;
    // Any earlier grab is dropped before the cursor is moved to the middle. Confined still lets it
    // move, so it starts as far from the edges as it can.
    if (capture && !replay) {
        (void)window_->set_cursor_grab(window::CursorGrab::None);
        const window::Size size = window_->inner_size();
        const auto centre = [](std::uint32_t side) {
            // Halves round away from zero: a width of 1281 gives 641.
            return core::saturating_cast<std::int32_t>(std::round(static_cast<double>(side) * 0.5));
        };
        (void)window_->set_cursor_position(centre(size.width), centre(size.height));
        if (window_->set_cursor_grab(window::CursorGrab::Locked)) {
            // Confined is the fallback when Locked is refused; if both fail, it is the second
            // error that gets reported.
            captured = true;
        } else if (auto confined = window_->set_cursor_grab(window::CursorGrab::Confined); confined) {
            captured = true;
        } else {
            failure = confined.error().text();
        }
    } else if (auto released = window_->set_cursor_grab(window::CursorGrab::None); !released) {
        failure = released.error().text();
    }
    cursor_captured_ = captured;
    // A capture that was wanted but not gained clears the held controls too, even when the caller
    // did not ask for it.
    if (clear_inputs || (capture && !captured)) controls_.clear_held();
    if (!replay) {
        tool_view_ = ToolView{};
        motion_.aim_progress = 0.0f;
    }
    window_->set_cursor_visible(!cursor_captured_);
    diagnostic(std::string("cursor captured=") + (cursor_captured_ ? "true" : "false") +
               " focused=" + (window_focused_ ? "true" : "false"));
    if (failure) services_.errors->line("cursor capture: " + *failure);
}

void App::install_net_client(ClientSession session, std::string reason) {
    // A recording ends with its session and waits in memory to be saved.
    replay_menus_->stop_recording();
    replay_file_work_.cancel();
    // Only a live session is told the reason; one that has already ended is not disconnected
    // twice.
    if (net::live_phase(session_.state())) session_.disconnect(std::move(reason));
    // The old session's departure and its disposal queue must both be taken over before the
    // assignment below overwrites that session.
    queue_departure();
    session.inherit_disposal_queue(session_);
    session_ = std::move(session);
    if (provider_requests_) provider_requests_->clear();
}

void App::reset_session_view() {
    // Comes before the bindings are reset, so controls held under the old session's actions are
    // let go first.
    update_cursor_capture(false, true);
    // The built-in bindings again, without the last session's mod actions.
    controls_.reset_session_actions();
    mixer_.reset();  // a released mixer prints its session's lines first
    mixer_ = std::make_unique<audio::Mixer>();
    first_view_frame_presented_ = false;
    frame_.camera_probe = {};
    presentation_.reset();
    content_preparation_.reset();
    weather_ = WeatherFeed{};
    overview_.clear();
    // Nothing said in the last session is shown in the next one; message
    // ids still never repeat.
    interface_.messages.messages = {};
    // The message fields are cleared one by one because replacing the whole object would also lose
    // find_links, which the constructor sets once.
    interface_.messages.combat_feed = {};
    interface_.messages.scroll = 0;
    interface_.messages.unread = 0;
    interface_.sent_history.clear();
    interface_.history_cursor = 0;
    interface_.chat = ui::ChatLog{};
    player_samples_.clear();
    frame_.view_context = {};
    interface_.full_map_open = false;
    interface_.cursor_released_by_map = false;
    interface_.map_view.reset();
    motion_.kick = 0.0f;
    aimed_block_.reset();
    aimed_player_.reset();
    last_tool_slot_.reset();
    damage_indicators_ = {};
    accepted_loadout_.reset();
    view_effects_ = {};
    last_selection_reply_ = 0;
    effects_.reset();
    effects_world_.reset();
    // A reset can come before the window exists, when there is no renderer to rebuild.
    if (renderer_) {
        renderer_->rebuild_camera_group();
        renderer_->replace_application_atlas();
    }
}

std::string App::summary_line() const {
    using core::fixed_decimals;
    // The local player's own body, also while another player is watched.
    const sim::PlayerBody& body = session_.record().body;
    // Yaw and pitch come from look_ rather than from the body, and the numbers formatted here
    // carry three decimals.
    return "client stopped: frames=" + std::to_string(frames_) + " ticks=" + std::to_string(ticks_) +
           " position=" + world::to_string(body.position) + " eye=" + world::to_string(sim::player_eye(body)) +
           " body_height=" + fixed_decimals(sim::body_height(body.crouched), 3) +
           " yaw=" + fixed_decimals(look_.yaw, 3) + " pitch=" + fixed_decimals(look_.pitch, 3) +
           " revision=" + std::to_string(session_.record().world_revision) + " peak_y=" + fixed_decimals(peak_y_, 3);
}

// The names passed here label the two lines, so whoever reads the output tells them apart by these
// words.
std::vector<std::string> App::timing_lines() const {
    return {timing_summary_line(redraw_wall_timing_, "redraw_wall"),
            timing_summary_line(present_interval_timing_, "present_interval")};
}

}  // namespace tovek::client
