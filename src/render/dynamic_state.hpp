#pragma once
// The renderer's per-session GPU caches: the instance batches (each keeps a
// GPU copy of its model's geometry under the model's key), the geometry
// streams, the weather's buffers and lists, the smoke state, and the
// instance budget with the memory flags they were admitted under.

#include <vector>

#include "mesh/chunk_mesh.hpp"
#include "render/application_atlas.hpp"

namespace tovek::render {

class Renderer;

// Releases every dynamic GPU buffer and cached dynamic resource, their
// bytes retiring in the tallies; empties the weather's reusable lists and
// its per-frame record; forgets the instance budget's limit, estimate and
// failures; clears memory pressure, a suspended frame and an eviction
// request. The next frame makes what it needs again.
void reset_dynamic_state(Renderer& renderer);

// The application's models changed (content installed, or a session view
// dropped): the renderer takes the new boxes and geometry, one entry per
// model in both (lists of different lengths stop the process), and frees
// the old ones. Its batches hold GPU copies of the old models under keys
// the new table reuses, so every dynamic resource starts over.
void replace_application_atlas(Renderer& renderer, std::vector<ModelExtent> description,
                               std::vector<mesh::ChunkMesh> pixels);

}  // namespace tovek::render
