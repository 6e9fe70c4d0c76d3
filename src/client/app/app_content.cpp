// Content installation: the session's downloaded content becomes what the
// client draws and plays, prepared in time slices and installed at once.

#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/frame/frame_budget.hpp"
#include "client/frame/frame_time_controller.hpp"
#include "net/session/installable_content.hpp"
#include "ui/controls.hpp"
#include "ui/settings_policy.hpp"
#include "net/session/session_record.hpp"
#include "client/presentation/content_install.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {

// Turns the session's downloaded content into the installed presentation, a slice of work per
// call. idle_content_work computes how much time is left before the next tick and frame and offers
// it to advance_content_install, which starts a ContentPreparation, continues it on later calls
// and, once it is finished, installs everything in a single call. The preparation lives in
// sessions_ between calls and is tied to r.content_identity, so it is dropped when the identity
// changes or loading ends. Confirming the installation to the session comes last, after controls,
// presentation, atlas, audio, weather and particles are in place.
void App::advance_content_install(sim::Duration offered) {
    net::SessionRecord& r = sessions_->session.record();
    // Evaluated twice: on entry, and again once the result is taken, because the install must
    // still match a session that is Loading and has nothing installed.
    const auto ready = [&] {
        return sessions_->session.state() == SessionState::Loading && !r.content_installed && !r.content_load &&
               r.content_identity.has_value();
    };
    if (!ready()) {
        sessions_->drop_preparation();
        return;
    }
    // A preparation begun for another identity is of no use to this one, so it goes before any
    // more time is spent on it.
    sessions_->drop_preparation_unless(*r.content_identity);
    if (!display_->renderer || !shell_->services().prepare_content) return;
    const std::uint64_t buffer_limit = display_->renderer->largest_buffer();
    // Every preparation failure ends the session: the half-made work is dropped first, then the
    // disconnect carries the escaped error text.
    const auto invalid = [&](const core::Error& error) {
        sessions_->drop_preparation();
        sessions_->session.disconnect_with_message("required content is invalid: " + net::escape_log_text(error.text()));
    };

    if (!sessions_->preparing()) {
        if (!r.presentation_content) return;
        // The content is handed over once; a dropped preparation is not
        // made again and the session's own limits then end it.
        net::InstallableContent content = std::move(*r.presentation_content);
        // Moving from the optional leaves it engaged with a moved-from value; the reset makes the
        // check above it see that nothing is left to hand over.
        r.presentation_content.reset();
        diagnostic(content_cache_line(content));
        auto made = shell_->services().prepare_content(std::move(content), *r.content_identity, buffer_limit);
        if (!made) return invalid(made.error());
        sessions_->start_preparation(std::move(*made), *r.content_identity);
    }
    // Three outcomes: an error disconnects, false means the slice ran out and the next call goes
    // on from there, true means the result can be taken.
    auto progress = sessions_->prepare(offered);
    if (!progress) return invalid(progress.error());
    if (!*progress) return;

    const Instant done = now();
    std::unique_ptr<ContentPreparation> preparation = sessions_->take_preparation();
    auto prepared = preparation->take_result();
    if (!prepared) return invalid(prepared.error());
    // The preparation has already left sessions_, so returning here discards the result without
    // touching anything installed.
    if (!ready() || prepared->identity != *r.content_identity) return;

    const Instant t0 = now();
    // Returns how many of the content's actions did not fit; these are reported below and the rest
    // of the install goes on.
    const std::size_t beyond =
        screens_->controls.install_session_actions(prepared->session_actions, prepared->has_loadouts, screens_->settings.bindings);
    if (beyond != 0)
        shell_->services().errors->line("client mod actions: " + std::to_string(beyond) + " beyond the first " +
                               std::to_string(ui::kMaxModActions) + " not installed");
    // Copies the bindings back into the settings after the session actions are installed and
    // before the save, so the file gets the updated set.
    ui::store_bindings(screens_->controls, screens_->settings.bindings, ui::kMaxBindingEntries);
    core::Status<> saved = shell_->services().save_settings
                               ? shell_->services().save_settings(screens_->settings)
                               : core::Status<>(core::fail(core::other_error("no settings file")));
    // A failed save is only logged; the content is installed regardless and the bindings stay in
    // memory.
    if (!saved) shell_->services().errors->line("settings save: " + net::escape_log_text(saved.error().text()));
    const sim::Duration controls_time = span_between(t0, now());

    const Instant t1 = now();
    present_->choose_build_colour(prepared->build_colour);
    // Must come before the weather install below, which is given a pointer to this new
    // presentation.
    present_->installed = std::move(prepared->presentation);
    // The renderer owns the models from here on; its GPU copies of the old
    // ones would be drawn under the new table's keys.
    if (display_->renderer)
        display_->renderer->replace_application_atlas(std::move(prepared->atlas.description),
                                                      std::move(prepared->atlas.pixels));
    const sim::Duration models_time = span_between(t1, now());

    const Instant t2 = now();
    start_session_audio(prepared->bank, prepared->acoustics, prepared->ambience, prepared->weather_beds,
                        shell_->services().audio_host);
    // Live sessions play at normal speed, a replay at its clock's speed;
    // both become audible with the first frame of their view.
    audio_->set_playback_speed(session_playback_speed());
    audio_->set_audible(display_->view_presented());
    const sim::Duration audio_time = span_between(t2, now());

    present_->weather->install(present_->installed.get(), r.content ? &*r.content : nullptr, screens_->settings.reduced_lightning_flashes);
    // Particles of the content before belong to its models.
    present_->effects->reset();

    // The preparation object is still alive here although its result was taken, so its own figures
    // can be printed.
    diagnostic(content_prepare_line(*preparation));
    diagnostic(content_install_line(controls_time, models_time, audio_time, span_between(done, now())));
    // Only the presentation, the atlas parts and similar members were moved out of prepared; its
    // identity is still intact for the confirmation.
    if (auto confirmed = sessions_->session.confirm_content_installation(prepared->identity); !confirmed) {
        sessions_->session.disconnect_with_message(net::escape_log_text(confirmed.error().text()));
    }
}

