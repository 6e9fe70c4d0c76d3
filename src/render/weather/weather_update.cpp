// The per-step weather update: sky and wind at the eye, the shelter of the
// eye, ambience gains, the strike's age, and the rain drops stepped, kept and
// spawned under a time budget. Rain that cannot be simulated in time is
// dropped, never frozen.

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "render/weather/weather_visuals.hpp"
#include "sim/shelter_queries.hpp"
#include "sim/wave_regional.hpp"
#include "sim/weather_hash.hpp"
#include "sim/weather_sample.hpp"
#include "world/surface_search_height.hpp"
#include "world/world.hpp"
#include "world/world_ray_query.hpp"
#include "world/world_water_query.hpp"

namespace tovek::render {

namespace {

using V3 = std::array<float, 3>;

// The step is fixed: each update advances ages and drops by a sixtieth of a second, whatever the
// clock says. The clock serves the budget alone.
constexpr float kStep = 1.0f / 60.0f;

struct Factors {
    float rain = 1.0f;
    float wind = 1.0f;
};

// Pulls the regional wave towards 1 by the contrast: a wave of 0.4 at contrast 0.5 gives 0.7, and
// contrast 0 gives 1 everywhere. With no regional weather or no wave value both factors are 1,
// leaving rain and wind unscaled.
Factors regional_factors(const sim::WeatherSample& sample, const world::Position& p, const world::WorldBounds& bounds) {
    if (!sample.regional_present) return {};
    const auto w = sim::regional_wave({sample.regional, sample.seed, sample.cloud_span}, p, bounds, sample.cloud_offset);
    if (!w) return {};
    return {1.0f - (1.0f - *w) * sample.regional.contrast, 1.0f - (1.0f - *w) * sample.regional.wind_contrast};
}

// The time since the start and what a budgeted loop may still do.
class BudgetClock {
public:
    // The start is read here once, so all loops run through the same object share one budget. The
    // clock is held by reference and must outlive it.
    BudgetClock(const os::Clock& clock, sim::Duration budget) : clock_(clock), start_(clock.now_monotonic()), budget_(budget) {}

    sim::Duration elapsed() const {
        const os::MonotonicTime now = clock_.now_monotonic();
        // A clock reading not past the start counts as no time, which avoids converting a negative
        // difference to an unsigned one.
        return now > start_ ? sim::Duration::from_nanos(core::u128((now - start_).count())) : sim::Duration{};
    }
    sim::Duration left() const {
        const sim::Duration e = elapsed();
        return sim::saturating_sub(budget_, e);
    }

