// The renderer's once-a-second records as a script reads them: every key in
// its place, optional limits as None or Some, sizes as two-element lists,
// and the fixed decimals of each figure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/diagnostics/renderer_lines.hpp"

namespace tovek::client {
namespace {

// Fills the statistics with mostly distinct figures so that two swapped keys would show up in the
// expected text. Fields left alone, such as the allocation failures, must print as their defaults.
render::RendererStatistics busy_renderer() {
    render::RendererStatistics s;
    render::RenderStats& r = s.render;
    r.gpu_bytes = 1'048'576;
    r.peak_gpu_bytes = 2'097'152;
    r.retired_gpu_bytes = 4096;
    r.pending_gpu_bytes = 512;
    r.gpu_allowance = 5'000'000;
    r.dynamic_gpu_bytes = 65'536;
    r.dynamic_allocation_failures = 1;
    r.triangle_order_bytes = 96;
    r.tornado_cpu_bytes = 2048;
    r.tornado_density = 0.25;
    r.instance_cpu_bytes = 3200;
    r.debris_instances = 7;
    r.remeshes = 12;
    // Rounded to three decimals, not cut: 1.23456 prints as 1.235.
    r.remesh_ms = 1.23456;
    r.pending = 3;
    r.drawn = 40;
    r.triangles = 91'234;
    r.budget_limited = true;
    r.size = {1280, 720};
    r.scene = {640, 360};
    // In printed order: live, pending, retiring, allowance and failures. The allowance is
    // optional, so 8'000'000 appears as Some(8000000).
    s.targets = {294'912, 73'728, 1024, 8'000'000, 2};
    s.fields = {129, 4096, 0, 3};
    // These are the GPU, pending and application figures. The line's first figure, cpu_vertices,
    // comes from the RendererLineInputs instead.
    s.interface = {65'536, 0, 1'835'008};
    // Wetness levels carry four decimals where times carry three, so 0.123456 prints as 0.1235.
    s.wetness = {40, 0.123456f, 1.0f};
    s.wetness_updated = 40;
    s.wetness_ms = 0.5;
    s.water_surface = {64, {0.75f, -0.125f}};
    // The probe count and time have no line of their own; they end the water surface line as
    // updated=16 and ms=2.000.
    s.probes_updated = 16;
    s.probe_ms = 2.0;
    s.cloud_shadow = {{256, 192}, 40'000, 3.14159};
    return s;
}

TEST(RendererLines, EveryRecordInItsOrderWithItsKeysAndDecimals) {
    // Pairs one set of statistics and inputs with the complete list of lines expected from them.
    struct Row {
        const char* name;
        render::RendererStatistics stats;
        RendererLineInputs inputs;
        std::vector<std::string> lines;
    };
    // The first row pins the defaults: an unset allowance prints None, and empty inputs give
    // quality=1.000 rather than zero. In the second, the inputs supply 1000 interface vertices and
    // the 0.5 printed as quality=0.500.
    const std::vector<Row> rows = {
        {"a renderer before its first frame",
         {},
         {},
         {"render_stats gpu_bytes=0 peak_gpu_bytes=0 retired_gpu_bytes=0 pending_gpu_bytes=0 gpu_allowance=None "
          "allocation_failures=0 dynamic_gpu_bytes=0 dynamic_pending_bytes=0 dynamic_allocation_failures=0 "
          "triangle_order_bytes=0 tornado_cpu_bytes=0 tornado_density=0.000 instance_cpu_bytes=0 debris_instances=0 "
          "remeshes=0 remesh_ms=0.000 pending=0 drawn=0 triangles=0 budget_limited=false size=[0, 0] scene=[0, 0] "
          "quality=1.000",
          "target_stats live=0 pending=0 retiring=0 allowance=None failures=0",
          "field_stats live=0 pending=0 retiring=0 memory_events=0",
          "interface_stats cpu_vertices=0 gpu_vertices=0 pending_vertices=0 application_bytes=0",
          "wetness_stats faces=0 mean=0.0000 max=0.0000 updated=0 ms=0.000",
          "water_surface_stats vertices=0 wind=0.0000 sky=0.0000 updated=0 ms=0.000",
          "cloud_shadow_stats size=[0, 0] logical_bytes=0 cpu_ms=0.000"}},
        {"a renderer under limits, at half scale",
         busy_renderer(),
         {1000, 0.5f},
         {"render_stats gpu_bytes=1048576 peak_gpu_bytes=2097152 retired_gpu_bytes=4096 pending_gpu_bytes=512 "
          "gpu_allowance=Some(5000000) allocation_failures=0 dynamic_gpu_bytes=65536 dynamic_pending_bytes=0 "
          "dynamic_allocation_failures=1 triangle_order_bytes=96 tornado_cpu_bytes=2048 tornado_density=0.250 "
          "instance_cpu_bytes=3200 debris_instances=7 remeshes=12 remesh_ms=1.235 pending=3 drawn=40 "
          "triangles=91234 budget_limited=true size=[1280, 720] scene=[640, 360] quality=0.500",
          "target_stats live=294912 pending=73728 retiring=1024 allowance=Some(8000000) failures=2",
          "field_stats live=129 pending=4096 retiring=0 memory_events=3",
          // 1,000 interface vertices of 36 bytes each.
          "interface_stats cpu_vertices=36000 gpu_vertices=65536 pending_vertices=0 application_bytes=1835008",
          "wetness_stats faces=40 mean=0.1235 max=1.0000 updated=40 ms=0.500",
          "water_surface_stats vertices=64 wind=0.7500 sky=-0.1250 updated=16 ms=2.000",
          "cloud_shadow_stats size=[256, 192] logical_bytes=40000 cpu_ms=3.142"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing whole vectors also fixes the number of lines and their order, so adding or
        // moving a record has to be matched in both rows.
        EXPECT_EQ(renderer_stats_lines(row.stats, row.inputs), row.lines);
    }
}

TEST(RendererLines, SmokeCountsTheSessionsFieldsBesideWhatTheRendererHolds) {
    // The first argument is the session's own count; the other three figures come from the
    // renderer, and a default value prints them as zeros.
    EXPECT_EQ(smoke_stats_line(0, {}), "smoke_stats fields=0 drawn=0 density_bytes=0 gpu_bytes=0");
    // Two fields replicated, one drawn: its two 4,096-byte density textures
    // and the 80-byte camera block.
    EXPECT_EQ(smoke_stats_line(2, {1, 8192, 8272}), "smoke_stats fields=2 drawn=1 density_bytes=8192 gpu_bytes=8272");
}

}  // namespace
}  // namespace tovek::client
