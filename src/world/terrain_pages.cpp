/*
 * Walks the terrain tree depth first with an explicit stack, handing out one page slot per call to
 * next(). Each call pops entries until a page comes up, replacing an interior with those of its
 * children that hold pages. One walker stacks pointers into the tree, the other stacks node values
 * that keep what they refer to alive.
 */
#include "world/terrain_pages.hpp"

#include "world/terrain_layout.hpp"

namespace tovek::world {
namespace {

bool holds_pages(const TerrainNode& node) {
    if (const TerrainInterior* in = node.as_interior()) return in->pages > 0;
    return node.as_page() != nullptr;
}

}  // namespace

TerrainPages::TerrainPages(const Terrain& terrain) : terrain_(&terrain) {
    stack_.push_back({&terrain.root(), {0, 0, 0}, terrain.levels()});
}

std::optional<PageSlot> TerrainPages::next() {
    while (!stack_.empty()) {
        // Copied before the pop, as the pushes below may reallocate the stack.
        const Entry e = stack_.back();
        stack_.pop_back();
        if (e.node->as_page()) return PageSlot{e.origin, layout::slot_dims(terrain_->extents(), e.origin)};
        const TerrainInterior* in = e.node->as_interior();
        if (!in) continue;
        // Pushed from slot 511 down to 0, so the lowest slot is popped and visited first.
        for (std::uint32_t s = 512; s-- > 0;)
            if (holds_pages(in->children[s]))
                stack_.push_back({&in->children[s], layout::child_origin(e.origin, e.level, s), e.level - 1});
    }
    return std::nullopt;
}

SharedTerrainPages::SharedTerrainPages(const Terrain& terrain) : extents_(terrain.extents()) {
    const TerrainNode& root = terrain.root();
    if (const TerrainInterior* in = root.as_interior()) {
        remaining_ = in->pages;
    } else if (root.as_page()) {
        remaining_ = 1;
    }
    stack_.push_back({root, {0, 0, 0}, terrain.levels()});
}

std::optional<PageSlot> SharedTerrainPages::next() {
    while (!stack_.empty()) {
        // e must outlive the loop below: it keeps alive the interior whose children are copied.
        Entry e = std::move(stack_.back());
        stack_.pop_back();
        if (e.node.as_page()) {
            --remaining_;
            return PageSlot{e.origin, layout::slot_dims(extents_, e.origin)};  // e.node's reference ends here
        }
        const TerrainInterior* in = e.node.as_interior();
        if (!in) continue;
        for (std::uint32_t s = 512; s-- > 0;)
            if (holds_pages(in->children[s]))
                stack_.push_back({in->children[s], layout::child_origin(e.origin, e.level, s), e.level - 1});
        // The interior's own reference is released as e goes out of scope.
    }
    return std::nullopt;
}

}  // namespace tovek::world
