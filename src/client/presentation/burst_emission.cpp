/*
 * Measures one burst by reading the effects' running counters before and after the emission and
 * reporting the differences, so nothing else may emit in between.
 */
#include "client/presentation/burst_emission.hpp"

namespace tovek::client {

ui::events::BurstEmission emit_counted_burst(render::ParticleEffects& effects, const defs::Burst& burst,
                                             std::uint64_t model, const world::Position& position,
                                             const std::array<std::array<float, 3>, 3>& basis,
                                             const std::array<float, 3>& colour, const world::Position& camera) {
    ui::events::BurstEmission e;
    // Read before emitting, so the figures are those the burst met and not what it left.
    e.allowed = effects.budget.allowed;
    e.time_us = static_cast<std::uint64_t>(effects.budget.remaining.total_nanos() / 1000);
    const std::uint64_t spawns = effects.spawn_count;
    const std::uint64_t dropped = effects.dropped;
    const std::uint64_t live = effects.particles.size();
    (void)effects.emit(burst, model, position, basis, colour, camera);
    e.emitted = effects.spawn_count - spawns;
    // Emission only appends or overwrites: the spawns that did not lengthen
    // the list each replaced an older particle.
    const std::uint64_t appended = effects.particles.size() - live;
    // With 10 spawns and a list grown by 4, 6 were overwrites; if the drop counter rose by 8, the
    // budget refused 2.
    const std::uint64_t overwritten = e.emitted - appended;
    e.dropped = effects.dropped - dropped - overwritten;
    return e;
}

}  // namespace tovek::client
