#pragma once
// The renderer's cloud shadow: the mask being rasterised over several
// frames, where the published mask lies, and whether a mask is ready for the
// lit shaders. The mask's texture is the renderer's "cloud shadow mask".

#include <array>
#include <cstdint>
#include <optional>

#include "core/numeric.hpp"
#include "render/field_texture.hpp"
#include "render/retirement_tally.hpp"
#include "render/weather/cloud_shadows.hpp"
#include "render/weather/shadow_build.hpp"
#include "sim/clock.hpp"

namespace tovek::render {

// Where a mask lies and how strong it is.
struct CloudShadowMapping {
    std::array<std::int64_t, 2> origin{};  // the window's minimum cell in x and z
    std::array<std::int64_t, 2> far{};     // its maximum
    std::int64_t floor_y = 0;              // the world's lowest cell
    float strength = 0.0f;
    float plane_height = 0.0f;                // above floor_y
    std::array<core::i128, 2> drift{};        // the cloud position the mask was built at, 2^-32 cells
};

struct CloudShadowState {
    std::optional<CloudShadowBuild> build;
    std::optional<CloudShadowMapping> published;
    std::optional<CloudShadowMapping> pending;
    std::optional<CloudShadows> mask;
    sim::CostEstimate row_cost;
    sim::BudgetCarry carry;
    double cpu_ms = 0.0;
    float last_parameter = 1.0f;
    bool ready = false;
    // Set whenever ready changes or a new texture is installed: the camera
    // group must be rebuilt.
    bool camera_group_dirty = false;

    // Drops the mask, the build and both mappings and gives the texture's
    // bytes back to the tally; returns them.
    std::uint64_t release(FieldTexture& texture, RetirementTally& tally);
};

// The camera block's cloud_shadow and cloud_origin for an eye cell: zeros
// (no shadow) unless enabled, ready and mapped. `drift` is the cloud position
// now, 2^-32 cells.
std::array<std::array<float, 4>, 2> update_view(const CloudShadowState& shadow, const world::Cell3& eye,
                                                     bool enabled, const std::array<core::i128, 2>& drift);

}  // namespace tovek::render
