// The idle step: departures, the exit, graphics faults, typed text, session
// and browser work, the due ticks with their presentation, the keep-up
// watchdog, the once-a-second statistics, frame pacing and the next wake-up.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/app.hpp"
#include "client/replay_host.hpp"
#include "client/replay_pacing.hpp"
#include "client/session_client_mods.hpp"
#include "net/session/log_line.hpp"
#include "net/session/server_address.hpp"
#include "platform/audio/sdl_audio.hpp"
#include "platform/gpu/fault_record.hpp"
#include "client/build_colour.hpp"
#include "sim/player_body.hpp"
#include "ui/app_screens.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_handlers.hpp"
#include "client/interface_host.hpp"

namespace tovek::client {

class App::Tick final : public TickBody {
public:
    Tick(App& app, window::ActiveLoop& loop) : app_(app), loop_(loop) {}

    void session_tick(Instant) override {
        App& a = app_;
        replayed_tick_before_ = a.session_.tick();
        a.grounded_before_tick_ = a.session_.viewed_body().grounded;
        a.vertical_speed_before_tick_ = a.session_.viewed_body().velocity[1];
        // Only the diagnostics' combat line compares the tick's combat state.
        if (a.options_.diagnostics) a.note_state_before_tick();
        // The bindings are sampled only while the own view is followed in a
        // match; otherwise the record is all zero. The latches are taken
        // either way, so a tap reaches at most one tick.
        sim::TickInput input;
        const bool active = a.tick_input_active();
        fire_permitted_ = active;
        if (a.playing() && a.session_.record().view == net::view_own) {
            const LookAngles view = a.interpolated_view();
            input = a.controls_.sample_input(view.yaw, view.pitch, active);
        } else {
            (void)a.controls_.sample_input(0.0f, 0.0f, false);
        }
        // A block placement previewed while input was taken ends with it
        // (only a preview that exists: a recording keeps no empty clears).
        if (!active && !a.replay_playing() && a.session_.record().placement_preview) {
            a.session_.clear_placement_preview();
        }
        input.reserved = a.build_colour_;
        // A replay's player reads events within what this tick can spare
        // beside the frame and the session's own tick.
        if (a.replay_playing()) {
            a.session_.set_work_budget(to_chrono(a.ticks_driver_.replay_work_budget(a.now(), a.frame_.draw_cost)));
        }
        if (auto status = a.session_.tick_client(input, a.now()); !status) {
            a.session_.disconnect(net::escape_log_text(status.error().text()));
        }
        // A seek moves on and the view follows the replay's record of it.
        if (a.replay_playing()) a.replay_menus_->after_replay_tick();
        a.note_replay_angles();
    }

    bool session_ended() override {
        App& a = app_;
        if (a.session_.state() == SessionState::Disconnected) return true;
        if (!a.playing()) {
            a.first_view_frame_presented_ = false;
            a.frame_.view_context.view_prepared = false;
            a.mixer_->set_active(false);
        }
        // Only ticks change who is viewed; the subject the last tick left is
        // the one this tick started with.
        const ViewSubject subject = a.current_view_subject();
        if (const SubjectChange change = subject_change(a.last_tick_subject_, subject); change != SubjectChange::None) {
            a.reset_subject_view(change);
        }
        a.last_tick_subject_ = subject;
        // A full map that can no longer be shown closes as the player would
        // close it: parked inputs held again, the cursor taken back.
        if (a.interface_.full_map_open && !a.full_map_available()) {
            ui::AppContext context = a.ui_context();
            ui::set_full_map_open(context, false);
        }
        // A held repair or repeating tool acts again.
        if (fire_permitted_ && a.controls_.holds(ui::ActionTag::PrimaryFire)) {
            const defs::WeaponDef* weapon = a.session_.weapon_def(a.session_.record().own_player.held_tool);
            if (weapon != nullptr && primary_repeats_while_held(*weapon)) {
                if (auto raised = ui::request_tool_action(*a.input_host_, false); !raised) {
                    a.exit_with_error(loop_, raised.error().text());
                    return true;
                }
            }
        }
        return false;
    }

    void presentation() override {
        App& a = app_;
        // A replay tick that read no recorded tick has nothing new to show
        // but what the session's events said.
        if (a.replay_playing() && a.session_.tick() == replayed_tick_before_) {
            a.apply_presentation_events();
            return;
        }
        a.per_tick_presentation();
    }

