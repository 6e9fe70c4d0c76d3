/*
 * Sorts translucent triangles back to front by copying each one's indices and squared centroid
 * distance into a reusable buffer, ordering the buffer, and writing the indices back. The index
 * list is touched only in the last step, after the one allocation that can fail.
 */
#include "mesh/weather_order.hpp"

#include <algorithm>
#include <bit>

#include "core/assert.hpp"
#include "core/reserve.hpp"

namespace tovek::mesh {
namespace {

// A float's total order as a signed integer: negative values have their
// magnitude bits flipped so they order below the positive ones.
std::int32_t total_order_key(float f) noexcept {
    // Makes every float comparable, NaN included, which a plain < does not. For example -0.0 maps
    // to -1, just below the 0 of +0.0.
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

// Only entries with equal keys and equal indices tie, so the result does not depend on the sort's
// stability.
bool farther_first(const WeatherTriangle& a, const WeatherTriangle& b) noexcept {
    const std::int32_t ka = total_order_key(a.distance_sq), kb = total_order_key(b.distance_sq);
    if (ka != kb) return ka > kb;
    if (a.i0 != b.i0) return a.i0 < b.i0;
    if (a.i1 != b.i1) return a.i1 < b.i1;
    return a.i2 < b.i2;
}

}  // namespace

// Swapping with a temporary gives the memory back; clear() would keep the capacity.
void release_weather_order(WeatherOrder& order) noexcept { std::vector<WeatherTriangle>().swap(order.entries); }

core::Status<> sort_weather_triangles(WeatherOrder& order, const std::vector<MeshVertex>& vertices,
                                      std::vector<std::uint32_t>& indices, const std::array<float, 3>& eye) {
    if (indices.empty()) {
        release_weather_order(order);
        return core::ok_unit;
    }
    const std::size_t triangles = indices.size() / 3;
    order.entries.clear();
    if (!core::try_reserve(order.entries, triangles))
        return core::fail(core::Error(core::ErrorKind::OutOfMemory, kWeatherSortNoMemory));
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t i[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        for (std::uint32_t k : i) TOVEK_ASSERT(k < vertices.size(), "weather index in range");
        float d[3];
        for (int a = 0; a < 3; ++a) {
            const float sum = 0.0f + vertices[i[0]].position[a] + vertices[i[1]].position[a] + vertices[i[2]].position[a];
            d[a] = sum / 3.0f - eye[a];
        }
        // Squared distance orders the same as distance, so no root is needed. Corner x values 0,
        // 3, 6 average 3; with the eye at 1 that axis adds 4.
        order.entries.push_back({i[0], i[1], i[2], (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]});
    }
    auto& e = order.entries;
    // Short lists use an insertion sort. Both branches share one comparison, so they produce the
    // same order.
    if (e.size() <= 20) {
        for (std::size_t k = 1; k < e.size(); ++k)
            for (std::size_t j = k; j > 0 && farther_first(e[j], e[j - 1]); --j) std::swap(e[j], e[j - 1]);
    } else {
        std::sort(e.begin(), e.end(), farther_first);
    }
    // Eight indices make two triangles: the first six are rewritten and the last two are left
    // alone.
    for (std::size_t t = 0; t < triangles; ++t) {
        indices[3 * t] = e[t].i0;
        indices[3 * t + 1] = e[t].i1;
        indices[3 * t + 2] = e[t].i2;
    }
    return core::ok_unit;
}

}  // namespace tovek::mesh
