#include "net/entity_step.hpp"

#include <cmath>
#include <optional>

#include "net/entity_orientation.hpp"
#include "sim/clock.hpp"
#include "sim/projectile_sweep.hpp"

namespace tovek::net {
namespace {

void advance(TrackTiming& timing) noexcept {
    ++timing.steps;
    ++timing.tick;
}

// Advances the timing by one tick and gives the wind the step meets.
sim::Vec3f begin_step(TrackTiming& timing, const world::Position& position, const StepContext& c) {
    advance(timing);
    return c.winds.at(timing.tick, position);
}

// The step of an object this tick does not move: its time passes where it
// stands, so it keeps pace with the others and with the six steps past a
// merge, and every object of a tick still meets that tick's wind.
template <class Record>
void stand_step(Record&, TrackTiming& timing, const StepContext&) noexcept {
    advance(timing);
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

constexpr float kGroundedSpeed = 0.05f;
constexpr float kGroundProbe = 0.02f;
constexpr float kLeastRollingSpeed = 0.001f;
constexpr float kMostRollingRate = 12.0f;  // radians per second

// Steps until the grenade goes off, counted from the merge.
std::uint32_t fuse_limit(const sim::Fuse& fuse) noexcept {
    if (const auto* armed = std::get_if<sim::fuse::Armed>(&fuse)) return armed->total - armed->elapsed;
    return std::get<sim::fuse::Timed>(fuse).remaining;
}

// A grenade rolling on the ground turns about the horizontal axis across
// its motion, as fast as its speed over its radius allows (up to 12 rad/s).
void roll(GrenadeState& g, float radius) noexcept {
    const auto& v = g.record.velocity;
    const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(s > kLeastRollingSpeed)) return;
    const float a = std::min(s / radius, kMostRollingRate) * sim::kTickSeconds;
    std::array<float, 3> axis{v[2], 0.0f, -v[0]};
    const float n = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
    if (n > 0.0f && std::isfinite(1.0f / n)) {
        axis = {axis[0] / n, 0.0f, axis[2] / n};
    } else {
        axis = {1.0f, 0.0f, 0.0f};
    }
    const float sh = std::sin(a / 2.0f);
    const Quaternion r{axis[0] * sh, axis[1] * sh, axis[2] * sh, std::cos(a / 2.0f)};
    g.orientation = normalised_rotation(compose_rotations(r, g.orientation));
}

constexpr float kDebrisRadius = 0.5f;
constexpr float kDebrisRestSpeed = 0.6f;

const world::Position& position_of(const GrenadeTrack& t) noexcept { return t.current.record.position; }
const world::Position& position_of(const EquipmentTrack& t) noexcept { return t.current.position; }
const world::Position& position_of(const EmplacementTrack& t) noexcept { return t.current.position; }

// Steps the tracks in their order, telling each whether it moves.
template <class Tracks, class Step>
void step_chosen(Tracks& tracks, StepChoice chosen, Step step) {
    std::size_t index = 0;
    for (auto& [id, t] : tracks) step(t, chosen.steps(index++));
}

// A track that does not move holds where its last step left it.
template <class Track, class Move>
void step_or_stand(Track& t, const StepContext& c, bool moves, Move move) {
    if (moves) {
        step_track(t, c, move);
    } else {
        step_track(t, c, stand_step<decltype(t.current)>);
    }
}

// A grenade that hit something waits for the server, and none steps past
// its six steps or its fuse.
bool grenade_waits(GrenadeTrack& t) noexcept {
    if (t.contact != 0) {
        t.contact_fraction = 0.0f;
        return true;
    }
    return t.timing.steps >= kMaxStepsPastMerge || t.timing.steps >= fuse_limit(t.current.record.fuse);
}

// A track may step once more than the catch-up it owes.
template <class Tracks>
void append_owed(const Tracks& tracks, std::vector<StepCandidate>& out) {
    for (const auto& [id, t] : tracks) out.push_back({position_of(t), 1u + t.timing.catch_up});
}

}  // namespace

void step_grenade(GrenadeTrack& t, const StepContext& c, bool final, std::span<const ContactVolume> volumes,
                  const ContactVolumeIndex* index, ContactScratch* scratch) {
    if (grenade_waits(t)) return;
    GrenadeState& g = t.current;
    sim::ThrownGrenade& r = g.record;
    const sim::Vec3f wind = begin_step(t.timing, r.position, c);
    const defs::ProjectileMotion& m = t.timing.motion;

    if (t.trigger == defs::LauncherTrigger::ContactOrFuse) {
        const ProjectileStepEvent e =
            index != nullptr && scratch != nullptr
                ? step_thrown_projectile(r.position, r.velocity, c.world, m, wind, volumes, *index, *scratch, r.owner)
                : step_thrown_projectile(r.position, r.velocity, c.world, m, wind, volumes, r.owner);
        if (e.kind != sim::ContactKind::None && e.kind != sim::ContactKind::Boundary) {
            t.contact = 1;
            t.contact_fraction = e.time;
        }
        // Points along its flight; a grenade that has stopped keeps its turn.
        if (const auto along = arc_from_z(r.velocity)) g.orientation = *along;
        g.grounded = false;
        return;
    }
    if (t.adhesive) {
        sim::sweep_adhesive_projectile(r.anchor, r.position, r.velocity, c.world, m, wind);
    } else {
        sim::sweep_anchored_projectile(r.position, r.velocity, r.anchor, c.world, m, wind);
    }
    if (r.anchor) {
        const auto& n = r.anchor->normal;
        g.orientation = shortest_arc_from_z({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
        g.grounded = true;
        return;
    }
    if (std::fabs(r.velocity[1]) < kGroundedSpeed) {
        const auto probe = r.position.translate({0.0, -static_cast<double>(m.radius + kGroundProbe), 0.0});
        g.grounded = probe && c.world.closed_cell(probe->cell);
    } else {
        g.grounded = false;
    }
    if (final) roll(g, m.radius);
}

void step_grenades(GrenadeTracks& store, const StepContext& context, StepChoice chosen) {
    step_chosen(store.tracks, chosen, [&](GrenadeTrack& t, bool moves) {
        const auto step = [&](bool final) {
            if (moves) {
                step_grenade(t, context, final, store.contact_volumes, &store.volume_index, &store.contact_scratch);
            } else if (!grenade_waits(t)) {
                advance(t.timing);
            }
        };
        while (t.timing.catch_up != 0) {
            --t.timing.catch_up;
            step(false);
        }
        t.previous = t.current;
        step(true);
    });
}

void step_equipment(EquipmentTracks& store, const StepContext& context, StepChoice chosen) {
    step_chosen(store.tracks, chosen, [&](EquipmentTrack& t, bool moves) {
        step_or_stand(t, context, moves, anchored_step<sim::PlacedEquipment>);
    });
}

void step_supplies(EquipmentTracks& store, const StepContext& context, StepChoice chosen) {
    step_chosen(store.tracks, chosen,
                [&](EquipmentTrack& t, bool moves) { step_or_stand(t, context, moves, supply_step); });
}

void step_emplacements(EmplacementTracks& store, std::uint64_t local_tick, const StepContext& context,
                       StepChoice chosen) {
    store.last_local = local_tick;
    step_chosen(store.tracks, chosen, [&](EmplacementTrack& t, bool moves) {
        step_or_stand(t, context, moves, anchored_step<sim::EmplacementState>);
    });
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

void step_debris(DebrisTracks& store, const StepContext& context, float air_shelter, StepChoice chosen) {
    step_chosen(store.tracks, chosen, [&](DebrisTrack& t, bool moves) {
        t.previous = t.current;
        if (t.steps >= kMaxStepsPastMerge) return;
        ++t.steps;
        ++t.tick;
        if (!moves) return;
        sim::DebrisPiece& r = t.current;
        const sim::Vec3f wind = context.winds.at(t.tick, r.position);
        sim::sweep_projectile(r.position, r.velocity, context.world, debris_motion(t.parameters, air_shelter), wind);
    });
}

void append_step_candidates(const GrenadeTracks& store, std::vector<StepCandidate>& out) {
    append_owed(store.tracks, out);
}
void append_step_candidates(const EquipmentTracks& store, std::vector<StepCandidate>& out) {
    append_owed(store.tracks, out);
}
void append_step_candidates(const EmplacementTracks& store, std::vector<StepCandidate>& out) {
    append_owed(store.tracks, out);
}
void append_step_candidates(const DebrisTracks& store, std::vector<StepCandidate>& out) {
    for (const auto& [id, t] : store.tracks) out.push_back({t.current.position, 1});
}

}  // namespace tovek::net
