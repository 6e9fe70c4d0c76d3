/*
 * Walks from the root to one tree-aligned square and turns its Unknown node into Empty. The
 * recursion splits larger Unknown nodes and copies shared ones, paying for each through the job,
 * and repairs the counts on the way back. The complete flag is recomputed only after a success.
 */
#include "world/water_cover.hpp"

namespace tovek::world {
namespace {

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
    // Only a target above the root's own level makes k smaller than it.
    if (k < job.target || slot.page() != nullptr) return false;
    if (slot.is_unknown()) {
        if (!job.pay()) return false;
        slot = expand_uniform(WaterNode::Kind::Unknown, k, job.x, job.z, job.x_extent, job.z_extent);
    } else if (slot.is_shared()) {
        if (!job.pay()) return false;
    }
    WaterInterior& node = slot.private_interior();
    // For k = 1 the shift is 4, so x = 40 picks child 2 along x.
    const std::uint32_t shift = 3 * k + 1;
    WaterNode& child = node.children[((job.z >> shift) & 7) * 8 + ((job.x >> shift) & 7)];
    remove_child_share(node, water_child_share(child));
    const bool covered = cover_slot(child, k - 1, job);
    // Put back on a refusal too: the child may have been split, and the counts must match what it
    // now holds.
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
