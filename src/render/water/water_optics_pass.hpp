#pragma once
// What binds the water optics tables to the water passes: the 96-byte view
// uniform the camera-ray walk reads, and the two bind groups ("water depth
// group" with the opaque depth, "water optical group" with both depths, the
// two atlases and the view). Until real atlases are bound the view's counts
// are zero and every water-optics function of the shader sees a clear path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>

#include "platform/gpu/device.hpp"
#include "render/pipelines.hpp"
#include "render/water/water_optics.hpp"
#include "world/world.hpp"

namespace tovek::render {

struct WaterOpticsView {
    std::array<float, 16> inverse{};       // inverse view-projection, camera frame of the eye's cell
    std::array<float, 4> anchor_delta{};   // committed anchor − camera frame origin, w 0
    std::array<std::uint32_t, 4> counts{}; // descriptors, real atlases bound, lowest and highest water row
    std::span<const std::uint8_t, 96> bytes() const {
        return std::span<const std::uint8_t, 96>(reinterpret_cast<const std::uint8_t*>(this), 96);
    }
};
static_assert(sizeof(WaterOpticsView) == 96);
static_assert(offsetof(WaterOpticsView, anchor_delta) == 64);
static_assert(offsetof(WaterOpticsView, counts) == 80);

class WaterOpticsPass {
public:
    // Recreates both groups; without atlases the empty placeholders stand at
    // bindings 5 and 6.
    void rebuild_groups(gpu::Device& device, RendererState& state, const gpu::TextureView& opaque_depth,
                        const gpu::TextureView& nearest_depth, const gpu::TextureView* columns,
                        const gpu::TextureView* intervals, std::uint64_t generation);
    // `heights` bound the atlas's layers (atlas-local rows, as signed words):
    // the walk skips the parts of a ray above and below them.
    WaterOpticsView view(const glm::mat4& inverse, const std::array<float, 3>& anchor_delta, std::uint32_t descriptors,
                         WaterHeights heights) const;
    void write_view(gpu::Queue& queue, const gpu::Buffer& buffer, const glm::mat4& inverse,
                    const std::array<float, 3>& anchor_delta, std::uint32_t descriptors, WaterHeights heights) const;

    bool real_atlases() const noexcept { return real_atlases_; }
    std::uint64_t generation() const noexcept { return generation_; }

private:
    std::uint64_t generation_ = 0;
    bool real_atlases_ = false;
};

// The anchor's offset from a camera frame at `origin`, exact before the
// conversion to floats.
std::array<float, 3> anchor_delta(const world::Cell3& anchor, const world::Cell3& origin) noexcept;

}  // namespace tovek::render
