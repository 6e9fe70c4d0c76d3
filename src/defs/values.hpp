#pragma once
// The value types in which every definition record states its fields.

#include <array>
#include <cstdint>

namespace tovek::json {
class Writer;
}  // namespace tovek::json

namespace tovek::defs {

// Every record of this library has one canonical writer,
// `void write(json::Writer&, const Record&)`, declared beside the record.
// The payloads of definitions have `void write_fields(Fields&, const R&)`
// instead: the definition writer opens the object and writes the "kind" tag
// first, then hands over.
class Fields;

using Vector = std::array<float, 3>;          // x, y, z
using Pair = std::array<float, 2>;
using Triple = std::array<float, 3>;
using Colour = std::array<std::uint8_t, 3>;   // red, green, blue
using ColourAlpha = std::array<std::uint8_t, 4>;
using CellOffset = std::array<std::int32_t, 3>;

// Two tick counts, minimum then maximum, written as a pair of seconds.
struct DurationRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    friend bool operator==(const DurationRange&, const DurationRange&) = default;
};

}  // namespace tovek::defs
