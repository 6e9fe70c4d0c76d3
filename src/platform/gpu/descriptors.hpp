#pragma once
// Descriptors that name other GPU objects: bind groups, pipeline layouts,
// render pipelines and render passes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/resources.hpp"
#include "platform/gpu/types.hpp"

namespace tovek::gpu {

struct BindGroupLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

// One resource of a bind group: exactly one of buffer, texture view or
// sampler, matching the layout's entry of the same binding.
struct BindGroupEntry {
    std::uint32_t binding = 0;
    Buffer buffer;                       // a uniform buffer
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> size;  // none: the rest of the buffer
    TextureView texture_view;
    Sampler sampler;

    static BindGroupEntry of(std::uint32_t binding, Buffer b, std::uint64_t offset = 0,
                             std::optional<std::uint64_t> size = std::nullopt) {
        BindGroupEntry e;
        e.binding = binding;
        e.buffer = std::move(b);
        e.offset = offset;
        e.size = size;
        return e;
    }
    static BindGroupEntry of(std::uint32_t binding, TextureView v) {
        BindGroupEntry e;
        e.binding = binding;
        e.texture_view = std::move(v);
        return e;
    }
    static BindGroupEntry of(std::uint32_t binding, Sampler s) {
        BindGroupEntry e;
        e.binding = binding;
        e.sampler = std::move(s);
        return e;
    }
};

struct BindGroupDescriptor {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

struct PipelineLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayout> bind_group_layouts;
};

// A module's source is GLSL 4.50 without its #version line; each entry point
// sits in a block guarded by `#ifdef ENTRY_<name>`, and a stage is compiled
// with that one name defined, and VERTEX_STAGE or FRAGMENT_STAGE (code that
// only one stage may hold, such as derivatives, goes under its name).
struct ShaderModuleDescriptor {
    std::string label;
    std::string source;
};

struct VertexState {
    ShaderModule module;
    std::string entry_point;
    std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
    ShaderModule module;
    std::string entry_point;
    std::vector<ColorTargetState> targets;  // empty: a depth-only pipeline
};

struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    VertexState vertex;
    PrimitiveState primitive;
    std::optional<DepthStencilState> depth_stencil;
    std::optional<FragmentState> fragment;
};

struct RenderPassColorAttachment {
    TextureView view;
    LoadOp load = LoadOp::Clear;
    Color clear_value;
    StoreOp store = StoreOp::Store;
};

// A depth attachment is cleared (to clear_value, 0.0 for reversed depth) or
// loaded and then stored, or attached read only: then it is neither cleared
// nor written, and the pass may also sample it.
struct RenderPassDepthStencilAttachment {
    TextureView view;
    LoadOp depth_load = LoadOp::Clear;
    float depth_clear_value = 0.0f;
    StoreOp depth_store = StoreOp::Store;
    bool depth_read_only = false;
};

struct RenderPassDescriptor {
    std::string label;
    std::vector<RenderPassColorAttachment> color_attachments;
    std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

// Where a queue texture write lands and how its source bytes are laid out.
struct TexelCopyTextureInfo {
    Texture texture;
    std::uint32_t mip_level = 0;
    Origin3d origin;
};

struct TexelCopyBufferLayout {
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> bytes_per_row;   // required when more than one row
    std::optional<std::uint32_t> rows_per_image;  // required when more than one image
};

}  // namespace tovek::gpu
