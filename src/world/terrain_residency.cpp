/*
 * Prices the page slots of a terrain load, records them in a sparse plan tree and later writes
 * decoded regions into the terrain tree. admit_box turns a box into page keys and has admit_slot
 * charge each one; admit_page finds the same slot through leaf_of, marks it installed and returns
 * the unused bytes. The write itself is install_region_node, which never consults the plan, so
 * admission has to come first. failed_ gates the admission calls, and release_step takes the plan
 * apart in small steps.
 */
#include "world/terrain_residency.hpp"

#include <algorithm>
#include <utility>

#include "core/assert.hpp"
#include "world/shared_handle.hpp"
#include "world/terrain_cover.hpp"
#include "world/terrain_layout.hpp"

namespace tovek::world {
namespace {

bool page_aligned(const TerrainCell& o) noexcept {
    return o[0] % kPageX == 0 && o[1] % kPageY == 0 && o[2] % kPageZ == 0;
}

// The child of a level-k plan or tree node on the path of a page key.
std::uint32_t child_of_key(const TerrainCell& key, std::uint32_t level) noexcept {
    // Each level consumes three key bits per axis, so level must be at least 1. Key (9, 1, 0)
    // gives child 1 at level 2 and child 1 + 8 = 9 at level 1.
    const std::uint32_t s = 3 * (level - 1);
    return static_cast<std::uint32_t>(((key[0] >> s) & 7) | (((key[1] >> s) & 7) << 3) | (((key[2] >> s) & 7) << 6));
}

// A page slot's dimensions, clipped at the far edges of the extents.
PageDims clipped_slot_dims(const TerrainCell& extents, const TerrainCell& o) noexcept {
    auto clip = [](std::uint64_t extent, std::uint64_t origin, std::uint64_t size) {
        // The comparison keeps the unsigned subtraction from wrapping when the origin lies at or
        // past the extent. For a size of 16, extent 20 and origin 16 give 4.
        return static_cast<std::uint8_t>(extent > origin ? std::min(size, extent - origin) : 0);
    };
    return {clip(extents[0], o[0], kPageX), clip(extents[1], o[1], kPageY), clip(extents[2], o[2], kPageZ)};
}

// True only for an interior node with a single holder, which descend can edit in place. Null
// counts as false, so pricing can continue below the end of the tree.
bool sole_interior(const TerrainNode* node) noexcept {
    if (!node) return false;
    const auto* handle = node->interior_handle();
    return handle && sole_holder(*handle);
}

}  // namespace

ResidencyBranch& ResidencyNode::make_branch() {
    auto branch = std::make_unique<ResidencyBranch>();
    branch->children.resize(512);
    // The reference is to the heap object, so it stays valid after the pointer moves into the
    // variant.
    ResidencyBranch& b = *branch;
    v_.emplace<1>(std::move(branch));
    return b;
}

ResidencyLeaf& ResidencyNode::make_leaf() {
    auto leaf = std::make_unique<ResidencyLeaf>();
    ResidencyLeaf& l = *leaf;
    v_.emplace<2>(std::move(leaf));
    return l;
}

std::uint64_t slot_values_bytes(PageDims dims) noexcept {
    return 4 * std::uint64_t{dims.voxels()} + 2 * std::uint64_t{dims.rows()} + 120;
}

// For 512 voxels this is 1024 + 56 = 1080 bytes.
std::uint64_t slot_materials_bytes(PageDims dims) noexcept { return 2 * std::uint64_t{dims.voxels()} + 56; }

std::optional<TerrainResidency> TerrainResidency::create(const TerrainCell& extents) {
    if (extents[0] == 0 || extents[1] == 0 || extents[2] == 0) return std::nullopt;
    TerrainResidency plan;
    plan.extents_ = extents;
    // The level count comes from the terrain's own function, so plan and tree paths have the same
    // depth.
    plan.levels_ = Terrain::levels_for(extents);
    return plan;
}

PageDims TerrainResidency::slot_dims(const TerrainCell& o) const noexcept { return clipped_slot_dims(extents_, o); }

std::optional<TerrainCell> TerrainResidency::page_key_of(const TerrainCell& o) const noexcept {
    if (!page_aligned(o) || o[0] >= extents_[0] || o[1] >= extents_[1] || o[2] >= extents_[2]) return std::nullopt;
    return TerrainCell{o[0] / kPageX, o[1] / kPageY, o[2] / kPageZ};
}

const ResidencyLeaf* TerrainResidency::leaf_of(const TerrainCell& key, std::uint32_t& slot) const noexcept {
    const ResidencyNode* node = &root_;
    // Stops above level 1, whose node is the leaf; with zero or one level the root is that leaf.
    // When a branch is missing, slot is left unwritten.
    for (std::uint32_t level = levels_; level >= 2; --level) {
        const ResidencyBranch* branch = node->branch();
        if (!branch) return nullptr;
        node = &branch->children[child_of_key(key, level)];
    }
    slot = levels_ == 0 ? 0 : child_of_key(key, 1);
    return node->leaf();
}

bool TerrainResidency::admit_slot(const Terrain& terrain, const TerrainCell& key, AdmitMode mode, std::uint64_t& left) {
    const TerrainCell origin{key[0] * kPageX, key[1] * kPageY, key[2] * kPageZ};
    // A plan without levels has its only leaf at the root, with slot 0.
    const std::uint32_t bottom = levels_ == 0 ? 0 : 1;

    // Price the path first so that nothing is created for a slot that does
    // not fit: once one plan node is missing, every node below it is too.
    std::uint64_t cost = 0;
    bool creating = false;
    const ResidencyNode* node = &root_;
    const TerrainNode* tree = &terrain.root();
    for (std::uint32_t level = levels_;; --level) {
        if (!creating && node->kind() == ResidencyNode::Kind::Absent) creating = true;
        if (creating) {
            // The tree node installing will create or copy here, unless an
            // unshared interior node is already in place.
            if (level >= 1 && !sole_interior(tree)) cost += Terrain::kInteriorBytes;
            // With two levels and an empty plan, the first slot pays 16384 + 192 = 16576 bytes for
            // plan nodes, plus the tree nodes and its own page.
            cost += level >= 2 ? kBranchBytes : kLeafBytes;
        }
        if (level == bottom) break;
        const std::uint32_t child = child_of_key(key, level);
        // Below a missing or shared interior the pointer stays null, so each lower interior level
        // on a new plan path is charged too.
        tree = sole_interior(tree) ? &tree->as_interior()->children[child] : nullptr;
        if (!creating) node = &node->branch()->children[child];
    }
    const std::uint32_t slot = levels_ == 0 ? 0 : child_of_key(key, 1);
    const ResidencyLeaf* existing = creating ? nullptr : node->leaf();
    if (existing && existing->bit(ResidencyLeaf::kInstalled, slot)) return false;
    bool values = false, materials = false;
    if (mode != AdmitMode::StructureOnly) {
        const PageDims dims = slot_dims(origin);
        // Bits already set are not charged again: a slot admitted for values and then with
        // materials pays only for the materials. StructureOnly sets no bit, so admit_page refuses
        // such a slot.
        values = !existing || !existing->bit(ResidencyLeaf::kAdmitted, slot);
        if (values) cost += slot_values_bytes(dims);
        materials = mode == AdmitMode::DenseValuesAndMaterials &&
                    (!existing || !existing->bit(ResidencyLeaf::kMaterials, slot));
        if (materials) cost += slot_materials_bytes(dims);
    }
    // Nothing has been changed up to here, so a refused slot leaves both the plan and the
    // allowance as they were.
    if (cost > left) return false;
    left -= cost;

    ResidencyNode* at = &root_;
    for (std::uint32_t level = levels_; level > bottom; --level) {
        ResidencyBranch* branch = at->branch();
        if (!branch) branch = &at->make_branch();
        at = &branch->children[child_of_key(key, level)];
    }
    ResidencyLeaf* leaf = at->leaf();
    if (!leaf) leaf = &at->make_leaf();
    if (values) leaf->set(ResidencyLeaf::kAdmitted, slot);
    if (materials) leaf->set(ResidencyLeaf::kMaterials, slot);
    return true;
}

std::optional<std::uint64_t> TerrainResidency::admit_box(const Terrain& terrain, const TerrainCell& origin,
                                                         AdmitDims dims, AdmitMode mode, std::uint64_t allowance) {
    if (failed_) return std::nullopt;
    // Assume failure, so that every early return leaves the plan failed; only the successful end
    // clears the flag. Slots admitted before the failing one keep their bits.
    failed_ = true;
    if (terrain.extents() != extents_) return std::nullopt;
    const std::uint64_t size[3] = {dims.x, dims.y, dims.z};
    const std::uint64_t page[3] = {kPageX, kPageY, kPageZ};
    std::uint64_t first[3], end[3];
    for (int a = 0; a < 3; ++a) {
        // The origin is compared first so that the subtraction cannot wrap; passing all three
        // tests also means origin plus size cannot overflow.
        if (size[a] == 0 || origin[a] > extents_[a] || size[a] > extents_[a] - origin[a]) return std::nullopt;
        const std::uint64_t stop = origin[a] + size[a];
        first[a] = origin[a] / page[a];
        // Rounds up to cover a partly touched last page. With a page size of 16, origin 10 and
        // size 10 stop at 20, giving first 0 and end 2.
        end[a] = stop / page[a] + (stop % page[a] != 0);
    }
    std::uint64_t left = allowance;
    for (std::uint64_t z = first[2]; z < end[2]; ++z)
        for (std::uint64_t y = first[1]; y < end[1]; ++y)
            for (std::uint64_t x = first[0]; x < end[0]; ++x)
                if (!admit_slot(terrain, {x, y, z}, mode, left)) return std::nullopt;
    failed_ = false;
    return allowance - left;
}

std::optional<std::uint64_t> TerrainResidency::admit_region(const Terrain& terrain, const TerrainRegion& region,
                                                            std::uint64_t allowance) {
    if (!region.page) {
        // admit_box is not reached on this path, so the flag is set here.
        failed_ = true;
        return std::nullopt;
    }
    return admit_box(terrain, region.origin, {region.dims.x, region.dims.y, region.dims.z}, AdmitMode::StructureOnly,
                     allowance);
}

bool TerrainResidency::is_admitted(const TerrainCell& page_origin) const noexcept {
    if (failed_) return false;
    const auto key = page_key_of(page_origin);
    if (!key) return false;
    std::uint32_t slot = 0;
    const ResidencyLeaf* leaf = leaf_of(*key, slot);
    return leaf && leaf->bit(ResidencyLeaf::kAdmitted, slot);
}

std::optional<std::uint64_t> TerrainResidency::admit_page(const TerrainRegion& region) {
    if (failed_) return std::nullopt;
    failed_ = true;
    const auto key = page_key_of(region.origin);
    if (!key) return std::nullopt;
    const PageDims dims = slot_dims(region.origin);
    // A page whose own size is not the slot's would be read out of bounds.
    if (region.dims != dims || (region.page && region.page->dims() != dims)) return std::nullopt;
    // An open region holds no page, so its whole reservation is handed back.
    const std::uint64_t size = region.page ? region.page->byte_size() : 0;
    std::uint32_t slot = 0;
    ResidencyLeaf* leaf = leaf_of(*key, slot);
    if (!leaf || !leaf->bit(ResidencyLeaf::kAdmitted, slot) || leaf->bit(ResidencyLeaf::kInstalled, slot))
        return std::nullopt;
    // The reservation is rebuilt from the masks rather than stored. A slot of 512 voxels in 64
    // rows reserved 2048 + 128 + 120 = 2296 bytes, or 3376 with materials; a 1000-byte page then
    // returns 2376.
    std::uint64_t reserved = slot_values_bytes(dims);
    if (leaf->bit(ResidencyLeaf::kMaterials, slot)) reserved += slot_materials_bytes(dims);
    // Also keeps the final subtraction from wrapping.
    if (reserved < size) return std::nullopt;
    leaf->set(ResidencyLeaf::kInstalled, slot);
    failed_ = false;
    return reserved - size;
}

namespace {

// Follows the last child down and returns true once this node is absent, which lets the parent
// drop it. A branch emptied by the pop is itself cleared on a later call, so a call never tears
// down a full subtree.
bool release_node(ResidencyNode& node) noexcept {
    if (ResidencyBranch* branch = node.branch()) {
        if (!branch->children.empty()) {
            if (release_node(branch->children.back())) branch->children.pop_back();
            return false;
        }
    }
    node.clear();
    return true;
}

}  // namespace

// Branches shrink from the first call on, while leaf_of and admit_slot index all 512 children, so
// no lookup or admission may follow.
bool TerrainResidency::release_step() noexcept { return release_node(root_); }

namespace {

std::uint64_t payload_of(const TerrainNode& node) noexcept {
    const TerrainPage* page = node.as_page();
    return page ? page->material_payload() : 0;
}

bool materials_within(const TerrainPage& page, std::size_t count) noexcept {
    // Material 0 passes for any count.
    auto fits = [count](std::uint16_t m) { return m <= count; };
    const PageValues& values = page.values();
    if (const auto* dense = std::get_if<DenseValues>(&values)) {
        if (!dense->materials) return true;
        const std::uint16_t* m = dense->materials.data.get();
        return std::all_of(m, m + page.voxel_count(), fits);
    }
    if (const auto* uniform = std::get_if<UniformValues>(&values)) return fits(uniform->voxel.material);
    // Checking the palette entries covers every voxel that refers to them, without scanning the
    // voxels.
    auto palette_fits = [&](const auto& palette) {
        return std::all_of(palette.begin(), palette.end(), [&](const Voxel& v) { return fits(v.material); });
    };
    if (const auto* p8 = std::get_if<Palette8Values>(&values)) return palette_fits(p8->palette);
    return palette_fits(std::get_if<Palette16Values>(&values)->palette);
}

// State of one installation: content moves into the slot and old receives what was there. The two
// references must outlive the descent.
struct Install {
    const TerrainCell& extents;
    const TerrainCell& slot_origin;
    TerrainNode content;
    TerrainNode old;

