#pragma once
// The solid matter of a world: a sparse tree with a fan-out of 8 x 8 x 8
// over pages of 16 x 32 x 16 voxels. Large uniform regions cost one node:
// all open (Empty) or not received yet (Unknown). Nodes and pages are shared
// with atomic reference counts and copied before a write while shared, so
// snapshots keep their view while the tree goes on changing.
//
// All cells here are terrain coordinates: unsigned offsets from the world's
// minimum corner, inside the extents unless an operation says otherwise.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "world/terrain_page.hpp"

namespace tovek::world {

struct TerrainInterior;

class TerrainNode {
public:
    enum class Kind : std::uint8_t { Empty, Unknown, Interior, Page };

    static TerrainNode empty() noexcept { return TerrainNode(); }
    static TerrainNode unknown() noexcept {
        TerrainNode n;
        n.v_.emplace<1>();
        return n;
    }
    static TerrainNode interior(std::shared_ptr<TerrainInterior> node) noexcept {
        TerrainNode n;
        n.v_.emplace<2>(std::move(node));
        return n;
    }
    static TerrainNode page(std::shared_ptr<TerrainPage> page) noexcept {
        TerrainNode n;
        n.v_.emplace<3>(std::move(page));
        return n;
    }

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_empty() const noexcept { return v_.index() == 0; }
    bool is_unknown() const noexcept { return v_.index() == 1; }
    // Null unless the node is of that kind.
    const TerrainInterior* as_interior() const noexcept {
        const auto* p = std::get_if<2>(&v_);
        return p ? p->get() : nullptr;
    }
    const TerrainPage* as_page() const noexcept {
        const auto* p = std::get_if<3>(&v_);
        return p ? p->get() : nullptr;
    }
    const std::shared_ptr<TerrainInterior>* interior_handle() const noexcept { return std::get_if<2>(&v_); }
    const std::shared_ptr<TerrainPage>* page_handle() const noexcept { return std::get_if<3>(&v_); }
    std::shared_ptr<TerrainInterior>* interior_handle() noexcept { return std::get_if<2>(&v_); }
    std::shared_ptr<TerrainPage>* page_handle() noexcept { return std::get_if<3>(&v_); }

private:
    struct EmptyTag {};
    struct UnknownTag {};
    std::variant<EmptyTag, UnknownTag, std::shared_ptr<TerrainInterior>, std::shared_ptr<TerrainPage>> v_;
};

struct TerrainInterior {
    static constexpr std::uint64_t kNodeBytes = 8264;

    std::array<TerrainNode, 512> children;
    std::uint64_t resident_bytes = kNodeBytes;
    std::uint64_t pages = 0;
    std::uint64_t pages_needing_compaction = 0;
    std::uint16_t unknown_children = 0;
};

enum class RootContent { Empty, Unknown };

struct VoxelLookup {
    bool known = false;
    Voxel voxel;  // zero when unknown
    friend bool operator==(const VoxelLookup&, const VoxelLookup&) = default;
};

enum class CellState { Open, Solid, Unknown };

// A box of terrain cells, maximum exclusive.
struct TerrainBox {
    TerrainCell min{};
    TerrainCell max{};
    friend bool operator==(const TerrainBox&, const TerrainBox&) = default;
};

// Where a page slot lies and how large it is.
struct PageSlot {
    TerrainCell origin{};
    PageDims dims;
    friend bool operator==(const PageSlot&, const PageSlot&) = default;
};

struct ColumnTop {
    CellState state;  // Solid or Unknown
    std::uint64_t y;
    friend bool operator==(const ColumnTop&, const ColumnTop&) = default;
};

// The world's bounds, minimum and exclusive maximum.
struct WorldBounds {
    std::array<std::int64_t, 3> min{};
    std::array<std::int64_t, 3> max{};
    friend bool operator==(const WorldBounds&, const WorldBounds&) = default;
};

struct TerrainSnapshot;

class Terrain {
public:
    static constexpr std::uint64_t kInteriorBytes = TerrainInterior::kNodeBytes;

    // Extents must each be at least 1.
    static Terrain create(const TerrainCell& extents, RootContent content);
    // Levels above the pages for these extents.
    static std::uint32_t levels_for(const TerrainCell& extents) noexcept;

    const TerrainNode& root() const noexcept { return root_; }
    const TerrainCell& extents() const noexcept { return extents_; }
    std::uint64_t material_payload() const noexcept { return material_payload_; }
    std::uint32_t levels() const noexcept { return levels_; }
    bool contains(const TerrainCell& c) const noexcept {
        return c[0] < extents_[0] && c[1] < extents_[1] && c[2] < extents_[2];
    }
    // Dimensions of the page slot whose origin is given (clipped at the far edges).
    PageDims slot_dims(const TerrainCell& origin) const noexcept;

