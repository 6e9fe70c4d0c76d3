#pragma once
// Hit tests and name look-ups over the lists of the front-end screens and
// the client-mod screen: which rectangle or row a point falls in, and which
// record carries a name.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "frontend/screens/front_layout.hpp"

namespace tovek::frontend {

// The index of the first rectangle that holds the point (x <= p.x < x + w,
// y <= p.y < y + h).
std::optional<std::size_t> find_rect_at(std::span<const Rect> rects, std::array<float, 2> point) noexcept;

// A list drawn as rows: `list` gives its left edge, top and width; row i
// starts (i - first_visible) pitches below the top and is `row_height` high.
struct ListGeometry {
    Rect list{};
    std::size_t first_visible = 0;
    float row_pitch = 0.0f;
    float row_height = 0.0f;
};

// The first index in [begin, end) whose row holds the point; a point left or
// right of the list, or in the gap between rows, holds none.
std::optional<std::size_t> row_at_point(std::size_t begin, std::size_t end, const ListGeometry& geometry,
                                        std::array<float, 2> point) noexcept;

// The first record whose `name` equals the text byte for byte.
template <class Record>
const Record* find_named(std::span<const Record> records, std::string_view name) noexcept {
    for (const Record& r : records) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

// The position of that record.
template <class Record>
std::optional<std::size_t> position_named(std::span<const Record> records, std::string_view name) noexcept {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace tovek::frontend