    TickMode next_mode() override {
        App& a = app_;
        if (!a.replay_playing()) return TickMode::Lag;
        const ReplayJump jump{a.replay_menus_->rewind_pending(), a.replay_menus_->seek_pending()};
        return replay_tick_mode(net::replay_pace(a.session_, a.now()), jump);
    }

private:
    App& app_;
    window::ActiveLoop& loop_;
    bool fire_permitted_ = false;
    std::uint64_t replayed_tick_before_ = 0;
};

bool App::check_graphics_faults(window::ActiveLoop& loop) {
    if (!window_ || !renderer_) return false;
    std::optional<std::string> text = renderer_->frame_error();
    if (!text) {
        const std::string_view fault = gpu::graphics_fault_text(gpu::GraphicsFaultKind(renderer_->fault_kind()));
        if (!fault.empty()) text = std::string(fault);
    }
    if (!text) return false;
    fatal_error_ = std::move(*text);
    begin_exit(loop);
    return true;
}

void App::take_native_text() {
    // Text the window's message hook collected reaches the focused field as
    // if the input method had committed it.
    if (!native_text_) return;
    std::string text = native_text_->take();
    if (text.empty()) return;
    window::Ime commit;
    commit.kind = window::Ime::Kind::Commit;
    commit.text = std::move(text);
    handle_ime(commit);
}

void App::poll_join_request() {
    take_front_join_request();
    if (!connect_requested_) return;
    replay_file_work_.cancel();
    connect_requested_ = false;
    // The command line's server key pins only the address it came with,
    // however the player typed that address.
    std::optional<transport::IdentityKey> supplied;
    if (options_.server_key) {
        const auto typed = net::parse_server_address(connect_text_, net::default_server_port);
        if (typed.ok() && typed.value() == options_.connect) supplied = options_.server_key;
    }
    if (auto joined = browser_.begin_join(connect_text_, supplied); !joined) {
        status_message_ = joined.error().text();
        front_->front_status = status_message_;
        return;
    }
    connect_text_ = browser_.join_target();
    direct_join_ = connect_text_;
    status_message_.reset();
    auto placeholder = ClientSession::offline(session_.record().env);
    if (!placeholder) {
        browser_.clear_join_state();
        status_message_ = placeholder.error().text();
        return;
    }
    install_net_client(std::move(*placeholder), "joining another session");
    reset_session_view();
    show_game_screen();
}

void App::show_game_screen() {
    ui::AppContext context = ui_context();
    ui::set_screen(context, ui::Screen::Game);
}

void App::poll_join_route() {
    if (auto status = browser_.refresh_status(); !status) status_message_ = status.error().text();
    browser_.recover_session(session_);
    // A failed join is always reported, diagnostics or not; its text may
    // carry what a server sent, so it is printed inert.
    const auto join_failed = [&](std::string text) {
        services_.errors->line("join failed: " + net::escape_log_text(text));
        status_message_ = std::move(text);
    };
    if (auto route = browser_.prepare_join_route()) {
        if (!*route) {
            join_failed(route->error().text());
            front_->front_status = status_message_;
            return;
        }
        auto session = ClientSession::rejoin((*route)->status.target, content_cache_,
                                             std::move((*route)->connection), session_.record().env);
        if (!session) {
            browser_.clear_join_state();
            join_failed(session.error().text());
            return;
        }
        // The player's client-mod policy decides which of the server's
        // client mods run; a policy that fails its check fails the join and
        // the current session stays.
        client_offers_ = std::make_shared<std::vector<defs::Component>>();
        if (auto refused = session->set_client_mod_policy(
                std::make_unique<SessionClientMods>(settings_.client_mods, client_offers_))) {
            browser_.clear_join_state();
            join_failed(*refused);
            return;
        }
        replay_menus_->start_armed_recording(*session);
        install_net_client(std::move(*session), "joining another session");
        reset_session_view();
        // The server learns the player's name once it admits the session.
        session_.set_player_name(settings_.name);
        show_game_screen();
        status_message_.reset();
    }
    // Once the joined server has proved its key, the book pins it (once).
    // Only a server that admitted the join is pinned: one that proves its
    // key and then refuses is not.
    const bool admitted = session_.state() == SessionState::Loading || session_.state() == SessionState::Playing;
    if (!browser_.identity_remembered() && !browser_.join_target().empty() && admitted &&
        session_.record().connection) {
        const auto key = session_.record().connection->peer_key(session_.destination());
        const auto proved = key ? transport::IdentityKey::from_bytes(*key) : std::nullopt;
        if (!proved) return;
        if (auto remembered = browser_.remember_server_identity(*key); !remembered) {
            browser_.clear_join_state();
            session_.disconnect("could not remember server identity: " + remembered.error().text());
            return;
        }
        services_.errors->line("server authenticated ed25519:" + proved->to_hex() + " remembered=true");
    }
}

void App::poll_server_browser() {
    // The public lists follow the coordinators setting.
    browser_.apply_coordinators(settings_.coordinators);
    const ui::Screen menu = interface_.screen;
    const bool game = menu == ui::Screen::Game;
    const bool live = game && front_->screen == ui::FrontScreen::Servers && !playing() && !awaiting_session_view();
    // A join under way keeps the lists: a listed server may be reachable
    // only with its coordinator's help. The coordinator screens show them.
    const bool joining = game && front_->screen == ui::FrontScreen::Joining && !playing();
    const bool coordinator_screen = menu == ui::Screen::Coordinators || menu == ui::Screen::Coordinator ||
                                    menu == ui::Screen::CoordinatorAddress || menu == ui::Screen::CoordinatorKey;
    browser_.set_public_lists_enabled(live || joining || coordinator_screen);
    if (!live) {
        // Nobody looks at the rows: every status probe stops.
        browser_.sync_probe_targets({});
        return;
    }
    // Only the server rows in view are probed.
    const std::size_t shown = front_->layout().visible_rows;
    const std::size_t rows = browser_.rows().size();
    browser_.poll_discovery(std::min(browser_.scroll, rows > shown ? rows - shown : 0), shown);
}

void App::poll_recording_status() {
    replay_menus_->report_recorder_stop();
    // A zero share only collects what the file workers finished; decoding
    // and encoding take their time in the frames.
    pump_replay_work(sim::Duration{});
    if (pending_replay_) {
        status_message_ = std::move(*pending_replay_);
        pending_replay_.reset();
    }
}

void App::per_tick_presentation() {
    ViewMotion& m = motion_;
    const sim::PlayerBody& body = session_.viewed_body();
    // The own player sprints as the tool rule says; an observed one as its
    // newest sample's body does.
    bool sprinting = sprint_active();
    if (playing() && session_.record().view == net::view_observing) {
        const auto& ring = session_.record().observer;
        const auto& newest = ring.size() != 0 ? ring.sample(ring.size() - 1).state : std::nullopt;
        sprinting = newest && newest->body.sprinting;
    }
    tick_particle_effects();
    const std::array<float, 3> ears = place_tick_listener();
    effects_.budget.remaining = std::min(effects_.budget.remaining, ticks_driver_.time_per_due_tick(now()));
    apply_presentation_events();
    update_audio_sources();
    emit_voxel_effects();
    update_weather_visuals();
    update_weather_audio(ears);
    // The view motion moves after the tick's events, so a kick they gave
    // already decays in the tick it arrived, and the landing dip and the bob
    // follow the body as the tick left it.
    m.step_sprint(sprinting);
    step_tool_view();
    m.decay_tick();
    if (!replay_playing()) m.land(grounded_before_tick_, body.grounded, vertical_speed_before_tick_);
    const float horizontal = std::hypot(body.velocity[0], body.velocity[2]);
    m.bob(body.grounded, horizontal, session_.record().own_player.alive);
    if (options_.diagnostics) {
        print_observer_line();
        print_tick_lines();
    }
    ticks_ = core::saturating_add<std::uint64_t>(ticks_, 1);
    record_presentation_samples();
    if (const auto& w = session_.record().world) {
        const double height = static_cast<double>(body.position.cell[1] - w->bounds.min[1]) +
                              static_cast<double>(body.position.offset[1]);
        peak_y_ = std::max(peak_y_, static_cast<float>(height));
    }
}

void App::apply_dropped_time(const ToolGenerations& restarted) {
    const sim::Duration dropped = ticks_driver_.dropped_this_step();
    if (dropped == sim::Duration{} || replay_playing()) return;
    // The particles cannot catch up with dropped time: everything thrown so
    // far goes. Nor does the weather spend the time it saved up before.
    effects_.expire(effects_.serial);
    render::WeatherVisuals& weather = weather_.visuals();
    weather.step_time_carry = {};
    weather.spawn_time_carry = {};
    motion_.decay_dropped(dropped.as_seconds());
    if (const defs::WeaponDef* weapon = viewed_weapon()) {
        tool_view_.advance(static_cast<float>(dropped.as_seconds()), restarted, *weapon);
    }
}

void App::after_ticks(Instant step_start) {
    update_audio();
    show_protected_block_notice(step_start);
    update_view_subject();
}

void App::show_protected_block_notice(Instant step_start) {
    const auto& result = session_.record().last_edit_result;
    if (!result) return;
    // One notice per answer: the same refusal seen again says nothing new.
    const std::pair<std::uint32_t, protocol::EditOutcome> answer{result->id, result->code};
    if (last_edit_answer_ == answer) return;
    last_edit_answer_ = answer;
    if (answer.second != protocol::EditOutcome::Protected || replay_playing()) return;
    view_effects_.notice_text = "THIS BLOCK IS PROTECTED";
    view_effects_.notice_deadline = later_by(step_start, sim::Duration{2, 0});
}

void App::start_session_audio(const audio::AudioBank& bank, const std::optional<defs::Acoustics>& acoustics,
                              std::span<const audio::AmbienceEntry> ambience,
                              const std::optional<std::vector<std::uint64_t>>& weather_beds,
                              std::shared_ptr<audio_layer::Host> host) {
    if (!audio_output_) audio_output_ = std::make_unique<audio::AudioOutput>(host ? host : audio_layer::start_sdl_audio());
    mixer_.reset();  // the previous session's lines come first
    mixer_ = audio_output_->start(bank, settings_.master, settings_.game, settings_.ui, acoustics);
    mixer_->set_playback_speed(1.0f);
    mixer_->set_active(true);
    mixer_->reset_ambience(ambience);
    mixer_->add_weather_sources(weather_beds);
}

void App::about_to_wait(window::ActiveLoop& loop) {
    if (loop.exiting()) return;  // the exit is complete
    replay_host_->loop = &loop;
    queue_departure();
    poll_departures();
    if (exiting_) {
        begin_exit(loop);
        return;
    }
    if (check_graphics_faults(loop)) return;
    take_native_text();
    if (!window_) return;
    if (window_focused_) refresh_key_labels(*window_);
    apply_text_edits();

    poll_join_request();
    release_check_.poll();
    poll_provider_requests();
    poll_server_browser();
    poll_join_route();
    mods_screen_->poll_job();
    poll_recording_status();
    if (exiting_) return;

    const Instant step_start = now();
    if (step_start >= refresh_check_at_) check_display_refresh(step_start);
    if (options_.run_for && span_between(started_at_, step_start) >= *options_.run_for) {
        begin_exit(loop);
        return;
    }

    ticks_driver_.begin_step(step_start, pacing_step_for(pacer_.frame_period(settings_.fps.frames_per_second)));
    const ToolGenerations tool_channels = tool_view_.snapshot();
    Tick tick(*this, loop);
    run_due_ticks(ticks_driver_, *services_.clock, tick);
    apply_dropped_time(tool_channels);
    replay_menus_->after_ticks();
    replay_menus_->complete_prompted_save();
    if (exiting_) return;

    const bool live = playing() && window_focused_ && window_has_area_ && !window_occluded_;
    if (ticks_driver_.watch(live)) session_.disconnect(sim::kCannotKeepUpText);
    after_ticks(step_start);

    // The session's end: back to the front end with the cursor free.
    if (session_.state() != last_session_state_) {
        last_session_state_ = session_.state();
        if (last_session_state_ == SessionState::Disconnected) {
            replay_menus_->stop_recording();
            reset_session_view();
            interface_.screen = ui::Screen::Game;
            direct_join_ = connect_text_;
        }
    }
    if (session_.state() == SessionState::Disconnected && cursor_captured_) update_cursor_capture(false, true);

    once_a_second(step_start, now());

    // Content installation and the renderer's preparation take what is left
    // of the step once everything the step owes the match is done.
    const bool had_fatal_error = fatal_error_.has_value();
    idle_content_work(step_start);
    if (!had_fatal_error && fatal_error_) {
        // The renderer's idle preparation failed.
        begin_exit(loop);
        return;
    }

    if (pacer_.on_deadline(now(), settings_.fps.frames_per_second, settings_.vsync, window_has_area_,
                           window_occluded_)) {
        window_->request_redraw();
    }
    Instant next = later_by(step_start, ticks_driver_.until_next_tick());
    if (!pacer_.redraw_due && window_has_area_ && !window_occluded_ && pacer_.deadline < next) next = pacer_.deadline;
    loop.set_wait_until(next);
}

void App::once_a_second(Instant step_start, Instant at) {
    const sim::Duration since = span_between(stats_since_, at);
    if (since < sim::Duration{1, 0}) return;
    const double rate = std::round(static_cast<double>(frames_this_second_) / since.as_seconds());
    fps_ = rate >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rate);
    frames_this_second_ = 0;
    stats_since_ = step_start;
    if (options_.diagnostics) print_second_lines();
}

}  // namespace tovek::client
