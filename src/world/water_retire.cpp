#include "world/water_retire.hpp"

#include <new>

#include "core/assert.hpp"
#include "world/memory_return.hpp"

namespace tovek::world {
namespace {

// Most children an interior node adds to the pending list besides itself.
constexpr std::uint64_t kNetChildren = kWaterChildren - 1;
constexpr std::uint64_t kPendingEntryBytes = sizeof(WaterNode);
static_assert(kPendingEntryBytes == 16, "pending entries are charged 16 bytes each");

}  // namespace

std::uint64_t WaterRetirement::stack_bytes(std::uint32_t levels) noexcept {
    return kPendingEntryBytes * (kNetChildren * levels + 1);
}

std::optional<WaterRetirement> WaterRetirement::with_capacity(std::size_t capacity) {
    WaterRetirement retirement;
    try {
        retirement.pending_.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    return retirement;
}

bool WaterRetirement::accepts(const WaterColumns& columns) const noexcept {
    // capacity x 16 > levels x 1008, that is capacity > 63 x levels, without
    // overflow for any level count.
    return pending_.empty() && core::u128{pending_.capacity()} > core::u128{kNetChildren} * columns.levels;
}

void WaterRetirement::start(WaterColumns columns) {
    TOVEK_ASSERT(accepts(columns), "assertion failed: self.accepts(&columns)");
    pending_.push_back(std::move(columns.root));
}

bool WaterRetirement::step() noexcept {
    if (pending_.empty()) return false;
    WaterNode node = std::move(pending_.back());
    pending_.pop_back();
    if (const WaterPage* page = node.page();
        page != nullptr && page->regions.capacity() * sizeof(WaterRegion) > kMemoryReturnChunk && !node.is_shared()) {
        // The last reference to a page whose region list is too large to
        // free within one step: its memory goes back to the system a chunk
        // per step first, so that the free itself is cheap.
        std::vector<WaterRegion>& list = node.private_page().regions;
        if (!return_memory_step(list.data(), list.capacity() * sizeof(WaterRegion), returned_)) {
            pending_.push_back(std::move(node));  // the rest on the next step
            return true;
        }
        returned_ = 0;
    } else if (node.interior() != nullptr && !node.is_shared()) {
        // The last reference: its children move to the list so that freeing
        // the node itself releases nothing below it.
        WaterInterior& interior = node.private_interior();
        for (WaterNode& child : interior.children) {
            if (child.interior() == nullptr && child.page() == nullptr) continue;
            TOVEK_ASSERT(pending_.size() < pending_.capacity(),
                         "assertion failed: pending.len() < pending.capacity()");
            pending_.push_back(std::move(child));
        }
    }
    return true;  // `node` goes here: freed, or one reference dropped
}

WaterLoad::RetireStep WaterLoad::retire_step(WaterRetirement& retirement) {
    if (state_ != State::Retiring) {
        if (!retirement.accepts(tree_)) return {true, true};
        WaterColumns tree = std::move(tree_);
        tree_ = WaterColumns::known_dry(extents_.x, extents_.z);
        retirement.start(std::move(tree));
        state_ = State::Retiring;
        if (build_ && release_build_step()) build_.reset();
        return {false, false};
    }
    // A page under construction too large to go in the first call.
    if (build_) {
        if (release_build_step()) build_.reset();
        return {false, false};
    }
    if (retirement.step()) return {false, false};
    if (!pages_.empty()) {
        if (release_list_step(pages_.begin()->second.regions)) pages_.erase(pages_.begin());
        return {false, false};
    }
    return {false, true};
}

bool WaterLoad::release_list_step(std::vector<WaterRegion>& list) noexcept {
    if (list.capacity() == 0) return true;
    if (!return_memory_step(list.data(), list.capacity() * sizeof(WaterRegion), returned_)) return false;
    std::vector<WaterRegion>().swap(list);
    returned_ = 0;
    return true;
}

bool WaterLoad::release_build_step() noexcept {
    return release_list_step(build_->buffer) && release_list_step(build_->page.regions);
}

WaterLoad::RetireStep WaterLoad::dispose_step(WaterRetirement& retirement) {
    if (!level_index_.empty()) {
        level_index_.erase(level_index_.begin());
        return {false, false};
    }
    if (!flow_index_.empty()) {
        flow_index_.erase(flow_index_.begin());
        return {false, false};
    }
    if (!release_list_step(input_)) return {false, false};
    return retire_step(retirement);
}

}  // namespace tovek::world
