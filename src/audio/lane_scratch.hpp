#pragma once
// The per-frame outputs of up to eight voices rendered side by side, one
// per vector lane, over one block.

#include <array>
#include <cstddef>

namespace tovek::audio {

inline constexpr std::size_t kLaneCount = 8;
inline constexpr std::size_t kLaneBlockFrames = 512;

struct alignas(16) LaneScratch {
    std::array<std::array<float, kLaneCount>, kLaneBlockFrames> left;
    std::array<std::array<float, kLaneCount>, kLaneBlockFrames> right;
};

}  // namespace tovek::audio
