// The frame: the skip check, the time budget, the camera's subject, world
// changes, camera placement, the rotating work slots, the 2-D interface,
// submission and the post-frame work with the time model's update.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/app/app.hpp"
#include "client/diagnostics/diagnostics_lines.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/parts/front_host.hpp"
#include "client/parts/replay_host.hpp"
#include "client/frame/scene_renderer.hpp"
#include "client/frame/frame_budget.hpp"
#include "core/printed_form.hpp"
#include "net/session/session_record.hpp"
#include "world/page_grid.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/view_angles.hpp"
#include "present/presentation_view.hpp"
#include "client/frame/world_preparation.hpp"
#include "client/presentation/map_feed.hpp"
#include "client/presentation/weather_feed.hpp"
#include "render/particle_effects.hpp"

namespace tovek::client {
namespace {

// The view distance without a prepared presentation record.
constexpr float kDefaultViewDistance = 128.0f;
// What content preparation gets of every presented frame while loading, even
// when the frame leaves no time over.
constexpr sim::Duration kLoadingPreparationSlice = sim::Duration::from_nanos(2'000'000);

}  // namespace

// The work slots of a playing frame with a world.
// The terrain overview's share of the rotating work.
constexpr std::uint32_t kOverviewSlot = 0;
// The rain's wetness of the terrain faces.
constexpr std::uint32_t kWetnessSlot = 3;
// The cloud deck's rows, then the cloud shadow's mask.
constexpr std::uint32_t kCloudDeckSlot = 8;
constexpr std::uint32_t kCloudShadowSlot = 9;

class App::FrameSlots final : public WorkSlots {
public:
    // `weather`: the weather at the frame's tick fraction, none without.
    FrameSlots(App& app, const FrameView& view, const sim::WeatherSample* weather)
        : app_(app), view_(view), weather_(weather) {}

    std::optional<std::string> run(std::uint32_t slot, sim::Duration share, sim::Duration& storm_charge) override {
        App& a = app_;
        const world::World& world = *view_.world;
        switch (slot) {
            case kMeshingSlot: {
                meshing_share = share;
                auto failure = a.display_->renderer->prepare_chunks(view_, share, !a.display_->frame.view_context.view_prepared);
                meshing_offer = a.display_->renderer->meshing_offer();
                return failure;
            }
            case 2:
                a.audio_->advance_water_search(world, to_chrono(share));
                break;
            case kWetnessSlot:
                a.display_->renderer->update_wetness(view_, share);
                break;
            case 5:
                a.pump_map_export(share);
                break;
            case 7:
                a.sessions_->session.run_world_disposal(to_chrono(share));
                break;
            case kCloudDeckSlot:
            case kCloudShadowSlot:
                // Clouds are built for the eye as placed and seen from it:
                // none for the overview's eye or a camera inside terrain.
                if (!view_.overview && view_.camera_visible && weather_ != nullptr)
                    a.display_->renderer->update_clouds(
                        view_, a.present_->weather->visuals(), *weather_,
                        slot == kCloudDeckSlot ? render::CloudTask::Deck : render::CloudTask::Shadow, share);
                break;
            case kStormSlot:
                // The frame's weather is planned for the eye's view, even
                // with nothing to share out: the reservations it keeps are
                // what the renderer's weather phases may spend.
                if (!view_.overview && view_.camera_visible && weather_ != nullptr)
                    storm_charge = a.display_->renderer->update_local_storms(a.present_->weather->visuals(), share);
                break;
            case 11:
                a.pump_replay_work(share);
                break;
            case kOverviewSlot:
                if (session_navigation(a.sessions_->session) != nullptr) a.screens_->overview.rasterize(world, share, *a.shell_->services().clock);
                break;
            default:
                // The other slots have no work of their own here: the water
                // probes are refreshed after meshing in the meshing slot.
                break;
        }
        return std::nullopt;
    }

