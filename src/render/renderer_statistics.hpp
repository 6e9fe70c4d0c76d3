#pragma once
// The renderer's figures for the once-a-second diagnostics lines: its chunk
// memory and meshing, the scene targets, the field textures and the
// interface's buffers. Reading them changes nothing.

#include "render/renderer_stats.hpp"

namespace tovek::render {

class Renderer;

RenderStats render_stats(const Renderer& renderer);
TargetStats target_stats(const Renderer& renderer);
FieldStats field_stats(const Renderer& renderer);
InterfaceStats interface_stats(const Renderer& renderer);
// CPU bytes held for instances, streams and the water optics lists.
std::uint64_t instance_cpu_bytes(const Renderer& renderer);

}  // namespace tovek::render
