/*
 * Walks the tree from an explicit stack and turns each page into merged rectangles, one small unit
 * of work at a time. A page passes through phases: Seek finds an unwritten wet column, GrowX and
 * GrowZ extend the rectangle from that corner, and Yield hands out the corner's regions. All
 * progress lives in the members, so a call that runs out of budget resumes where the last one
 * stopped.
 */
#include "world/water_export.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::world {
namespace {

constexpr std::uint32_t kSide = static_cast<std::uint32_t>(kWaterPageSide);

// Equal water, footprints aside.
bool same_water(const WaterRegion& a, const WaterRegion& b) noexcept {
    return a.bottom == b.bottom && a.top == b.top && a.style == b.style && a.flow == b.flow;
}

}  // namespace

std::uint64_t WaterExport::stack_bytes(std::uint32_t levels) noexcept {
    // For levels = 2 this is 63 * 2 + 1 = 127 entries, the same count that create() reserves.
    return sizeof(WaterNode) * ((kWaterChildren - 1) * std::uint64_t{levels} + 1);
}

WaterExport WaterExport::create(const WaterNode& root, std::uint32_t levels) {
    WaterExport e;
    if (root.interior() == nullptr && root.page() == nullptr) {
        e.finished_ = true;
        return e;
    }
    // Each interior node popped adds at most 63 entries net.
    e.stack_.reserve(static_cast<std::size_t>(kWaterChildren - 1) * levels + 1);
    e.stack_.push_back(root);
    return e;
}

std::optional<WaterExport> WaterExport::create(const WaterNode& root, std::uint32_t levels,
                                               LoadingReservation& reservation) {
    // Only a tree with something to walk gets a stack.
    if (root.interior() != nullptr || root.page() != nullptr) {
        // grow_to takes the new total, so the stack is added to what is already reserved.
        const auto total = core::checked_add(reservation.reserved(), stack_bytes(levels));
        if (!total || !reservation.grow_to(*total).ok()) return std::nullopt;
    }
    return create(root, levels);
}

std::optional<WaterRegion> WaterExport::next(std::uint64_t& budget) {
    while (!finished_ && budget > 0) {
        --budget;
        if (auto record = unit()) return record;
    }
    return std::nullopt;
}

void WaterExport::take_node() {
    if (stack_.empty()) {
        finished_ = true;
        return;
    }
    // The local node keeps the interior alive while its children are copied onto the stack.
    WaterNode node = std::move(stack_.back());
    stack_.pop_back();
    if (const WaterInterior* interior = node.interior()) {
        // Pushed backwards, so that child 0 is popped first.
        for (std::uint32_t i = kWaterChildren; i-- > 0;) {
            const WaterNode& child = interior->children[i];
            if (child.is_empty()) continue;
            // A push beyond the reserved capacity would reallocate and outgrow the stack_bytes
            // figure.
            TOVEK_ASSERT(stack_.size() < stack_.capacity(), "water export stack");
            stack_.push_back(child);
        }
    } else if (node.page() != nullptr) {
        page_ = std::move(node);
        done_.fill(false);
        next_column_ = 0;
        phase_ = Phase::Seek;
    }
}

WaterExport::Compare WaterExport::compare_step(std::uint32_t other) noexcept {
    const WaterPage& page = *page_.page();
    const auto a = page.column(corner_);
    const auto b = page.column(other);
    // The size test comes before the indexing: the corner column is not empty, so equal sizes make
    // region_ valid in both. A column already written never matches, which keeps rectangles from
    // overlapping.
    if (done_[other] || a.size() != b.size() || !same_water(a[region_], b[region_])) {
        region_ = 0;
        return Compare::Different;
    }
    if (++region_ < a.size()) return Compare::More;
    region_ = 0;
    return Compare::Equal;
}

void WaterExport::finish_rectangle() noexcept {
    for (std::uint32_t dz = 0; dz < depth_; ++dz) {
        for (std::uint32_t dx = 0; dx < width_; ++dx) done_[corner_ + dz * kSide + dx] = true;
    }
    compare_ = 0;
    phase_ = Phase::Yield;
}

std::optional<WaterRegion> WaterExport::unit() {
    if (page_.page() == nullptr) {
        take_node();
        return std::nullopt;
    }
    const WaterPage& page = *page_.page();
    switch (phase_) {
        case Phase::Seek: {
            if (next_column_ == kWaterPageColumns) {
                // Dropping the page sends the next unit back to the stack.
                page_ = WaterNode::empty();
                return std::nullopt;
            }
            const std::uint32_t c = next_column_++;
            if (!done_[c] && !page.column(c).empty()) {
                corner_ = c;
                width_ = depth_ = 1;
                compare_ = 0;
                region_ = 0;
                phase_ = Phase::GrowX;
            }
            return std::nullopt;
        }
        case Phase::GrowX: {
            // Corner 14 with width 2 has reached the page edge: 14 + 2 = 16.
            if (corner_ % kSide + width_ == kSide) {
                phase_ = Phase::GrowZ;
                return std::nullopt;
            }
            switch (compare_step(corner_ + width_)) {
                case Compare::More:
                    break;
                case Compare::Equal:
                    ++width_;
                    break;
                case Compare::Different:
                    compare_ = 0;
                    phase_ = Phase::GrowZ;
                    break;
            }
            return std::nullopt;
        }
        case Phase::GrowZ: {
            if (corner_ / kSide + depth_ == kSide) {
                finish_rectangle();
                return std::nullopt;
            }
            // Corner 5, depth 1 and compare_ 2 give column 5 + 16 + 2 = 23, the third of the next
            // row.
            switch (compare_step(corner_ + kSide * depth_ + compare_)) {
                case Compare::More:
                    break;
                case Compare::Equal:
                    // The depth grows only after a whole row has matched; the columns of a partly
                    // matched row are left for a later Seek.
                    if (++compare_ == width_) {
                        compare_ = 0;
                        ++depth_;
                    }
                    break;
                case Compare::Different:
                    finish_rectangle();
                    break;
            }
            return std::nullopt;
        }
        case Phase::Yield: {
            const auto column = page.column(corner_);
            if (compare_ < column.size()) {
                // Stored regions span a single column, so the merged footprint is counted from the
                // corner's x0 and z0.
                WaterRegion record = column[compare_++];
                record.x1 = record.x0 + width_;
                record.z1 = record.z0 + depth_;
                return record;
            }
            phase_ = Phase::Seek;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace tovek::world
