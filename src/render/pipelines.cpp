/*
 * Builds the layouts, bind groups, shader module and pipelines that later draws select, each
 * creation taking handles made by earlier ones. create_renderer_state is the main path; the local
 * cloud and water helpers fill descriptors of their own, while most world pipelines come from one
 * descriptor altered between creations, so the order of those statements decides their states. A
 * greater depth is nearer throughout. Local clouds and the water interface both work in pairs: one
 * pipeline writes the nearest depth, the other shades only fragments equal to it, so the first has
 * to be drawn before the second.
 */
#include "render/pipelines.hpp"

#include "render/resource_ops.hpp"
#include "render/shader_sources.hpp"
#include "render/vertex_layouts.hpp"

namespace tovek::render {

namespace {

using gpu::BindGroupEntry;
using gpu::BindGroupLayoutEntry;
using gpu::ShaderStage;
using gpu::TextureSampleType;

// No blend state: the fragment's colour replaces what the target holds.
gpu::ColorTargetState opaque_target(gpu::TextureFormat format) { return {format, std::nullopt, gpu::ColorWrite::All}; }
gpu::ColorTargetState alpha_target(gpu::TextureFormat format) {
    return {format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::All};
}

}  // namespace

// One descriptor serves both pipelines, and only label, depth state and fragment stage change in
// between. Keeping the same vertex entry and buffers matters: the Equal test of the second needs
// exactly the depths the first wrote.
LocalCloudPipelines create_local_cloud_pipelines(gpu::Device& device, const gpu::ShaderModule& module,
                                                 const gpu::PipelineLayout& layout,
                                                 const gpu::VertexBufferLayout& mesh_vertex,
                                                 gpu::TextureFormat target_format) {
    gpu::RenderPipelineDescriptor d;
    d.label = "local storm cloud depth";
    d.layout = layout;
    d.vertex = {module, "vs_local_cloud", {mesh_vertex, cloud_instance_layout()}};
    d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Cw, gpu::CullMode::Back};
    d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, true, gpu::CompareFunction::Greater};
    d.fragment = gpu::FragmentState{module, "fs_local_cloud_depth", {opaque_target(target_format)}};
    LocalCloudPipelines out;
    out.depth = device.create_render_pipeline(d);
    d.label = "nearest local storm cloud surface";
    // With shells at depths 0.3 and 0.5 the first pipeline leaves 0.5, so only the shell at 0.5
    // passes here. Writing is off because the value is already there.
    d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, false, gpu::CompareFunction::Equal};
    d.fragment = gpu::FragmentState{module, "fs_local_cloud", {alpha_target(target_format)}};
    out.surface = device.create_render_pipeline(d);
    return out;
}

// The view is chosen at the time of the call and the group keeps it, so a field texture admitted
// later needs a new group. The three slots must match camera_layout in create_renderer_state.
gpu::BindGroup create_camera_group(gpu::Device& device, const gpu::BindGroupLayout& layout,
                                   const gpu::Buffer& camera, const FieldTexture& cloud_shadow_field,
                                   const gpu::TextureView& empty_mask_view, const gpu::Sampler& sampler) {
    const gpu::TextureView& mask = cloud_shadow_field.has_admitted() ? cloud_shadow_field.view() : empty_mask_view;
    return device.create_bind_group({"camera group",
                                     layout,
                                     {BindGroupEntry::of(0, camera), BindGroupEntry::of(1, mask),
                                      BindGroupEntry::of(2, sampler)}});
}

// The order of the two layouts fixes the group numbers: camera at 0, water at 1. Whichever water
// layout is passed must fit the bindings that spec.fragment_entry reads.
gpu::RenderPipeline create_water_pipeline(gpu::Device& device, const gpu::ShaderModule& module,
                                          const gpu::BindGroupLayout& camera_layout,
                                          const gpu::BindGroupLayout& water_layout, gpu::TextureFormat scene_format,
                                          const WaterPipelineSpec& spec) {
    gpu::RenderPipelineDescriptor d;
    d.label = spec.label;
    // The pipeline holds the layout; this handle goes with the function.
    d.layout = device.create_pipeline_layout({spec.label, {camera_layout, water_layout}});
    // Without vertex buffers the vertex entry has to make its positions by itself; the other
    // branch takes the surface mesh with its attributes and chunk origins, in that buffer order.
    if (spec.full_screen) {
        d.vertex = {module, "vs_water_inside", {}};
    } else {
        d.vertex = {module,
                    "vs_water",
                    {mesh_vertex_layout(), water_surface_attributes_layout(), water_chunk_origin_layout()}};
    }
    // Nothing is culled, so a water surface is drawn from above as well as from below.
    d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Cw, gpu::CullMode::None};
    d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, spec.depth_write, spec.depth_compare};
    gpu::FragmentState fragment{module, spec.fragment_entry, {}};
    // Without a colour target the list stays empty and the fragment stage still runs, leaving
    // depth as the only result.
    if (spec.colour_target) fragment.targets.push_back(alpha_target(scene_format));
    d.fragment = std::move(fragment);
    return device.create_render_pipeline(d);
}

