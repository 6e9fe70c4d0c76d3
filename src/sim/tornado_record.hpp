#pragma once
// A tornado as the server replicates it: where it starts and ends, when it
// was born, how long it travels, its noise seed and its profile. Everything
// else is derived on the client (tornado_sample.hpp).

#include <cstdint>
#include <optional>

#include "world/position.hpp"

namespace tovek::sim {

struct TornadoRecord {
    std::optional<std::uint32_t> end_tick;  // ended early by the server
    world::Position start;                  // ground start point
    world::Position target;                 // ground end point
    std::uint32_t id = 0;
    std::uint32_t birth_tick = 0;
    std::uint32_t travel_ticks = 0;
    std::uint32_t seed = 0;
    std::uint16_t profile = 0;  // index in key order of the weather's tornadoes
    friend bool operator==(const TornadoRecord&, const TornadoRecord&) = default;
};

}  // namespace tovek::sim
