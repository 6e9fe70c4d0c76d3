// The idle step: departures, the exit, graphics faults, typed text, session
// and browser work, the due ticks with their presentation, the keep-up
// watchdog, the once-a-second statistics, frame pacing and the next wake-up.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/replay_host.hpp"
#include "client/frame/replay_pacing.hpp"
#include "net/session/log_line.hpp"
#include "net/session/server_address.hpp"
#include "platform/gpu/fault_record.hpp"
#include "client/presentation/build_colour.hpp"
#include "sim/player_body.hpp"
#include "ui/app_screens.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_handlers.hpp"
#include "client/app/interface_host.hpp"
#include "frontend/screens/front_end.hpp"
#include "net/session/session_record.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

class App::Tick final : public TickBody {
public:
    Tick(App& app, window::ActiveLoop& loop) : app_(app), loop_(loop) {}

    void session_tick(Instant) override {
        App& a = app_;
        replayed_tick_before_ = a.sessions_->session.tick();
        a.present_->note_body_before_tick(a.sessions_->session.viewed_body().grounded,
                                          a.sessions_->session.viewed_body().velocity[1]);
        // Only the diagnostics' combat line compares the tick's combat state.
        if (a.shell_->options().diagnostics) a.note_state_before_tick();
        // The bindings are sampled only while the own view is followed in a
        // match; otherwise the record is all zero. The latches are taken
        // either way, so a tap reaches at most one tick.
        sim::TickInput input;
        const bool active = a.tick_input_active();
        fire_permitted_ = active;
        if (a.playing() && a.sessions_->session.record().view == net::view_own) {
            const LookAngles view = a.interpolated_view_angles();
            input = a.screens_->controls.sample_input(view.yaw, view.pitch, active);
        } else {
            (void)a.screens_->controls.sample_input(0.0f, 0.0f, false);
        }
        // A block placement previewed while input was taken ends with it
        // (only a preview that exists: a recording keeps no empty clears).
        if (!active && !a.replay_playing() && a.sessions_->session.record().placement_preview) {
            a.sessions_->session.clear_placement_preview();
        }
        input.reserved = a.present_->build_colour();
        // A replay's player reads events within what this tick can spare
        // beside the frame and the session's own tick.
        if (a.replay_playing()) {
            a.sessions_->session.set_work_budget(to_chrono(a.shell_->tick_driver().replay_work_budget(a.now(), a.display_->frame.draw_cost)));
        }
        if (auto status = a.sessions_->session.tick_client(input, a.now()); !status) {
            a.sessions_->session.disconnect_with_message(net::escape_log_text(status.error().text()));
        }
        // A seek moves on and the view follows the replay's record of it.
        if (a.replay_playing()) a.menus_->replay_menus->after_replay_tick();
        a.note_replay_angles();
    }

