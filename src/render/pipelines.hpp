#pragma once
// The renderer's fixed GPU state: the main shader module, its bind-group
// layouts, pipeline layouts, samplers, the bind groups that do not change
// per frame, and every render pipeline with its raster, depth and blend
// states. Built once at start-up inside one checked step; the frame only
// selects them.

#include <string>

#include "platform/gpu/device.hpp"
#include "render/field_texture.hpp"
#include "render/owned_texture.hpp"

namespace tovek::render {

// The two pipelines that draw local storm cells: the first keeps the nearest
// cell depth per pixel, the second shades only the fragment at that depth,
// so overlapping shells blend once.
struct LocalCloudPipelines {
    gpu::RenderPipeline depth;    // "local storm cloud depth"
    gpu::RenderPipeline surface;  // "nearest local storm cloud surface"
};

LocalCloudPipelines create_local_cloud_pipelines(gpu::Device& device, const gpu::ShaderModule& module,
                                                 const gpu::PipelineLayout& layout,
                                                 const gpu::VertexBufferLayout& mesh_vertex,
                                                 gpu::TextureFormat target_format);

// What the fixed state is built from.
struct RendererStateInputs {
    gpu::TextureFormat scene_format = gpu::TextureFormat::Rgba8UnormSrgb;
    gpu::Buffer camera;                     // the 464-byte camera uniform
    gpu::TextureView cloud_shadow_view;     // the empty mask until a field texture is admitted
    gpu::Sampler cloud_shadow_sampler;      // "cloud shadow filtering"
    gpu::Texture ui_atlas;                  // "application UI atlas"
    gpu::Texture overview;                  // "live terrain overview"
    gpu::TextureView depth_view;            // the scene targets' depth
    gpu::TextureView nearest_water_depth_view;
};

struct RendererState {
    gpu::BindGroupLayout camera_layout;
    gpu::BindGroup camera_group;
    gpu::TextureView ui_atlas_view;
    gpu::TextureView overview_view;
    gpu::Sampler font_sampler;
    gpu::BindGroupLayout font_layout;
    gpu::BindGroup font_group;
    gpu::ShaderModule module;
    gpu::PipelineLayout world_layout;
    gpu::PipelineLayout hud_layout;

    gpu::RenderPipeline instanced_models;   // "instanced voxel models"
    gpu::RenderPipeline colored_models;     // "colored voxel models"
    gpu::RenderPipeline compact_terrain;    // "compact terrain"
    gpu::RenderPipeline wet_terrain;        // "wet terrain"
    gpu::RenderPipeline lightning;          // "admitted lightning channel"
    gpu::RenderPipeline selection_outline;  // "selection outline"
    gpu::RenderPipeline sky;                // "sky gradient"
    gpu::RenderPipeline clouds;             // "admitted weather clouds"
    LocalCloudPipelines local_clouds;
    gpu::RenderPipeline celestial;          // "admitted celestial models"
    gpu::RenderPipeline water_surfaces;     // "map water surfaces"
    gpu::BindGroupLayout water_depth_layout;   // "water depth resources"
    gpu::BindGroupLayout water_optics_layout;  // "water optics resources"
    gpu::RenderPipeline water_nearest;      // "nearest water interface"
    gpu::RenderPipeline water_composite;    // "water optical composite"
    gpu::RenderPipeline water_interior;     // "water optical interior"
    gpu::Buffer water_optics_camera;        // the 96-byte water optics view
    ViewedTexture empty_water_index;
    ViewedTexture empty_water_layers;
    gpu::BindGroup water_depth_group;
    gpu::BindGroup water_optical_group;
    gpu::RenderPipeline storm_volumes;      // "local storm volumes"
    gpu::RenderPipeline hud;                // "HUD pipeline"
};

// Every object in its creation order. Errors go to the device's scopes.
// Whether the interior water draw's vertex stage can work out what its
// pixels share: it reads the two water tables as images and hands on 29
// locations. Elsewhere the fragment stage works it out, with the same picture.
bool interior_water_shared_by_vertex(const gpu::StageLimits& limits);

RendererState create_renderer_state(gpu::Device& device, const RendererStateInputs& inputs);

// The camera group on the admitted cloud-shadow field texture when there is
// one, else on the empty mask.
gpu::BindGroup create_camera_group(gpu::Device& device, const gpu::BindGroupLayout& layout,
                                   const gpu::Buffer& camera, const FieldTexture& cloud_shadow_field,
                                   const gpu::TextureView& empty_mask_view, const gpu::Sampler& sampler);

struct WaterPipelineSpec {
    std::string label;
    std::string fragment_entry;
    bool colour_target = true;  // false: depth only
    bool depth_write = false;
    gpu::CompareFunction depth_compare = gpu::CompareFunction::GreaterEqual;
    bool full_screen = false;  // the interior triangle, without vertex buffers
};
// A pipeline layout labelled like the pipeline (camera layout, then the
// water layout), and the pipeline with the water states.
gpu::RenderPipeline create_water_pipeline(gpu::Device& device, const gpu::ShaderModule& module,
                                          const gpu::BindGroupLayout& camera_layout,
                                          const gpu::BindGroupLayout& water_layout, gpu::TextureFormat scene_format,
                                          const WaterPipelineSpec& spec);

struct EmptyWaterTextures {
    ViewedTexture index;
    ViewedTexture layers;
};
EmptyWaterTextures create_empty_water_textures(gpu::Device& device, const std::string& index_label,
                                               const std::string& layers_label);

}  // namespace tovek::render
