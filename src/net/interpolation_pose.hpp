#pragma once
// The recent gun poses of an emplacement, and its pose at a render time.

#include <array>
#include <cstdint>
#include <utility>

namespace tovek::net {

inline constexpr std::size_t kPoseRingCapacity = 8;

struct EmplacementPose {
    bool present = false;
    // The snapshot clock's count when the pose arrived.
    std::uint64_t count = 0;
    float yaw = 0.0f;
    float pitch = 0.0f;
    friend bool operator==(const EmplacementPose&, const EmplacementPose&) = default;
};

// Oldest first, with strictly increasing counts.
struct EmplacementPoseRing {
    std::array<EmplacementPose, kPoseRingCapacity> poses{};
    std::uint8_t length = 0;

    // Keeps the newest poses: a full ring drops its oldest first.
    void push(const EmplacementPose& pose) noexcept;
    void clear() noexcept { *this = EmplacementPoseRing{}; }
    friend bool operator==(const EmplacementPoseRing&, const EmplacementPoseRing&) = default;
};

struct GunPose {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// Gun yaw (along the shorter arc) and pitch at render time x. The ring
// must hold at least one pose and its first must be present.
GunPose interpolate_emplacement_pose(const EmplacementPoseRing& ring, double x) noexcept;

}  // namespace tovek::net
