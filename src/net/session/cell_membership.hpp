#pragma once
// The set of world-relative cells changed since the application last took
// the changes: pages of 16 x 32 x 16 cells, each a bitmap of 128 words, in
// slots reused through a free list, found through a directory and a
// one-page cache, so a burst of changes in one page costs a bit test each.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "core/result.hpp"

namespace tovek::net {

class CellMembership {
public:
    using Cell = std::array<std::uint64_t, 3>;  // x, y, z relative to the world's minimum
    struct Key {
        std::uint64_t z = 0, y = 0, x = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    struct Place {
        Key page;
        std::size_t word = 0;
        unsigned bit = 0;
    };
    static Place place_of(const Cell& cell) noexcept;

    // Whether the cell was not yet a member (it is now). Fails only when
    // memory runs out, with the text of what could not grow.
    core::Result<bool> insert(const Cell& cell);
    bool contains(const Cell& cell) const noexcept;
    // Empties the set, keeping its slots for reuse.
    void clear() noexcept;
    std::size_t page_count() const noexcept { return directory_.size(); }

private:
    struct Slot {
        std::array<std::uint64_t, 128> words{};
        std::uint32_t count = 0;
    };
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
    std::map<Key, std::size_t> directory_;
    std::optional<std::pair<Key, std::size_t>> cached_;
};

}  // namespace tovek::net
