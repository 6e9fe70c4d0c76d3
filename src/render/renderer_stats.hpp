#pragma once
// What the renderer reports about itself for the diagnostics lines: why the
// world around the eye is not complete yet, its memory and meshing, and what
// the smoke and the cloud shadow hold. Plain values, so that the
// application's renderer port can hand them over without the renderer's own
// headers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/numeric.hpp"

namespace tovek::render {

struct CoverageGap {
    const char* support = "";  // the reason
    core::i128 bottom = 0;     // vertical range, top exclusive
    core::i128 top = 0;
    double distance_sq = 0.0;
    std::size_t record = 0;    // index of the chunk record
};

struct ChunkReadiness {
    bool dynamic_wait = false;
    bool budget_limited = false;
    bool optical_ready = false;
    bool meshes_ready = false;
    std::uint64_t chunks = 0;
    std::uint64_t optically_ready_chunks = 0;
    float cpu_far = 0.0f;
    float geometry_far = 0.0f;
    float optical_far = 0.0f;
    std::optional<CoverageGap> nearest_gap;
    // The nearest gap with its chunk's members, as the trace lines print it
    // (the report outlives the chunk records it was taken from).
    std::string nearest_gap_form = "None";
};

// The readiness of the chunks around the eye as the trace lines show it.
std::string readiness_summary(const ChunkReadiness& r);

// The chunk memory and meshing figures of the render line.
struct RenderStats {
    std::uint64_t gpu_bytes = 0;          // the chunks' buffers
    std::uint64_t peak_gpu_bytes = 0;
    std::uint64_t retired_gpu_bytes = 0;  // retiring in the general tally
    std::uint64_t pending_gpu_bytes = 0;  // of the pending chunk upload
    std::optional<std::uint64_t> gpu_allowance;
    std::uint64_t allocation_failures = 0;
    std::uint64_t dynamic_gpu_bytes = 0;
    std::uint64_t dynamic_pending_bytes = 0;
    std::uint64_t dynamic_allocation_failures = 0;
    std::uint64_t triangle_order_bytes = 0;  // the funnels' far-to-near order list
    std::uint64_t tornado_cpu_bytes = 0;     // the funnels' vertex and index lists
    double tornado_density = 0.0;            // the detail the funnels were built at
    std::uint64_t instance_cpu_bytes = 0;
    std::uint64_t debris_instances = 0;      // debris rows of the last frame
    std::uint64_t remeshes = 0;  // terrain meshes committed
    double remesh_ms = 0.0;      // the last mesh_chunks
    std::uint64_t pending = 0;   // chunks in range waiting for a mesh
    std::uint64_t drawn = 0;     // chunks drawn by the last frame
    std::uint64_t triangles = 0;
    bool budget_limited = false;
    std::array<std::uint32_t, 2> size{};   // the configured surface
    std::array<std::uint32_t, 2> scene{};  // the scene targets' size
};

struct TargetStats {
    std::uint64_t live = 0;
    std::uint64_t pending = 0;
    std::uint64_t retiring = 0;
    std::optional<std::uint64_t> allowance;
    std::uint64_t failures = 0;
};

struct FieldStats {
    std::uint64_t live = 0;
    std::uint64_t pending = 0;
    std::uint64_t retiring = 0;
    std::uint64_t memory_events = 0;
};

struct InterfaceStats {
    std::uint64_t gpu_vertices = 0;      // the interface vertex buffer's bytes
    std::uint64_t pending_vertices = 0;  // of its replacement being made
    std::uint64_t application_bytes = 0;
};

struct SmokeStats {
    std::uint64_t drawn = 0;          // smoke fields drawn
    std::uint64_t density_bytes = 0;  // the two density textures
    std::uint64_t gpu_bytes = 0;      // and the smoke's uniform buffer
};

struct WetnessStats {
    std::uint64_t faces = 0;
    float mean = 0.0f;
    float max = 0.0f;
};

struct WaterSurfaceStats {
    std::uint64_t vertices = 0;
    std::array<float, 2> mean{};  // of the first two floats: wind and sky
};

struct CloudShadowStats {
    std::array<std::uint32_t, 2> size{};  // the admitted mask texture, 0 × 0 without one
    std::uint64_t logical_bytes = 0;      // the mask's own texels, one byte each
    double cpu_ms = 0.0;                  // the last shadow task
};

// Every figure of the renderer's once-a-second lines, gathered at once.
struct RendererStatistics {
    RenderStats render;
    TargetStats targets;
    FieldStats fields;
    InterfaceStats interface;
    WetnessStats wetness;
    std::uint64_t wetness_updated = 0;  // faces the last update wrote
    double wetness_ms = 0.0;
    WaterSurfaceStats water_surface;
    std::uint64_t probes_updated = 0;  // water probes the last refresh wrote
    double probe_ms = 0.0;
    CloudShadowStats cloud_shadow;
    SmokeStats smoke;
};

}  // namespace tovek::render
