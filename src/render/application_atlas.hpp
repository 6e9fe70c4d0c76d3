#pragma once
// The application's prepared models as the renderer keeps them: per model
// its box (the description the model instance pass culls with) and its
// geometry (what the model batches upload). The renderer is their one
// owner; the application replaces both together when its content changes.

#include <array>
#include <vector>

#include "mesh/chunk_mesh.hpp"

namespace tovek::render {

// A model's box in its own space.
struct ModelExtent {
    std::array<float, 3> centre{};
    std::array<float, 3> half_extent{};
    friend bool operator==(const ModelExtent&, const ModelExtent&) = default;
};

struct ApplicationAtlas {
    std::vector<ModelExtent> description;  // by model index
    std::vector<mesh::ChunkMesh> pixels;   // by model index, as long as the description
};

}  // namespace tovek::render
