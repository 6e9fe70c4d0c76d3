#pragma once
// Which tornadoes' storm cells a frame builds. A storm cell wholly outside
// the view adds nothing to the picture; of the others, the nearest are
// kept while their envelopes stay within a bound, so that however many
// tornadoes the server holds, the frame's required storm cells (placed and
// uploaded every frame) stay bounded.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/weather/funnel_selection.hpp"
#include "render/weather/weather_visuals.hpp"
#include "world/position.hpp"

namespace tovek::render {

// Envelope cells (four coarse cells and two top puffs a tornado) one frame
// builds: some hundreds of storms, far more than a match shows at once,
// yet about a millisecond or two to place and upload.
inline constexpr std::uint64_t kStormEnvelopeCells = std::uint64_t{1} << 12;

// A box holding every puff of the storm cell of `t` that can be drawn (its
// grid cells within the cell's radius and its two top puffs), in the frame
// of `reference`, from the reach of its cloud model; nothing when no
// finite box can be formed.
std::optional<FunnelBox> storm_box(const WeatherVisuals& v, const sim::TornadoSample& t, const ModelReach& reach,
                                   const world::Cell3& reference) noexcept;

// The tornadoes whose storm cells to build, as indices into `v.tornadoes`
// in list order: those whose box meets the frustum (a storm without a
// finite box counts as seen), then, when their envelopes exceed
// `cell_bound`, the nearest to `eye` (ties to the earlier) whose envelope
// cells stay within it, the nearest always. `out` keeps its storage.
void select_storms(const WeatherVisuals& v, std::span<const mesh::ChunkMesh> models, const world::Position& eye,
                   const ViewFrustum& frustum, std::uint64_t cell_bound, std::vector<std::uint32_t>& out);

}  // namespace tovek::render
