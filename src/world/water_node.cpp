/*
 * Implements the water tree's nodes as counted handles to shared pages and interiors, with a copy
 * made only when a shared one is to be changed. Copying a handle just adds a reference, so trees
 * can share whole subtrees; private_interior and private_page give a caller an object of its own
 * to write to. Interiors also carry summary counts of their children, which stay right only if
 * each child change is framed by remove_child_share and add_child_share.
 */
#include "world/water_node.hpp"

#include <algorithm>
#include <limits>

#include "core/assert.hpp"

namespace tovek::world {

namespace {

std::atomic<std::uint64_t> g_next_page_identity{1};

}  // namespace

// Compare-and-exchange lets the limit be checked before the counter moves; a failed exchange
// reloads current and the check runs again. Relaxed order is enough, as only the uniqueness of the
// number matters.
std::uint64_t next_water_page_identity() noexcept {
    std::uint64_t current = g_next_page_identity.load(std::memory_order_relaxed);
    for (;;) {
        TOVEK_ASSERT(current != std::numeric_limits<std::uint64_t>::max(), "water page identity lifetime");
        if (g_next_page_identity.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
            return current;
        }
    }
}

bool regions_equal(std::span<const WaterRegion> a, std::span<const WaterRegion> b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Needs the column ordered by bottom and free of overlaps, because only the last region starting
// at or below h is tested. With bottoms 0 and 10, h = 7 tests the first and h = 12 the second.
std::optional<WaterRegion> region_containing(std::span<const WaterRegion> column, std::uint64_t h) noexcept {
    // Number of regions whose bottom is at most h.
    const auto after = std::upper_bound(column.begin(), column.end(), h,
                                        [](std::uint64_t v, const WaterRegion& r) { return v < r.bottom; });
    if (after == column.begin()) return std::nullopt;
    const WaterRegion& r = *(after - 1);
    if (static_cast<core::u128>(h) * kWaterLevelSteps < r.top) return r;
    return std::nullopt;
}

// A child adds at most 1 to each count of its parent, however much lies below it. One with both
// known and unknown water counts in both, so the two counts can add up to more than the children.
// An empty child counts as known.
WaterChildShare water_child_share(const WaterNode& child) noexcept {
    switch (child.kind()) {
        case WaterNode::Kind::Empty:
            return {0, 0, 1, 0};
        case WaterNode::Kind::Unknown:
            return {0, 1, 0, 1};
        case WaterNode::Kind::Page: {
            const WaterPage& page = *child.page();
            return {page.charge(), 1, 1, static_cast<std::uint8_t>(page.unknown_count != 0)};
        }
        case WaterNode::Kind::Interior: {
            const WaterInterior& node = *child.interior();
            return {node.subtree_bytes, 1, static_cast<std::uint8_t>(node.known_children != 0),
                    static_cast<std::uint8_t>(node.unknown_children != 0)};
        }
    }
    return {};
}

WaterNode expand_uniform(WaterNode::Kind kind, std::uint32_t k, std::uint64_t px, std::uint64_t pz,
                         std::uint64_t x_extent, std::uint64_t z_extent) {
    // Origin of the level-k node holding the column: the low 3k + 4 bits cleared.
    const std::uint32_t bits = 3 * k + 4;
    // A shift by 64 would be undefined, so from k = 20 the mask is all ones and the origin 0.
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::uint64_t ox = px & ~mask;
    const std::uint64_t oz = pz & ~mask;
    const core::u128 side = core::u128(1) << (3 * k + 1);
    WaterInterior node;
    std::uint8_t inside = 0;
    for (std::uint32_t i = 0; i < kWaterChildren; ++i) {
        // For k = 1, px = 200 and x_extent = 150 the origin is 128 and children are 16 wide: those
        // at 128 and 144 are inside, the one at 160 is not. Children outside keep their default
        // value and enter none of the counts.
        const core::u128 cx = ox + (i % kWaterFanout) * side;
        const core::u128 cz = oz + (i / kWaterFanout) * side;
        if (cx < x_extent && cz < z_extent) {
            if (kind == WaterNode::Kind::Unknown) node.children[i] = WaterNode::unknown();
            ++inside;
        }
    }
    node.subtree_bytes = kWaterInteriorBytes;
    const bool unknown = kind == WaterNode::Kind::Unknown;
    node.non_empty_children = unknown ? inside : 0;
    node.known_children = unknown ? 0 : inside;
    node.unknown_children = unknown ? inside : 0;
    return WaterNode::make_interior(std::move(node));
}

// The share must be taken before the child changes, since it is computed from the child's present
// content; subtracting a different one would leave the totals wrong or wrap them.
void remove_child_share(WaterInterior& node, const WaterChildShare& share) noexcept {
    node.subtree_bytes -= share.bytes;
    node.non_empty_children -= share.non_empty;
    node.known_children = static_cast<std::uint8_t>(node.known_children - share.known);
    node.unknown_children = static_cast<std::uint8_t>(node.unknown_children - share.unknown);
}

void add_child_share(WaterInterior& node, const WaterChildShare& share) noexcept {
    node.subtree_bytes += share.bytes;
    node.non_empty_children += share.non_empty;
    node.known_children = static_cast<std::uint8_t>(node.known_children + share.known);
    node.unknown_children = static_cast<std::uint8_t>(node.unknown_children + share.unknown);
}

WaterNode WaterNode::make_interior(WaterInterior value) {
    return WaterNode(Kind::Interior, new WaterInterior(std::move(value)));
}

WaterNode WaterNode::make_page(WaterPage value) {
    return WaterNode(Kind::Page, new WaterPage(std::move(value)));
}

WaterNode::WaterNode(const WaterNode& other) noexcept : kind_(other.kind_), object_(other.object_) {
    // Relaxed is enough, since the other handle's own reference keeps the object alive meanwhile.
    if (object_ != nullptr) object_->refs_.fetch_add(1, std::memory_order_relaxed);
}

// Both assignments take what they need from the other slot before releasing
// this one: the other slot may live inside the object this slot releases
// (a node replaced by one of its own children).
WaterNode& WaterNode::operator=(const WaterNode& other) noexcept {
    if (this != &other) {
        const Kind kind = other.kind_;
        WaterShared* object = other.object_;
        if (object != nullptr) object->refs_.fetch_add(1, std::memory_order_relaxed);
        release();
        kind_ = kind;
        object_ = object;
    }
    return *this;
}

WaterNode& WaterNode::operator=(WaterNode&& other) noexcept {
    if (this != &other) {
        const Kind kind = other.kind_;
        WaterShared* object = other.object_;
        // Emptied before the release: if other lies inside the object destroyed there, it no
        // longer holds the reference that this slot takes over.
        other.kind_ = Kind::Empty;
        other.object_ = nullptr;
        release();
        kind_ = kind;
        object_ = object;
    }
    return *this;
}

void WaterNode::release() noexcept {
    if (object_ == nullptr) return;
    WaterShared* object = object_;
    const Kind kind = kind_;
    object_ = nullptr;
    kind_ = Kind::Empty;
    // A previous count of 1 means this was the last holder. Acquire-release makes the other
    // holders' use of the object happen before the delete.
    if (object->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (kind == Kind::Interior) {
        delete static_cast<WaterInterior*>(object);
    } else {
        delete static_cast<WaterPage*>(object);
    }
}

const WaterInterior* WaterNode::interior() const noexcept {
    return kind_ == Kind::Interior ? static_cast<const WaterInterior*>(object_) : nullptr;
}

const WaterPage* WaterNode::page() const noexcept {
    return kind_ == Kind::Page ? static_cast<const WaterPage*>(object_) : nullptr;
}

bool WaterNode::is_shared() const noexcept {
    // Acquire pairs with the release of other holders dropping theirs, so
    // their last reads of the object happen before a private change.
    return object_ != nullptr && object_->refs_.load(std::memory_order_acquire) > 1;
}

// Looks only at this object's own count, so the nodes above must be made private first: below a
// shared parent, an unshared child still belongs to every tree holding that parent. Copying an
// interior copies its child handles, so the children become shared and are copied only when a
// change reaches them.
WaterInterior& WaterNode::private_interior() {
    TOVEK_ASSERT(kind_ == Kind::Interior, "internal error: entered unreachable code");
    if (is_shared()) *this = make_interior(*static_cast<const WaterInterior*>(object_));
    return *static_cast<WaterInterior*>(object_);
}

WaterPage& WaterNode::private_page() {
    TOVEK_ASSERT(kind_ == Kind::Page, "internal error: entered unreachable code");
    if (is_shared()) *this = make_page(*static_cast<const WaterPage*>(object_));
    return *static_cast<WaterPage*>(object_);
}

bool operator==(const WaterNode& a, const WaterNode& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    // Subtrees shared by both sides are found equal here without descending into them.
    if (a.object_ == b.object_) return true;
    switch (a.kind_) {
        case WaterNode::Kind::Interior:
            return *a.interior() == *b.interior();
        case WaterNode::Kind::Page:
            return *a.page() == *b.page();
        default:
            return true;
    }
}

// Leaves subtree_bytes out, and compares the counts first because comparing children can descend
// the whole subtree.
bool operator==(const WaterInterior& a, const WaterInterior& b) noexcept {
    return a.non_empty_children == b.non_empty_children && a.known_children == b.known_children &&
           a.unknown_children == b.unknown_children && a.children == b.children;
}

// The identity takes no part, so two pages built separately from the same regions are equal.
bool operator==(const WaterPage& a, const WaterPage& b) noexcept {
    return a.column_ends == b.column_ends && a.unknown_mask == b.unknown_mask &&
           a.unknown_count == b.unknown_count && regions_equal(a.regions, b.regions);
}

}  // namespace tovek::world
