#pragma once
// The renderer's cloud shadow as far as forgetting a world needs it: the mask
// texture, the mappings the shaders read, and whether a mask is ready. The
// build and rasterising belong to the weather effects, which keep their work
// in `build` and `mask`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "render/field_texture.hpp"
#include "render/retirement_tally.hpp"

namespace tovek::render {

// Where a published mask lies and how strong it is.
struct CloudShadowMapping {
    std::array<std::int64_t, 2> origin{};
    std::array<std::int64_t, 2> far{};
    float strength = 0.0f;
    float plane_height = 0.0f;
    std::array<float, 2> drift{};
};

// Work of the weather effects kept between frames; opaque here.
struct CloudShadowWork {
    virtual ~CloudShadowWork() = default;
};

struct CloudShadowState {
    std::unique_ptr<CloudShadowWork> build;
    FieldTexture texture{"cloud shadow mask", gpu::TextureFormat::R8Unorm, 1};
    std::optional<CloudShadowMapping> published;
    std::optional<CloudShadowMapping> pending;
    std::unique_ptr<CloudShadowWork> mask;
    // The camera block's cloud_shadow and cloud_origin values.
    std::array<float, 4> uniform_shadow{};
    std::array<float, 4> uniform_origin{};
    double cpu_ms = 0.0;
    bool ready = false;
    // Set whenever ready changes or a new texture is installed: the camera
    // group must be rebuilt.
    bool camera_group_dirty = false;

    // Drops the mask, the build and both mappings and gives the texture's
    // bytes back to the tally; returns them.
    std::uint64_t release(RetirementTally& tally);
};

}  // namespace tovek::render
