/*
 * Formats the renderer's figures as key=value text. renderer_stats_lines turns one
 * RendererStatistics into a fixed sequence of lines, adding the two values the application
 * supplies, and smoke_stats_line forms the smoke record separately. Counts print as plain
 * integers, times and ratios with a fixed number of decimals, so the width after the point stays
 * the same from one second to the next.
 */
#include "client/diagnostics/renderer_lines.hpp"

#include <array>
#include <optional>

#include "client/diagnostics/diagnostics_lines.hpp"
#include "core/numeric.hpp"
#include "core/printed_form.hpp"

namespace tovek::client {

using core::fixed_decimals;
namespace {

// Each HUD vertex is 36 bytes on its way to the GPU.
constexpr std::uint64_t kInterfaceVertexBytes = 36;

std::string n(std::uint64_t v) { return std::to_string(v); }

// Goes through printed_option so that an absent allowance stays distinct from an allowance of 0
// bytes.
std::string optional_bytes(const std::optional<std::uint64_t>& v) {
    return core::printed_option(v, [](std::uint64_t b) { return std::to_string(b); });
}

// Width and height in list form, for example [1920, 1080].
std::string pair(const std::array<std::uint32_t, 2>& v) {
    return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + "]";
}

}  // namespace

std::string smoke_stats_line(std::uint64_t fields, const render::SmokeStats& s) {
    return "smoke_stats fields=" + n(fields) + " drawn=" + n(s.drawn) + " density_bytes=" + n(s.density_bytes) +
           " gpu_bytes=" + n(s.gpu_bytes);
}

std::vector<std::string> renderer_stats_lines(const render::RendererStatistics& s, const RendererLineInputs& in) {
    std::vector<std::string> lines;
    // Room for the seven lines pushed below. The figure merely spares reallocations, but the order
    // of the pushes is the order the caller receives.
    lines.reserve(7);
    const render::RenderStats& r = s.render;
    // Every figure here comes from the render part of the statistics except quality, which is the
    // application's input and has no counterpart in the record.
    lines.push_back(
        "render_stats gpu_bytes=" + n(r.gpu_bytes) + " peak_gpu_bytes=" + n(r.peak_gpu_bytes) +
        " retired_gpu_bytes=" + n(r.retired_gpu_bytes) + " pending_gpu_bytes=" + n(r.pending_gpu_bytes) +
        " gpu_allowance=" + optional_bytes(r.gpu_allowance) + " allocation_failures=" + n(r.allocation_failures) +
        " dynamic_gpu_bytes=" + n(r.dynamic_gpu_bytes) + " dynamic_pending_bytes=" + n(r.dynamic_pending_bytes) +
        " dynamic_allocation_failures=" + n(r.dynamic_allocation_failures) +
        " triangle_order_bytes=" + n(r.triangle_order_bytes) + " tornado_cpu_bytes=" + n(r.tornado_cpu_bytes) +
        " tornado_density=" + fixed_decimals(r.tornado_density, 3) + " instance_cpu_bytes=" + n(r.instance_cpu_bytes) +
        " debris_instances=" + n(r.debris_instances) + " remeshes=" + n(r.remeshes) +
        " remesh_ms=" + fixed_decimals(r.remesh_ms, 3) + " pending=" + n(r.pending) + " drawn=" + n(r.drawn) +
        " triangles=" + n(r.triangles) + " budget_limited=" + flag_text(r.budget_limited) + " size=" + pair(r.size) +
        " scene=" + pair(r.scene) + " quality=" + fixed_decimals(in.quality, 3));
    const render::TargetStats& t = s.targets;
    lines.push_back("target_stats live=" + n(t.live) + " pending=" + n(t.pending) + " retiring=" + n(t.retiring) +
                    " allowance=" + optional_bytes(t.allowance) + " failures=" + n(t.failures));
    const render::FieldStats& f = s.fields;
    lines.push_back("field_stats live=" + n(f.live) + " pending=" + n(f.pending) + " retiring=" + n(f.retiring) +
                    " memory_events=" + n(f.memory_events));
    const render::InterfaceStats& i = s.interface;
    // Despite the key, cpu_vertices carries bytes: 1000 vertices print as 36000. The saturating
    // product stops at the largest 64-bit value, where a plain multiplication would wrap to a
    // small, misleading number.
    lines.push_back("interface_stats cpu_vertices=" +
                    n(core::saturating_mul(in.interface_vertices, kInterfaceVertexBytes)) +
                    " gpu_vertices=" + n(i.gpu_vertices) + " pending_vertices=" + n(i.pending_vertices) +
                    " application_bytes=" + n(i.application_bytes));
    // updated and ms come from the top level of the statistics, beside the wetness summary rather
    // than inside it; the water surface line below does the same with its probes.
    lines.push_back("wetness_stats faces=" + n(s.wetness.faces) + " mean=" + fixed_decimals(s.wetness.mean, 4) +
                    " max=" + fixed_decimals(s.wetness.max, 4) + " updated=" + n(s.wetness_updated) +
                    " ms=" + fixed_decimals(s.wetness_ms, 3));
    // The mean is a plain array whose order gives the meaning: element 0 prints as wind and
    // element 1 as sky, so reordering it would swap the two without any compile error.
    lines.push_back("water_surface_stats vertices=" + n(s.water_surface.vertices) +
                    " wind=" + fixed_decimals(s.water_surface.mean[0], 4) +
                    " sky=" + fixed_decimals(s.water_surface.mean[1], 4) + " updated=" + n(s.probes_updated) +
                    " ms=" + fixed_decimals(s.probe_ms, 3));
    const render::CloudShadowStats& c = s.cloud_shadow;
    lines.push_back("cloud_shadow_stats size=" + pair(c.size) + " logical_bytes=" + n(c.logical_bytes) +
                    " cpu_ms=" + fixed_decimals(c.cpu_ms, 3));
    return lines;
}

}  // namespace tovek::client
