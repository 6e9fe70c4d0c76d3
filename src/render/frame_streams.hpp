#pragma once
// The per-frame vertex streams the renderer builds on the CPU: the outline
// of the selected cells and the origin instance of every chunk the camera
// can see.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "mesh/chunk_mesh.hpp"
#include "render/chunk_record.hpp"
#include "render/frame_request.hpp"
#include "render/vertex_layouts.hpp"

namespace tovek::render {

// The outline as a line list: two vertices for each of the twelve edges of
// every outlined cell's box, positions relative to the eye's cell. A valid
// preview is drawn green, an invalid one red, both just inside their cells;
// the aimed block amber, just outside it.
void build_selection_outline(const FrameSelection& selection, const world::Cell3& eye_cell,
                             std::vector<mesh::MeshVertex>& out);

// Where in the origin stream each record's origins of this frame sit
// (bytes), when it has them.
struct ChunkOriginSlots {
    std::vector<std::optional<std::uint64_t>> terrain;
    std::vector<std::optional<std::uint64_t>> water;
};

// One origin for every chunk with a terrain mesh whose box meets the view,
// then one for every chunk with a water mesh whose water box can be seen.
// Terrain origins carry the chunk's boundary ownership as a float.
void build_chunk_origins(ChunkStore& store, const glm::mat4& view_projection, const world::Position& eye,
                         std::vector<ChunkOrigin>& out, ChunkOriginSlots& slots);

}  // namespace tovek::render
