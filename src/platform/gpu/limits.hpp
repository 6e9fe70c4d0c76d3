#pragma once
// Device limits. The layer both advertises and enforces them, with the same
// texts on every backend, so a renderer that works on the fake backend stays
// within what the real one allows.

#include <cstdint>

namespace tovek::gpu {

struct Limits {
    std::uint32_t max_texture_dimension_1d = 2048;
    std::uint32_t max_texture_dimension_2d = 2048;
    std::uint32_t max_texture_dimension_3d = 256;
    std::uint32_t max_texture_array_layers = 256;
    std::uint32_t max_bind_groups = 4;
    std::uint32_t max_bind_groups_plus_vertex_buffers = 24;
    std::uint32_t max_bindings_per_bind_group = 1000;
    std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 0;
    std::uint32_t max_sampled_textures_per_shader_stage = 16;
    std::uint32_t max_samplers_per_shader_stage = 16;
    std::uint32_t max_storage_buffers_per_shader_stage = 0;
    std::uint32_t max_storage_textures_per_shader_stage = 0;
    std::uint32_t max_uniform_buffers_per_shader_stage = 11;
    std::uint64_t max_uniform_buffer_binding_size = 16384;
    std::uint64_t max_storage_buffer_binding_size = 0;
    std::uint32_t max_vertex_buffers = 8;
    std::uint64_t max_buffer_size = 268435456;
    std::uint32_t max_vertex_attributes = 16;
    std::uint32_t max_vertex_buffer_array_stride = 255;
    std::uint32_t max_inter_stage_shader_variables = 15;
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint32_t max_color_attachments = 4;
    std::uint32_t max_color_attachment_bytes_per_sample = 32;
    std::uint32_t max_compute_workgroup_storage_size = 0;
    std::uint32_t max_compute_invocations_per_workgroup = 0;
    std::uint32_t max_compute_workgroup_size_x = 0;
    std::uint32_t max_compute_workgroup_size_y = 0;
    std::uint32_t max_compute_workgroup_size_z = 0;
    std::uint32_t max_compute_workgroups_per_dimension = 0;
    std::uint32_t max_non_sampler_bindings = 1000000;
    std::uint32_t max_buffers_per_shader_stage = 19;

    // The WebGL2-class set the renderer asks for, with the three texture
    // dimensions taken from the adapter.
    static Limits downlevel(const Limits& adapter);

    friend bool operator==(const Limits&, const Limits&) = default;
};

// What the driver allows each programmable stage, read from it rather than
// requested: a program past them fails to link on that driver, so the layer
// refuses it on every backend. The defaults are OpenGL 4.5's minimums.
// Images are the two-dimensional unsigned-integer textures that programs
// read as images; inter-stage variables are the four-component locations
// the vertex stage hands the fragment stage.
struct StageLimits {
    std::uint32_t max_vertex_images = 0;
    std::uint32_t max_fragment_images = 8;
    std::uint32_t max_inter_stage_variables = 16;

    friend bool operator==(const StageLimits&, const StageLimits&) = default;
};

}  // namespace tovek::gpu
