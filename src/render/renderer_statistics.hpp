#pragma once
// The renderer's figures for the once-a-second diagnostics lines: its chunk
// memory and meshing, the scene targets, the field textures and the
// interface's buffers, the chunks' wetness and water surfaces, the cloud
// shadow and the smoke. Reading them changes nothing.

#include "render/renderer_stats.hpp"
#include "sim/duration.hpp"

namespace tovek::render {

class Renderer;

RenderStats render_stats(const Renderer& renderer);
TargetStats target_stats(const Renderer& renderer);
FieldStats field_stats(const Renderer& renderer);
InterfaceStats interface_stats(const Renderer& renderer);
// CPU bytes held for instances, streams and the water optics lists.
std::uint64_t instance_cpu_bytes(const Renderer& renderer);
CloudShadowStats cloud_shadow_stats(const Renderer& renderer);
// Every figure above, with the wetness and water probe updates and the smoke.
RendererStatistics statistics(const Renderer& renderer);

// Raises the peak of the renderer's GPU bytes to everything it holds now
// (chunks, dynamic buffers, field textures, the pending upload and what is
// retiring); returns the dynamic pending bytes.
std::uint64_t record_peak_gpu_bytes(Renderer& renderer);

// The frame's own budgeted preparation of its last frame: the time its
// cloud, rain and tornado work used.
sim::Duration preparation_time(const Renderer& renderer);

}  // namespace tovek::render
