#pragma once
// A point in the world: an exact 64-bit integer cell plus a 32-bit fractional
// offset inside it. Worlds are far larger than a float can address with
// sub-voxel precision, so every operation keeps the cell part exact (with
// 128-bit intermediates where needed) and only the fraction in floating point.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::world {

using Cell3 = std::array<std::int64_t, 3>;
using Offset3 = std::array<float, 3>;
using Vec3d = std::array<double, 3>;

// The smallest double that rounds to 1.0f (1 - 2^-25): a fraction at or above
// it carries into the next cell instead of becoming an offset of 1.0.
inline constexpr double kOffsetCarryThreshold = 0.99999997019767761;

struct Position {
    Cell3 cell{};
    Offset3 offset{};

    // None unless every offset is finite and in [0, 1); -0 becomes +0.
    static std::optional<Position> create(const Cell3& cell, const Offset3& offset) noexcept;

    // Moved by a displacement; none on a non-finite displacement or when a
    // cell leaves the signed 64-bit range.
    std::optional<Position> translate(const Vec3d& displacement) const noexcept;
    // this minus other, per axis.
    Vec3d difference(const Position& other) const noexcept;
    // Measured from the corner of an origin cell.
    Vec3d relative_to(const Cell3& origin) const noexcept;
    // Interpolation by t in [0, 1]; the result never leaves the two ends.
    static std::optional<Position> lerp(const Position& a, const Position& b, double t) noexcept;
    // Phase in [0, 1) of a plane wave (cycles per cell along each axis),
    // exact even at cells far from the origin. None on a non-finite wave number.
    std::optional<double> wave_phase(const Cell3& origin, const Vec3d& wave_numbers) const noexcept;
    // This position with the cell and offset of one axis (0, 1, 2) taken from q.
    Position with_axis(int axis, const Position& q) const noexcept;
    // Per axis the larger (smaller) coordinate of the two, cell first, then
    // offset; the result's axes may come from different inputs.
    static Position max_per_axis(const Position& a, const Position& b) noexcept;
    static Position min_per_axis(const Position& a, const Position& b) noexcept;
    // Per axis whether a's coordinate is strictly less than b's.
    static std::array<bool, 3> strictly_below(const Position& a, const Position& b) noexcept;

    // Lexicographic on (cell, offset).
    friend auto operator<=>(const Position&, const Position&) = default;
    friend bool operator==(const Position&, const Position&) = default;
};

// The diagnostics text of a position, as every printed record is written:
// Position { cell: [3, 40, -2], offset: [0.5, 0.0, 0.25] } (floats in their
// shortest round-trip form).
std::string to_string(const Position& p);

// The record form of a position in documents, content records and map files:
// an object with "cell" (three signed 64-bit integers) then "offset" (three
// 32-bit floats).
struct EncodedPosition {
    static constexpr std::string_view kRecordName = "struct EncodedPosition";
    static constexpr std::string_view kInvalidOffsetMessage =
        "position offsets must be finite and between zero inclusive and one exclusive";

    Cell3 cell{};
    Offset3 offset{};

    static EncodedPosition from_position(const Position& p) noexcept { return {p.cell, p.offset}; }

    friend bool operator==(const EncodedPosition&, const EncodedPosition&) = default;
};

}  // namespace tovek::world
