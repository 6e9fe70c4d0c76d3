#pragma once
// The per-chunk local water state (shelter samples, probes and the surface
// attribute records of a chunk's water) and the operations on it that the
// render effects provide. The chunk code only calls them in order; a
// stand-in keeps chunks drawable until the effects supply the real ones.

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/vertex_layouts.hpp"
#include "sim/weather_state.hpp"
#include "world/world.hpp"

namespace tovek::render {

// One water edge sample of a chunk's columns (chunk-local 0 … 16).
struct WaterEdgeSample {
    std::array<float, 3> position{};
    float value = 0.0f;
    std::uint32_t stamp = 0;
    bool has_value = false;
};

struct LocalWater {
    std::uint64_t revision = 0;
    std::uint32_t probe_due_tick = 0;  // compared by signed difference
    std::size_t probe_cursor = 0;
    std::size_t probe_count = 0;
    // One per water vertex of the committed water mesh.
    std::vector<WaterSurfaceAttributes> attributes;
    bool has_surface = false;

    void reset() { *this = LocalWater{}; }
};

// Keys of water shelter samples computed while building surfaces; kept for a
// short time after a terrain change.
using LocalWaterCache = std::unordered_set<std::uint64_t>;

class LocalWaterOps {
public:
    virtual ~LocalWaterOps() = default;
    // Whether a changed cell lies within the range of the chunk's local water.
    virtual bool chunk_needs_local_water(const LocalWater& water, const world::Cell3& cell) const = 0;
    // Advances the probe cursor by one probe.
    virtual void update_water_probes(LocalWater& water, const world::World& world, const sim::WeatherSample& weather,
                                     std::uint32_t tick) = 0;
    // Appends the chunk's water edge samples.
    virtual void iter_water_edges(const LocalWater& water, std::vector<WaterEdgeSample>& out) const = 0;
    // Lets matching points of this local water fill the samples.
    virtual void sample_point(const LocalWater& water, std::span<WaterEdgeSample> samples) const = 0;
    // Resamples the shelter; true when it changed. Keeps the attribute count.
    virtual bool sample(LocalWater& water, const world::World& world, std::span<const WaterEdgeSample> samples,
                        std::uint32_t tick, bool water_dirty) = 0;
    // Builds the attribute records for a freshly committed water mesh.
    virtual void build_shelter_water_vertices(LocalWater& water, const world::World& world,
                                              const mesh::ChunkMesh& mesh, std::uint32_t tick,
                                              LocalWaterCache& cache, bool reuse_shelter) = 0;
};

// Until the effects provide local water: no probes, no shelter; every water
// vertex gets a zeroed attribute record, so the surfaces draw plainly.
class PlainLocalWater final : public LocalWaterOps {
public:
    bool chunk_needs_local_water(const LocalWater&, const world::Cell3&) const override { return false; }
    void update_water_probes(LocalWater& water, const world::World&, const sim::WeatherSample&,
                             std::uint32_t) override {
        if (water.probe_cursor < water.probe_count) water.probe_cursor += 1;
    }
    void iter_water_edges(const LocalWater&, std::vector<WaterEdgeSample>&) const override {}
    void sample_point(const LocalWater&, std::span<WaterEdgeSample>) const override {}
    bool sample(LocalWater&, const world::World&, std::span<const WaterEdgeSample>, std::uint32_t, bool) override {
        return false;
    }
    void build_shelter_water_vertices(LocalWater& water, const world::World&, const mesh::ChunkMesh& mesh,
                                      std::uint32_t, LocalWaterCache&, bool) override {
        water.has_surface = !mesh.indices.empty();
        water.attributes.assign(mesh.indices.empty() ? 0 : mesh.vertices.size(), WaterSurfaceAttributes{});
    }
};

}  // namespace tovek::render
