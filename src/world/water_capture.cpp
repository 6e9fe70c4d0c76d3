#include "world/water_capture.hpp"

#include <algorithm>
#include <memory>

#include "world/shared_handle.hpp"

namespace tovek::world {
namespace {

using core::u128;

// Beyond this many keys the world's byte size saturates.
constexpr std::uint64_t kIndexKeyLimit = std::uint64_t{1} << 55;
// Bytes the world's byte size counts per index key.
constexpr std::uint64_t kIndexKeyBytes = 512;

// A map the world may change: an empty shared map is replaced by a private
// one; a non-empty shared map cannot be, as a snapshot still reads it.
template <class Map>
bool make_writable(std::shared_ptr<Map>& map) {
    if (sole_holder(map)) return true;
    if (!map->empty()) return false;
    map = std::make_shared<Map>();
    return true;
}

template <class Map>
bool empty_or_own(const std::shared_ptr<Map>& map) noexcept {
    return map->empty() || sole_holder(map);
}

// The install charge: interior nodes on the path that must be copied
// (shared, or below a shared one) or created (below an Empty slot). None
// when the path meets anything that may not hold the page.
std::optional<std::uint64_t> install_charge(const WaterColumns& tree, std::uint64_t px, std::uint64_t pz) noexcept {
    const WaterNode* node = &tree.root;
    bool copied = false;
    std::uint64_t charge = 0;
    for (std::uint32_t k = tree.levels; k > 0; --k) {
        if (node->is_empty()) return charge + kWaterInteriorBytes * k;
        const WaterInterior* interior = node->interior();
        if (interior == nullptr) return std::nullopt;
        copied = copied || node->is_shared();
        if (copied) charge += kWaterInteriorBytes;
        const std::uint32_t shift = 3 * k + 1;
        node = &interior->children[((pz >> shift) & 7) * 8 + ((px >> shift) & 7)];
    }
    if (!node->is_empty()) return std::nullopt;
    return charge;
}

WaterRestoreStep refuse() noexcept { return {false, 0}; }

}  // namespace

WaterExtents water_extents_of(const World& world) noexcept {
    const TerrainCell& e = world.extents();
    return WaterExtents{e[0], e[1], e[2]};
}

std::optional<FrozenWaterPage> frozen_region(const World& world, std::uint64_t page_x, std::uint64_t page_z) {
    const WaterExtents extents = water_extents_of(world);
    if (page_x >= extents.x || page_z >= extents.z) return std::nullopt;
    return FrozenWaterPage::freeze(world.water.slot_of(page_x, page_z), page_x, page_z, extents);
}

std::optional<CapturedWaterPage> capture_page(const World& target, FrozenWaterPage frozen) {
    {
        const auto own = frozen_region(target, frozen.page_x, frozen.page_z);
        if (!own) return std::nullopt;
        if (frozen.height != own->height || frozen.width != own->width || frozen.depth != own->depth) {
            return std::nullopt;
        }
        if (const WaterPage* page = own->node.page(); page != nullptr && !page->regions.empty()) {
            return std::nullopt;
        }
    }  // the reference to the target's slot goes here
    const WaterPage* page = frozen.node.page();
    if (page == nullptr || page->regions.empty()) return std::nullopt;
    if (!empty_or_own(target.level_index) || !empty_or_own(target.flow_index)) return std::nullopt;
    const std::uint64_t count = page->regions.size();
    if (!core::checked_add(target.region_count, count)) return std::nullopt;
    CapturedWaterPage captured;
    captured.frozen = std::move(frozen);
    captured.target_extents = water_extents_of(target);
    captured.region_count = count;
    return captured;
}

WaterRestoreStep restore_page(CapturedWaterPage& captured, World& target, std::uint64_t allowance) {
    if (captured.busy || water_extents_of(target) != captured.target_extents) return refuse();
    if (captured.taken) return {true, 0};
    captured.busy = true;

    if (captured.next_region < captured.region_count) {
        const WaterRegion& region = captured.frozen.node.page()->regions[captured.next_region];
        const bool indexed = region.style.opacity == 255;
        const std::uint32_t flow = water_flow_key(region);
        const std::uint64_t level_before = target.level_index->size();
        const std::uint64_t flow_before = target.flow_index->size();
        const std::uint64_t level_after = level_before + (indexed && !target.level_index->contains(region.top) ? 1 : 0);
        const std::uint64_t flow_after = flow_before + (target.flow_index->contains(flow) ? 0 : 1);
        if (level_after >= kIndexKeyLimit || flow_after >= kIndexKeyLimit) return refuse();
        const std::uint64_t charge =
            kIndexKeyBytes * (std::max(level_after, flow_after) - std::max(level_before, flow_before));
        if (charge > allowance) return refuse();
        if (!make_writable(target.level_index) || !make_writable(target.flow_index)) return refuse();
        if (indexed) ++(*target.level_index)[region.top];
        ++(*target.flow_index)[flow];
        ++captured.next_region;
        captured.busy = false;
        return {true, charge};
    }

    const FrozenWaterPage& frozen = captured.frozen;
    const auto charge = install_charge(target.water, frozen.page_x, frozen.page_z);
    if (!charge || *charge > allowance) return refuse();
    // Checked again: other pages may have gone in since the capture.
    const auto regions = core::checked_add(target.region_count, captured.region_count);
    if (!regions) return refuse();
    captured.taken = true;
    target.water.place_page(frozen.page_x, frozen.page_z, std::move(captured.frozen.node));
    target.water.refresh_complete();
    target.region_count = *regions;
    target.refresh_water_summary();
    captured.busy = false;
    return {true, *charge};
}

}  // namespace tovek::world