    void descend(TerrainNode& node, std::uint32_t level, const TerrainCell& origin) {
        if (level == 0) {
            old = std::exchange(node, std::move(content));
            return;
        }
        if (auto* handle = node.interior_handle()) {
            // Other holders of a shared interior must not see the change, so it is copied before
            // being edited.
            if (!sole_holder(*handle)) *handle = std::make_shared<TerrainInterior>(**handle);
        } else {
            // A node without children is split first, passing on whether it was unknown so that
            // the siblings of the path can keep that state.
            node = TerrainNode::interior(split_terrain_node(origin, level, extents, node.is_unknown()));
        }
        TerrainInterior& in = **node.interior_handle();
        const std::uint32_t slot = layout::child_slot(slot_origin, level);
        TerrainCell child_origin;
        const bool fits = terrain_child_origin(origin, level, slot, child_origin);
        TOVEK_ASSERT(
            fits && child_origin[0] < extents[0] && child_origin[1] < extents[1] && child_origin[2] < extents[2],
            "admitted page address");
        TerrainNode& child = in.children[slot];
        // The child's share has to be read before the descent changes it, since the parent's
        // totals are corrected by the difference.
        const TerrainChildShare before = terrain_child_share(child);
        descend(child, level - 1, child_origin);
        replace_child_share(in, before, terrain_child_share(child));
        // Runs on the way back up, so a collapsed child can let its parent collapse as well. The
        // assignment drops the interior that in refers to, so it must stay last.
        if (in.pages == 0 && in.unknown_children == 0) node = TerrainNode::empty();
    }
};

}  // namespace

std::optional<std::int64_t> install_region_node(TerrainNode& root, std::uint32_t levels, const TerrainCell& extents,
                                                TerrainRegion region, std::size_t material_count) {
    const TerrainCell& o = region.origin;
    if (!page_aligned(o) || o[0] >= extents[0] || o[1] >= extents[1] || o[2] >= extents[2]) return std::nullopt;
    const PageDims dims = clipped_slot_dims(extents, o);
    // A page whose own size is not the slot's would be read out of bounds.
    if (region.dims != dims || (region.page && region.page->dims() != dims)) return std::nullopt;
    // The last check that can refuse; the tree is touched only after it.
    if (region.page && !materials_within(*region.page, material_count)) return std::nullopt;

    Install install{extents, o, region.page ? TerrainNode::page(std::move(region.page)) : TerrainNode::empty(), {}};
    // Read before the descent, which moves content away.
    const std::uint64_t added = payload_of(install.content);
    install.descend(root, levels, {0, 0, 0});
    // The old content is released on return, once the tree no longer refers to it.
    return static_cast<std::int64_t>(added) - static_cast<std::int64_t>(payload_of(install.old));
}

// Alternative 0 is Kind::Absent; switching to it destroys the branch or leaf the node owned.
void ResidencyNode::clear() noexcept { v_.emplace<0>(); }

}  // namespace tovek::world
