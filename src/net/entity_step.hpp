#pragma once
// Moving the local tracks between snapshots with the simulation's own
// steps, one tick per local tick, at most six ticks past a merge so the
// client never extrapolates far beyond the newest snapshot.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "defs/weather_index.hpp"
#include "net/entity_tracks.hpp"
#include "net/step_choice.hpp"
#include "sim/weather_state.hpp"
#include "sim/tornado_record.hpp"
#include "sim/wind_at.hpp"
#include "world/world.hpp"

namespace tovek::net {

// Steps a track may take after a merge.
inline constexpr std::uint8_t kMaxStepsPastMerge = 6;

// What a step reads besides its track; the weather is absent when the
// session has none (no wind then). A context serves one round of steps:
// the wind of each tick the round meets is prepared once, for every object
// stepping at it, so what it names must not change while it lives.
struct StepContext {
    StepContext(const defs::IndexedWeather* weather, const std::optional<sim::WeatherState>& weather_state,
                std::span<const sim::TornadoRecord> tornadoes, const world::World& world) noexcept
        : weather(weather), weather_state(weather_state), tornadoes(tornadoes), world(world),
          winds(weather, weather_state, tornadoes, world) {}
    StepContext(const StepContext&) = delete;
    StepContext& operator=(const StepContext&) = delete;

    const defs::IndexedWeather* weather = nullptr;
    const std::optional<sim::WeatherState>& weather_state;
    std::span<const sim::TornadoRecord> tornadoes;
    const world::World& world;
    // The wind at a tick and position; the same bits as sampling there.
    mutable sim::TickWinds winds;
};

// Each collection steps its objects in its order. Those `chosen` does not
// name (it names all by default) spend the step standing where they are:
// their ticks and steps pass as if they had moved.

// Grenades: catch-up steps first, then the regular one. A contact-fused
// grenade that hits something waits where it is for the server.
void step_grenades(GrenadeTracks& store, const StepContext& context, StepChoice chosen = {});
// `index`, when given, is built from `volumes` and its lookups go to
// `scratch` (else one is built for the step).
void step_grenade(GrenadeTrack& track, const StepContext& context, bool final,
                  std::span<const ContactVolume> volumes, const ContactVolumeIndex* index = nullptr,
                  ContactScratch* scratch = nullptr);

// Recon stations and mines.
void step_equipment(EquipmentTracks& store, const StepContext& context, StepChoice chosen = {});
void step_supplies(EquipmentTracks& store, const StepContext& context, StepChoice chosen = {});
void step_emplacements(EmplacementTracks& store, std::uint64_t local_tick, const StepContext& context,
                       StepChoice chosen = {});

// Every piece moves as a cube of radius 0.5 resting below 0.6 cells per
// second, whatever its profile says; air_shelter is the movement
// definition's.
void step_debris(DebrisTracks& store, const StepContext& context, float air_shelter, StepChoice chosen = {});
// The motion a piece is stepped with.
defs::ProjectileMotion debris_motion(const defs::Debris& parameters, float air_shelter) noexcept;

// Appends each object of a collection, in its step order, with the steps
// the next tick may take for it (its catch-up and the regular one).
void append_step_candidates(const GrenadeTracks& store, std::vector<StepCandidate>& out);
void append_step_candidates(const EquipmentTracks& store, std::vector<StepCandidate>& out);
void append_step_candidates(const EmplacementTracks& store, std::vector<StepCandidate>& out);
void append_step_candidates(const DebrisTracks& store, std::vector<StepCandidate>& out);

}  // namespace tovek::net
