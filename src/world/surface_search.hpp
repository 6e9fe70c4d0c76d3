#pragma once
// The top surface of the terrain over a rectangle of columns, found a bounded
// piece at a time: the overview map spends a fixed number of steps per frame
// and resumes later. Each step handles one tree node, one child of an
// interior node or one column of a page. The search holds its own shared
// references to the nodes it has still to visit, so the terrain may go on
// changing meanwhile.
//
// The answer is the highest surface: the topmost solid voxel, or the top of
// the highest region not received yet. At equal height an unknown region
// wins (the map shows what it does not know yet), then the smaller (z, x).

#include <cstdint>
#include <optional>
#include <vector>

#include "world/loading_ledger.hpp"
#include "world/terrain.hpp"

namespace tovek::world {

struct SurfaceHit {
    enum class Kind : std::uint8_t { Unknown, Solid };
    Kind kind = Kind::Unknown;
    std::uint32_t value = 0;     // Solid only
    std::uint16_t material = 0;  // Solid only
    std::uint64_t x = 0, y = 0, z = 0;
    friend bool operator==(const SurfaceHit&, const SurfaceHit&) = default;
};

class TerrainSurfaceSearch {
public:
    // A search of the columns [x0, x1) x [z0, z1); none unless
    // x0 < x1 <= x extent and z0 < z1 <= z extent, or when the reservation
    // cannot grow to cover the search's stack, which is reserved whole here.
    // The reservation may serve one search after another.
    static std::optional<TerrainSurfaceSearch> start(const Terrain& terrain, std::uint64_t x0, std::uint64_t z0,
                                                     std::uint64_t x1, std::uint64_t z1,
                                                     LoadingReservation& reservation);
    // The bytes start charges for a terrain of this many levels.
    static std::uint64_t stack_bytes(std::uint32_t levels) noexcept;

    // One unit of work; nothing once finished.
    void step();
    bool finished() const noexcept { return stack_.empty(); }
    // The best candidate so far; the answer once finished.
    const std::optional<SurfaceHit>& best() const noexcept { return best_; }

private:
    struct Entry {
        TerrainNode node;
        TerrainCell origin;
        std::uint64_t counter;
        std::uint32_t level;
    };

    TerrainSurfaceSearch() = default;
    void offer(const SurfaceHit& candidate);
    void step_interior(Entry& entry, std::uint64_t top);
    void step_page(Entry& entry);

    std::vector<Entry> stack_;
    std::optional<SurfaceHit> best_;
    std::uint64_t x0_ = 0, z0_ = 0, x1_ = 0, z1_ = 0;
    std::uint64_t ceiling_ = 0;
};

}  // namespace tovek::world
