#pragma once
// The look and rules of a body of water, as the map's hydrology definitions
// give it. The water store carries it by value inside every region and only
// reads three things from it: opacity 0 is never stored, fully opaque water
// is indexed by its surface level, and allow_building exempts the region
// from blocking construction.

#include <array>
#include <cstdint>

namespace tovek::world {

struct WaterStyle {
    std::array<std::uint8_t, 3> color{};  // red, green, blue
    std::uint8_t opacity = 255;           // 255 is fully opaque
    bool allow_building = false;
    std::uint32_t body = 0;  // identifier of the water body

    friend bool operator==(const WaterStyle&, const WaterStyle&) = default;
};

}  // namespace tovek::world
