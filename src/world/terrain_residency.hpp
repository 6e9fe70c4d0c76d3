#pragma once
// Admission of a streamed map's terrain against the loading budget, and the
// installation of its regions into the tree.
//
// A TerrainResidency is the plan of one map load. Before any region is
// decoded, the loader admits boxes of page slots with the bytes its loading
// reservation still allows: each slot is charged its dense size and every
// tree node that installing it will create or copy, so that loading never
// holds more than the ledger granted. After decoding, admit_page checks a
// region against its slot and gives back the surplus of a page that
// compacted well. The plan mirrors the tree: branches of 512 children above
// leaves of 8 x 8 x 8 slots with admitted, material-admitted and installed
// masks. Once any call fails the plan stays failed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "world/terrain.hpp"

namespace tovek::world {

enum class AdmitMode : std::uint8_t { DenseValues, DenseValuesAndMaterials, StructureOnly };

struct ResidencyBranch;

// The masks of one leaf: one bit per page slot (slot s is bit s % 64 of word
// s / 64 of each mask).
struct ResidencyLeaf {
    static constexpr std::size_t kAdmitted = 0, kMaterials = 8, kInstalled = 16;
    std::array<std::uint64_t, 24> words{};

    bool bit(std::size_t mask, std::uint32_t slot) const noexcept {
        return (words[mask + slot / 64] >> (slot % 64)) & 1;
    }
    void set(std::size_t mask, std::uint32_t slot) noexcept {
        words[mask + slot / 64] |= std::uint64_t{1} << (slot % 64);
    }
};

class ResidencyNode {
public:
    enum class Kind : std::uint8_t { Absent, Branch, Leaf };

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    // Null unless the node is of that kind.
    const ResidencyBranch* branch() const noexcept { return branch_of(v_); }
    ResidencyBranch* branch() noexcept { return branch_of(v_); }
    const ResidencyLeaf* leaf() const noexcept { return leaf_of(v_); }
    ResidencyLeaf* leaf() noexcept { return leaf_of(v_); }
    ResidencyBranch& make_branch();
    ResidencyLeaf& make_leaf();
    void clear() noexcept;

private:
    using Content = std::variant<std::monostate, std::unique_ptr<ResidencyBranch>, std::unique_ptr<ResidencyLeaf>>;
    static ResidencyBranch* branch_of(const Content& v) noexcept {
        const auto* p = std::get_if<1>(&v);
        return p ? p->get() : nullptr;
    }
    static ResidencyLeaf* leaf_of(const Content& v) noexcept {
        const auto* p = std::get_if<2>(&v);
        return p ? p->get() : nullptr;
    }

    Content v_;
};

struct ResidencyBranch {
    std::vector<ResidencyNode> children;  // 512 when created; released from the back
};

// Bytes reserved for a page slot of these dimensions: a dense page's size,
// with or without its material array.
std::uint64_t slot_values_bytes(PageDims dims) noexcept;
std::uint64_t slot_materials_bytes(PageDims dims) noexcept;

// Dimensions of a box to admit, each at least 1.
struct AdmitDims {
    std::uint16_t x = 0, y = 0, z = 0;
};

class TerrainResidency {
public:
    static constexpr std::uint64_t kBranchBytes = 16384;
    static constexpr std::uint64_t kLeafBytes = 192;

    // None when an extent is 0.
    static std::optional<TerrainResidency> create(const TerrainCell& extents);

    // Admits every page slot the box touches against the allowance; the bytes
    // consumed, or none (and the plan fails) when the terrain's extents
    // differ from the plan's, the box leaves them, or a slot does not fit or
    // is already installed.
    std::optional<std::uint64_t> admit_box(const Terrain& terrain, const TerrainCell& origin, AdmitDims dims,
                                           AdmitMode mode, std::uint64_t allowance);
    // For a region taken from another world and installed unchanged (its page
    // is shared): its slot's structure only. None for an open region.
    std::optional<std::uint64_t> admit_region(const Terrain& terrain, const TerrainRegion& region,
                                              std::uint64_t allowance);
    bool is_admitted(const TerrainCell& page_origin) const noexcept;
    // Checks a decoded region against its admitted slot and marks it
    // installed: the bytes reserved beyond its size, or none.
    std::optional<std::uint64_t> admit_page(const TerrainRegion& region);
    // Frees at most one leaf or one child slot of the plan; true when nothing
    // is left.
    bool release_step() noexcept;

    bool failed() const noexcept { return failed_; }
    const ResidencyNode& root() const noexcept { return root_; }
    const TerrainCell& extents() const noexcept { return extents_; }
    std::uint32_t levels() const noexcept { return levels_; }

private:
    TerrainResidency() = default;
    bool admit_slot(const Terrain& terrain, const TerrainCell& page_key, AdmitMode mode, std::uint64_t& left);
    // The leaf holding a page key and the slot inside it, or null.
    const ResidencyLeaf* leaf_of(const TerrainCell& page_key, std::uint32_t& slot) const noexcept;
    ResidencyLeaf* leaf_of(const TerrainCell& page_key, std::uint32_t& slot) noexcept {
        return const_cast<ResidencyLeaf*>(std::as_const(*this).leaf_of(page_key, slot));
    }
    // The origin's page key when it is a page-aligned origin inside the extents.
    std::optional<TerrainCell> page_key_of(const TerrainCell& origin) const noexcept;
    PageDims slot_dims(const TerrainCell& origin) const noexcept;

    ResidencyNode root_;
    TerrainCell extents_{};
    std::uint32_t levels_ = 0;
    bool failed_ = false;
};

// Installs a region into its page slot of a tree of `levels` levels: the
// change of material payload, or none (the tree unchanged) when the origin
// is not a page-aligned origin inside the extents, the dimensions are not
// the slot's, or a material exceeds the material count (materials are
// 1-based).
std::optional<std::int64_t> install_region_node(TerrainNode& root, std::uint32_t levels, const TerrainCell& extents,
                                                TerrainRegion region, std::size_t material_count);

}  // namespace tovek::world