    // Runs up to `limit` items under the estimate; returns how many ran.
    // One clock reading per item: the end of one item is the start of the next.
    template <class Item>
    std::uint64_t run(sim::BudgetCarry& carry, sim::CostEstimate& estimate, std::uint64_t limit, Item&& item) {
        // The cost is fixed for the whole run; what the items really take is fed to the estimate
        // and shows from the next run on.
        const sim::Duration cost = sim::seconds_to_duration_min1(estimate);
        const std::uint64_t n = sim::units_within_budget(carry, cost, left(), limit);
        std::uint64_t done = 0;
        os::MonotonicTime last = clock_.now_monotonic();
        for (; done < n; ++done) {
            const sim::Duration e = last > start_ ? sim::Duration::from_nanos(core::u128((last - start_).count()))
                                                  : sim::Duration{};
            // Time is measured from the construction of the clock, not from the start of this run,
            // so earlier work can leave nothing for these items.
            if (e >= budget_) break;
            // The first item is exempt, so one whose estimate exceeds the time left can still run
            // and correct that estimate. Later ones start only if they should also finish: with a
            // budget of 2 ms and a cost of 0.1 ms, none starts after 1.9 ms.
            if (done > 0 && sim::saturating_add(e, cost) > budget_) break;
            item(done);
            const os::MonotonicTime now = clock_.now_monotonic();
            estimate.observe(now > last ? std::chrono::duration<double>(now - last).count() : 0.0);
            last = now;
        }
        return done;
    }

private:
    const os::Clock& clock_;
    os::MonotonicTime start_;
    sim::Duration budget_;
};

float length3(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Regional contrast scales the ambient wind only; tornado pulls are added at full size. Until
// world_bounds is set the ambient part is missing and only the pulls remain.
Vec3f WeatherVisuals::wind_at(const sim::WeatherSample& sample, const world::Position& position) const noexcept {
    Vec3f out{};
    if (world_bounds) {
        const float k = regional_factors(sample, position, *world_bounds).wind;
        out = {sample.wind[0] * k, sample.wind[1] * k, sample.wind[2] * k};
    }
    for (const sim::TornadoSample& t : tornadoes) {
        const auto pull = sim::tornado_influence(t, position);
        for (int i = 0; i < 3; ++i) out[i] += pull[i];
    }
    return out;
}

std::vector<TornadoGroundColour> tornado_ground_colours(const world::World& world,
                                                        std::span<const sim::TornadoSample> tornadoes) {
    std::vector<TornadoGroundColour> out;
    out.reserve(tornadoes.size());
    for (const sim::TornadoSample& t : tornadoes) {
        TornadoGroundColour c;
        // The entry is pushed before any test, so the result stays parallel to the tornadoes, and
        // each `continue` below leaves it as not found.
        out.push_back(c);
        const auto surface = world::surface_height_at(world, t.base.cell[0], t.base.cell[2]);
        if (!surface) continue;
        const world::Position top{{t.base.cell[0], surface->cell[1], t.base.cell[2]}, {t.base.offset[0], 0.0f, t.base.offset[2]}};
        // From the bottom of the surface cell, 1.1 reaches just into the cell above. If that point
        // is submerged the ground lies under water and raises no dust.
        const auto raised = top.translate({0.0, 1.1, 0.0});
        if (!raised || world.submerging_region(*raised)) continue;
        const world::WorldBounds& b = world.bounds;
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && surface->cell[i] >= b.min[i] && surface->cell[i] < b.max[i];
        if (!inside) continue;
        const auto voxel = world.voxel_at(surface->cell);
        if (!voxel || voxel->value == 0) continue;
        out.back().found = true;
        // Colour bytes are unpacked from the lowest up: 0x204080 gives 128, 64 and 32 over 255.
        out.back().colour = {float(voxel->value & 0xFFu) / 255.0f, float((voxel->value >> 8) & 0xFFu) / 255.0f,
                             float((voxel->value >> 16) & 0xFFu) / 255.0f};
    }
    return out;
}

void WeatherVisuals::update(const world::World& world, const world::Position& eye, const Vec3f& forward,
                            const sim::WeatherSample& sample, std::uint32_t tick, sim::Duration budget,
                            const os::Clock& clock) {
    // Started before any other work, so the shelter and audio probes use up budget that the drops
    // then lack.
    BudgetClock timer(clock, budget);
    if (!presentation) return;
    const WeatherPresentation& pres = *presentation;
    const defs::Weather& weather = pres.weather;
    // Must precede the first wind_at call below, which reads the bounds from this member.
    world_bounds = world.bounds;
    const world::WorldBounds& bounds = *world_bounds;
    const bool fronts = pres.fronts();
    const float span = pres.front_span();

    rain_at_eye = sim::local_conditions_at(sample, eye, bounds, fronts, span).rain *
                  regional_factors(sample, eye, bounds).rain;
    const V3 wind = wind_at(sample, eye);
    tornado_ground_colours = render::tornado_ground_colours(world, tornadoes);

    if (strike) {
        strike->age += kStep;
        // A strike lasts about 36 steps.
        if (strike->age >= 0.6f) strike.reset();
    }

    // The fallback speed matters even without rain, because the shelter probes below still need a
    // direction of fall.
    const float fall_speed = weather.rain ? weather.rain->speed : 24.0f;
    const V3 fall{wind[0], wind[1] - fall_speed, wind[2]};

    // Probing is costly, so it runs every sixth tick, and at once while no result exists yet.
    if (tick % 6 == 0 || !shelter_ready) {
        static constexpr double kProbe[5][2] = {{0.0, 0.0}, {0.35, 0.0}, {-0.35, 0.0}, {0.0, 0.35}, {0.0, -0.35}};
        int open = 0;
        for (const auto& o : kProbe) {
            const auto p = eye.translate({o[0], 0.0, o[1]});
            // Columns are tested along the slanted fall, so wind can drive rain in under an edge.
            // A probe point that cannot be formed counts as covered; with 2 of 5 open the shelter
            // is 0.6.
            if (p && sim::column_sky_exposure(world, *p, fall)) open += 1;
        }
        rain_shelter = 1.0f - float(open) / 5.0f;
        probe_work += 5;
        if (weather.audio) {
            const sim::RainShelter exposure =
                sim::rain_shelter_probe(world, eye, wind, fall, weather.audio->shelter_distance);
            // Stored as shelter, the reverse of exposure: 0 is open. Element 0 damps the wind gain
            // and element 1 the rain gains.
            shelter_target = {1.0f - exposure.enclosure, 1.0f - exposure.sky};
            probe_work += exposure.queries;
            probe_work += update_rain_audio(pres.rain_binding, world, eye, fall,
                                            weather.audio->shelter_distance, {&sample, fronts, span},
                                            rain_audio_targets);
        }
        // The first result is taken over whole, so that sound does not fade in from an arbitrary
        // starting shelter.
        if (!shelter_ready) {
            shelter = shelter_target;
            shelter_ready = true;
        }
    }

    if (weather.audio) {
        const defs::Audio& a = *weather.audio;
        // The share of the remaining gap closed per step: a response of 0.5 seconds gives 1 −
        // exp(−1/30), about 0.033. This smooths the jumps between the probes, which come only
        // every sixth tick.
        const float k = 1.0f - std::exp(-kStep / a.response_seconds);
        std::array<float, 2> mix{};
        for (int c = 0; c < 2; ++c) {
            shelter[c] += k * (shelter_target[c] - shelter[c]);
            const float open_c = 1.0f - std::clamp(shelter[c], 0.0f, 1.0f);
            // Full shelter still lets sheltered_gain through: with 0.3 and a shelter of 0.5 the
            // mix is 0.3 + 0.7 × 0.5 = 0.65.
            mix[c] = a.sheltered_gain + (1.0f - a.sheltered_gain) * open_c;
        }
        audio_gains[0] = a.wind_gain * std::clamp(length3(wind) / a.wind_reference, 0.0f, 1.0f) * mix[0];
        audio_gains[1] = rain_at_eye * a.rain_gain * mix[1];
        const float g = weather.rain_audio ? weather.rain_audio->gain : 0.0f;
        const std::size_t n = std::min(rain_audio_targets.size(), rain_audio_gains.size());
        // These gains ease towards their targets with the same k. Without rain audio the factor g
        // is 0, so they fade out instead of stopping short.
        for (std::size_t i = 0; i < n; ++i)
            rain_audio_gains[i] += k * (rain_audio_targets[i] * a.rain_gain * g *
                                            (1.0f - (1.0f - a.sheltered_gain) * shelter[1]) -
                                        rain_audio_gains[i]);
    }

    if (!weather.rain) return;
    const defs::WeatherRain& rain = *weather.rain;
    const float view_distance = sample.fog_end;

    // Stepping, oldest first; drops past the last one stepped are dropped.
    const std::uint64_t stepped = timer.run(step_time_carry, step_cost, drops.size(), [&](std::uint64_t i) {
        RainDrop& d = drops[i];
        d.age += kStep;
        d.previous = d.position;
        if (d.landed) return;
        if (world.closed_cell(d.position.cell) || world.submerging_region(d.position)) {
            // Drops are marked by age and not erased here, because the loop addresses them by
            // index and `stepped` counts from the front of the list.
            d.age = kDeadDropAge;
            return;
        }
        // Wind is sampled anew at the drop, tornado pulls included, so the velocity given at
        // spawning lasts only until the first step.
        V3 v = wind_at(sample, d.position);
        v[1] -= fall_speed;
        d.velocity = v;
        const world::Vec3d m{double(v[0]) * kStep, double(v[1]) * kStep, double(v[2]) * kStep};
        const auto target = d.position.translate(m);
        if (!target) {
            d.age = kDeadDropAge;
            return;
        }
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        std::optional<double> terrain;
        V3 normal{0.0f, 1.0f, 0.0f};
        // A drop that does not move has no direction to cast along, and dividing by its length
        // would give NaN.
        if (len > 0.0) {
            world::RayQueryContext context(world);
            const std::array<float, 3> dir{float(m[0] / len), float(m[1] / len), float(m[2] / len)};
            if (auto hit = world.query_clipped_region(d.position, dir, float(len), bounds, context)) {
                // Turned into a fraction of the step to compare with the water's: a hit at 0.1 on
                // a step of 0.4 is 0.25.
                terrain = double(hit->distance) / len;
                // A hit without a face keeps the upward normal, so the splash has a direction.
                if (hit->face != std::array<std::int32_t, 3>{0, 0, 0})
                    normal = {float(hit->face[0]), float(hit->face[1]), float(hit->face[2])};
            }
        }
        const auto water = world::canonical_water_surface(world, d.position, *target);
        double fraction = 0.0;
        // Whichever surface comes first along the path stops the drop; on a tie it is the terrain.
        if (terrain && (!water || *terrain <= water->fraction)) {
            fraction = *terrain;
        } else if (water) {
            fraction = water->fraction;
            normal = {0.0f, 1.0f, 0.0f};
        } else {
            d.position = *target;
            return;
        }
        // The landing point is lifted 0.012 along the normal, off the surface it hit.
        const auto landing = d.position.translate({m[0] * fraction + normal[0] * 0.012, m[1] * fraction + normal[1] * 0.012,
                                                   m[2] * fraction + normal[2] * 0.012});
        if (!landing) {
            d.age = kDeadDropAge;
            return;
        }
        // Setting both positions alike leaves no motion to draw between them, and the age restarts
        // to time the splash.
        d.position = d.previous = *landing;
        d.normal = normal;
        d.landed = true;
        d.age = 0.0f;
        landed += 1;
    });
    // Cuts off the drops the budget did not reach. New drops are appended and retention keeps the
    // order, so the newest are lost.
    drops.resize(stepped);

    // Retention, keeping order.
    const double keep = std::max(double(view_distance), 2.0 * rain.radius + rain.height);
    std::erase_if(drops, [&](const RainDrop& d) {
        const float limit = d.landed ? rain.splash_seconds + kStep : 3.0f;
        // The negated comparisons here and below also remove drops whose age or distance is NaN.
        if (!(d.age < limit) || d.position.cell[1] < bounds.min[1]) return true;
        const world::Vec3d r = d.position.difference(eye);
        return !(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) < keep);
    });

    // Spawning.
    float level = sample.rain;
    // With a front present, the wetter of its two sides sets the number of tries; the local rain
    // at each candidate then thins them.
    if (fronts && sample.front_present) {
        level = sample.front.from.rain;
        if (sample.front.to.rain > level) level = sample.front.to.rain;
    }
    // The fraction is carried over: 500 drops a second at level 0.5 is 4.17 a step, so 4 now and
    // 0.17 for later. Tries cut by the capacity below are not carried.
    const float expected = rain.drops_per_second * level * kStep * (1.0f - rain_reduction) + spawn_carry;
    std::uint64_t n = core::saturating_cast<std::uint64_t>(std::floor(expected));
    spawn_carry = std::isfinite(expected) ? expected - float(n) : 0.0f;
    const std::uint64_t capacity = drop_capacity();
    n = std::min(n, capacity > drops.size() ? capacity - drops.size() : 0);
    // The level heading of the view. Looking straight up or down leaves it zero, and candidates
    // ahead then fall on the vertical line through the eye.
    float fx = 0.0f, fz = 0.0f;
    {
        const float l = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
        if (l > 0.0f && std::isfinite(l)) {
            fx = forward[0] / l;
            fz = forward[2] / l;
        }
    }
    timer.run(spawn_time_carry, spawn_cost, n, [&](std::uint64_t) {
        // The counter rises for rejected tries too, and steps of 7 keep the draws r(0) to r(5) of
        // successive tries on separate keys.
        const std::uint32_t u = weather.seed + 7u * spawn_counter;
        spawn_counter += 1;
        auto r = [u](std::uint32_t i) { return sim::hash_unit(u + i); };
        // Under cover more tries go ahead of the viewer, where rain can still be seen: a chance of
        // 0.25 in the open and 0.9 under full shelter.
        const bool ahead = rain_shelter * 0.65f + 0.25f > r(3);
        const float dy = (r(1) * 1.5f - 0.5f) * rain.height;
        V3 offset{};
        if (ahead) {
            // Distances run from the rain radius to nine tenths of the view, or stay at the radius
            // when that is larger. With radius 16 and view 60, a draw of 0.5 gives 16 + 38 × 0.5 =
            // 35.
            const float far = 0.9f * view_distance;
            const float reach = rain.radius > far ? rain.radius : far;
            const float dist = rain.radius + (reach - rain.radius) * r(0);
            const float lateral = (r(2) * 2.0f - 1.0f) * dist * 0.7f;
            offset = {fx * dist + fz * lateral, dy, fz * dist - fx * lateral};
        } else {
            offset = {(r(0) * 2.0f - 1.0f) * rain.radius, dy, (r(2) * 2.0f - 1.0f) * rain.radius};
        }
        const auto candidate = eye.translate({double(offset[0]), double(offset[1]), double(offset[2])});
        if (!candidate) return;
        const Factors f = regional_factors(sample, *candidate, bounds);
        const V3 w{sample.wind[0] * f.wind, sample.wind[1] * f.wind, sample.wind[2] * f.wind};
        const float local = sim::local_conditions_at(sample, *candidate, bounds, fronts, span).rain * f.rain;
        // Keeps a candidate with probability local / level: 0.2 against 0.8 passes one in four,
        // and a dry spot passes none.
        if (!(r(5) * level < local)) return;
        if (ahead) {
            probe_work += 1;
            const float reach = length3(offset);
            if (!(reach < view_distance)) return;
            const std::array<float, 3> dir{offset[0] / reach, offset[1] / reach, offset[2] / reach};
            // A candidate ahead must be in plain sight of the eye, so none is spent behind
            // terrain.
            if (world.cast_ray_hit(eye, dir, reach).state != world::RayCast::kNoHit) return;
        }
        probe_work += 1;
        // Only the regional wind is used, without tornado pulls; it serves the sky test and the
        // first velocity.
        const V3 drop_fall{w[0], w[1] - fall_speed, w[2]};
        if (candidate->cell[1] < bounds.min[1] || world.submerging_region(*candidate) ||
            !sim::column_sky_exposure(world, *candidate, drop_fall)) {
            rejected += 1;
            return;
        }
        drops.push_back({*candidate, *candidate, drop_fall, {0.0f, 1.0f, 0.0f}, 0.0f, false});
        spawned += 1;
        if (ahead) spawned_ahead += 1;
    });
}

}  // namespace tovek::render
