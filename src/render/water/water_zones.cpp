#include "render/water/water_zones.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tovek::render {
namespace {

using Texel = std::array<std::uint32_t, 4>;

// The margin stays far above the rounding of a cell's clips only for
// heights of modest size; a chunk with larger ones, or with more layers in
// a column than a scan should pay for, gets no zones.
constexpr double kMargin = 1.0 / 64;
constexpr std::int32_t kLargestHeight = 4096;
constexpr float kLargestCorner = 256.0f;
constexpr std::uint32_t kMostLayers = 8;
// Beyond any height a ray reaches: a zone bounded by it never holds one.
constexpr float kUnbounded = 3.0e38f;

struct Zones {
    float below = -kUnbounded, from = kUnbounded, to = -kUnbounded, above = kUnbounded;
    std::uint32_t dye = 0;
};

Zones zones_of(std::span<const Texel> records, std::span<const Texel> intervals) {
    double lowest_bottom = std::numeric_limits<double>::infinity();
    double highest_bottom = -lowest_bottom, lowest_top = lowest_bottom, highest_top = -lowest_bottom;
    bool single = true;
    bool any = false;
    std::uint32_t dye = 0;
    for (std::size_t j = 0; j < records.size(); ++j) {
        const std::uint64_t first = records[j][0];
        const std::uint64_t count = records[j][1];
        // A layer past the layer atlas is not there for the walk either.
        const std::uint64_t held = first < intervals.size() ? (intervals.size() - first) / 2 : 0;
        const std::uint64_t layers = std::min(count, held);
        if (layers > kMostLayers) return {};
        single = single && layers == 1;
        for (std::uint64_t i = 0; i < layers; ++i) {
            const Texel& head = intervals[first + 2 * i];
            const Texel& corners = intervals[first + 2 * i + 1];
            const std::int32_t bottom = std::bit_cast<std::int32_t>(head[0]);
            const std::int32_t reference = std::bit_cast<std::int32_t>(head[1]);
            if (std::abs(std::int64_t{bottom}) >= kLargestHeight || std::abs(std::int64_t{reference}) >= kLargestHeight)
                return {};
            double low = std::numeric_limits<double>::infinity(), high = -low;
            for (std::uint32_t word : corners) {
                const float c = std::bit_cast<float>(word);
                if (!(std::abs(c) < kLargestCorner)) return {};  // NaN fails it too
                low = std::min(low, double(c));
                high = std::max(high, double(c));
            }
            lowest_bottom = std::min(lowest_bottom, double(bottom));
            highest_bottom = std::max(highest_bottom, double(bottom));
            lowest_top = std::min(lowest_top, reference + low);
            highest_top = std::max(highest_top, reference + high);
            single = single && (j == 0 || head[3] == dye);
            dye = head[3];
            any = true;
        }
    }
    Zones z;
    if (!any) {
        z.below = kUnbounded;  // nothing anywhere
        return z;
    }
    z.below = float(lowest_bottom - kMargin);
    z.above = float(highest_top + kMargin);
    if (single && highest_bottom + kMargin < lowest_top - kMargin) {
        z.from = float(highest_bottom + kMargin);
        z.to = float(lowest_top - kMargin);
        z.dye = dye;
    }
    return z;
}

}  // namespace

void write_chunk_zones(std::span<Texel> columns, std::span<const Texel> intervals, std::size_t chunks) noexcept {
    for (std::size_t c = 0; c < chunks && c < columns.size(); ++c) {
        const Texel& descriptor = columns[c];
        const std::uint64_t base = descriptor[2];
        if (descriptor[3] != 0 || base > columns.size() || columns.size() - base < 256) continue;
        const std::span<Texel> records = columns.subspan(std::size_t(base), 256);
        const Zones z = zones_of(records, intervals);
        records[0][3] = std::bit_cast<std::uint32_t>(z.below);
        records[1][3] = std::bit_cast<std::uint32_t>(z.from);
        records[2][3] = std::bit_cast<std::uint32_t>(z.to);
        records[3][3] = std::bit_cast<std::uint32_t>(z.above);
        records[4][3] = z.dye;
        records[5][3] = 1;
    }
}

}  // namespace tovek::render