// Stricter than the readiness test in advance_content_install: there must also be content to start
// from or a preparation under way. Otherwise idle time would be offered to a call with nothing to
// do.
bool App::content_install_due() const {
    const net::SessionRecord& r = sessions_->session.record();
    return sessions_->session.state() == SessionState::Loading && !r.content_installed && !r.content_load &&
           r.content_identity.has_value() && (r.presentation_content || sessions_->preparing());
}

void App::idle_content_work(Instant step_start) {
    const net::SessionRecord& r = sessions_->session.record();
    // Until the view is prepared, left-over time goes to the renderer's
    // water optics and meshing around the subject it is prepared for.
    const bool renderer_due = playing() && present_->installed && display_->renderer && !display_->frame.view_context.view_prepared &&
                              display_->frame.view_context.subject == current_view_subject();
    const bool install_due = content_install_due();
    if ((!install_due && !renderer_due) || !display_->showing()) return;
    const Instant at = now();
    // Without a frame period, one tick stands in for it.
    const sim::Duration period = display_->frame_period(screens_->settings.fps.frames_per_second).value_or(sim::kTick);
    const sim::Duration lag = shell_->tick_driver().clock().backlog;
    const sim::Duration spent = span_between(step_start, at);
    // Time left before the next tick falls due. With a backlog of 0.25 tick and 0.10 tick already
    // spent in this step, 0.65 tick remains; a backlog of a full tick or more leaves nothing.
    sim::Duration until_tick = lag < sim::kTick ? sim::saturating_sub(sim::kTick, lag) : sim::Duration{};
    until_tick = spent >= sim::Duration{1, 0} ? sim::Duration{} : sim::saturating_sub(until_tick, spent);
    const sim::Duration until_frame =
        display_->time_until_frame(at, period, screens_->settings.fps.frames_per_second, screens_->settings.vsync);
    const sim::Duration offered = idle_work_offer(display_->frame.draw_cost, display_->frame.work_budget_smoothed, period,
                                                  sim::seconds_to_duration_min1(shell_->tick_driver().session_tick_cost()), until_tick,
                                                  until_frame);
    if (offered == sim::Duration{}) return;
    const Instant work_start = now();
    if (install_due) advance_content_install(offered);
    if (renderer_due && r.world) {
        // Measured from the same instant as the offer, so time the install has just used is taken
        // off the renderer's share.
        const sim::Duration left = sim::saturating_sub(offered, span_between(at, now()));
        if (auto failure = display_->renderer->prepare_idle(*r.world, r.world_generation, left)) shell_->fail(std::move(*failure));
    }
    if (shell_->options().trace_frames) {
        diagnostic(initial_turn_line(offered, span_between(work_start, now()), until_tick, until_frame));
    }
}

// A session without a replay clock passes nullopt, leaving the choice of speed to
// replay_playback_speed.
float App::session_playback_speed() const noexcept {
    const auto& replay_clock = sessions_->session.playback().clock;
    return replay_playback_speed(replay_clock ? std::optional(replay_clock->timer.speed) : std::nullopt);
}


}  // namespace tovek::client
