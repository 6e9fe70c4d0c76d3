#pragma once
// The frame's two cloud tasks, each under its own time budget: the deck's
// rows written from a weather snapshot and uploaded once complete, and the
// shadow mask rasterised over several frames and uploaded once done. The
// published results stay in use while the next ones are built. Failures
// are kept as the renderer's frame error; a want of memory is admitted at
// once.

#include <array>
#include <cstdint>
#include <span>

#include "mesh/chunk_mesh.hpp"
#include "render/frame_camera.hpp"
#include "sim/duration.hpp"

namespace tovek::render {

class Renderer;
struct FrameRequest;

// Runs both tasks for the frame, each with a twelfth of the optional weather
// time (nothing under memory pressure, without a surface, weather or that
// time). `radius` is the view distance held to the nearest coverage gap.
void update_clouds(Renderer& renderer, const FrameRequest& request, const FrameFlags& flags,
                   std::span<const mesh::ChunkMesh> models, float radius);

// The camera block's cloud values for this frame.
void place_cloud_values(const Renderer& renderer, const FrameRequest& request, const FrameFlags& flags,
                        CameraInputs& camera);

// Forgets the shadow; returns the bytes given back.
std::uint64_t release_cloud_shadow(Renderer& renderer);

}  // namespace tovek::render
