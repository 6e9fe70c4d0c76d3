#pragma once
// The vertex and instance rows that the CPU writes and the pipelines read:
// each as a packed C++ row and as the buffer layout declared to the GPU.
// Instance rows advance once per instance, all others once per vertex.

#include <array>
#include <cstdint>

#include "draw2d/hud_vertex.hpp"
#include "platform/gpu/types.hpp"

namespace tovek::render {

// One model placement: three rows of an affine transform, xyz the basis row
// and w the translation along that axis.
struct ModelInstance {
    std::array<float, 4> row_x;
    std::array<float, 4> row_y;
    std::array<float, 4> row_z;
};
struct TintedModelInstance {
    ModelInstance model;
    std::array<float, 4> tint;  // RGBA multiplier
};
// Rows stay 96 bytes even where a shader ignores the glow.
struct CloudInstance {
    TintedModelInstance tinted;
    std::array<float, 4> glow_origin;
    std::array<float, 4> glow_radius;
};
// xyz the chunk origin, w the ownership mask as a float.
struct ChunkOrigin {
    std::array<float, 4> origin_and_mask;
};
struct TerrainWetVertex {
    float wetness;
};
struct WaterSurfaceAttributes {
    std::array<float, 4> surface;
    std::array<float, 4> previous;
    std::array<float, 3> started;
};
struct WaterChunkOrigin {
    std::array<float, 4> origin;
};
// The interface vertex is the 2-D drawing library's.
using HudVertex = draw2d::HudVertex;

static_assert(sizeof(ModelInstance) == 48);
static_assert(sizeof(TintedModelInstance) == 64);
static_assert(sizeof(CloudInstance) == 96);
static_assert(sizeof(ChunkOrigin) == 16);
static_assert(sizeof(TerrainWetVertex) == 4);
static_assert(sizeof(WaterSurfaceAttributes) == 44);
static_assert(sizeof(WaterChunkOrigin) == 16);
static_assert(sizeof(HudVertex) == 36);

// Buffer layouts, one per row type. The mesh vertex and the compact terrain
// vertex are the mesh library's.
const gpu::VertexBufferLayout& mesh_vertex_layout();
const gpu::VertexBufferLayout& model_instance_layout();
const gpu::VertexBufferLayout& tinted_model_instance_layout();
const gpu::VertexBufferLayout& cloud_instance_layout();
const gpu::VertexBufferLayout& compact_terrain_vertex_layout();
const gpu::VertexBufferLayout& chunk_origin_layout();
const gpu::VertexBufferLayout& terrain_wet_vertex_layout();
const gpu::VertexBufferLayout& water_surface_attributes_layout();
const gpu::VertexBufferLayout& water_chunk_origin_layout();
const gpu::VertexBufferLayout& hud_vertex_layout();

}  // namespace tovek::render
