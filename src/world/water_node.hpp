#pragma once
// The slots and shared objects of the water column tree: a sparse 2-D tree
// with 8 x 8 fan-out whose leaves are pages of 16 x 16 columns. Interior
// nodes and pages are reference counted and never changed while shared, so a
// copy of a tree (a world snapshot, an export, a map save) costs one
// reference and readers on other threads see a stable tree.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "world/water_region.hpp"

namespace tovek::world {

inline constexpr std::uint64_t kWaterPageSide = 16;
inline constexpr std::uint32_t kWaterPageColumns = 256;
inline constexpr std::uint32_t kWaterFanout = 8;
inline constexpr std::uint32_t kWaterChildren = 64;
// Memory charged per object, as the world's byte size and the loading
// allowances count it.
inline constexpr std::uint64_t kWaterInteriorBytes = 1088;
inline constexpr std::uint64_t kWaterPageBaseBytes = 2152;
inline constexpr std::uint64_t kWaterRegionBytes = 80;

// The reference count shared by interior nodes and pages. A copy of the
// object starts a count of its own.
class WaterShared {
public:
    WaterShared() noexcept = default;
    WaterShared(const WaterShared&) noexcept {}
    WaterShared& operator=(const WaterShared&) noexcept { return *this; }

private:
    friend class WaterNode;
    mutable std::atomic<std::uint64_t> refs_{1};
};

struct WaterInterior;
struct WaterPage;

// One slot of the tree.
class WaterNode {
public:
    enum class Kind : std::uint8_t { Empty, Unknown, Interior, Page };

    WaterNode() noexcept = default;  // Empty
    static WaterNode empty() noexcept { return WaterNode(); }
    static WaterNode unknown() noexcept { return WaterNode(Kind::Unknown, nullptr); }
    static WaterNode make_interior(WaterInterior value);
    static WaterNode make_page(WaterPage value);

    WaterNode(const WaterNode& other) noexcept;
    WaterNode(WaterNode&& other) noexcept : kind_(other.kind_), object_(other.object_) {
        other.kind_ = Kind::Empty;
        other.object_ = nullptr;
    }
    WaterNode& operator=(const WaterNode& other) noexcept;
    WaterNode& operator=(WaterNode&& other) noexcept;
    ~WaterNode() { release(); }

    Kind kind() const noexcept { return kind_; }
    bool is_empty() const noexcept { return kind_ == Kind::Empty; }
    bool is_unknown() const noexcept { return kind_ == Kind::Unknown; }
    // The shared object, or null for another kind.
    const WaterInterior* interior() const noexcept;
    const WaterPage* page() const noexcept;
    // Whether another slot anywhere refers to this object.
    bool is_shared() const noexcept;

    // The object made private to this slot first (copied when shared), for
    // a change. The slot must hold an object of that kind.
    WaterInterior& private_interior();
    WaterPage& private_page();

    friend bool operator==(const WaterNode& a, const WaterNode& b) noexcept;

private:
    WaterNode(Kind kind, WaterShared* object) noexcept : kind_(kind), object_(object) {}
    void release() noexcept;

    Kind kind_ = Kind::Empty;
    WaterShared* object_ = nullptr;
};

struct WaterInterior : WaterShared {
    // Index ((z >> shift) & 7) * 8 + ((x >> shift) & 7): x varies fastest.
    std::array<WaterNode, kWaterChildren> children{};
    // Bytes charged for this node and everything below it.
    std::uint64_t subtree_bytes = kWaterInteriorBytes;
    std::uint64_t non_empty_children = 0;
    // Children inside the extents holding at least one known column.
    std::uint8_t known_children = 0;
    // Children holding at least one unknown column.
    std::uint8_t unknown_children = 0;

    // Compares children and the counts, not the byte total.
    friend bool operator==(const WaterInterior& a, const WaterInterior& b) noexcept;
};

struct WaterPage : WaterShared {
    // Grouped by column index ascending, by bottom ascending within a column.
    std::vector<WaterRegion> regions;
    // Column c holds regions [column_ends[c - 1], column_ends[c]).
    std::array<std::uint64_t, kWaterPageColumns> column_ends{};
    // Renewed whenever the page is created or changed.
    std::uint64_t identity = 0;
    // Bit c of word c / 64 is set while column c is not yet known.
    std::array<std::uint64_t, 4> unknown_mask{};
    std::uint64_t unknown_count = 0;

    // Column index of (x, z) inside its page.
    static constexpr std::uint32_t column_index(std::uint64_t x, std::uint64_t z) noexcept {
        return static_cast<std::uint32_t>((z & 15) * 16 + (x & 15));
    }
    std::span<const WaterRegion> column(std::uint32_t c) const noexcept {
        const std::uint64_t start = c == 0 ? 0 : column_ends[c - 1];
        return std::span<const WaterRegion>(regions).subspan(start, column_ends[c] - start);
    }
    bool is_unknown(std::uint32_t c) const noexcept { return (unknown_mask[c / 64] >> (c % 64)) & 1u; }
    // Bytes charged for the page.
    std::uint64_t charge() const noexcept { return kWaterPageBaseBytes + kWaterRegionBytes * regions.capacity(); }

    // Compares the content, not the identity or the list capacity.
    friend bool operator==(const WaterPage& a, const WaterPage& b) noexcept;
};

// What one child slot adds to its parent's statistics. Every change to a
// tree takes a child's share off before changing the child and adds its new
// share afterwards, which keeps the parent's counts exact.
struct WaterChildShare {
    std::uint64_t bytes = 0;
    std::uint64_t non_empty = 0;
    std::uint8_t known = 0;
    std::uint8_t unknown = 0;
};
WaterChildShare water_child_share(const WaterNode& child) noexcept;
void remove_child_share(WaterInterior& node, const WaterChildShare& share) noexcept;
void add_child_share(WaterInterior& node, const WaterChildShare& share) noexcept;

// An interior node at level k replacing a uniform Empty or Unknown slot on the
// way to the page at (px, pz): children inside the extents keep the slot's
// kind, the rest of the grid is Empty.
WaterNode expand_uniform(WaterNode::Kind kind, std::uint32_t k, std::uint64_t px, std::uint64_t pz,
                         std::uint64_t x_extent, std::uint64_t z_extent);

// A page's identity comes from one process-wide counter starting at 1, so
// consumers can tell that a page changed by comparing identities. Stops the
// process rather than ever handing out an identity twice.
std::uint64_t next_water_page_identity() noexcept;

}  // namespace tovek::world
