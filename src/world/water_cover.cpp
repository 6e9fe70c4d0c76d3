#include "world/water_cover.hpp"

namespace tovek::world {
namespace {

// An Unknown node at level k split in place: children inside the extents
// stay Unknown, the rest of the grid is Empty.
WaterNode split_unknown(std::uint32_t k, std::uint64_t x, std::uint64_t z, std::uint64_t x_extent,
                        std::uint64_t z_extent) {
    const std::uint32_t bits = 3 * k + 4;
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const core::u128 ox = x & ~mask;
    const core::u128 oz = z & ~mask;
    const core::u128 side = core::u128{1} << (3 * k + 1);
    WaterInterior node;
    std::uint8_t inside = 0;
    for (std::uint32_t i = 0; i < kWaterChildren; ++i) {
        if (ox + (i % kWaterFanout) * side < x_extent && oz + (i / kWaterFanout) * side < z_extent) {
            node.children[i] = WaterNode::unknown();
            ++inside;
        }
    }
    node.subtree_bytes = kWaterInteriorBytes;
    node.non_empty_children = inside;
    node.known_children = 0;
    node.unknown_children = inside;
    return WaterNode::make_interior(std::move(node));
}

struct Job {
    std::uint64_t x, z, x_extent, z_extent;
    std::uint32_t target;
    std::uint64_t allowance;
    std::uint64_t spent = 0;

    bool pay() noexcept {
        if (allowance - spent < kWaterInteriorBytes) return false;
        spent += kWaterInteriorBytes;
        return true;
    }
};

bool cover_slot(WaterNode& slot, std::uint32_t k, Job& job) {
    if (slot.is_empty()) return true;
    if (k == job.target) {
        if (!slot.is_unknown()) return false;
        slot = WaterNode::empty();
        return true;
    }
    if (k < job.target || slot.page() != nullptr) return false;
    if (slot.is_unknown()) {
        if (!job.pay()) return false;
        slot = split_unknown(k, job.x, job.z, job.x_extent, job.z_extent);
    } else if (slot.is_shared()) {
        if (!job.pay()) return false;
    }
    WaterInterior& node = slot.private_interior();
    const std::uint32_t shift = 3 * k + 1;
    WaterNode& child = node.children[((job.z >> shift) & 7) * 8 + ((job.x >> shift) & 7)];
    remove_child_share(node, water_child_share(child));
    const bool covered = cover_slot(child, k - 1, job);
    add_child_share(node, water_child_share(child));
    if (!covered) return false;
    if (node.non_empty_children == 0) slot = WaterNode::empty();
    return true;
}

}  // namespace

WaterCover cover(WaterColumns& columns, std::uint64_t x, std::uint64_t z, std::uint32_t target_level,
                 std::uint64_t allowance) {
    if (x >= columns.x_extent || z >= columns.z_extent) return {false, 0};
    Job job{x, z, columns.x_extent, columns.z_extent, target_level, allowance};
    if (!cover_slot(columns.root, columns.levels, job)) return {false, job.spent};
    columns.refresh_complete();
    return {true, job.spent};
}

}  // namespace tovek::world
