#pragma once
// What the server offers of a world (the map description or the world
// state) and the installed world an interest-only description cuts from:
// the parts of a world transfer the session keeps between loads, apart
// from the load itself (world_load.hpp).

#include <cstdint>
#include <memory>

#include "net/session/digest.hpp"
#include "world/terrain.hpp"

namespace tovek::world {
struct World;
}

namespace tovek::net {

inline constexpr std::uint64_t world_chunk_bytes = 1024;

// A payload the server offers.
struct WorldOffer {
    world::WorldBounds bounds;
    std::uint64_t length = 0;
    Digest digest{};
    bool is_state = false;  // the world state; false for the map description
    friend bool operator==(const WorldOffer&, const WorldOffer&) = default;
};

inline std::uint64_t chunk_count(std::uint64_t length) noexcept {
    return length / world_chunk_bytes + (length % world_chunk_bytes != 0 ? 1 : 0);
}

// The installed world's terrain and water as they stood when an
// interest-only description arrived: the base a cut snapshot builds on.
struct WorldCut {
    std::shared_ptr<const world::World> world;
    world::TerrainBox interest;
    std::uint32_t transfer = 0;
    std::uint64_t change_sequence = 0;
    std::uint64_t water_base = 0;
};

}  // namespace tovek::net