    sim::Duration meshing_share;  // water optics, then meshing
    sim::Duration meshing_offer;  // what the meshing had after water optics

private:
    App& app_;
    const FrameView& view_;
    const sim::WeatherSample* weather_;
};

core::Result<bool> App::update_frame() {
    FrameState& f = display_->frame;
    menus_->drop_notices();
    if (!display_->showing()) {
        f.controller.reset_measurements();
        return false;
    }
    const Instant start = now();
    const std::optional<Instant> previous_present = display_->last_present();
    const sim::Duration lag = shell_->tick_driver().clock().backlog;
    const sim::Duration since_idle = span_between(shell_->tick_driver().last_idle(), start);

    // The time budget.
    FrameBudgetInputs in;
    in.target = display_->target_interval(screens_->settings.fps.frames_per_second, screens_->settings.vsync);
    in.draw_cost = f.draw_cost;
    in.session_tick_cost = shell_->tick_driver().session_tick_cost();
    in.lag = lag;
    in.since_idle = since_idle;
    in.controller_density = f.controller.density;
    const FrameBudget budget = derive_frame_budget(in, f.work_budget_smoothed);
    // The particles shed with the frame time as the rain does: their bursts,
    // queued events and admitted count all follow this frame's density.
    present_->effects->scale = budget.density;
    present_->weather->follow_density(budget.density);
    sessions_->session.set_work_budget(to_chrono(budget.cap));

    // The camera's subject.
    const bool is_playing = playing();
    if (update_view_context(f.view_context, current_view_subject())) {
        display_->forget_presented_view();
        audio_->set_audible(false);
        f.controller.raise_view_distance_past(kNearChunkRadius);
    }
    if (!display_->renderer) return false;
    const bool follows_subject = f.view_context.subject.kind != ViewKind::None;

    const window::Size size = display_->window().inner_size();
    const SurfaceSize window_size{size.width, size.height};
    const float scale = render_scale(f.controller.quality, is_playing && follows_subject);
    display_->renderer->set_render_scale(scale, window_size, scaled_surface_size(scale, window_size));

    const auto& world = sessions_->session.record().world;
    if (!is_playing) {
        display_->forget_presented_view();
        f.view_context = {};
        audio_->set_audible(false);
        display_->renderer->rebuild_camera_group();
        screens_->overview.clear();
        present_->effects->reset();
        screens_->interface.full_map_open = false;
    } else if (world) {
        display_->renderer->reset_world(*world, sessions_->session.record().world_generation);
    }
    // The terrain overview follows the world only while the map is available.
    const bool map_available = is_playing && world && session_navigation(sessions_->session) != nullptr;
    if (map_available) screens_->overview.sync_world(*world, sessions_->session.record().world_generation);

    // World changes: taken every frame, applied only while playing.
    const std::vector<world::Cell3> cells = sessions_->session.take_terrain_changes();
    const auto columns = sessions_->session.take_water_columns();
    if (is_playing && world) {
        for (const world::Cell3& cell : cells) {
            f.camera_probe.invalidate_for_cell(cell);
            if (map_available) screens_->overview.mark_cell_dirty(cell);
        }
        // The columns count from the world's lower corner, the overview's
        // cells from the origin; a column outside the world (or a world
        // without height) marks nothing.
        if (map_available)
            for (const auto& [x, z] : columns) {
                if (x < 0 || z < 0) continue;
                const world::TerrainCell column{static_cast<std::uint64_t>(x), 0, static_cast<std::uint64_t>(z)};
                if (world->terrain.contains(column)) screens_->overview.mark_cell_dirty(world->absolute(column));
            }
        const std::vector<std::pair<std::int64_t, std::int64_t>> column_list(columns.begin(), columns.end());
        display_->renderer->apply_world_changes(*world, cells, column_list);
    }

    // The camera, first pass.
    const std::optional<OverviewView> overview = overview_view();
    FrameView view;
    view.world = is_playing && world ? &*world : nullptr;
    // The wetness and the water probes follow the weather at the tick's
    // start, this frame's: the drawn sample comes only before submission.
    const std::optional<sim::WeatherSample> tick_weather =
        view.world ? sessions_->session.sample_weather(0.0) : std::nullopt;
    view.weather = tick_weather ? &*tick_weather : nullptr;
    const auto& weather_setup = present_->weather->visuals().presentation;
    view.weather_settings = weather_setup ? &weather_setup->weather : nullptr;
    view.shading = terrain_shading_of(view.weather_settings);
    // The session keeps no shading clock: its tick paces the probes and
    // wetness instead, so each chunk's come due once every 60 ticks.
    view.shading_tick = static_cast<std::uint32_t>(sessions_->session.record().tick);
    // An aimed weapon narrows the field of view; the overview has none.
    view.fov_degrees = screens_->settings.fov * (overview ? 1.0f : view_zoom());
    view.camera_visible = true;
    view.overview = overview.has_value();
    view.overview_far = overview ? overview->far_distance : 0.0f;
    const CameraParameters camera = camera_parameters(view.fov_degrees, size.width, size.height);
    view.near = camera.near;
    view.probe_radius = camera.probe_radius;
    // The installed presentation's scene says how far the world is drawn.
    const present::PlayerPresentation* scene = present_->installed ? present_->installed->player() : nullptr;
    view.view_distance = overview ? overview->far_distance
                                  : scene != nullptr ? scene->environment.render_distance : kDefaultViewDistance;
    // Beyond the map region the world is not loaded: nothing is drawn
    // farther than its nearest part from the eye.
    const std::optional<world::TerrainBox> region = world ? sessions_->session.map_region() : std::nullopt;
    const auto far_limit = [&] {
        if (!region) return view.view_distance;
        return std::min(view.view_distance, world::distance_to_slabs(region->min, region->max, world->bounds, view.eye));
    };
    if (follows_subject) {
        const float reach = std::max(f.anchor_reach.of(sessions_->session.record()), view.probe_radius);
        view.view_distance = f.controller.clamp_view_distance(start, view.view_distance, reach, view.near);
    }
    sim::Duration remaining = budget.offered;
    sim::Duration budgeted_work;
    // Each pass takes the tick fraction afresh: time has passed between them.
    float fraction = 0.0f;
    world::Position desired;
    std::array<float, 3> forward{};
    const auto place = [&](sim::Duration allowance) {
        fraction = render_tick_fraction();
        const CameraView camera_now = camera_view(fraction, overview);
        desired = camera_now.eye;
        view.eye = camera_now.eye;
        forward = camera_now.forward;
        view.yaw = camera_now.yaw;
        view.pitch = camera_now.pitch;
        view.roll = camera_now.roll;
        if (!camera_now.usable) view.camera_visible = false;
        view.far_limit = far_limit();
        // The overview's eye stands clear above the region: nothing to place.
        if (!view.world || overview) return;
        const Instant t0 = now();
        const auto placed = present::place_camera(f.camera_probe, *view.world, sessions_->session.record().world_generation,
                                                  sessions_->session.viewed_eye(), view.eye, view.probe_radius, allowance);
        if (placed) {
            view.eye = *placed;
            view.far_limit = far_limit();
        } else {
            view.camera_visible = false;
        }
        const sim::Duration took = span_between(t0, now());
        remaining = sim::saturating_sub(remaining, took);
        budgeted_work = sim::saturating_add(budgeted_work, took);
    };
    place(remaining);
    // The weather work of this frame (the clouds, the storms' plan) sizes
    // the tornadoes where this frame shows them.
    present_->weather->sample_frame_storms(sessions_->session, is_playing && follows_subject, fraction, view.eye);
    const std::uint32_t count = kWorkSlots + (menus_->replay_file_work.has_job() ? 1 : 0);

    // The particles take one share more than the slots get once the view is
    // prepared, all of it before; below 60 frames a second they keep their
    // share of the frame's interval whatever the drawing takes of the tick.
    if (is_playing) {
        const sim::Duration share =
            effects_offer(budget, f.draw_cost, remaining, count, f.view_context.view_prepared);
        const sim::Duration took =
            update_particle_effects(view, share, in.target.value_or(sim::Duration::from_nanos(16'666'667)));
        remaining = sim::saturating_sub(remaining, took);
        budgeted_work = sim::saturating_add(budgeted_work, took);
    }

    // Budgeted world work.
    sim::Duration water_offer;    // what water optics and meshing were offered
    sim::Duration meshing_offer;  // and the meshing after water optics
    if (view.world) {
        // The weather at this frame's tick fraction, for the slots that
        // build from it.
        const std::optional<sim::WeatherSample> weather_now = sessions_->session.sample_weather(fraction);
        FrameSlots slots(*this, view, weather_now ? &*weather_now : nullptr);
        const SlotLoop loop = run_work_slots(*shell_->services().clock, remaining, count, display_->frames(),
                                             f.view_context.view_prepared, slots);
        if (loop.failure) return core::fail(core::other_error(*loop.failure));
        water_offer = slots.meshing_share;
        meshing_offer = slots.meshing_offer;
        budgeted_work = sim::saturating_add(budgeted_work, loop.loop_time);
        remaining = sim::saturating_sub(sim::saturating_sub(remaining, loop.loop_time), loop.storm_charge);
    } else {
        const Instant t0 = now();
        sessions_->session.run_world_disposal(to_chrono(remaining));
        const sim::Duration took = span_between(t0, now());
        budgeted_work = sim::saturating_add(budgeted_work, took);
        remaining = sim::saturating_sub(remaining, took);
    }

    if (const auto rect = screens_->overview.take_upload()) display_->renderer->upload_overview(*rect, screens_->overview.pixels(), screens_->overview.width());

    // The camera, second pass, and whether the view is ready.
    place(remaining);
    if (is_playing) {
        // The session keeps the changes waiting for their particles, at most
        // as many as the effects would queue; a paused replay or no effects
        // keep none.
        const bool replay_paused = sessions_->session.record().replay_playing && sessions_->session.record().playback.paused;
        sessions_->session.set_change_history_capacity(
            budget.density != 0.0f && !replay_paused ? std::max<std::uint64_t>(present_->effects->budget.allowed, 1) : 0);
        if (shell_->options().trace_camera) {
            char angles[160];
            std::snprintf(angles, sizeof angles, " yaw=%.5f pitch=%.5f roll=%.5f near=%.6f radius=%.6f",
                          static_cast<double>(view.yaw), static_cast<double>(view.pitch),
                          static_cast<double>(view.roll), static_cast<double>(view.near),
                          static_cast<double>(view.probe_radius));
            const bool spectating = screens_->session_interface.participation(sessions_->session) ==
                                    ui::Participation::Spectating;
            shell_->services().errors->line("camera_stats frame=" + std::to_string(display_->frames()) +
                                   " alive=" + (view_subject_alive() ? "true" : "false") +
                                   " spectator=" + (spectating ? "true" : "false") +
                                   " visible=" + (view.camera_visible ? "true" : "false") +
                                   " desired=" + world::to_string(desired) +
                                   " eye=" + world::to_string(view.eye) +
                                   " anchor=" + world::to_string(sessions_->session.viewed_eye()) + angles);
        }
        if (!f.view_context.view_prepared && shell_->options().trace_frames && display_->frames() % 60 == 0) {
            InitialSceneTrace t;
            t.readiness = render::readiness_summary(view.world ? display_->renderer->chunk_readiness(*view.world, view.far_limit)
                                                               : render::ChunkReadiness{});
            t.eye = view.eye;
            t.overview = view.overview;
            t.cap = budget.cap;
            t.lag = lag;
            t.since_idle = since_idle;
            t.draw_cost = sim::seconds_to_duration_min1(f.draw_cost);
            t.tick_cost = budget.tick_cost;
            t.offered = budget.offered;
            t.water_offer = water_offer;
            t.meshing_offer = meshing_offer;
            t.remaining = remaining;
            shell_->services().errors->line(initial_scene_line(t));
        }
        if (!f.view_context.view_prepared && view.camera_visible && view.world && sessions_->session.viewed_body_check() &&
            display_->renderer->plan_chunk_budget(view.far_limit, view.near)) {
            f.view_context.view_prepared = true;
        }
    }
    // Once a frame, as soon as this frame's view is known to be prepared.
    update_view_subject();

    // The aim search reaches only as far as the world is drawn as it is.
    FrameView aim_view = view;
    if (is_playing && view.camera_visible && follows_subject && view.world) {
        auto covered = display_->renderer->coverage_distance(*view.world, view.eye, view.view_distance, view.far_limit);
        if (!covered) return core::fail(covered.error());
        aim_view.far_limit = *covered;
    }
    update_aim_targets(aim_view, fraction);

    // The 2-D interface.
    f.interface.begin_frame();
    compose_interface(size);

    // Submission, with the presentation's models while playing.
    FrameInputs inputs;
    inputs.view = view;
    std::optional<FramePresentation> presentation;
    if (is_playing && present_->installed && present_->installed->player()) {
        present::HeldToolMotion tool_motion =
            held_tool_motion(present_->tool_view.sample(fraction), present_->motion, fraction);
        // A tool with a field of view of its own keeps the size it gives
        // it on screen, also while the aimed camera narrows its own.
        if (const defs::WeaponDef* weapon = viewed_weapon())
            tool_motion.fov_ratio = view_model_fov_ratio(weapon->view, view.fov_degrees, tool_motion.zoom);
        // The viewed player's own shot flashes until the feed's deadline.
        tool_motion.muzzle_flash = presentation_now() < present_->view_effects.flash_deadline;
        present::SessionFrame frame =
            session_frame_of(sessions_->session.record(), sessions_->session.record().player_history, true, fraction);
        // Seen from the overview's eye the players are not drawn.
        frame.overview_camera = view.overview;
        presentation.emplace(*present_->installed, std::move(frame), view.eye, forward, tool_motion, fraction);
        inputs.models = &presentation->models();
        inputs.environment = frame_environment_of(present_->installed->player()->environment);
        inputs.particles = present_->effects.get();
        const sim::Duration took =
            run_frame_attachments(presentation->view(), fraction, remaining);
        remaining = sim::saturating_sub(remaining, took);
        budgeted_work = sim::saturating_add(budgeted_work, took);
    }
    if (const auto preview = sessions_->session.placement_preview()) {
        inputs.outlined_cells.assign(preview->cells.begin(), preview->cells.end());
        inputs.outlines_preview = true;
        inputs.preview_valid = preview->valid;
    } else if (present_->aimed_block()) {
        inputs.outlined_cells.push_back(*present_->aimed_block());
    }
    inputs.remaining_budget = remaining;
    inputs.frame_start = start;
    inputs.trace_frames = shell_->options().trace_frames;
    present_->weather->prepare_frame(sessions_->session, is_playing && follows_subject, fraction, view.eye,
                                     inputs.effects);
    inputs.render_deadline = render_deadline(start, budget.interval, budget.tick_cost, shell_->tick_driver().last_idle(), lag);
    if (overview && display_->first_frame_of_second()) diagnostic(overview_stats_line(view.eye, forward, overview->far_distance));
    const Instant submitted = now();
    auto rendered = display_->renderer->render_frame(inputs, f.interface);
    if (!rendered) {
        menus_->drop_notices();
        return core::fail(rendered.error());
    }
    const bool presented = rendered->presented;
    sim::Duration optional = sim::saturating_add(rendered->budgeted_work, budgeted_work);

    Instant at = now();
    if (presented) {
        if (is_playing && f.view_context.view_prepared && !display_->view_presented()) {
            display_->note_view_presented();
            audio_->set_audible(true);
            if (replay_playing()) menus_->replay_menus->on_replay_view_ready();
            diagnostic("session_view_ready session=" +
                       core::printed_option(sessions_->session.session_id(), [](std::uint64_t v) { return std::to_string(v); }) +
                       " epoch=" + std::to_string(sessions_->session.record().epoch));
        }
    }
    display_->count_frame(presented, start, at);
    if (!presented) {
        f.objective_snapshot.reset();
    } else if (shell_->options().diagnostics && is_playing && presentation && presentation->view().objectives &&
               sessions_->session.record().objective_state) {
        // The drawn bases and markers that moved since the last presented
        // frame, beside the session's.
        ObjectiveSnapshot snapshot = objective_snapshot(*presentation->view().objectives);
        const core::u128 ms = span_between(shell_->started_at(), at).total_nanos() / 1'000'000;
        for (const std::string& line :
             objective_motion_lines(snapshot, f.objective_snapshot, *sessions_->session.record().objective_state,
                                    display_->frames(), ms > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(ms)))
            diagnostic(line);
        f.objective_snapshot = std::move(snapshot);
    }

    // Leftover work while no session plays.
    if (!is_playing) {
        const Instant rounds_start = now();
        sim::Duration content_offered;
        for (std::uint32_t r = 0; r < kLeftoverRounds; ++r) {
            const sim::Duration left = sim::saturating_sub(remaining, span_between(rounds_start, now()));
            if (left == sim::Duration{}) break;
            switch (leftover_slot(r, display_->frames())) {
                case 0:
                    pump_map_export(left);
                    break;
                case 2:
                    advance_content_install(left);
                    content_offered = sim::saturating_add(content_offered, left);
                    break;
                case 3:
                    pump_replay_work(left);
                    break;
                default:
                    break;
            }
        }
        // Frames that cost more than a tick leave no time over, and the
        // join would never leave Loading: each presented frame gives the
        // preparation at least a small slice.
        if (presented && content_install_due() && content_offered < kLoadingPreparationSlice) {
            advance_content_install(sim::saturating_sub(kLoadingPreparationSlice, content_offered));
        }
        optional = sim::saturating_add(optional, span_between(rounds_start, now()));
    } else if (!menus_->replay_notice_waiting() && menus_->replay_file_work.has_job()) {
        const Instant t0 = now();
        const sim::Duration frame_time = sim::saturating_sub(span_between(start, t0), rendered->surface_wait);
        const sim::Duration until_tick =
            time_until_tick(lag, span_between(shell_->tick_driver().last_idle(), t0));
        pump_replay_work(replay_work_allowance(budget.cap, frame_time, until_tick, f.draw_cost));
        optional = sim::saturating_add(optional, span_between(t0, now()));
    }
    if (auto notice = menus_->take_export_notice()) {
        const bool on_export_screen = screens_->interface.screen == ui::Screen::MapExport;
        if (on_export_screen) {
            screens_->interface.hint_text = std::move(*notice);  // the save-map screen's status line
        } else {
            screens_->interface.messages.push_message(now(), std::move(*notice), kSystemMessageColour, ui::ChannelKey{});
        }
    }
    if (auto failure = menus_->collect_web_link_answer()) {
        screens_->interface.messages.push_message(now(), std::move(*failure), kSystemMessageColour, ui::ChannelKey{});
    }
    if (auto notice = menus_->take_replay_notice()) sessions_->show_notice(std::move(*notice));

    // The time model and the frame-rate check.
    at = now();
    const FrameCosts costs{span_between(start, at), rendered->surface_wait, optional};
    f.draw_cost.observe(measured_draw_cost(costs));
    FrameCountConditions c;
    c.follows_subject = follows_subject;
    c.view_prepared = f.view_context.view_prepared;
    c.first_view_frame_presented = display_->view_presented();
    c.link_stalled = sessions_->session.link_stalled();
    c.game_screen = screens_->interface.screen == ui::Screen::Game;
    c.help_shown = screens_->interface.overlay_open();
    c.focused = display_->focused();
    // Hidden or without area is one condition for the display.
    c.occluded = !display_->showing();
    c.has_area = display_->showing();
    // A replay plays slower where the device is too slow for it; only a
    // live session is ended by the verdict.
    const FrameSource source = replay_playing() ? FrameSource::Replay : FrameSource::Live;
    const std::uint8_t verdict = f.controller.observe_frame(
        at, rate_check_cost(costs, budget.target, budget.tick_cost), budget.target, frame_counts(c), presented, source);
    if (verdict == 2) sessions_->session.disconnect_with_message(kCannotMaintainFrameRateText);
    if (is_playing && shell_->options().trace_frames) {
        FrameTrace t;
        t.wall = costs.wall;
        t.preparation = span_between(start, submitted);
        t.draw = span_between(submitted, at);
        t.optional = optional;
        t.wait = rendered->surface_wait;
        t.gap = previous_present ? span_between(*previous_present, start) : sim::Duration{};
        t.presented = presented;
        t.target = budget.target;
        t.quality = f.controller.quality;
        if (auto line = frame_trace_line(t)) shell_->services().errors->line(*line);
    }
    return presented;
}

}  // namespace tovek::client
