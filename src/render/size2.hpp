#pragma once

#include <cstdint>

namespace tovek::render {

// The width and height of a texture or render target, in texels.
struct Size2 {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint64_t texels() const noexcept { return std::uint64_t(width) * height; }
    friend bool operator==(const Size2&, const Size2&) = default;
};

}  // namespace tovek::render
