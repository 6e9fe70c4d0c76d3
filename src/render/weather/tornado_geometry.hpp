#pragma once
// The visible body of each tornado: voxel-model puffs stacked in layers from
// the ground to the funnel top, three a layer turning around a swaying,
// leaning axis, and a ring of dust puffs in the colour of the ground. Baked
// every frame into one vertex list and one index list.

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"
#include "render/weather/weather_visuals.hpp"

namespace tovek::render {

inline constexpr const char* kWeatherMemoryText = "Not enough memory for visible weather.";

// Placed template pieces, vertices relative to the reference cell.
using TornadoGeometry = mesh::ChunkMesh;

struct TornadoGeometrySize {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
    std::uint64_t puffs = 0;
    // Saturating.
    std::uint64_t units() const noexcept;
    friend bool operator==(const TornadoGeometrySize&, const TornadoGeometrySize&) = default;
};

// Layer and dust counts of one profile at a detail level.
struct FunnelCounts {
    std::uint64_t layers = 1;       // L
    std::uint64_t base_layers = 1;  // min(L, 2)
    std::uint64_t drawn_layers = 1;
    std::uint64_t dust = 0;
    std::uint64_t drawn_dust = 0;
};
FunnelCounts funnel_counts(const defs::TornadoProfile& profile, double detail) noexcept;

// Where layer slot r of a funnel of L layers sits (t in (0, 1)) and its key:
// the two base layers first, then the others leaving out the two nearest them.
struct FunnelLayer {
    float t = 0.0f;
    std::uint64_t key = 0;
    std::uint64_t count = 1;  // b for base layers, L for the others
};
FunnelLayer funnel_layer(std::uint64_t r, const FunnelCounts& counts) noexcept;

// Appends a model's vertices placed by the basis and centre, each colour
// byte times the tint, every alpha the opacity, and its indices shifted.
void append_model_geometry(const mesh::ChunkMesh& model, const Basis& basis, const Vec3f& centre, const Vec3f& tint,
                           float opacity, TornadoGeometry& geometry);

// The models of a tornado's profile, and whether the ground under the
// tornado at list position `index` was found (its dust ring is drawn).
const TornadoModels& tornado_models_of(const WeatherVisuals& v, const sim::TornadoSample& t);
bool tornado_ground_found(const WeatherVisuals& v, std::size_t index) noexcept;

// The geometry of the tornado at list position `index`.
TornadoGeometrySize funnel_geometry_size(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models,
                                         std::size_t index, double detail);

// Over every tornado, or over `funnels` (list positions in increasing order).
TornadoGeometrySize tornado_geometry_size(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models,
                                          double detail);
TornadoGeometrySize tornado_geometry_size(const WeatherVisuals& v, std::span<const std::uint32_t> funnels,
                                          std::span<const mesh::ChunkMesh> models, double detail);
core::Result<bool> build_tornado_geometry(const WeatherVisuals& v, TornadoGeometry& geometry,
                                          std::span<const mesh::ChunkMesh> models, const sim::WeatherSample& sample,
                                          const world::Cell3& reference, double detail);
core::Result<bool> build_tornado_geometry(const WeatherVisuals& v, std::span<const std::uint32_t> funnels,
                                          TornadoGeometry& geometry, std::span<const mesh::ChunkMesh> models,
                                          const sim::WeatherSample& sample, const world::Cell3& reference,
                                          double detail);

}  // namespace tovek::render
