/*
 * Creates the water passes' bind groups and fills their view uniform, keeping the two agreed on
 * whether real atlases are bound. The group rebuild settles that question and stores the answer in
 * a flag, which is read whenever a view is made. A rebuild therefore has to come before the view
 * that goes with it, or the counts describe the previous bindings.
 */
#include "render/water/water_optics_pass.hpp"

#include <bit>
#include <cstring>

#include "core/numeric.hpp"

namespace tovek::render {

void WaterOpticsPass::rebuild_groups(gpu::Device& device, RendererState& s, const gpu::TextureView& opaque_depth,
                                     const gpu::TextureView& nearest_depth, const gpu::TextureView* columns,
                                     const gpu::TextureView* intervals, std::uint64_t generation) {
    using gpu::BindGroupEntry;
    // Both atlases or neither: if one pointer is null the other is ignored too, and both
    // placeholders are bound.
    real_atlases_ = columns && intervals;
    const gpu::TextureView& c = real_atlases_ ? *columns : s.empty_water_index.view;
    const gpu::TextureView& i = real_atlases_ ? *intervals : s.empty_water_layers.view;
    s.water_depth_group =
        device.create_bind_group({"water depth group", s.water_depth_layout, {BindGroupEntry::of(3, opaque_depth)}});
    s.water_optical_group = device.create_bind_group({"water optical group",
                                                      s.water_optics_layout,
                                                      {BindGroupEntry::of(3, opaque_depth),
                                                       BindGroupEntry::of(4, nearest_depth), BindGroupEntry::of(5, c),
                                                       BindGroupEntry::of(6, i),
                                                       BindGroupEntry::of(7, s.water_optics_camera)}});
    generation_ = generation;
}

WaterOpticsView WaterOpticsPass::view(const glm::mat4& inverse, const std::array<float, 3>& delta,
                                      std::uint32_t descriptors, WaterHeights heights) const {
    WaterOpticsView v;
    std::memcpy(v.inverse.data(), &inverse[0][0], sizeof(float) * 16);
    v.anchor_delta = {delta[0], delta[1], delta[2], 0.0f};
    // Without atlases the descriptor count is 0 whatever the caller passes. The rows travel as raw
    // bits, so a row of -3 arrives as 0xFFFFFFFD and has to be read back as signed.
    v.counts = {real_atlases_ ? descriptors : 0u, real_atlases_ ? 1u : 0u, std::bit_cast<std::uint32_t>(heights.low),
                std::bit_cast<std::uint32_t>(heights.high)};
    return v;
}

void WaterOpticsPass::write_view(gpu::Queue& queue, const gpu::Buffer& buffer, const glm::mat4& inverse,
                                 const std::array<float, 3>& delta, std::uint32_t descriptors,
                                 WaterHeights heights) const {
    const WaterOpticsView v = view(inverse, delta, descriptors, heights);
    queue.write_buffer(buffer, 0, v.bytes());
}

std::array<float, 3> anchor_delta(const world::Cell3& anchor, const world::Cell3& origin) noexcept {
    std::array<float, 3> d{};
    // Subtracting as floats would lose the result far from zero: near 1,000,000,000,000 floats lie
    // 65,536 apart, while the integer difference to 1,000,000,000,005 is exactly 5.
    for (int a = 0; a < 3; ++a)
        d[a] = static_cast<float>(core::i128_to_double(core::i128{anchor[a]} - core::i128{origin[a]}));
    return d;
}

}  // namespace tovek::render
