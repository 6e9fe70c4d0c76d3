#include "render/frame_weather.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/numeric.hpp"
#include "core/printed_form.hpp"
#include "render/chunk_renderer.hpp"
#include "render/frame_request.hpp"
#include "render/frame_state.hpp"
#include "render/renderer.hpp"
#include "render/weather/cloud_deck.hpp"
#include "render/weather/funnel_selection.hpp"
#include "render/weather/storm_cells.hpp"
#include "render/weather/storm_selection.hpp"
#include "render/weather/weather_visuals.hpp"
#include "sim/fog_ground.hpp"
#include "sim/weather_state.hpp"

namespace tovek::render {

namespace {

sim::Duration duration_of(const sim::CostEstimate& e) { return sim::seconds_to_duration_min1(e); }

GeometrySize geometry_size(const TornadoGeometrySize& s) { return {s.vertices, s.indices, s.puffs}; }

// The smallest funnel must fit one buffer and one draw.
bool fits_device(const GeometrySize& s, std::uint64_t buffer_limit) {
    constexpr std::uint64_t kDrawRange = std::uint64_t{1} << 32;
    return s.vertices < kDrawRange && s.indices < kDrawRange && s.vertices <= buffer_limit / 16 &&
           s.indices <= buffer_limit / 4;
}

// The frustum's far plane, in the order the frame's planes come in.
constexpr std::size_t kFarPlane = 4;

std::uint64_t whole_us(sim::Duration d) { return static_cast<std::uint64_t>(d.total_nanos() / 1000); }

}  // namespace

WeatherDemand weather_demand(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models,
                             std::optional<std::span<const std::uint32_t>> funnels,
                             std::optional<std::span<const std::uint32_t>> storms) {
    WeatherDemand demand;
    if (funnels) {
        demand.tornado = [&v, models, f = *funnels](double d) {
            return geometry_size(tornado_geometry_size(v, f, models, d));
        };
    } else {
        demand.tornado = [&v, models](double d) { return geometry_size(tornado_geometry_size(v, models, d)); };
    }
    demand.rain_wanted = v.drops.size();
    if (storms)
        demand.storm_cells = [&v, s = *storms](double d) { return storm_cell_count(v, s, d); };
    else
        demand.storm_cells = [&v](double d) { return storm_cell_count(v, d); };
    demand.cloud_reduction = std::clamp(double(v.rain_reduction), 0.0, 1.0);
    return demand;
}

sim::Duration plan_local_storms(Renderer& r, const WeatherVisuals& visuals, std::span<const mesh::ChunkMesh> models,
                                sim::Duration offered) {
    FrameWeatherState& w = r.frame->weather;
    // Each consumer's plan works from the time its own phase measured per
    // unit: per storm cell built, per drop looked at, per tornado work unit.
    w.plan.cloud_cost = w.storms.cell_cost();
    w.plan.rain_cost = w.rain.drop_cost;
    w.plan.tornado_cost = w.detail.unit_cost;
    // The plan comes before the frame's view is known: it sizes every
    // tornado while their smallest funnels are within the frame's bound
    // (every one is then built when seen), else the funnels the last frame
    // built.
    const bool all = tornado_geometry_size(visuals, models, 0.0).units() <= kFunnelMinimumUnits;
    const auto funnels = all ? std::nullopt : std::optional<std::span<const std::uint32_t>>(w.funnels);
    // Likewise every tornado's storm cells while their envelopes are within
    // the frame's bound, else those the last frame built.
    const bool all_storms = storm_cell_count(visuals, 0.0) <= kStormEnvelopeCells;
    const auto storms = all_storms ? std::nullopt : std::optional<std::span<const std::uint32_t>>(w.storm_tornadoes);
    w.plan.update(weather_demand(visuals, models, funnels, storms), offered, r.device.limits().max_buffer_size,
                  r.clock->now_monotonic());
    w.planned = true;
    return w.plan.reserved;
}

core::Result<WeatherPhaseReport> run_weather_phases(Renderer& r, const FrameRequest& request, const FrameFlags& flags,
                                                    const ViewFrustumPlanes& planes,
                                                    std::span<const mesh::ChunkMesh> models,
                                                    bool earlier_uploads_want_memory) {
    FrameState& f = *r.frame;
    ChunkRenderer& chunks = *r.chunks;
    FrameWeatherState& w = f.weather;
    const os::Clock& clock = *r.clock;
    WeatherPhaseReport report;
    w.tornado.vertices.clear();
    w.tornado.indices.clear();

    const WeatherVisuals* v = request.weather_sample ? request.weather_visuals : nullptr;
    const bool shown = v && flags.weather_on && flags.scene_visible && !flags.overview;
    const std::uint64_t buffer_limit = r.device.limits().max_buffer_size;

    // The window.
    const os::MonotonicTime start = clock.now_monotonic();
    w.funnels.clear();
    w.storm_tornadoes.clear();
    if (shown) {
        // The funnels are drawn beyond the far plane too (their depth
        // pinned there), so only the sides and the near plane leave them out.
        ViewFrustum frustum;
        frustum.planes = planes;
        frustum.planes[kFarPlane] = {0.0f, 0.0f, 0.0f, 1.0f};
        select_funnels(*v, models, request.eye, frustum, kFunnelMinimumUnits, w.funnels);
        // The storm cells keep their true depth, yet are left out only by
        // the same sides and near plane: what the far plane would cut is
        // not worth a second frustum.
        select_storms(*v, models, request.eye, frustum, kStormEnvelopeCells, w.storm_tornadoes);
    }
    const std::span<const std::uint32_t> storm_tornadoes(w.storm_tornadoes);
    const WeatherDemand demand =
        shown ? weather_demand(*v, models, std::span<const std::uint32_t>(w.funnels), storm_tornadoes) : WeatherDemand{};
    // The plan was made in the frame's world preparation; a frame without
    // one offers the weather nothing beyond its minimum.
    if (!w.planned) w.plan.update(WeatherDemand{}, {}, buffer_limit, start);
    w.planned = false;
    const GeometrySize smallest = demand.tornado ? demand.tornado(0.0) : GeometrySize{};
    const sim::Duration tornado_minimum = w.detail.predict(smallest);
    const sim::Duration storm_minimum = w.storms.storm_minimum_cost(shown ? storm_cell_count(*v, storm_tornadoes, 0.0) : 0);
    const sim::Duration required =
        std::max(sim::saturating_add(tornado_minimum, storm_minimum), duration_of(f.required_cost));
    const sim::Duration tail = duration_of(f.frame_tail_cost);
    const os::MonotonicTime end =
        weather_deadline(start, request.weather_offered, required, tail, request.weather_deadline);
    const sim::Duration optional = weather_optional_time(start, end, request.weather_offered, {}, required);
    WeatherWindowRecord& rec = w.record;
    rec = {};
    rec.start = start;
    rec.window = between(start, end);
    rec.optional = optional;
    rec.required = required;
    rec.tail = tail;
    f.rain_used = {};
    f.cloud_used = {};

    // The storm clouds over the funnels: the envelope always, the detail
    // cells the plan and the phase's share afford.
    {
        const os::MonotonicTime n = clock.now_monotonic();
        const sim::Duration budget =
            std::min(phase_share(n, end, optional, sim::saturating_add(w.plan.rain_reserved, w.plan.tornado_reserved),
                                 required),
                     w.plan.cloud_reserved);
        StormFrame storm;
        storm.visuals = shown ? v : nullptr;
        storm.sample = request.weather_sample;
        storm.frame_fraction = request.tick_fraction;
        storm.reference = request.eye.cell;
        storm.budget = budget;
        storm.reduction = v ? double(v->rain_reduction) : 0.0;
        storm.buffer_limit = buffer_limit;
        storm.models = models;
        storm.tornadoes = storm_tornadoes;
        // The plan counts the cells beyond the envelope already.
        w.storms.extra_cap = w.plan.cloud_planned;
        TOVEK_TRY(report.storms, w.storms.update(r.device, r.queue, storm, chunks.dynamic_tally, clock, r.report));
        f.cloud_used = between(n, clock.now_monotonic());
        w.plan.cloud_previous = w.storms.last_built();
    }

    // Rain and splashes.
    {
        // The clouds' own time came out of the optional time, not out of
        // the required work still ahead.
        const os::MonotonicTime n = clock.now_monotonic();
        const sim::Duration elapsed = sim::saturating_sub(between(start, n), f.cloud_used);
        const sim::Duration left = sim::saturating_sub(required, elapsed);
        const sim::Duration budget =
            std::min(phase_share(n, end, sim::saturating_sub(optional, f.cloud_used), w.plan.tornado_reserved,
                                 std::min(left, tornado_minimum)),
                     w.plan.rain_reserved);
        std::uint64_t visible = 0;
        sim::Duration drops_time{};
        if (shown && !chunks.memory_pressure) {
            w.rain.drop_cap = w.plan.rain_planned;
            w.rain.drop_limit = double(v->drops.size());
            const RainAdmission admitted = w.rain.admit(budget);
            ViewFrustum frustum;
            frustum.planes = planes;
            const os::MonotonicTime drops_from = clock.now_monotonic();
            const RainRowCount count = v->rain_instances(request.eye, request.tick_fraction, frustum, budget, clock,
                                                         {admitted.admitted, admitted.drawable}, f.rain);
            drops_time = between(drops_from, clock.now_monotonic());
            rec.rain_visited = count.considered;
            rec.rain_visible = count.visible;
            visible = count.visible;
        }
        TOVEK_TRY(report.rain, f.rain.prepare(r.device, r.queue, models, chunks.dynamic_tally, clock, r.report));
        f.rain_used = between(n, clock.now_monotonic());
        // The time goes to every drop looked at, and the admission counts
        // drops looked at: the cost is learned per drop looked at. Learned
        // per drop drawn, an oldest drop out of view would leave the rain
        // without an estimate, and so at one drop, for good. The upload is
        // paid once a frame however many drops it carries: shared out over
        // the drops it would make a thin rain look dear per drop and keep
        // it thin (a few drops costing as much each as hundreds did), so
        // the estimate learns from the drops' own time; the rain's used
        // time still counts the upload.
        w.rain.record(drops_time, rec.rain_visited, std::min<std::uint64_t>(visible, f.rain.row_count()));
        // Growth is limited against what was asked last frame; the windowed
        // minimum already holds what is drawn back for a second. Limiting
        // against the rows drawn (at most that held value) would grow the
        // rain by a factor of two a second, not a frame.
        w.plan.rain_previous = w.plan.rain_raw;
    }

    // Sun and moon.
    if (shown && !chunks.memory_pressure) v->daylight_instances(*request.weather_sample, request.eye, f.celestial);

    // Tornado funnels and lightning.
    bool tornado_built = true;
    std::pair<GeometrySize, GeometrySize> tornado_sizes{};  // planned, smallest
    sim::Duration tornado_build_time{};
    if (shown) {
        const os::MonotonicTime n3 = clock.now_monotonic();
        if (!fits_device(smallest, buffer_limit)) return core::fail(core::other_error(kTornadoModelsRangeText));
        const GeometrySize full = demand.tornado(1.0);
        const sim::Duration used = WeatherUse{f.cloud_used, f.tornado_used, f.rain_used}.total();
        const sim::Duration elapsed = sim::saturating_sub(between(start, n3), used);
        const sim::Duration budget =
            std::min(phase_share(n3, end, sim::saturating_sub(optional, used), {},
                                 std::min(sim::saturating_sub(required, elapsed), tornado_minimum)),
                     w.plan.tornado_reserved);
        w.detail.detail_cap = std::max(w.plan.tornado_planned, 0.0);
        const double density = w.detail.choose_detail(smallest, full, buffer_limit, budget);
        const GeometrySize planned = demand.tornado(density);
        if (!fits_device(planned, buffer_limit)) return core::fail(core::other_error(kTornadoGeometryRangeText));
        tornado_built = static_cast<bool>(
            build_tornado_geometry(*v, w.funnels, w.tornado, models, *request.weather_sample, request.eye.cell, density));
        const sim::Duration build_time = between(n3, clock.now_monotonic());
        tornado_sizes = {planned, smallest};
        tornado_build_time = build_time;
        f.tornado_used = sim::saturating_add(f.tornado_used, build_time);
        rec.tornado_density = density;
        // Work units, as the plan compares them with the smallest geometry's.
        w.plan.tornado_previous = planned.units();

        const float pixel = 2.0f * std::tan(request.fov_degrees * 3.14159265f / 360.0f) /
                            float(std::max<std::uint32_t>(r.surface_config.height, 1));
        v->lightning_instances(request.tick_fraction, request.eye, pixel, f.lightning);
    }

    // The funnels' triangles, every frame (none without weather: the slot
    // is emptied).
    {
        const os::MonotonicTime n5 = clock.now_monotonic();
        const std::array<float, 3> eye{request.eye.offset[0], request.eye.offset[1], request.eye.offset[2]};
        TOVEK_TRY(report.tornado, upload_tornado_model(r, tornado_built, eye));
        const sim::Duration upload_time = between(n5, clock.now_monotonic());
        f.tornado_used = sim::saturating_add(f.tornado_used, upload_time);
        if (tornado_built)
            w.detail.record(sim::saturating_add(tornado_build_time, upload_time), tornado_sizes.first,
                            tornado_sizes.second);
    }

    // The required part of the weather work teaches its estimate.
    rec.tail_start = clock.now_monotonic();
    const sim::Duration weather_used = WeatherUse{f.cloud_used, f.tornado_used, f.rain_used}.total();
    rec.required_used = sim::saturating_sub(between(start, rec.tail_start), weather_used);
    f.required_cost.observe(rec.required_used.as_seconds());

    // Funnels larger than the smallest while the frame's uploads so far did
    // not fit in memory: the next frames ask for half the detail (until
    // meshing lifts the pressure), and this frame's copy goes back.
    const bool wants_memory = earlier_uploads_want_memory || report.storms.out_of_memory ||
                              report.rain.out_of_memory || report.tornado.out_of_memory;
    if (wants_memory && tornado_sizes.first.units() > tornado_sizes.second.units()) {
        w.plan.tornado_cap = 0.5 * rec.tornado_density;
        report.tornado.freed = core::saturating_add(report.tornado.freed, w.tornado_model.release(chunks.dynamic_tally));
        report.tornado.ready = false;
        w.tornado = {};
        mesh::release_weather_order(w.tornado_order);
    } else if (tornado_sizes.first.units() == 0.0) {
        w.tornado = {};
    }

    TOVEK_TRY(report.lightning, f.lightning.prepare(r.device, r.queue, models, chunks.dynamic_tally, clock, r.report));
    TOVEK_TRY(report.celestial, f.celestial.prepare(r.device, r.queue, models, chunks.dynamic_tally, clock, r.report));
    return report;
}

core::Result<PrepareReport> upload_tornado_model(Renderer& r, bool& built, const std::array<float, 3>& eye) {
    FrameState& f = *r.frame;
    FrameWeatherState& w = f.weather;
    if (built && !mesh::sort_weather_triangles(w.tornado_order, w.tornado.vertices, w.tornado.indices, eye)) built = false;
    if (!built) {
        w.tornado = {};
        mesh::release_weather_order(w.tornado_order);
        PrepareReport wanting;
        wanting.out_of_memory = true;
        return wanting;
    }
    mesh::ChunkMesh& m = w.tornado_upload;
    m.vertices.swap(w.tornado.vertices);
    m.indices.swap(w.tornado.indices);
    auto prepared = w.tornado_model.prepare(r.device, r.queue, m, {"tornado model", false}, r.chunks->dynamic_tally,
                                            *r.clock, r.report);
    m.vertices.swap(w.tornado.vertices);
    m.indices.swap(w.tornado.indices);
    return prepared;
}

void place_weather_light(FrameRequest& request) {
    if (!request.weather || !request.weather_visuals) return;
    const WeatherVisuals& v = *request.weather_visuals;
    FrameWeather& w = *request.weather;
    w.flash = v.lightning_flash(request.tick_fraction);
    const auto glow = cloud_glow(v, request.tick_fraction, request.eye.cell);
    w.cloud_glow_origin = glow[0];
    w.cloud_glow_radius = glow[1];
    w.haze_height = v.haze_height();
}

FrameWeather frame_weather_of(const sim::WeatherSample& s, const WeatherVisuals& visuals, const world::Position& eye,
                              float clock) {
    FrameWeather w;
    w.sky = s.sky;
    w.horizon = s.horizon;
    w.light = s.light;
    w.second = s.storm;
    w.fog_start = s.fog_start;
    w.fog_end = s.fog_end;
    w.clock = clock;
    w.cloud_x = s.cloud_offset[0];
    w.cloud_z = s.cloud_offset[1];
    const Vec3f wind = visuals.wind_at(s, eye);
    w.wind = {wind[0], wind[1], wind[2], 0.0f};
    // Fog whose waves have no finite phase at the eye (never for validated
    // fog) is left out rather than drawn wrong.
    if (s.ground_fog_present) {
        if (const auto fog = sim::rebase_ground_fog(s.ground_fog, eye.cell)) {
            w.fog_bands = true;
            w.ground_fog = {fog->height, fog->falloff, fog->density, fog->contrast};
            for (std::size_t i = 0; i < 2; ++i)
                w.fog_waves[i] = {fog->waves[i].kx, fog->waves[i].kz, fog->waves[i].phase, 0.0f};
        }
    }
    w.sky_light = sky_light_of(s);
    return w;
}

SkyLightInput sky_light_of(const sim::WeatherSample& s) {
    SkyLightInput light;
    light.presence = 0;
    light.daylight_present = s.daylight_present;
    if (s.daylight_present) {
        light.sun_direction = s.daylight.sun;
        light.sun_strength = s.daylight.sun_fade;
        light.moon_strength = s.daylight.moon_fade;
    }
    light.dimming = s.storm > 0.0f ? std::min(s.storm, 1.0f) : 0.0f;  // NaN: none
    return light;
}

std::string coverage_drop_line(float demand, float supported, bool world_visible, const world::Position& eye,
                               const ChunkReadiness& readiness) {
    std::ostringstream o;
    o << "coverage_drop demand=" << core::printed(demand) << " supported=" << core::printed(supported)
      << " world_visible=" << (world_visible ? "true" : "false") << " eye=" << world::to_string(eye) << " "
      << readiness_summary(readiness) << "\n";
    return o.str();
}

sim::Duration WeatherUse::total() const noexcept { return sim::saturating_add(sim::saturating_add(cloud, tornado), rain); }

void finish_weather_frame(Renderer& r, sim::Duration weather_budget) {
    FrameState& f = *r.frame;
    FrameWeatherState& w = f.weather;
    const sim::Duration tail_used =
        sim::saturating_sub(between(w.record.tail_start, r.clock->now_monotonic()), f.frame_wait);
    f.frame_tail_cost.observe(tail_used.as_seconds());
    if (!f.trace_frames) return;
    const std::string line = renderer_trace_line(w, {f.cloud_used, f.tornado_used, f.rain_used}, f.drawn_triangles,
                                                 f.rain.row_count(), weather_budget, tail_used);
    std::fputs(line.c_str(), stderr);
}

std::string renderer_trace_line(const FrameWeatherState& w, const WeatherUse& used, std::uint64_t triangles,
                                std::uint64_t rain_instances, sim::Duration weather_budget, sim::Duration tail_used) {
    const WeatherPlan& p = w.plan;
    const WeatherWindowRecord& r = w.record;
    auto stage = [&](FrameMark a, FrameMark b) {
        return whole_us(between(w.marks[std::size_t(a)], w.marks[std::size_t(b)]));
    };
    const std::string density = core::fixed_decimals(r.tornado_density, 3);
    const std::string t_raw = core::fixed_decimals(p.tornado_raw, 3);
    const std::string t_planned = core::fixed_decimals(p.tornado_planned, 3);
    std::ostringstream o;
    o << "renderer_trace prepare_us=" << stage(FrameMark::Start, FrameMark::AcquireStart)
      << " acquire_us=" << stage(FrameMark::AcquireStart, FrameMark::AcquireEnd)
      << " encode_us=" << stage(FrameMark::AcquireEnd, FrameMark::Encoded)
      << " submit_us=" << stage(FrameMark::Encoded, FrameMark::Submitted)
      << " present_us=" << stage(FrameMark::Submitted, FrameMark::Presented) << " triangles=" << triangles
      << " tornado_density=" << density << " rain_instances=" << rain_instances
      << " weather_offered_us=" << whole_us(p.offered) << " weather_reserved_us=" << whole_us(p.reserved)
      << " weather_budget_us=" << whole_us(weather_budget) << " weather_window_us=" << whole_us(r.window)
      << " weather_optional_funded_us=" << whole_us(r.optional)
      << " weather_required_estimate_us=" << whole_us(r.required)
      << " weather_required_used_us=" << whole_us(r.required_used)
      << " weather_tail_estimate_us=" << whole_us(r.tail) << " weather_tail_used_us=" << whole_us(tail_used)
      << " weather_used_us=" << whole_us(used.total()) << " cloud_offered_us=" << whole_us(p.cloud_offered)
      << " cloud_raw=" << p.cloud_raw << " cloud_planned=" << p.cloud_planned
      << " cloud_reserved_us=" << whole_us(p.cloud_reserved) << " cloud_used_us=" << whole_us(used.cloud)
      << " tornado_offered_us=" << whole_us(p.tornado_offered) << " tornado_raw=" << t_raw
      << " tornado_planned=" << t_planned << " tornado_reserved_us=" << whole_us(p.tornado_reserved)
      << " tornado_used_us=" << whole_us(used.tornado) << " rain_offered_us=" << whole_us(p.rain_offered)
      << " rain_raw=" << p.rain_raw << " rain_planned=" << p.rain_planned
      << " rain_reserved_us=" << whole_us(p.rain_reserved) << " rain_used_us=" << whole_us(used.rain)
      << " rain_visited=" << r.rain_visited << " rain_visible=" << r.rain_visible << "\n";
    return o.str();
}

}  // namespace tovek::render
