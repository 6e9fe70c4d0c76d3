#pragma once
// Client-side ordering of authoritative terrain changes: each change is
// written onto exactly the page state it was computed for, never twice,
// and a server that contradicts itself is noticed.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "protocol/edit_messages.hpp"

namespace tovek::protocol {

inline constexpr std::uint64_t PAGE_WIDTH = 16;   // x and z
inline constexpr std::uint64_t PAGE_HEIGHT = 32;  // y

// The terrain page of a world-relative cell; ordered x page, z page, y page.
struct PageKey {
    std::uint64_t x = 0;
    std::uint64_t z = 0;
    std::uint64_t y = 0;
    friend auto operator<=>(const PageKey&, const PageKey&) = default;
};

PageKey page_of(const std::array<std::uint64_t, 3>& cell) noexcept;
// The page's first cell, x y z.
std::array<std::uint64_t, 3> page_origin(const PageKey& page) noexcept;

// A box of world-relative cells, maximum exclusive, x y z.
struct CellBox {
    std::array<std::uint64_t, 3> min{};
    std::array<std::uint64_t, 3> max{};
    bool contains(const std::array<std::uint64_t, 3>& cell) const noexcept {
        for (int a = 0; a < 3; ++a) {
            if (cell[a] < min[a] || cell[a] >= max[a]) return false;
        }
        return true;
    }
    friend bool operator==(const CellBox&, const CellBox&) = default;
};

// What to do with one received change.
namespace terrain_verdict {
struct Ignore {};
struct Apply {
    Change change;
};
// Ends the connection with this text.
struct Refuse {
    std::string_view text;
};
}  // namespace terrain_verdict
using TerrainVerdict = std::variant<terrain_verdict::Ignore, terrain_verdict::Apply, terrain_verdict::Refuse>;

// What one change held back for later costs in memory: its queue entry and
// its place in the index of changes waiting for a page revision, with the
// nodes that hold them.
inline constexpr std::uint64_t QUEUED_TERRAIN_CHANGE_BYTES = 192;
// The queue's default bound: far above what reordering by a sound server
// holds back, far below what a window of a million changes would take.
inline constexpr std::uint64_t DEFAULT_TERRAIN_QUEUE_BYTES = 64ull << 20;
inline constexpr std::string_view TERRAIN_QUEUE_FULL_TEXT = "terrain change queue over its memory limit";

// The reorder window for a session of `capacity` player slots:
// 256 * max(1, ceil(capacity / 16)).
std::uint64_t reorder_window(std::uint16_t capacity) noexcept;

class TerrainOrder {
public:
    // The empty state: no interest, every map empty, every number 0.
    TerrainOrder() = default;

    // Starts over for a newly installed world snapshot.
    void install(std::uint64_t base_revision, const CellBox& interest);

    // A change that would be held beyond the queue's byte bound is refused
    // with TERRAIN_QUEUE_FULL_TEXT.
    TerrainVerdict order_terrain_change(const Change& change, std::uint64_t window);
    std::uint64_t queued_bytes() const noexcept { return pending_.size() * QUEUED_TERRAIN_CHANGE_BYTES; }
    // The queued change that continues the page from its current revision.
    std::optional<Change> next_ready(const PageKey& page) const;
    // Records that a change given for applying has been written.
    void commit(const Change& change);

    // The page's revision as far as changes have been applied: its entry,
    // the base revision, or 0 for a page outside the interest.
    std::uint64_t page_revision(const PageKey& page) const noexcept;

    const std::optional<CellBox>& interest() const noexcept { return interest_; }
    std::uint64_t base_revision() const noexcept { return base_revision_; }
    std::uint64_t delivered_sequence() const noexcept { return delivered_sequence_; }
    std::uint64_t delivered_revision() const noexcept { return delivered_revision_; }

private:
    struct Pending {
        Change change;
        bool applied = false;
    };

    std::uint64_t current_of(const PageKey& page) const noexcept;
    std::uint64_t effective_base(const Change& change) const noexcept;

    std::optional<CellBox> interest_;
    std::uint64_t base_revision_ = 0;
    std::uint64_t delivered_sequence_ = 0;
    std::uint64_t delivered_revision_ = 0;
    std::map<PageKey, std::uint64_t> pages_;
    std::map<std::uint64_t, Pending> pending_;
    std::map<std::pair<PageKey, std::uint64_t>, std::uint64_t> waiting_;
};

}  // namespace tovek::protocol