    // Point reads; the cell must lie inside the extents.
    VoxelLookup voxel_at(const TerrainCell& cell) const noexcept;
    // Unknown counts as solid.
    bool solid_at(const TerrainCell& cell) const noexcept;
    // The content of the page slot at a page-aligned origin; none when
    // misaligned, outside, or in an Unknown node.
    std::optional<TerrainRegion> region_at(const TerrainCell& origin) const;
    TerrainSnapshot snapshot(const WorldBounds& bounds) const;

    // Edits. write_values: the run of cells from start along +x gets the values
    // and the one material; no cell of a piece holding a nonzero value may lie
    // in an Unknown node.
    void write_values(const TerrainCell& start, std::span<const std::uint32_t> values, std::uint16_t material);
    // Materials of cells in existing pages; open and unknown slots stay as they are.
    void write_materials(const TerrainCell& start, std::span<const std::uint16_t> materials);
    bool compact_page_at(const TerrainCell& origin);
    // Bytes to reserve before compact_page_at: none for an invalid origin or a
    // slot without a page, 0 for a page that needs nothing.
    std::optional<std::uint64_t> compaction_bytes(const TerrainCell& origin) const noexcept;

    // Streaming. cover: the level-`target` node holding the cell turns from
    // Unknown into Empty, splitting Unknown ancestors at kInteriorBytes each
    // from the budget; true when that region is open afterwards (extents are
    // the terrain's own). install_region: puts a region into its page slot;
    // false, with the tree unchanged, when the region is refused.
    bool cover(const TerrainCell& cell, std::uint32_t target, const TerrainCell& extents, std::uint64_t& budget);
    bool install_region(TerrainRegion region, std::size_t material_count);

    // Queries.
    std::optional<std::pair<std::uint64_t, CellState>> first_change_along(const TerrainCell& cell) const noexcept;
    std::optional<TerrainBox> open_box_at(const TerrainCell& cell) const noexcept;
    // Going down column (x, z) from below y_limit: the highest solid voxel,
    // or the top (clipped to the limit) of an Unknown node met first; none
    // when the column holds neither below the limit.
    std::optional<ColumnTop> top_solid_in_column(std::uint64_t x, std::uint64_t z, std::uint64_t y_limit) const noexcept;
    bool run_known(const TerrainCell& start, std::uint64_t n) const noexcept;
    bool is_known(const TerrainBox& box) const noexcept;
    std::optional<PageSlot> next_page_after(const std::optional<TerrainCell>& start, bool needing_compaction) const noexcept;

    friend bool operator==(const Terrain& a, const Terrain& b);

private:
    Terrain() = default;
    // One copy-on-write descent from a node at a level down to the page slot
    // of the cell, applying the leaf operation there; returns the change of
    // material payload.
    static std::int64_t edit_node(TerrainNode& node, std::uint32_t level, const TerrainCell& cell, PageDims dims,
                           void (*leaf)(TerrainPage&, void*), void* leaf_context);
    const TerrainNode* walk(const TerrainCell& cell, std::uint32_t* level_out = nullptr) const noexcept;
    void add_payload(std::int64_t change);

    TerrainNode root_;
    TerrainCell extents_{};
    std::uint64_t material_payload_ = 0;
    std::uint32_t levels_ = 0;

    friend class TerrainCursor;
    friend struct TerrainProbe;  // tests build trees with Unknown parts through this
};

struct TerrainSnapshot {
    WorldBounds bounds;
    Terrain terrain;
};

// A read cursor for bursts of in-order reads (a chunk's mesh, a map's
// encoding, a ray) while the terrain does not change. It caches the last page
// slot and the last level-1 node.
class TerrainCursor {
public:
    explicit TerrainCursor(const Terrain& terrain) noexcept : terrain_(&terrain) {}

    // The page of the slot holding the cell, or null for an Empty or Unknown
    // slot; sets known().
    const TerrainPage* page_at(const TerrainCell& cell) noexcept;
    bool known() const noexcept { return known_; }
    // Values of the n cells from the cell along +x (0 in open slots); false,
    // writing nothing, when the run touches an Unknown node.
    bool read_values(const TerrainCell& cell, std::span<std::uint32_t> out) noexcept;
    // What the caches saved: the slots looked up in the tree (a lookup in the
    // cached page costs none) and the walks from the root among them (a
    // lookup in the cached level-1 node starts there instead).
    std::uint64_t slot_lookups() const noexcept { return slot_lookups_; }
    std::uint64_t walks() const noexcept { return walks_; }

private:
    const Terrain* terrain_;
    std::uint64_t slot_lookups_ = 0;
    std::uint64_t walks_ = 0;
    bool has_page_key_ = false;
    TerrainCell page_key_{};
    const TerrainPage* page_ = nullptr;
    bool has_level1_key_ = false;
    TerrainCell level1_key_{};
    const TerrainNode* level1_node_ = nullptr;
    bool known_ = false;
};

}  // namespace tovek::world
