#pragma once
// Short-lived cosmetic particles that presentation events throw into the
// world (chips, debris, splashes), simulated on the client alone at the
// game's 60 steps a second. Everything is budgeted: the offered time says
// how many may live, every spawn is paid from the frame's remaining time,
// and a cold start first times one probe particle to learn the cost.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "defs/events.hpp"
#include "platform/os/clock.hpp"
#include "render/instance_batches.hpp"
#include "sim/clock.hpp"
#include "sim/tornado_sample.hpp"
#include "sim/weather_state.hpp"
#include "sim/work_budget.hpp"
#include "world/position.hpp"
#include "world/world.hpp"

namespace tovek::render {

struct EffectParticle {
    std::uint64_t serial = 0;
    world::Position position{};
    world::Position previous_position{};
    std::uint64_t step = 0;  // the particle step it has been advanced to
    std::uint64_t model = 0;
    std::array<float, 3> velocity{};
    std::array<float, 3> rotation{};
    std::array<float, 3> previous_rotation{};
    std::array<float, 3> angular_velocity{};
    std::array<float, 3> tint{};
    float size = 0.0f;
    float age = 0.0f;
    float lifetime = 0.0f;
    float gravity = 0.0f;
    float drag = 0.0f;
    float bounce = 0.0f;
    float wind_exposure = 0.0f;  // the share of the wind last sampled for it
    std::uint8_t variant = 0;    // steps left before the exposure is sampled again
    std::uint8_t settle = 0;     // may come to rest on a floor
    std::uint8_t state = 0;      // 1: resting
};

struct CellHash {
    std::size_t operator()(const world::Cell3& cell) const noexcept;
};
// The wind exposure sampled per cell during one frame.
using WindCells = std::unordered_map<world::Cell3, float, CellHash>;

// One 1/60 s step of a particle against the world in a wind (the exposure
// sampled through `cells` within `radius`); returns its contacts, 0 to 2.
std::uint32_t step_effect_particle(EffectParticle& particle, const world::World& world,
                                   const std::array<float, 3>& wind, WindCells& cells, float radius);

struct EffectEvent {
    std::uint64_t value = 0;
    std::uint64_t step = 0;
    std::uint64_t serial = 0;
    std::uint16_t kind = 0;
    std::uint8_t byte = 0;
};

// The weather particles feel: the sample's wind (absent: none) and the
// frame's tornadoes.
struct ParticleWeather {
    const sim::WeatherSample* sample = nullptr;
    std::span<const sim::TornadoSample> tornadoes;
};

// The base wind, regionally weakened, plus every tornado's pull.
std::array<float, 3> particle_wind(const ParticleWeather& weather, const world::World& world,
                                   const world::Position& position);

// One step of a particle's motion against the world in a wind; returns its
// contacts (0 to 2). The motion itself is the effects' physics.
using ParticleStepper =
    std::function<std::uint32_t(EffectParticle& particle, const world::World& world, const std::array<float, 3>& wind)>;

class ParticleEffects {
public:
    explicit ParticleEffects(const os::Clock& clock = os::system_clock()) : clock_(&clock) {}

    // Session and replay boundaries: particles, events and the probe go, the
    // budget and steps start over; serials, counters, the radius, the random
    // state and the density stay.
    void reset();
    // An event whose bursts are anchored to an entity, kept for this step.
    void queue_event(std::uint16_t kind, std::uint64_t value, std::uint8_t byte);
    // Spawns the burst's particles at `position` (offset included); the
    // basis's axes turn the burst's own velocity. Returns the particle count.
    std::uint64_t emit(const defs::Burst& burst, std::uint64_t model, const world::Position& position,
                       const std::array<std::array<float, 3>, 3>& basis, const std::array<float, 3>& colour,
                       const world::Position& camera);
    // Drops particles and events numbered before the threshold (serials
    // compare with wrapping).
    void expire(std::uint64_t threshold);

    // The frame's update: the budget charged for the offered time over the
    // frame interval, stale events dropped, the live list cut to what the
    // budget allows, a pending probe stepped to learn the step cost, then
    // every particle kept or dropped (once per step).
    void update(const world::World& world, const ParticleWeather& weather, sim::Duration offered,
                sim::Duration interval, const ParticleStepper& stepper);
    // The same with the particles' own physics.
    void update(const world::World& world, const ParticleWeather& weather, sim::Duration offered,
                sim::Duration interval);

    // The keep-or-drop decision for one particle inside the update.
    struct RetainPass {
        const world::World* world = nullptr;
        const ParticleWeather* weather = nullptr;
        const ParticleStepper* stepper = nullptr;
        os::MonotonicTime start{};
        sim::Duration offered{};
        std::uint64_t steps_left = 0;
    };
    bool retain_particle(EffectParticle& particle, RetainPass& pass);

    // One model row per particle of the current step within the radius,
    // interpolated to the tick fraction, shrinking over its last quarter.
    void push_instances(const world::Position& camera, float fraction, TintedBatches& batches) const;

    sim::ScaledWorkBudget budget;
    std::vector<EffectParticle> particles;
    std::vector<EffectEvent> events;
    WindCells wind_cells;  // emptied every update
    std::optional<os::MonotonicTime> last_update;
    std::optional<EffectParticle> probe;
    std::uint64_t ring_cursor = 0;
    sim::BudgetCarry carry;  // offered time too short for one step, kept
    std::uint64_t step = 0;
    std::uint64_t serial = 0;
    std::uint64_t retained_step = 0;
    std::uint64_t spawn_count = 0;
    std::uint64_t step_tally = 0;
    std::uint64_t dropped = 0;
    std::uint64_t peak = 0;
    float view_radius = 0.0f;
    std::uint32_t rng_state = 0x8AC4061Du;
    float scale = 1.0f;

    // A draw in [0, 1) from the xorshift32 state.
    float draw();

private:
    const os::Clock* clock_;
};

}  // namespace tovek::render
