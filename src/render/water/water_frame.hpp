#pragma once
// The frame's side of the water optics: binding the committed atlases (or
// the empty ones) and writing the per-frame view.

#include <glm/mat4x4.hpp>

#include "render/renderer.hpp"

namespace tovek::render {

// Rebuilds the water groups over the current scene targets: with the bound
// atlases when `with_tables` and a pair is bound.
void bind_water_groups(Renderer& r, bool with_tables);

// Writes the view uniform for this frame; `prepared` says whether the frame
// prepared the water optics (otherwise no descriptors are walked).
void write_water_view(Renderer& r, const glm::mat4& view_projection, const world::Cell3& eye_cell, bool prepared);

}  // namespace tovek::render