    bool session_ended() override {
        App& a = app_;
        if (a.sessions_->session.state() == SessionState::Disconnected) return true;
        if (!a.playing()) {
            a.display_->forget_presented_view();
            a.display_->frame.view_context.view_prepared = false;
            a.audio_->set_audible(false);
        }
        // Only ticks change who is viewed; the subject the last tick left is
        // the one this tick started with.
        const ViewSubject subject = a.current_view_subject();
        if (const SubjectChange change = a.present_->note_tick_subject(subject); change != SubjectChange::None) {
            a.reset_subject_view(change);
        }
        // A full map that can no longer be shown closes as the player would
        // close it: parked inputs held again, the cursor taken back.
        if (a.screens_->interface.full_map_open && !a.full_map_available()) {
            ui::AppContext context = a.ui_context();
            ui::set_full_map_open(context, false);
        }
        // A held repair or repeating tool acts again.
        if (fire_permitted_ && a.screens_->controls.holds(ui::ActionTag::PrimaryFire)) {
            const defs::WeaponDef* weapon = a.sessions_->session.weapon_def(a.sessions_->session.record().own_player.held_tool);
            if (weapon != nullptr && primary_repeats_while_held(*weapon)) {
                if (auto raised = ui::request_tool_fire(*a.input_host_); !raised) {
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
        if (a.replay_playing() && a.sessions_->session.tick() == replayed_tick_before_) {
            a.apply_presentation_events();
            return;
        }
        a.per_tick_presentation();
    }

    TickMode next_mode() override {
        App& a = app_;
        if (!a.replay_playing()) return TickMode::Lag;
        const ReplayJump jump{a.menus_->replay_menus->rewind_pending(), a.menus_->replay_menus->seek_pending()};
        return replay_tick_mode(net::replay_pace(a.sessions_->session, a.now()), jump);
    }

private:
    App& app_;
    window::ActiveLoop& loop_;
    bool fire_permitted_ = false;
    std::uint64_t replayed_tick_before_ = 0;
};

bool App::check_graphics_faults(window::ActiveLoop& loop) {
    if (!display_->has_window() || !display_->renderer) return false;
    std::optional<std::string> text = display_->renderer->frame_error();
    if (!text) {
        const std::string_view fault = gpu::graphics_fault_text(gpu::GraphicsFaultKind(display_->renderer->fault_kind()));
        if (!fault.empty()) text = std::string(fault);
    }
    if (!text) return false;
    shell_->fail(std::move(*text));
    begin_exit(loop);
    return true;
}

void App::take_native_text() {
    // Text the window's message hook collected reaches the focused field as
    // if the input method had committed it.
    std::string text = sessions_->take_typed_text();
    if (text.empty()) return;
    window::Ime commit;
    commit.kind = window::Ime::Kind::Commit;
    commit.text = std::move(text);
    handle_ime(commit);
}

void App::poll_join_request() {
    take_front_join_request();
    const std::optional<std::string> address = sessions_->take_join_request();
    if (!address) return;
    menus_->replay_file_work.cancel();
    // The command line's server key pins only the address it came with,
    // however the player typed that address.
    std::optional<transport::IdentityKey> supplied;
    if (shell_->options().server_key) {
        const auto typed = net::parse_server_address(*address, net::default_server_port);
        if (typed.ok() && typed.value() == shell_->options().connect) supplied = shell_->options().server_key;
    }
    if (auto joined = menus_->browser->begin_join(*address, supplied); !joined) {
        sessions_->show_status(joined.error().text());
        menus_->front->front_status = sessions_->status_message();
        return;
    }
    // From here on the join is known by the browser's form of its address.
    sessions_->set_connect_text(menus_->browser->join_target());
    menus_->front->set_address_field(sessions_->connect_text());
    sessions_->clear_status();
    auto placeholder = ClientSession::offline(sessions_->session.record().env);
    if (!placeholder) {
        menus_->browser->clear_join_state();
        sessions_->show_status(placeholder.error().text());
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
    if (auto status = menus_->browser->refresh_status(); !status) sessions_->show_status(status.error().text());
    menus_->browser->recover_session(sessions_->session);
    // A failed join is always reported, diagnostics or not; its text may
    // carry what a server sent, so it is printed inert.
    const auto join_failed = [&](std::string text) {
        shell_->services().errors->line("join failed: " + net::escape_log_text(text));
        sessions_->show_status(std::move(text));
    };
    if (auto route = menus_->browser->prepare_join_route()) {
        if (!*route) {
            join_failed(route->error().text());
            menus_->front->front_status = sessions_->status_message();
            return;
        }
        auto session = sessions_->rejoin((*route)->status.target, std::move((*route)->connection));
        if (!session) {
            menus_->browser->clear_join_state();
            join_failed(session.error().text());
            return;
        }
        // The player's client-mod policy decides which of the server's
        // client mods run; a policy that fails its check fails the join and
        // the current session stays.
        if (auto refused = sessions_->apply_client_mod_policy(*session, screens_->settings.client_mods)) {
            menus_->browser->clear_join_state();
            join_failed(*refused);
            return;
        }
        menus_->replay_menus->start_armed_recording(*session);
        install_net_client(std::move(*session), "joining another session");
        reset_session_view();
        // The server learns the player's name once it admits the session.
        sessions_->session.set_player_name(screens_->settings.name);
        show_game_screen();
        sessions_->clear_status();
    }
    // Once the joined server has proved its key, the book pins it (once).
    // Only a server that admitted the join is pinned: one that proves its
    // key and then refuses is not.
    const bool admitted = sessions_->session.state() == SessionState::Loading || sessions_->session.state() == SessionState::Playing;
    if (!menus_->browser->identity_remembered() && !menus_->browser->join_target().empty() && admitted &&
        sessions_->session.record().connection) {
        const auto key = sessions_->session.record().connection->peer_key(sessions_->session.destination());
        const auto proved = key ? transport::IdentityKey::from_bytes(*key) : std::nullopt;
        if (!proved) return;
        if (auto remembered = menus_->browser->remember_server_identity(*key); !remembered) {
            menus_->browser->clear_join_state();
            sessions_->session.disconnect_with_message("could not remember server identity: " + remembered.error().text());
            return;
        }
        shell_->services().errors->line("server authenticated ed25519:" + proved->to_hex() + " remembered=true");
    }
}

void App::poll_server_browser() {
    // The public lists follow the coordinators setting.
    menus_->browser->apply_coordinators(screens_->settings.coordinators);
    const ui::Screen menu = screens_->interface.screen;
    const bool game = menu == ui::Screen::Game;
    const bool live = game && menus_->front->screen == ui::FrontScreen::Servers && !playing() && !awaiting_session_view();
    // A join under way keeps the lists: a listed server may be reachable
    // only with its coordinator's help. The coordinator screens show them.
    const bool joining = game && menus_->front->screen == ui::FrontScreen::Joining && !playing();
    const bool coordinator_screen = menu == ui::Screen::Coordinators || menu == ui::Screen::Coordinator ||
                                    menu == ui::Screen::CoordinatorAddress || menu == ui::Screen::CoordinatorKey;
    menus_->browser->set_public_lists_enabled(live || joining || coordinator_screen);
    if (!live) {
        // Nobody looks at the rows: every status probe stops.
        menus_->browser->sync_probe_targets({});
        return;
    }
    // Only the server rows in view are probed.
    const std::size_t shown = menus_->front->layout().visible_rows;
    const std::size_t rows = menus_->browser->rows().size();
    menus_->browser->poll_discovery(std::min(menus_->browser->scroll, rows > shown ? rows - shown : 0), shown);
}

void App::poll_recording_status() {
    // A recording that stopped itself says why before anything else ends it.
    menus_->replay_menus->report_recorder_stop();
    // Whatever ended the session, and however briefly it lived, its
    // recording ends with it and is kept; a seek has nothing left to reach.
    const SessionState state = sessions_->session.state();
    if (state != SessionState::Connecting && state != SessionState::Loading && state != SessionState::Playing) {
        menus_->replay_menus->drop_seek_target();
        menus_->replay_menus->stop_recording();
    }
    // A zero share only collects what the file workers finished; decoding
    // and encoding take their time in the frames.
    pump_replay_work(sim::Duration{});
    if (auto notice = menus_->take_replay_notice()) sessions_->show_notice(std::move(*notice));
}

void App::per_tick_presentation() {
    ViewMotion& m = present_->motion;
    const sim::PlayerBody& body = sessions_->session.viewed_body();
    // The own player sprints as the tool rule says; an observed one as its
    // newest sample's body does.
    bool sprinting = sprint_active();
    if (playing() && sessions_->session.record().view == net::view_observing) {
        const auto& ring = sessions_->session.record().observer;
        const auto& newest = ring.size() != 0 ? ring.sample(ring.size() - 1).state : std::nullopt;
        sprinting = newest && newest->body.sprinting;
    }
    tick_particle_effects();
    const std::array<float, 3> ears = place_tick_listener();
    present_->effects->budget.remaining = std::min(present_->effects->budget.remaining, shell_->tick_driver().time_per_due_tick(now()));
    apply_presentation_events();
    update_audio_sources();
    emit_voxel_effects();
    update_weather_visuals();
    update_weather_audio(ears);
    // The timers run down only on ticks that present something: a replay
    // tick that read nothing leaves them as they are.
    step_presentation_timers();
    // The view motion moves after the tick's events, so a kick they gave
    // already decays in the tick it arrived, and the landing dip and the bob
    // follow the body as the tick left it.
    m.step_sprint(sprinting);
    step_tool_view();
    m.decay_tick();
    if (!replay_playing()) present_->land_after_tick(body.grounded);
    const float horizontal = std::hypot(body.velocity[0], body.velocity[2]);
    m.bob(body.grounded, horizontal, viewed_player_alive());
    if (shell_->options().diagnostics) {
        print_observer_line();
        print_tick_lines();
    }
    shell_->count_tick();
    if (const auto& w = sessions_->session.record().world) {
        const double height = static_cast<double>(body.position.cell[1] - w->bounds.min[1]) +
                              static_cast<double>(body.position.offset[1]);
        present_->note_height(static_cast<float>(height));
    }
}

void App::apply_dropped_time(const ToolGenerations& restarted) {
    const sim::Duration dropped = shell_->tick_driver().dropped_this_step();
    if (dropped == sim::Duration{} || replay_playing()) return;
    // The particles cannot catch up with dropped time: everything thrown so
    // far goes. Nor does the weather spend the time it saved up before.
    present_->effects->expire(present_->effects->serial);
    render::WeatherVisuals& weather = present_->weather->visuals();
    weather.step_time_carry = {};
    weather.spawn_time_carry = {};
    present_->motion.decay_dropped(dropped.as_seconds());
    if (const defs::WeaponDef* weapon = viewed_weapon()) {
        present_->tool_view.advance(static_cast<float>(dropped.as_seconds()), restarted, *weapon);
    }
}

void App::after_ticks(Instant step_start) {
    update_audio();
    show_protected_block_notice(step_start);
    update_view_subject();
}

void App::show_protected_block_notice(Instant step_start) {
    const auto& result = sessions_->session.record().last_edit_result;
    if (!result) {
        // An admission into a new epoch clears the answer and numbers edits
        // from 1 again: its first refusal is new whatever its id.
        present_->forget_edit_answer();
        return;
    }
    // One notice per answer: the same refusal seen again says nothing new.
    const std::pair<std::uint32_t, protocol::EditOutcome> answer{result->id, result->code};
    if (!present_->new_edit_answer(answer)) return;
    if (answer.second != protocol::EditOutcome::Protected || replay_playing()) return;
    present_->view_effects.notice_text = "THIS BLOCK IS PROTECTED";
    present_->view_effects.notice_deadline = later_by(step_start, sim::Duration{2, 0});
}


void App::about_to_wait(window::ActiveLoop& loop) {
    if (loop.exiting()) return;  // the exit is complete
    menus_->lend_loop(&loop);
    queue_departure();
    poll_departures();
    if (shell_->exiting()) {
        begin_exit(loop);
        return;
    }
    if (check_graphics_faults(loop)) return;
    take_native_text();
    if (!display_->has_window()) return;
    if (display_->focused()) screens_->refresh_key_labels(display_->window());

    poll_join_request();
    menus_->poll_release_check();
    sessions_->poll_provider_requests(*shell_->services().clock, screens_->settings.coordinators);
    // A clipboard result that arrived is applied after the join has taken
    // the field as it stood.
    apply_text_edits();
    poll_server_browser();
    poll_join_route();
    menus_->mods_screen->poll_job();
    poll_recording_status();
    if (shell_->exiting()) return;

    const Instant step_start = now();
    if (display_->refresh_check_due(step_start)) check_display_refresh(step_start);
    if (shell_->options().run_for && span_between(shell_->started_at(), step_start) >= *shell_->options().run_for) {
        begin_exit(loop);
        return;
    }

    const ToolGenerations tool_channels = present_->tool_view.snapshot();
    Tick tick(*this, loop);
    shell_->run_due_ticks(step_start, pacing_step_for(display_->frame_period(screens_->settings.fps.frames_per_second)),
                          replay_rate(), tick);
    // A replay the device could not play at its speed goes on from what it
    // played rather than from where its clock would be.
    if (replay_playing()) sessions_->session.hold_replay_clock(now());
    apply_dropped_time(tool_channels);
    menus_->replay_menus->after_ticks();
    menus_->replay_menus->complete_prompted_save();
    if (shell_->exiting()) return;

    const bool live = playing() && display_->focused() && display_->showing();
    if (shell_->cannot_keep_up(live)) sessions_->session.disconnect_with_message(sim::kCannotKeepUpText);
    after_ticks(step_start);

    // The session's end: back to the front end with the cursor free.
    if (sessions_->take_state_change() == SessionState::Disconnected) {
        menus_->replay_menus->stop_recording();
        reset_session_view();
        screens_->interface.screen = ui::Screen::Game;
        menus_->front->set_address_field(sessions_->connect_text());
    }
    if (sessions_->session.state() == SessionState::Disconnected && display_->cursor_captured()) update_cursor_capture(false, true);

    once_a_second(step_start, now());

    // Content installation and the renderer's preparation take what is left
    // of the step once everything the step owes the match is done.
    const bool had_fatal_error = shell_->fatal_error().has_value();
    idle_content_work(step_start);
    if (!had_fatal_error && shell_->fatal_error()) {
        // The renderer's idle preparation failed.
        begin_exit(loop);
        return;
    }

    display_->request_redraw_when_due(now(), screens_->settings.fps.frames_per_second, screens_->settings.vsync);
    loop.set_wait_until(display_->next_wake(later_by(step_start, shell_->tick_driver().until_next_tick())));
}

void App::once_a_second(Instant step_start, Instant at) {
    const std::optional<sim::Duration> since = shell_->take_second(step_start, at);
    if (!since) return;
    display_->close_second(since->as_seconds());
    if (shell_->options().diagnostics) print_second_lines();
}

}  // namespace tovek::client
