/*
 * Compares each vertex buffer layout with a table of stride, step mode and attributes written out
 * by hand, so a changed row struct or shader location must be changed here too. A walk over the
 * attributes then carries the end of the previous one along, to show that they do not overlap and
 * that the last one ends at the stride.
 */
#include "render/vertex_layouts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovek::render {
namespace {

using gpu::VertexFormat;
using gpu::VertexStepMode;

struct Attribute {
    std::uint32_t location;
    VertexFormat format;
    std::uint64_t offset;
};
struct Case {
    const char* name;
    const gpu::VertexBufferLayout& layout;
    std::uint64_t stride;
    VertexStepMode step;
    std::vector<Attribute> attributes;
};

TEST(VertexLayouts, MatchTheShaderInputs) {
    const VertexStepMode V = VertexStepMode::Vertex, I = VertexStepMode::Instance;
    const VertexFormat F1 = VertexFormat::Float32, F2 = VertexFormat::Float32x2, F3 = VertexFormat::Float32x3,
                       F4 = VertexFormat::Float32x4;
    // The instance rows start at location 2, after the 0 and 1 of the mesh vertex, so both buffers
    // can feed one pipeline, where a location may be used only once.
    const Case cases[] = {
        {"mesh vertex", mesh_vertex_layout(), 16, V, {{0, F3, 0}, {1, VertexFormat::Unorm8x4, 12}}},
        {"model instance", model_instance_layout(), 48, I, {{2, F4, 0}, {3, F4, 16}, {4, F4, 32}}},
        {"tinted model instance", tinted_model_instance_layout(), 64, I,
         {{2, F4, 0}, {3, F4, 16}, {4, F4, 32}, {5, F4, 48}}},
        {"cloud instance", cloud_instance_layout(), 96, I,
         {{2, F4, 0}, {3, F4, 16}, {4, F4, 32}, {5, F4, 48}, {6, F4, 64}, {7, F4, 80}}},
        {"compact terrain vertex", compact_terrain_vertex_layout(), 8, V,
         {{0, VertexFormat::Uint8x4, 0}, {1, VertexFormat::Unorm8x4, 4}}},
        // Same 16-byte row as the water origin, another location.
        {"chunk origin", chunk_origin_layout(), 16, I, {{2, F4, 0}}},
        {"terrain wet vertex", terrain_wet_vertex_layout(), 4, V, {{3, F1, 0}}},
        {"water surface attributes", water_surface_attributes_layout(), 44, V, {{2, F4, 0}, {3, F4, 16}, {4, F3, 32}}},
        {"water chunk origin", water_chunk_origin_layout(), 16, I, {{5, F4, 0}}},
        {"hud vertex", hud_vertex_layout(), 36, V, {{0, F2, 0}, {1, F2, 8}, {2, F4, 16}, {3, VertexFormat::Uint32, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layout.array_stride, c.stride);
        EXPECT_EQ(c.layout.step_mode, c.step);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(c.layout.attributes.size(), c.attributes.size());
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < c.attributes.size(); ++i) {
            const gpu::VertexAttribute& a = c.layout.attributes[i];
            EXPECT_EQ(a.shader_location, c.attributes[i].location);
            EXPECT_EQ(a.format, c.attributes[i].format);
            EXPECT_EQ(a.offset, c.attributes[i].offset);
            // Holds only if a layout lists its attributes by rising offset. For the hud vertex,
            // end goes 8, 16, 32 and then 36, its stride.
            EXPECT_GE(a.offset, end) << "attributes do not overlap";
            end = a.offset + gpu::vertex_format_size(a.format);
        }
        EXPECT_EQ(end, c.stride) << "rows are packed without padding";
    }
}

}  // namespace
}  // namespace tovek::render
