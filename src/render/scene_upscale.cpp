/*
 * Stretches the scaled scene over the surface with one triangle and a linear sampler. The
 * constructor builds the fixed objects once; only the bind group depends on the scaled scene's
 * view, so rebind replaces just that when the view changes, and draw uses whichever group was made
 * last.
 */
#include "render/scene_upscale.hpp"

#include "render/shader_sources.hpp"

namespace tovek::render {

SceneUpscale::SceneUpscale(gpu::Device& device, gpu::TextureFormat surface_format,
                           const gpu::TextureView& scaled_scene) {
    layout_ = device.create_bind_group_layout(
        {"scaled scene",
         {gpu::BindGroupLayoutEntry::sampled_texture(0, gpu::ShaderStage::Fragment,
                                                     gpu::TextureSampleType::FloatFilterable),
          gpu::BindGroupLayoutEntry::filtering_sampler(1, gpu::ShaderStage::Fragment)}});
    gpu::SamplerDescriptor sampler;
    sampler.label = "scene upscale";
    sampler.mag_filter = gpu::FilterMode::Linear;
    sampler.min_filter = gpu::FilterMode::Linear;
    sampler_ = device.create_sampler(sampler);
    const auto module = device.create_shader_module({"scene upscale", kSceneUpscaleSource});
    gpu::RenderPipelineDescriptor d;
    d.label = "scene upscale";
    // The pipeline takes its one group at index 0, where draw sets it, and has no blend state: the
    // shader's output replaces the cleared colour.
    d.layout = device.create_pipeline_layout({"scene upscale", {layout_}});
    d.vertex = {module, "vs", {}};
    d.primitive = {gpu::PrimitiveTopology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None};
    d.fragment = gpu::FragmentState{module, "fs", {{surface_format, std::nullopt, gpu::ColorWrite::All}}};
    pipeline_ = device.create_render_pipeline(d);
    // Comes last because rebind reads layout_ and sampler_.
    rebind(device, scaled_scene);
}

void SceneUpscale::rebind(gpu::Device& device, const gpu::TextureView& scaled_scene) {
    group_ = device.create_bind_group({"scaled scene",
                                       layout_,
                                       {gpu::BindGroupEntry::of(0, scaled_scene), gpu::BindGroupEntry::of(1, sampler_)}});
}

void SceneUpscale::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& surface) const {
    gpu::RenderPassDescriptor pass;
    pass.label = "scene upscale";
    pass.color_attachments.push_back({surface, gpu::LoadOp::Clear, gpu::Color{0, 0, 0, 1}, gpu::StoreOp::Store});
    gpu::RenderPass rp = encoder.begin_render_pass(pass);
    rp.set_pipeline(pipeline_);
    rp.set_bind_group(0, group_);
    // Three vertices, one instance and no vertex buffer: the vertex shader has to place the
    // corners from the vertex index alone.
    rp.draw({0, 3}, {0, 1});
    rp.end();
}

}  // namespace tovek::render
