#pragma once
// Ambience: the continuous sounds around the listener (the map's beds, box
// regions and water bodies, the weather beds, entity loops and tornadoes),
// at most 64 at once, chosen by priority every third frame with distance
// fades, occlusion and stable voice ids; and the per-frame parts of the
// listener frame that depend on the world: followers, occlusion updates of
// playing one-shot voices and the reverb amount.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/mixer.hpp"
#include "defs/scene.hpp"
#include "world/world.hpp"

namespace tovek::audio {

struct ObservedEntity {
    std::uint64_t id = 0;
    world::Position position;
    bool crouched = false;
};

struct LocalEntity {
    std::uint64_t id = 0;
    world::Position position;  // the position to use, as it stands
};

struct ObservedEntities {
    std::optional<LocalEntity> local;
    std::span<const ObservedEntity> others;
    std::uint64_t skip_id = 0;  // the local player's own id in the list
};

void update_ambience(Mixer& mixer, const world::Position& listener, const std::array<float, 3>& lateral,
                     const ObservedEntities& entities, const world::World* world);
// Prints "ambient_stats configured=… selected=… active=… started=… wraps=…",
// one of the diagnostics lines of the idle step, through the caller's line
// writer (standard error in the program, captured in tests).
void print_ambient_stats(const Mixer& mixer, const std::function<void(std::string_view)>& print_line);

// The point a water body's sound plays from: the in-progress candidate,
// else the last published point, while it still lies under water of the
// body.
std::optional<world::Position> water_ambience_point(const WaterAmbience& record, const world::World& world);
void restart_water_search(WaterAmbience& record, const world::World& world, const world::Position& listener,
                          const void* world_identity);
void water_search_step(WaterAmbience& record, const world::World& world);

}  // namespace tovek::audio
