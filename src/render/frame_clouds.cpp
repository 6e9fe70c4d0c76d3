/*
 * Advances one cloud task per call within its time budget, and copies the published results into
 * the camera inputs. The shadow task is spread over calls: it fits a mask to a window, takes a
 * weather snapshot, rasterises rows, prepares the texture, then uploads and publishes. Its
 * progress lives in the frame's cloud_shadow, so each call resumes where the last one stopped.
 * Under memory pressure neither task runs and the shadow is placed as disabled.
 */
#include "render/frame_clouds.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/assert.hpp"

#include "render/frame_request.hpp"
#include "render/frame_state.hpp"
#include "render/frame_weather.hpp"
#include "render/lighting.hpp"
#include "render/renderer.hpp"
#include "render/weather/weather_visuals.hpp"
#include "render/weather_budget.hpp"

namespace tovek::render {

namespace {

// The resolution scale the mask is rasterised at.
constexpr float kShadowScale = 1.0f;

// A task that wants memory admits it at once: the dynamic buffers go and no
// cloud work runs until meshing clears the pressure.
void admit(Renderer& r, bool count_event) {
    ChunkRenderer& c = *r.chunks;
    if (count_event) c.admission_events += 1;
    c.admit_dynamic_memory();
    (void)c.shed_dynamic_resources();
}

void keep_error(Renderer& r, const core::Error& e) {
    // The first error of the frame wins; later ones are dropped so they can't hide it.
    if (!r.frame_error) r.frame_error = std::string(e.text());
}

// The direction the shadow falls along: towards the stronger of sun and moon.
Vec3f shadow_light(const sim::WeatherSample& sample) {
    const Lighting l = compute_lighting(sky_light_of(sample));
    // The fourth components are compared as strengths. A stronger moon flips the direction, which
    // treats it as standing opposite the sun; a tie keeps the sun.
    const float sign = l.lunar[3] > l.direction[3] ? -1.0f : 1.0f;
    return {l.direction[0] * sign, l.direction[1] * sign, l.direction[2] * sign};
}

// One step of the shadow. Without a build it starts one, with an unfinished build it adds rows,
// and with a finished build still waiting for its texture it retries only the texture. The window
// is computed on each call, but a running build keeps the window it started with.
void shadow_task(Renderer& r, const CloudView& view, float radius, sim::Duration budget) {
    CloudShadowState& s = r.frame->cloud_shadow;
    FieldTexture& texture = r.cloud_shadow_field;
    ChunkRenderer& chunks = *r.chunks;
    const os::Clock& clock = *r.clock;
    const os::MonotonicTime start = clock.now_monotonic();
    const bool was_ready = s.ready;
    bool installed = false;
    const WeatherVisuals& v = *view.visuals;
    const sim::WeatherSample& sample = *view.sample;
    const auto finish = [&] {
        // Runs on every way out. The flag is only ever raised here, so a change from an earlier
        // call is not lost before the camera group is remade.
        s.camera_group_dirty = s.camera_group_dirty || s.ready != was_ready || installed;
        s.cpu_ms = std::chrono::duration<double, std::milli>(clock.now_monotonic() - start).count();
    };
    const auto give_up = [&] {
        (void)s.release(texture, chunks.dynamic_tally);
        finish();
        admit(r, true);
    };

    const auto window = cloud_shadow_window(v, view.eye, shadow_light(sample), radius);
    // Having no window is not a failure: the shadow is released, but no memory pressure is
    // admitted.
    if (!window) {
        (void)s.release(texture, chunks.dynamic_tally);
        finish();
        return;
    }
    if (!s.build) {
        const ShadowFit fit = shadow_fit(*window, r.device.limits().max_texture_dimension_2d, kShadowScale);
        if (!s.mask) {
            s.mask = try_cloud_shadow_field(fit);
            if (!s.mask) return give_up();
        } else if (!fit_window(*s.mask, fit, kShadowScale == s.last_parameter)) {
            return give_up();
        }
        // Stored only after fit_window has compared the scale with the previous one; set earlier,
        // the two would always match.
        s.last_parameter = kShadowScale;
        // The rows of later calls are built from this snapshot and not from the newer weather
        // sample, so one mask doesn't mix several moments.
        s.build = cloud_shadow_snapshot(v, sample, *window);
        if (!s.build) return give_up();
        CloudShadowMapping m;
        m.origin = {window->min[0], window->min[2]};
        m.far = {window->max[0], window->max[2]};
        m.floor_y = window->min[1];
        m.strength = window->darkening;
        m.plane_height = window->plane_height;
        m.drift = sample.cloud_offset;
        // Held as pending because the texture still carries the previous mask, which must keep its
        // own mapping until the new texels are staged.
        s.pending = m;
    }
    TOVEK_ASSERT(s.mask.has_value(), "shadow field");
    TOVEK_ASSERT(s.build.has_value(), "shadow build");

    if (!s.build->done) {
        // Time already spent on fitting and the snapshot comes off the budget, stopping at zero.
        const sim::Duration left = sim::saturating_sub(budget, between(start, clock.now_monotonic()));
        const std::uint64_t units = sim::units_within_budget(s.carry, sim::seconds_to_duration_min1(s.row_cost), left,
                                                             std::numeric_limits<std::uint64_t>::max());
        const os::MonotonicTime t = clock.now_monotonic();
        const std::uint64_t built = build_cloud_shadow(*s.build, v, *s.mask, units, left, clock);
        // Feeds the measured cost per row back into the next estimate: 4 rows in 2 ms count as
        // 0.0005 s each. No rows means no sample and no division by zero.
        if (built > 0) s.row_cost.observe(between(t, clock.now_monotonic()).as_seconds() / double(built));
        if (!s.build->done) return finish();
    }

    auto prepared = texture.prepare(r.device, {s.mask->width, s.mask->height}, chunks.dynamic_tally, *r.clock);
    if (!prepared) {
        keep_error(r, prepared.error());
        return finish();
    }
    // Read before the upload, so that a failed upload still marks the camera group for a texture
    // that was replaced.
    installed = texture.changed();
    if (prepared->ready) {
        if (auto staged = texture.stage_texels1(r.queue, s.mask->bytes); !staged) {
            keep_error(r, staged.error());
            return finish();
        }
        s.ready = true;
        s.published = s.pending;
        // Dropping the build lets the next call start a fresh mask. If the texture is neither
        // ready nor out of memory, the finished build stays and is tried again.
        s.build.reset();
        return finish();
    }
    if (prepared->out_of_memory) return give_up();
    finish();
}

void instance_task(Renderer& r, const CloudView& view, float radius, sim::Duration budget) {
    ChunkRenderer& chunks = *r.chunks;
    DeckFrame d;
    d.visuals = view.visuals;
    d.sample = view.sample;
    d.eye = view.eye;
    d.radius = radius;
    d.fov_degrees = view.fov_degrees;
    // Held to at least 1, so the deck never gets a target height of zero.
    d.target_height = std::max<std::uint32_t>(r.targets.current_size().height, 1);
    d.buffer_limit = r.device.limits().max_buffer_size;
    d.budget = budget;
    d.models = r.atlas.pixels;
    auto report = r.frame->deck.update(r.device, r.queue, d, chunks.dynamic_tally, *r.clock, r.report);
    if (!report) {
        keep_error(r, report.error());
        return;
    }
    if (report->out_of_memory) admit(r, false);
}

}  // namespace

void update_clouds(Renderer& r, const CloudView& view, CloudTask task, sim::Duration budget) {
    if (r.chunks->memory_pressure || r.surface_config.width == 0 || r.surface_config.height == 0) return;
    // Both tasks dereference these pointers without a check of their own.
    if (budget == sim::Duration{} || !view.visuals || !view.sample) return;
    const float radius = r.chunks->coverage_radius(view.eye, view.view_distance);
    if (task == CloudTask::Deck) {
        instance_task(r, view, radius, budget);
    } else {
        shadow_task(r, view, radius, budget);
    }
}

void place_cloud_values(const Renderer& r, const FrameRequest& request, const FrameFlags& flags,
                        CameraInputs& camera) {
    const bool enabled = !flags.sky_off && !r.chunks->memory_pressure;
    std::array<core::i128, 2> drift{};
    if (request.weather) drift = {request.weather->cloud_x, request.weather->cloud_z};
    const auto shadow = update_view(r.frame->cloud_shadow, request.eye.cell, enabled, drift);
    camera.cloud_shadow = shadow[0];
    camera.cloud_origin = shadow[1];
    const CloudDeck& deck = r.frame->deck;
    camera.cloud_frame = cloud_frame_origin(deck, request.eye.cell);
    // The anchors are the drift the published rows were written at. build_camera_uniform subtracts
    // them from the current cloud position to move the deck between rebuilds.
    if (deck.published()) {
        camera.cloud_anchor_x = deck.published()->drift[0];
        camera.cloud_anchor_z = deck.published()->drift[1];
    }
}

// FrameState::shed leaves the shadow alone, so its memory has to be given back separately.
std::uint64_t release_cloud_shadow(Renderer& r) {
    return r.frame->cloud_shadow.release(r.cloud_shadow_field, r.chunks->dynamic_tally);
}

}  // namespace tovek::render
