// Content installation: the session's downloaded content becomes what the
// client draws and plays, prepared in time slices and installed at once.

#include "client/app.hpp"
#include "client/frame_budget.hpp"
#include "client/frame_time_controller.hpp"

namespace tovek::client {

// Runs once per slice of offered time. The first useful call takes the content out of the session
// record and starts a preparation, later calls advance it, and the call that finishes it installs
// controls, models, audio and weather in one go. A non-null content_preparation_ means work is
// under way for preparation_identity_.
void App::advance_content_install(sim::Duration offered) {
    net::SessionRecord& r = session_.record();
    // Reads the session afresh at each call. It is asked on entry and again once the result is
    // taken, because the session may have moved on.
    const auto ready = [&] {
        return session_.state() == SessionState::Loading && !r.content_installed && !r.content_load &&
               r.content_identity.has_value();
    };
    if (!ready()) {
        content_preparation_.reset();
        return;
    }
    // A changed identity makes the work done so far useless. The reset lets the block below start
    // again if the new content is waiting.
    if (content_preparation_ && preparation_identity_ != *r.content_identity) content_preparation_.reset();
    // The renderer's largest buffer size is an input of the preparation, so nothing starts or
    // advances without a renderer.
    if (!renderer_ || !services_.prepare_content) return;
    const std::uint64_t buffer_limit = renderer_->largest_buffer();
    // Required content that cannot be prepared ends the session instead of being skipped. The
    // preparation is dropped first, and the error text is escaped before it becomes the reason.
    const auto invalid = [&](const core::Error& error) {
        content_preparation_.reset();
        session_.disconnect("required content is invalid: " + net::escape_log_text(error.text()));
    };

    if (!content_preparation_) {
        if (!r.presentation_content) return;
        // The content is handed over once; a dropped preparation is not
        // made again and the session's own limits then end it.
        net::InstallableContent content = std::move(*r.presentation_content);
        // Moving from an optional leaves it engaged around an emptied value. Only the reset makes
        // later tests of presentation_content see that the content is gone.
        r.presentation_content.reset();
        // Has to come before the content is moved into prepare_content.
        diagnostic(content_cache_line(content));
        auto made = services_.prepare_content(std::move(content), *r.content_identity, buffer_limit);
        if (!made) return invalid(made.error());
        content_preparation_ = std::move(*made);
        preparation_identity_ = *r.content_identity;
    }
    auto progress = content_preparation_->prepare(offered);
    if (!progress) return invalid(progress.error());
    // The slice ended before the work did. The preparation stays in the member and goes on with
    // the next offer.
    if (!*progress) return;

    const Instant done = now();
    // Held locally from here, so each later return leaves no preparation behind in the member,
    // while the object lives on for its diagnostics line below.
    std::unique_ptr<ContentPreparation> preparation = std::move(content_preparation_);
    auto prepared = preparation->take_result();
    if (!prepared) return invalid(prepared.error());
    // A result for a session that has left loading, or for other content, is dropped without an
    // error.
    if (!ready() || prepared->identity != *r.content_identity) return;

    const Instant t0 = now();
    // The session's actions are merged with the saved bindings first, and the outcome is then
    // written back to the settings and saved. A failed save is only reported, and the installation
    // goes on.
    controls_.install_session_actions(prepared->session_actions, prepared->has_loadouts, settings_.bindings);
    controls_.to_settings(settings_.bindings);
    core::Status<> saved = services_.save_settings
                               ? services_.save_settings(settings_)
                               : core::Status<>(core::fail(core::other_error("no settings file")));
    if (!saved) services_.errors->line("settings save: " + net::escape_log_text(saved.error().text()));
    const sim::Duration controls_time = span_between(t0, now());

    const Instant t1 = now();
    build_colour_ = prepared->build_colour;
    // Must be in place before the weather is installed below, which takes a raw pointer to it.
    presentation_ = std::move(prepared->presentation);
    // The renderer's GPU copies of the old models would be drawn under the
    // new table's keys.
    if (renderer_) renderer_->replace_application_atlas();
    const sim::Duration models_time = span_between(t1, now());

    const Instant t2 = now();
    start_session_audio(prepared->bank, prepared->acoustics, prepared->ambience, prepared->weather_beds,
                        services_.audio_host);
    // Live sessions play at normal speed, a replay at its clock's speed;
    // both become audible with the first frame of their view.
    mixer_->set_playback_speed(session_playback_speed());
    mixer_->set_active(first_view_frame_presented_);
    const sim::Duration audio_time = span_between(t2, now());

    weather_.install(presentation_.get(), r.content ? &*r.content : nullptr, settings_.reduced_lightning_flashes);
    // Particles of the content before belong to its models.
    effects_.reset();

    diagnostic(content_prepare_line(*preparation));
    diagnostic(content_install_line(controls_time, models_time, audio_time, span_between(done, now())));
    // Comes last, so the session counts the content as installed only when everything above is in
    // place. A refused confirmation disconnects.
    if (auto confirmed = session_.confirm_content_installation(prepared->identity); !confirmed) {
        session_.disconnect(net::escape_log_text(confirmed.error().text()));
    }
}

// The same test as on entry to advance_content_install, plus something to work on: content not yet
// taken or a preparation under way. Without the last part, time would be claimed for a preparation
// that was dropped and cannot be made again.
bool App::content_install_due() const {
    const net::SessionRecord& r = session_.record();
    return session_.state() == SessionState::Loading && !r.content_installed && !r.content_load &&
           r.content_identity.has_value() && (r.presentation_content || content_preparation_);
}

// Spends the time left in a step on installing content and then on the renderer's preparation,
// within an offer bounded by the next tick and the next frame. Nothing is done while the window is
// occluded or has no area.
void App::idle_content_work(Instant step_start) {
    const net::SessionRecord& r = session_.record();
    // Until the view is prepared, left-over time goes to the renderer's
    // water optics and meshing around the subject it is prepared for.
    const bool renderer_due = playing() && presentation_ && renderer_ && !frame_.view_context.view_prepared &&
                              frame_.view_context.subject == current_view_subject();
    const bool install_due = content_install_due();
    if ((!install_due && !renderer_due) || !window_has_area_ || window_occluded_) return;
    const Instant at = now();
    const sim::Duration period = pacer_.frame_period(settings_.fps.frames_per_second).value_or(sim::kTick);
    const sim::Duration lag = ticks_driver_.clock().backlog;
    const sim::Duration spent = span_between(step_start, at);
    // The time to the next tick is the tick length less the backlog, then less what this step has
    // used. With a tick of 16 ms, a backlog of 6 ms and 3 ms spent, 7 ms remain. A backlog of a
    // full tick or more leaves zero, and the saturating subtraction keeps the result from going
    // below it.
    sim::Duration until_tick = lag < sim::kTick ? sim::saturating_sub(sim::kTick, lag) : sim::Duration{};
    until_tick = spent >= sim::Duration{1, 0} ? sim::Duration{} : sim::saturating_sub(until_tick, spent);
    const sim::Duration until_frame = pacer_.time_until_frame(at, last_present_, period, settings_.fps.frames_per_second,
                                                              settings_.vsync, window_has_area_, window_occluded_);
    const sim::Duration offered = idle_work_offer(frame_.draw_cost, frame_.work_budget_smoothed, period,
                                                  sim::seconds_to_duration_min1(ticks_driver_.session_tick_cost()), until_tick,
                                                  until_frame);
    if (offered == sim::Duration{}) return;
    const Instant work_start = now();
    if (install_due) advance_content_install(offered);
    if (renderer_due && r.world) {
        // Counted from the moment the offer was planned, so planning and installation both use it
        // up: of 4 ms offered with 3 ms gone, the renderer gets 1 ms. Its failure becomes the
        // application's fatal error.
        const sim::Duration left = sim::saturating_sub(offered, span_between(at, now()));
        if (auto failure = renderer_->prepare_idle(*r.world, r.world_generation, left)) fatal_error_ = std::move(*failure);
    }
    if (options_.trace_frames) {
        diagnostic(initial_turn_line(offered, span_between(work_start, now()), until_tick, until_frame));
    }
}

// Without a replay clock the speed is passed on as absent, and replay_playback_speed settles the
// value.
float App::session_playback_speed() const noexcept {
    const auto& replay_clock = session_.playback().clock;
    return replay_playback_speed(replay_clock ? std::optional(replay_clock->timer.speed) : std::nullopt);
}

// Needs a received state, since the samples are filed under that state's tick.
void App::record_presentation_samples() {
    const net::SessionRecord& r = session_.record();
    if (!playing() || !r.state_tick) return;
    net::record_player_samples(player_samples_, *r.state_tick, r.tick, r.latest.players);
}

}  // namespace tovek::client
