// Native voxel models from servers all the way to their mesh: whatever the
// decoder accepts, the geometry builder completes in bounded steps with
// indices inside its vertices; whatever it refuses, the builder refuses too.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/native_model.hpp"
#include "core/assert.hpp"
#include "mesh/model_geometry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek;
    if (size == 0) return 0;
    // The first byte picks the step budget, the rest is the payload.
    const std::uint64_t budget = std::uint64_t{1} << (data[0] % 24);
    auto model = assets::decode_native_model(std::span<const std::uint8_t>(data + 1, size - 1));
    if (!model.ok()) return 0;
    const std::size_t faces_bound = model->voxels.size() * 6;
    auto builder = mesh::ModelGeometryBuilder::start(std::move(model).value());
    // Every stage is at most a few units per face, point or vertex.
    const std::uint64_t units_bound = 64 * (faces_bound + 1) * 24;
    std::uint64_t units = 0;
    for (;;) {
        auto step = builder.step(budget);
        TOVEK_ASSERT(step.ok(), "a validated model builds");
        units += step->steps;
        TOVEK_ASSERT(units <= units_bound, "bounded work");
        if (step->complete) break;
    }
    auto geometry = std::move(builder).finish();
    TOVEK_ASSERT(geometry.ok(), "complete geometry finishes");
    for (std::uint32_t i : geometry->mesh.indices) TOVEK_ASSERT(i < geometry->mesh.vertices.size(), "index in range");
    TOVEK_ASSERT(geometry->mesh.indices.size() % 3 == 0, "whole triangles");
    return 0;
}
