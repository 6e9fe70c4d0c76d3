#pragma once
// How sheltered each water surface corner is: short rays from just above the
// corner measure its exposure to the wind and how much sky it sees, smoothed
// over time. Corners on a chunk's border also belong to the neighbouring
// chunk's mesh, so chunks exchange edge samples to show the same shelter and
// motion on both sides of a seam. Main thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/water/water_shelter.hpp"
#include "world/world.hpp"

namespace tovek::render {

// One border corner offered to the neighbouring chunks.
struct WaterEdgeSample {
    world::Position position;
    std::array<float, 2> current{};
    WaterMotion motion;
    bool has_shelter = false;
    WaterShelterState shelter;
    bool has_source = false;
};

// Probes the corner at the probe cursor and advances the cursor; after the
// last corner every attribute record is rewritten. Returns the cursor.
std::size_t update_water_probes(WaterShelter& shelter, const world::World& world, const std::array<float, 3>& wind,
                                std::uint32_t tick);

// Appends a sample for every corner on the chunk's border.
void iter_water_edges(const WaterShelter& shelter, std::vector<WaterEdgeSample>& out);

// Gives each sample the newest shelter of the same corner in this chunk.
void fill_edge_samples(const WaterShelter& shelter, std::span<WaterEdgeSample> samples);

// Takes the samples' motion, current and shelter into the matching corners;
// true when an attribute record changed. With force every sample with a
// source is checked against the mesher's current surface.
bool apply_edge_samples(WaterShelter& shelter, const world::World& world, std::span<const WaterEdgeSample> samples,
                        std::uint32_t tick, bool force);

}  // namespace tovek::render
