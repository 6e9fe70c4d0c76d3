/*
 * Describes to the GPU how the bytes of each row reach the shader inputs. Each accessor builds its
 * layout on the first call, in a function-local static, and returns a reference to that one object
 * from then on. Per-instance layouts come from a shared helper, the per-vertex ones are written
 * out. Strides, offsets and shader locations must change together with the row structs and the
 * shaders that read them.
 */
#include "render/vertex_layouts.hpp"

namespace tovek::render {

namespace {

using gpu::VertexAttribute;
using gpu::VertexBufferLayout;
using gpu::VertexFormat;
using gpu::VertexStepMode;

// Consecutive four-float rows from the first location on.
VertexBufferLayout instance_rows(std::uint64_t stride, std::uint32_t first_location, std::uint32_t rows) {
    VertexBufferLayout layout{stride, VertexStepMode::Instance, {}};
    for (std::uint32_t i = 0; i < rows; ++i) {
        // Row i starts at byte 16 * i, so three rows from location 2 take locations 2, 3 and 4 at
        // offsets 0, 16 and 32.
        layout.attributes.push_back({VertexFormat::Float32x4, 16ull * i, first_location + i});
    }
    return layout;
}

}  // namespace

const VertexBufferLayout& mesh_vertex_layout() {
    // Three floats fill bytes 0 to 11 and four normalized bytes follow at 12, which makes the
    // stride 16.
    static const VertexBufferLayout layout{
        16, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Unorm8x4, 12, 1}}};
    return layout;
}

const VertexBufferLayout& model_instance_layout() {
    static const VertexBufferLayout layout = instance_rows(sizeof(ModelInstance), 2, 3);
    return layout;
}

const VertexBufferLayout& tinted_model_instance_layout() {
    // The transform keeps locations 2 to 4, as in the plain model layout, and the tint follows at
    // location 5.
    static const VertexBufferLayout layout = instance_rows(sizeof(TintedModelInstance), 2, 4);
    return layout;
}

const VertexBufferLayout& cloud_instance_layout() {
    // The two glow rows take locations 6 and 7, at offsets 64 and 80.
    static const VertexBufferLayout layout = instance_rows(sizeof(CloudInstance), 2, 6);
    return layout;
}

const VertexBufferLayout& compact_terrain_vertex_layout() {
    // The first four bytes reach the shader as integers, the last four as fractions from 0 to 1.
    static const VertexBufferLayout layout{
        8, VertexStepMode::Vertex, {{VertexFormat::Uint8x4, 0, 0}, {VertexFormat::Unorm8x4, 4, 1}}};
    return layout;
}

const VertexBufferLayout& chunk_origin_layout() {
    static const VertexBufferLayout layout = instance_rows(sizeof(ChunkOrigin), 2, 1);
    return layout;
}

const VertexBufferLayout& terrain_wet_vertex_layout() {
    // Location 3 is the first one free after the compact terrain vertex (0 and 1) and the chunk
    // origin (2).
    static const VertexBufferLayout layout{
        sizeof(TerrainWetVertex), VertexStepMode::Vertex, {{VertexFormat::Float32, 0, 3}}};
    return layout;
}

const VertexBufferLayout& water_surface_attributes_layout() {
    static const VertexBufferLayout layout{sizeof(WaterSurfaceAttributes),
                                           VertexStepMode::Vertex,
                                           {{VertexFormat::Float32x4, 0, 2},
                                            {VertexFormat::Float32x4, 16, 3},
                                            {VertexFormat::Float32x3, 32, 4}}};
    return layout;
}

const VertexBufferLayout& water_chunk_origin_layout() {
    // Starts at 5 because the water attributes occupy locations 2 to 4.
    static const VertexBufferLayout layout = instance_rows(sizeof(WaterChunkOrigin), 5, 1);
    return layout;
}

const VertexBufferLayout& hud_vertex_layout() {
    static const VertexBufferLayout layout{sizeof(HudVertex),
                                           VertexStepMode::Vertex,
                                           {{VertexFormat::Float32x2, 0, 0},
                                            {VertexFormat::Float32x2, 8, 1},
                                            {VertexFormat::Float32x4, 16, 2},
                                            {VertexFormat::Uint32, 32, 3}}};
    return layout;
}

}  // namespace tovek::render
