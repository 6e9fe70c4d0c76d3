// The particles' frame update and the decision that keeps each particle or
// drops it: too old, fallen out of the world, or behind with no time left
// to catch up on every step it lacks. Dropped work is counted, never
// waited for.

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "render/particle_effects.hpp"
#include "render/weather_budget.hpp"
#include "sim/wind_at.hpp"

namespace tovek::render {

std::array<float, 3> particle_wind(const ParticleWeather& weather, const world::World& world,
                                   const world::Position& position) {
    std::array<float, 3> out{};
    // The weather's wind as the regional wave weakens it (by its wind
    // contrast), the one rule the simulation and the other effects follow.
    if (weather.sample) out = sim::regional_wind_at(*weather.sample, position, world.bounds);
    for (const sim::TornadoSample& t : weather.tornadoes) {
        const auto pull = sim::tornado_influence(t, position);
        for (int i = 0; i < 3; ++i) out[i] += pull[i];
    }
    return out;
}

bool ParticleEffects::retain_particle(EffectParticle& p, RetainPass& pass) {
    const std::uint64_t behind = step > p.step ? step - p.step : 0;
    if (float(behind) * (1.0f / 60.0f) + p.age >= p.lifetime) return false;
    const double height = p.position.relative_to({0, pass.world->bounds.min[1], 0})[1];
    if (height <= -8.0) return false;
    if (behind == 0) return true;
    // A frame slower than a tick finds its particles several steps behind:
    // each catches up one step at a time while the frame can pay for every
    // step it lacks, or it is dropped; dropping all of them would leave a
    // player below 60 frames a second no particle that lives past one frame.
    if (pass.steps_left >= behind) {
        const sim::Duration cost = sim::seconds_to_duration_min1(budget.item_cost);
        for (std::uint64_t k = 0; k < behind; ++k) {
            const os::MonotonicTime now = clock_->now_monotonic();
            if (sim::saturating_add(between(pass.start, now), cost) > pass.offered) break;
            const std::array<float, 3> wind = particle_wind(*pass.weather, *pass.world, p.position);
            step_tally += (*pass.stepper)(p, *pass.world, wind);
            budget.item_cost.observe(std::chrono::duration<double>(clock_->now_monotonic() - now).count());
            pass.steps_left -= 1;
        }
        if (p.step == step) return true;
    }
    dropped += 1;
    return false;
}

void ParticleEffects::update(const world::World& world, const ParticleWeather& weather, sim::Duration offered,
                             sim::Duration interval, const ParticleStepper& stepper) {
    const os::MonotonicTime start = clock_->now_monotonic();
    if (last_update) interval = std::max(interval, between(*last_update, start));
    last_update = start;
    sim::charge_scaled_work_budget(budget, offered, interval, scale);

    std::erase_if(events, [&](const EffectEvent& e) { return e.step != step; });
    const std::uint64_t event_cap = scale == 0.0f ? 0 : std::max<std::uint64_t>(budget.allowed, 1);
    if (events.size() > event_cap) events.resize(event_cap);
    if (events.empty()) events.shrink_to_fit();
    if (scale == 0.0f) probe.reset();
    if (!wind_cells.empty()) wind_cells.clear();

    // The probe is timed only when the frame offers time for it: with no time
    // at all it waits, and a slice shorter than the known step cost is saved
    // in the carry until the slices pay for one step.
    bool probe_due = probe.has_value() && offered != sim::Duration{};
    if (probe_due && budget.item_cost.present) {
        const sim::Duration cost = sim::seconds_to_duration_min1(budget.item_cost);
        if (offered < cost) {
            carry.carried = sim::saturating_add(carry.carried, offered);
            probe_due = carry.carried >= cost;
        }
    }
    if (probe_due) {
        carry.carried = {};
        EffectParticle timed = *probe;
        probe.reset();
        // A step's first run pays what no particle of a burst pays again: code
        // and world cells touched for the first time, the frame's wind sample
        // of the cell and its table's first entry. Timed alone it made one
        // particle look dozens of times dearer, and the bursts after it were
        // cut to a few; a copy takes that first step untimed.
        EffectParticle first = timed;
        (void)stepper(first, world, particle_wind(weather, world, first.position));
        const os::MonotonicTime t0 = clock_->now_monotonic();
        step_tally += stepper(timed, world, particle_wind(weather, world, timed.position));
        budget.item_cost.observe(std::chrono::duration<double>(clock_->now_monotonic() - t0).count());
    }

    if (budget.allowed < particles.size()) {
        dropped += particles.size() - budget.allowed;
        particles.resize(budget.allowed);
    }

    if (step != retained_step) {
        const sim::Duration left = sim::saturating_sub(offered, between(start, clock_->now_monotonic()));
        RetainPass pass{&world, &weather, &stepper, start, offered, 0};
        // As many steps as the particles lack, at most: one each for a
        // frame per tick, more for slower frames.
        std::uint64_t lacking = 0;
        for (const EffectParticle& p : particles) lacking = core::saturating_add(lacking, step > p.step ? step - p.step : 0);
        // Nothing lacking, nothing to pay for: the slices a waiting probe
        // saved stay saved (a frame per several ticks finds a new step every
        // time, and would otherwise never let them add up).
        if (lacking != 0)
            pass.steps_left =
                sim::units_within_budget(carry, sim::seconds_to_duration_min1(budget.item_cost), left, lacking);
        // Order-keeping compaction; each particle is decided once.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < particles.size(); ++i) {
            if (!retain_particle(particles[i], pass)) continue;
            if (kept != i) particles[kept] = particles[i];
            kept += 1;
        }
        particles.resize(kept);
        retained_step = step;
    }

    ring_cursor %= std::max<std::uint64_t>(particles.size(), 1);
    if (particles.empty()) {
        particles.shrink_to_fit();
        wind_cells = WindCells{};
    }
    budget.remaining = sim::saturating_sub(offered, between(start, clock_->now_monotonic()));
}

void ParticleEffects::update(const world::World& world, const ParticleWeather& weather, sim::Duration offered,
                             sim::Duration interval) {
    const ParticleStepper physics = [this](EffectParticle& p, const world::World& w, const std::array<float, 3>& wind) {
        return step_effect_particle(p, w, wind, wind_cells, view_radius);
    };
    update(world, weather, offered, interval, physics);
}

}  // namespace tovek::render
