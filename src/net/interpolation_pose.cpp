/*
 * Stores recent gun poses and blends the two that surround a render time. The scan runs from the
 * oldest pose and relies on increasing counts; a time before the first pose or past the newest
 * holds that pose.
 */
#include "net/interpolation_pose.hpp"

#include <algorithm>
#include <cmath>

#include "core/assert.hpp"

namespace tovek::net {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

void EmplacementPoseRing::push(const EmplacementPose& pose) noexcept {
    if (length == kPoseRingCapacity) {
        std::move(poses.begin() + 1, poses.end(), poses.begin());
        --length;
    }
    poses[length++] = pose;
}

GunPose interpolate_emplacement_pose(const EmplacementPoseRing& ring, double x) noexcept {
    TOVEK_ASSERT(ring.length >= 1 && ring.length <= kPoseRingCapacity && ring.poses[0].present,
                 "received emplacement pose");
    const EmplacementPose* a = &ring.poses[0];
    const EmplacementPose* b = nullptr;
    for (std::size_t i = 1; i < ring.length; ++i) {
        const EmplacementPose& p = ring.poses[i];
        if (!p.present) continue;
        if (static_cast<double>(p.count) >= x) {
            b = &p;
            break;
        }
        a = &p;
    }
    if (b == nullptr) return {a->yaw, a->pitch};
    const double ac = static_cast<double>(a->count);
    const double span = static_cast<double>(b->count) - ac;
    // Increasing counts keep span above zero, so the division is defined.
    const auto t = static_cast<float>(std::clamp((x - ac) / span, 0.0, 1.0));
    float d = std::fmod(b->yaw - a->yaw + kPi, kTwoPi);
    // fmod keeps the sign of its dividend, so a negative remainder is lifted by a full turn. From
    // yaw 3.0 to -3.0, d becomes about 0.28 rather than -6.
    if (d < 0.0f) d += kTwoPi;
    d -= kPi;
    float y = std::fmod(d * t + a->yaw + kPi, kTwoPi);
    if (y < 0.0f) y += kTwoPi;
    return {y - kPi, (b->pitch - a->pitch) * t + a->pitch};
}

}  // namespace tovek::net
