// The model geometry builder on a 64^3 shell coloured in 8-cell bands:
// stepping 64 units at a time against unlimited steps, with the triangle
// count against one quad (two triangles) per visible face.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>

#include "mesh/model_geometry.hpp"

namespace tovek::mesh {
namespace {

// Times ModelGeometryBuilder on the surface cells of a 64-cell cube. shell_model gives each
// surface voxel a mask of its outward faces and skips the interior, leaving 64^3 - 62^3 = 23,816
// voxels; the corner at 0, 0, 0 gets 2 + 8 + 32 = 42. BM_ModelGeometryShell steps a builder until
// it reports completion, then finishes it and reports its triangles beside two per marked face.
assets::NativeModel shell_model() {
    assets::NativeModel m;
    m.info.name = "shell";
    m.info.title = "Shell";
    m.size = {64, 64, 64};
    m.pivot = {32, 0, 32};
    m.scale = 0.0625f;
    for (std::uint16_t z = 0; z < 64; ++z)
        for (std::uint16_t y = 0; y < 64; ++y)
            for (std::uint16_t x = 0; x < 64; ++x) {
                std::uint8_t faces = 0;
                faces |= x == 63 ? 1 : 0;
                faces |= x == 0 ? 2 : 0;
                faces |= y == 63 ? 4 : 0;
                faces |= y == 0 ? 8 : 0;
                faces |= z == 63 ? 16 : 0;
                faces |= z == 0 ? 32 : 0;
                if (faces == 0) continue;
                const std::uint8_t band = static_cast<std::uint8_t>(((x / 8) + (y / 8) * 2 + (z / 8) * 3) % 3);
                m.voxels.push_back({x, y, z, static_cast<std::uint8_t>(60 * band), 90, 120, faces});
            }
    return m;
}

void BM_ModelGeometryShell(benchmark::State& state) {
    const assets::NativeModel model = shell_model();
    // An argument of 0 becomes the largest 64-bit budget, while 64 is passed on as it stands.
    const std::uint64_t budget = state.range(0) == 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(state.range(0));
    std::uint64_t triangles = 0, faces = 0;
    // Sums the marked faces: 6 * 64 * 64 = 24,576, so face_quad_triangles comes to 49,152.
    for (const assets::ModelVoxel& v : model.voxels) faces += std::popcount<unsigned>(v.faces & 63u);
    for (auto _ : state) {
        auto builder = ModelGeometryBuilder::start(model);
        for (;;) {
            auto s = builder.step(budget);
            if (!s.ok()) {
                state.SkipWithError("model geometry failed");
                return;
            }
            if (s->complete) break;
        }
        // finish is called on an rvalue, and only after a step reports complete, so each iteration
        // starts its own builder.
        auto g = std::move(builder).finish();
        triangles = g->mesh.indices.size() / 3;
        benchmark::DoNotOptimize(g->mesh.vertices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["face_quad_triangles"] = static_cast<double>(2 * faces);
}

BENCHMARK(BM_ModelGeometryShell)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::mesh
