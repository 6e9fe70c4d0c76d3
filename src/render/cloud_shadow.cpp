/*
 * Turns the published mask's placement into the eight floats for the camera block, and drops the
 * shadow's state along with its texture. A release clears ready and published, so update_view then
 * yields zeros until both are set again.
 */
#include "render/cloud_shadow.hpp"

namespace tovek::render {

std::uint64_t CloudShadowState::release(FieldTexture& texture, RetirementTally& tally) {
    // Read before ready is cleared, since the flag records that ready changed; a second release
    // adds nothing.
    camera_group_dirty = camera_group_dirty || ready;
    ready = false;
    cpu_ms = 0.0;
    mask.reset();
    build.reset();
    published.reset();
    pending.reset();
    return texture.release(tally);
}

std::array<std::array<float, 4>, 2> update_view(const CloudShadowState& shadow, const world::Cell3& eye,
                                                     bool enabled, const std::array<core::i128, 2>& drift) {
    if (!enabled || !shadow.ready || !shadow.published) return {};
    const CloudShadowMapping& m = *shadow.published;
    // Differences of cells are exact in 128 bits; only the results are
    // rounded.
    const double wx = core::i128_to_double(core::i128(m.far[0]) - m.origin[0]);
    const double wz = core::i128_to_double(core::i128(m.far[1]) - m.origin[1]);
    // Rejects an empty or inverted window, and so keeps the divisions below away from zero.
    if (!(wx > 0.0) || !(wz > 0.0)) return {};
    const double up = core::i128_to_double(core::i128(eye[1]) - m.floor_y);
    // The mask travels with the clouds, so the drift since it was built is taken off the eye's
    // position. An eye 10 cells from the origin, after 3 cells of drift, reads the mask at 7; in a
    // window 100 wide that is 0.07.
    const double dx = core::i128_to_double(core::i128(eye[0]) - m.origin[0]) -
                      core::i128_to_double(core::saturating_sub(drift[0], m.drift[0])) * 0x1p-32;
    const double dz = core::i128_to_double(core::i128(eye[2]) - m.origin[1]) -
                      core::i128_to_double(core::saturating_sub(drift[1], m.drift[1])) * 0x1p-32;
    return {{{float(1.0 / wx), float(1.0 / wz), m.strength, float(double(m.plane_height) - up)},
             {float(dx / wx), float(dz / wz), 0.0f, 0.0f}}};
}

}  // namespace tovek::render
