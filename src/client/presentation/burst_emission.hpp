#pragma once
// One burst thrown into the particle effects, with what it did there: the
// particles it spawned, those the effects budget refused, and the budget it
// met. A spawn into a full list overwrites an older particle, which the
// effects count among their drops (that particle is gone), but nothing of
// the burst itself was refused: its drops are only what the budget did not
// pay for.

#include <array>
#include <cstdint>

#include "defs/events.hpp"
#include "render/particle_effects.hpp"
#include "ui/events/presentation_events.hpp"
#include "world/position.hpp"

namespace tovek::client {

ui::events::BurstEmission emit_counted_burst(render::ParticleEffects& effects, const defs::Burst& burst,
                                             std::uint64_t model, const world::Position& position,
                                             const std::array<std::array<float, 3>, 3>& basis,
                                             const std::array<float, 3>& colour, const world::Position& camera);

}  // namespace tovek::client
