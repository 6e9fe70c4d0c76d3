#include "net/entity_step.hpp"

#include "sim/projectile_sweep.hpp"
#include "sim/wind_at.hpp"

namespace tovek::net {
namespace {

// Advances the timing by one tick and gives the wind the step meets.
sim::Vec3f begin_step(TrackTiming& timing, const world::Position& position, const StepContext& c) {
    ++timing.steps;
    ++timing.tick;
    return sim::wind_at(c.weather, c.weather_state, c.tornadoes, c.world, timing.tick, position);
}

template <class Record>
void anchored_step(Record& r, TrackTiming& timing, const StepContext& c) {
    const sim::Vec3f wind = begin_step(timing, r.position, c);
    sim::sweep_anchored_projectile(r.position, r.velocity, r.anchor, c.world, timing.motion, wind);
}

// A supply on a cell of a uniformly solid region cannot be undermined and
// stays put; anywhere else it falls free until a snapshot says otherwise.
bool on_solid_region(const std::optional<sim::Anchor>& anchor, const world::World& world) noexcept {
    if (!anchor) return false;
    const auto& b = world.bounds;
    world::TerrainCell relative{};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t v = anchor->cell[i];
        if (v < b.min[i] || v >= b.max[i]) return false;
        relative[i] = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(b.min[i]);
    }
    return !world.terrain.voxel_at(relative).known;
}

void supply_step(sim::PlacedEquipment& r, TrackTiming& timing, const StepContext& c) {
    const sim::Vec3f wind = begin_step(timing, r.position, c);
    if (on_solid_region(r.anchor, c.world)) {
        r.velocity = {0.0f, 0.0f, 0.0f};
        return;
    }
    r.anchor.reset();
    sim::sweep_projectile_in_bounds(r.position, r.velocity, c.world, timing.motion, wind);
}

// Spends owed catch-up steps, keeps the state before the regular step for
// drawing, then takes that step while the track may still move.
template <class Track, class Step>
void step_track(Track& t, const StepContext& c, Step step) {
    while (t.timing.catch_up != 0) {
        if (t.timing.steps >= kMaxStepsPastMerge) {
            t.timing.catch_up = 0;
            break;
        }
        --t.timing.catch_up;
        step(t.current, t.timing, c);
    }
    t.previous = t.current;
    if (t.timing.steps < kMaxStepsPastMerge) step(t.current, t.timing, c);
}

constexpr float kDebrisRadius = 0.5f;
constexpr float kDebrisRestSpeed = 0.6f;

}  // namespace

void step_equipment(EquipmentTracks& store, const StepContext& context) {
    for (auto& [id, t] : store.tracks) step_track(t, context, anchored_step<sim::PlacedEquipment>);
}

void step_supplies(EquipmentTracks& store, const StepContext& context) {
    for (auto& [id, t] : store.tracks) step_track(t, context, supply_step);
}

void step_emplacements(EmplacementTracks& store, std::uint64_t local_tick, const StepContext& context) {
    store.last_local = local_tick;
    for (auto& [id, t] : store.tracks) step_track(t, context, anchored_step<sim::EmplacementState>);
}

defs::ProjectileMotion debris_motion(const defs::Debris& d, float air_shelter) noexcept {
    defs::ProjectileMotion m;
    m.radius = kDebrisRadius;
    m.gravity = d.gravity;
    m.terminal_speed = d.terminal_speed;
    m.restitution = d.restitution;
    m.friction = d.friction;
    m.rest_speed = kDebrisRestSpeed;
    m.upward_speed = 0.0f;
    m.velocity_inheritance = 0.0f;
    m.water_drag = d.water_drag;
    m.water_buoyancy = d.water_buoyancy;
    m.air_drag = d.air_drag;
    m.air_shelter = air_shelter;
    return m;
}

void step_debris(DebrisTracks& store, const StepContext& context, float air_shelter) {
    for (auto& [id, t] : store.tracks) {
        t.previous = t.current;
        if (t.steps >= kMaxStepsPastMerge) continue;
        ++t.steps;
        ++t.tick;
        sim::DebrisPiece& r = t.current;
        const sim::Vec3f wind = sim::wind_at(context.weather, context.weather_state, context.tornadoes,
                                             context.world, t.tick, r.position);
        sim::sweep_projectile(r.position, r.velocity, context.world, debris_motion(t.parameters, air_shelter), wind);
    }
}

}  // namespace tovek::net
