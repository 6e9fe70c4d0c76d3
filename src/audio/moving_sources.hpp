#pragma once
// Continuous sounds that move with things in the world: the loops of
// observed entities (heard from the head) and the roar of each tornado.
// Each keeps an ordered map of requests in the mixer, keyed so that one
// source keeps one voice id from frame to frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/mixer.hpp"
#include "defs/hazards.hpp"
#include "sim/tornado_sample.hpp"

namespace tovek::audio {

struct EntityLoopItem {
    std::uint64_t entity = 0;
    std::uint16_t variant = 0;
    std::uint8_t kind = 0;
    world::Position position;
};

struct ActiveLoop {
    std::uint8_t kind = 0;
    std::uint16_t variant = 0;
};

// An observed entity's pose at the render time; no pose when it has no
// snapshot or could not be interpolated.
struct LoopPose {
    world::Position position;
    bool crouched = false;
    std::optional<ActiveLoop> loop;
};

struct LoopEntity {
    std::uint64_t id = 0;
    std::optional<LoopPose> pose;
};

// The local player's own loops first, then the observed entities' loops.
struct EntityLoopSource {
    std::array<std::optional<EntityLoopItem>, 2> own{};
    std::span<const LoopEntity> entities;
    bool walk = true;  // false: the walk over the entities yields nothing
    std::uint64_t local_id = 0;
    std::optional<std::uint64_t> excluded;
    std::size_t own_next = 0;
    std::size_t entity_next = 0;
};

std::optional<EntityLoopItem> next_entity_loop(EntityLoopSource& source);

// The loop-sound table is indexed by loop kind.
void update_entity_loops(Mixer& mixer, std::span<const std::optional<std::uint64_t>> loop_sounds,
                         EntityLoopSource& source);

struct TornadoVoice {
    std::uint64_t sound = 0;
    world::Position position;
    std::uint32_t key = 0;
    float gain = 0.0f;
    float range = 0.0f;
};

// The tornado profiles and their sounds, by profile index.
struct TornadoAudio {
    std::vector<defs::TornadoProfile> profiles;
    std::vector<std::optional<std::uint64_t>> sounds;
};

std::optional<TornadoVoice> tornado_voice(const TornadoAudio& audio, const world::Position& listener,
                                          const sim::TornadoSample& tornado);
void update_tornado_voices(Mixer& mixer, std::span<const sim::TornadoSample> tornadoes,
                           const world::Position& listener, const TornadoAudio& audio);

}  // namespace tovek::audio