// A bind group needs something in every slot, so these stand in for the index and layer tables.
// The optics layout declares both slots as Uint, so the placeholders must have an unsigned integer
// format.
EmptyWaterTextures create_empty_water_textures(gpu::Device& device, const std::string& index_label,
                                               const std::string& layers_label) {
    return {create_placeholder_texture(device, index_label), create_placeholder_texture(device, layers_label)};
}

// Both limits must hold: two vertex images but only 28 variables still gives false. The two images
// are bindings 5 and 6 of the optics layout.
bool interior_water_shared_by_vertex(const gpu::StageLimits& limits) {
    return limits.max_vertex_images >= 2 && limits.max_inter_stage_variables >= 29;
}

// Members of s are used as soon as they are made, so each must be assigned before the first
// creation that names it: camera_layout before camera_group, and the module before any pipeline.
RendererState create_renderer_state(gpu::Device& device, const RendererStateInputs& in) {
    RendererState s;
    const auto both = ShaderStage::Vertex | ShaderStage::Fragment;
    // Decided once and used twice, for the visibility of the water tables and for the shader
    // source. The two must agree, or a stage would read a binding its layout hides from it.
    const bool shared_by_vertex = interior_water_shared_by_vertex(device.stage_limits());
    // Bindings 5 to 7 are shown to the vertex stage only where it reads them, so that a device
    // with fewer vertex images can still create the layout.
    const auto water_tables = shared_by_vertex ? both : ShaderStage::Fragment;
    s.camera_layout = device.create_bind_group_layout(
        {"camera layout",
         {BindGroupLayoutEntry::uniform(0, both),
          BindGroupLayoutEntry::sampled_texture(1, both, TextureSampleType::FloatFilterable),
          BindGroupLayoutEntry::filtering_sampler(2, both)}});
    // Uses the same slots as create_camera_group, but takes the shadow view as given; that
    // function makes the replacement once a field is admitted.
    s.camera_group = device.create_bind_group({"camera group",
                                               s.camera_layout,
                                               {BindGroupEntry::of(0, in.camera),
                                                BindGroupEntry::of(1, in.cloud_shadow_view),
                                                BindGroupEntry::of(2, in.cloud_shadow_sampler)}});
    s.ui_atlas_view = in.ui_atlas.create_view();
    s.overview_view = in.overview.create_view();
    gpu::SamplerDescriptor font_sampler;
    font_sampler.label = "pixel font sampler";
    s.font_sampler = device.create_sampler(font_sampler);
    // The one sampler at binding 1 is there for both textures, the UI atlas at 0 and the terrain
    // overview at 2, so the HUD needs no change of group between them.
    s.font_layout = device.create_bind_group_layout(
        {"font layout",
         {BindGroupLayoutEntry::sampled_texture(0, ShaderStage::Fragment, TextureSampleType::FloatFilterable),
          BindGroupLayoutEntry::filtering_sampler(1, ShaderStage::Fragment),
          BindGroupLayoutEntry::sampled_texture(2, ShaderStage::Fragment, TextureSampleType::FloatFilterable)}});
    s.font_group = device.create_bind_group({"font group",
                                             s.font_layout,
                                             {BindGroupEntry::of(0, s.ui_atlas_view),
                                              BindGroupEntry::of(1, s.font_sampler),
                                              BindGroupEntry::of(2, s.overview_view)}});
    // The define has to stand before the source to affect its conditionals. Every pipeline built
    // here shares this module, so the choice holds for all of them.
    s.module = device.create_shader_module(
        {"Tovek shaders", shared_by_vertex ? std::string(kSceneModuleSource)
                                           : std::string("#define WATER_INSIDE_PER_PIXEL\n") + kSceneModuleSource});
    // Pipelines with this layout can reach only the camera group. Group 1 is the font group for
    // the HUD and a water group for the optical water pipelines.
    s.world_layout = device.create_pipeline_layout({"world layout", {s.camera_layout}});
    s.hud_layout = device.create_pipeline_layout({"HUD layout", {s.camera_layout, s.font_layout}});

    // Rows 1 to 12 and 16 come from one description changed between
    // creations; only the listed differences apply.
    gpu::RenderPipelineDescriptor d;
    d.layout = s.world_layout;
    d.vertex.module = s.module;
    d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Cw, gpu::CullMode::Back};
    // The starting state for solid models and terrain: only strictly nearer fragments pass, and
    // they write their depth.
    d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, true, gpu::CompareFunction::Greater};
    d.fragment = gpu::FragmentState{s.module, "", {opaque_target(in.scene_format)}};
    // Sets only the label, the two entry points and the buffers, and reads the rest of d as it
    // stands at the call. Any change to d therefore lasts for all later calls until it is undone.
    auto make = [&](const char* label, const char* vertex, std::vector<gpu::VertexBufferLayout> buffers,
                    const char* fragment) {
        d.label = label;
        d.vertex.entry_point = vertex;
        d.vertex.buffers = std::move(buffers);
        d.fragment->entry_point = fragment;
        return device.create_render_pipeline(d);
    };
    const auto& mesh = mesh_vertex_layout();
    s.instanced_models = make("instanced voxel models", "vs_instance", {mesh, model_instance_layout()}, "fs_world");
    s.colored_models =
        make("colored voxel models", "vs_colored_instance", {mesh, tinted_model_instance_layout()}, "fs_world");
    s.compact_terrain = make("compact terrain", "vs_compact_terrain",
                             {compact_terrain_vertex_layout(), chunk_origin_layout()}, "fs_world");
    // Same first two buffers as compact terrain, with the wetness data added as a third.
    s.wet_terrain =
        make("wet terrain", "vs_compact_wet_terrain",
             {compact_terrain_vertex_layout(), chunk_origin_layout(), terrain_wet_vertex_layout()}, "fs_world");
    // From here equal depth passes too. Lightning still writes depth; the outline and the sky
    // below do not.
    d.depth_stencil->depth_compare = gpu::CompareFunction::GreaterEqual;
    s.lightning = make("admitted lightning channel", "vs_lightning_instance", {mesh, tinted_model_instance_layout()},
                       "fs_lightning");
    d.depth_stencil->depth_write_enabled = false;
    d.primitive.topology = gpu::PrimitiveTopology::LineList;
    d.primitive.cull_mode = gpu::CullMode::None;
    // With GreaterEqual a line fragment at the same depth as the surface behind it is drawn;
    // Greater would reject it.
    s.selection_outline = make("selection outline", "vs_world", {mesh}, "fs_line");
    d.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    // Has no vertex buffers, so vs_sky makes the positions. Culling is still off from the outline,
    // and no depth is left behind.
    s.sky = make("sky gradient", "vs_sky", {}, "fs_sky");
    // These three lines return to the starting state, since clouds are solid and write depth;
    // leaving one out would carry a sky setting into them.
    d.primitive.cull_mode = gpu::CullMode::Back;
    d.depth_stencil->depth_write_enabled = true;
    d.depth_stencil->depth_compare = gpu::CompareFunction::Greater;
    s.clouds = make("admitted weather clouds", "vs_cloud", {mesh, cloud_instance_layout()}, "fs_cloud");
    // Works on its own descriptor, so d is unchanged for the pipelines that follow.
    s.local_clouds = create_local_cloud_pipelines(device, s.module, s.world_layout, mesh, in.scene_format);
    d.depth_stencil->depth_write_enabled = false;
    d.depth_stencil->depth_compare = gpu::CompareFunction::GreaterEqual;
    s.celestial = make("admitted celestial models", "vs_daylight_instance", {mesh, tinted_model_instance_layout()},
                       "fs_daylight");
    // Everything made from d after this blends, without culling and without writing depth.
    d.fragment->targets = {alpha_target(in.scene_format)};
    d.primitive.cull_mode = gpu::CullMode::None;
    // Takes the same buffers as the optical water pipelines but the world layout, so
    // fs_water_runoff can use nothing from group 1.
    s.water_surfaces = make("map water surfaces", "vs_water",
                            {mesh, water_surface_attributes_layout(), water_chunk_origin_layout()}, "fs_water_runoff");

    const auto unfilterable = TextureSampleType::FloatUnfilterable;
    s.water_depth_layout = device.create_bind_group_layout(
        {"water depth resources", {BindGroupLayoutEntry::sampled_texture(3, ShaderStage::Fragment, unfilterable)}});
    // Binding 3 is the scene depth here as in the depth layout. Binding 7 asks for 96 bytes, the
    // size of water_optics_camera, and the two numbers must change together.
    s.water_optics_layout = device.create_bind_group_layout(
        {"water optics resources",
         {BindGroupLayoutEntry::sampled_texture(3, ShaderStage::Fragment, unfilterable),
          BindGroupLayoutEntry::sampled_texture(4, ShaderStage::Fragment, unfilterable),
          BindGroupLayoutEntry::sampled_texture(5, water_tables, TextureSampleType::Uint),
          BindGroupLayoutEntry::sampled_texture(6, water_tables, TextureSampleType::Uint),
          BindGroupLayoutEntry::uniform(7, water_tables, 96)}});
    // The spec's values stand in member order: no colour, depth written, nearer or equal passes,
    // not full screen. Drawing the interfaces leaves the nearest one in the depth buffer.
    s.water_nearest = create_water_pipeline(
        device, s.module, s.camera_layout, s.water_depth_layout, in.scene_format,
        {"nearest water interface", "fs_water_depth", false, true, gpu::CompareFunction::GreaterEqual, false});
    // Runs the same vs_water as water_nearest, so the front interface meets its own depth and
    // passes Equal, while those behind it fail and are not blended.
    s.water_composite = create_water_pipeline(
        device, s.module, s.camera_layout, s.water_optics_layout, in.scene_format,
        {"water optical composite", "fs_water", true, false, gpu::CompareFunction::Equal, false});
    // Always lets the full-screen triangle cover each pixel whatever the depth buffer holds; the
    // scene depth is still there to read at binding 3.
    s.water_interior = create_water_pipeline(
        device, s.module, s.camera_layout, s.water_optics_layout, in.scene_format,
        {"water optical interior", "fs_water_inside", true, false, gpu::CompareFunction::Always, true});

    // Only allocated here; CopyDst allows its contents to be written later.
    s.water_optics_camera =
        device.create_buffer({"water optics camera", 96, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    auto empty = create_empty_water_textures(device, "empty water index", "empty water layers");
    s.empty_water_index = std::move(empty.index);
    s.empty_water_layers = std::move(empty.layers);
    // Until water optics tables exist the groups bind the empty textures.
    s.water_depth_group = device.create_bind_group(
        {"water depth group", s.water_depth_layout, {BindGroupEntry::of(3, in.depth_view)}});
    // One group serves both the composite and the interior, which share this layout. It holds the
    // depth views it was given, so new scene targets need new water groups.
    s.water_optical_group = device.create_bind_group({"water optical group",
                                                      s.water_optics_layout,
                                                      {BindGroupEntry::of(3, in.depth_view),
                                                       BindGroupEntry::of(4, in.nearest_water_depth_view),
                                                       BindGroupEntry::of(5, s.empty_water_index.view),
                                                       BindGroupEntry::of(6, s.empty_water_layers.view),
                                                       BindGroupEntry::of(7, s.water_optics_camera)}});

    // Uses d as the water surfaces left it: alpha blending, no culling, GreaterEqual and no depth
    // writes. A change to d above this line changes the storm volumes too.
    s.storm_volumes = make("local storm volumes", "vs_tornado", {mesh}, "fs_tornado");

    // A fresh descriptor, so nothing carries over from d. No depth state is set, which leaves
    // overlapping HUD parts to their draw order, and with culling off the winding has no effect.
    gpu::RenderPipelineDescriptor hud;
    hud.label = "HUD pipeline";
    hud.layout = s.hud_layout;
    hud.vertex = {s.module, "vs_hud", {hud_vertex_layout()}};
    hud.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None};
    hud.fragment = gpu::FragmentState{s.module, "fs_hud", {alpha_target(in.scene_format)}};
    s.hud = device.create_render_pipeline(hud);
    return s;
}

}  // namespace tovek::render
