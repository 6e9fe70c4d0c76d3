#pragma once
// The renderer's once-a-second diagnostics records: its chunk memory and
// meshing with the frame's figures, the scene targets, the field textures,
// the interface buffers, terrain wetness, the water surfaces' probes, the
// cloud shadow, and the smoke. Formed from plain values only.

#include <cstdint>
#include <string>
#include <vector>

#include "render/renderer_stats.hpp"

namespace tovek::client {

// "smoke_stats fields=… drawn=… density_bytes=… gpu_bytes=…": the session's
// smoke fields and what the renderer holds of them.
std::string smoke_stats_line(std::uint64_t fields, const render::SmokeStats& smoke);

// What the application adds to the renderer's figures.
struct RendererLineInputs {
    std::uint64_t interface_vertices = 0;  // of the application's last interface
    float quality = 1.0f;                  // the frame-time controller's render scale
};

// The lines render_stats, target_stats, field_stats, interface_stats,
// wetness_stats, water_surface_stats and cloud_shadow_stats, in that order.
std::vector<std::string> renderer_stats_lines(const render::RendererStatistics& stats,
                                              const RendererLineInputs& inputs);

}  // namespace tovek::client
