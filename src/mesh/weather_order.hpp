#pragma once
// Far-to-near order of the translucent weather triangles, sorted in place
// every frame before the weather mesh is uploaded. The order buffer lives
// across frames and grows only to the exact triangle count.

#include <array>
#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "mesh/chunk_mesh.hpp"

namespace tovek::mesh {

inline constexpr const char* kWeatherSortNoMemory = "Not enough memory to sort visible weather.";

struct WeatherTriangle {
    std::uint32_t i0 = 0, i1 = 0, i2 = 0;
    float distance_sq = 0.0f;
};

struct WeatherOrder {
    std::vector<WeatherTriangle> entries;
};

// Reorders the whole triangles of the index list (trailing indices stay) by
// centroid distance from the eye, farthest first, ties by indices. On a
// shortage of memory the list is left unchanged.
core::Status<> sort_weather_triangles(WeatherOrder& order, const std::vector<MeshVertex>& vertices,
                                      std::vector<std::uint32_t>& indices, const std::array<float, 3>& eye);

// Empties the order buffer and frees its storage.
void release_weather_order(WeatherOrder& order) noexcept;

}  // namespace tovek::mesh
