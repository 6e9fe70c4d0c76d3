#pragma once
// A leaf page of the terrain tree: at most 16 x 32 x 16 voxels, held dense
// while it is edited and compacted to a single value or an 8/16-bit palette
// when that is smaller, with one solid bit per voxel packed into rows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "world/voxel.hpp"

namespace tovek::world {

inline constexpr std::uint32_t kPageX = 16;
inline constexpr std::uint32_t kPageY = 32;
inline constexpr std::uint32_t kPageZ = 16;

// A page's dimensions; on the wire one 24-bit word (x low byte, then y, z).
struct PageDims {
    std::uint8_t x = 0, y = 0, z = 0;

    constexpr std::uint32_t voxels() const noexcept { return std::uint32_t{x} * y * z; }
    constexpr std::uint32_t rows() const noexcept { return std::uint32_t{y} * z; }
    constexpr bool valid() const noexcept {
        return x >= 1 && x <= kPageX && y >= 1 && y <= kPageY && z >= 1 && z <= kPageZ;
    }
    constexpr std::uint32_t word() const noexcept { return x | (std::uint32_t{y} << 8) | (std::uint32_t{z} << 16); }
    friend constexpr bool operator==(const PageDims&, const PageDims&) = default;
};

// Per-voxel materials of a dense page. The entries are shared between a
// page and its clones and copied before a write while shared; the handle
// points straight at them so that a read costs one load.
struct MaterialArray {
    std::shared_ptr<std::uint16_t[]> data;  // voxel_count() entries, or null
    std::uint64_t nonzero = 0;

    explicit operator bool() const noexcept { return data != nullptr; }
};

struct DenseValues {
    std::vector<std::uint32_t> values;
    MaterialArray materials;  // only while a material is nonzero
};
struct UniformValues {
    Voxel voxel;
    std::uint32_t count = 0;
    std::uint64_t material_payload = 0;
};
template <class Index>
struct PaletteValues {
    std::vector<Voxel> palette;  // distinct, ascending by key
    std::vector<Index> indices;
    std::uint64_t material_payload = 0;
};
using Palette8Values = PaletteValues<std::uint8_t>;
using Palette16Values = PaletteValues<std::uint16_t>;

using PageValues = std::variant<DenseValues, UniformValues, Palette8Values, Palette16Values>;

using TerrainCell = std::array<std::uint64_t, 3>;
struct TerrainRegion;

// A page slot's cells as little-endian rows inside a larger block (a map
// chunk holding whole pages): each cell's value in 4 bytes and, when there
// are materials, its material in 2 bytes of a parallel block.
struct PageRowsLe {
    const std::uint8_t* values = nullptr;     // the slot's first cell
    const std::uint8_t* materials = nullptr;  // null: no materials
    std::size_t row_stride = 0;               // cells from one row (y) to the next
    std::size_t layer_stride = 0;             // cells from one layer (z) to the next
};

// The sort buffers of page building, kept by a loader that builds many
// pages so that none of them is allocated or cleared per page.
struct PageBuildWorkspace {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> sorted;
};

class TerrainPage {
public:
    // A dense all-air page with a fresh revision, flagged for compaction.
    static TerrainPage create(PageDims dims);
    // The most bytes a page of these dimensions can need; none for invalid ones.
    static std::optional<std::uint64_t> max_bytes(PageDims dims) noexcept;
    // The page of one page-sized region from its voxels in index order:
    // refused (none) for a misaligned origin, invalid dimensions, a sequence
    // of the wrong length or a voxel that breaks the value rules (nonzero
    // without the solid bit, or a material on air); an empty region when every
    // voxel is air; else a region holding the compacted page.
    static std::optional<TerrainRegion> from_voxels(const TerrainCell& origin, PageDims dims,
                                                    std::span<const Voxel> voxels);
    // The same from little-endian rows, with the same refusals (and none
    // when the workspace cannot grow), built straight into its compact form:
    // equal, representation included, to the page that writing the rows one
    // by one and compacting would give.
    static std::optional<TerrainRegion> from_rows(const TerrainCell& origin, PageDims dims, const PageRowsLe& rows,
                                                  PageBuildWorkspace& workspace);

    PageDims dims() const noexcept { return dims_; }
    std::uint32_t voxel_count() const noexcept { return dims_.voxels(); }
    const PageValues& values() const noexcept { return values_; }
    std::span<const std::uint16_t> solid_rows() const noexcept { return solid_rows_; }
    std::uint64_t occupied() const noexcept { return occupied_; }
    std::uint64_t revision() const noexcept { return revision_; }
    bool needs_compaction() const noexcept { return needs_compaction_; }

    // Index of a cell given in terrain coordinates (taken modulo the page).
    std::uint32_t index_of(std::uint64_t x, std::uint64_t y, std::uint64_t z) const noexcept {
        return static_cast<std::uint32_t>(x % kPageX) +
               dims_.x * (static_cast<std::uint32_t>(y % kPageY) + dims_.y * static_cast<std::uint32_t>(z % kPageZ));
    }
    bool solid_at(std::uint64_t x, std::uint64_t y, std::uint64_t z) const noexcept {
        return (solid_rows_[static_cast<std::uint32_t>(y % kPageY) + dims_.y * static_cast<std::uint32_t>(z % kPageZ)] >>
                (x % kPageX)) & 1u;
    }

    // The hot read of every point query: kept inline for each representation.
    Voxel voxel(std::uint32_t index) const noexcept {
        switch (values_.index()) {
            case 0: {
                const auto& d = *std::get_if<DenseValues>(&values_);
                return {d.values[index], d.materials ? d.materials.data[index] : std::uint16_t{0}};
            }
            case 2: {
                const auto& p = *std::get_if<Palette8Values>(&values_);
                return p.palette[p.indices[index]];
            }
            case 3: {
                const auto& p = *std::get_if<Palette16Values>(&values_);
                return p.palette[p.indices[index]];
            }
            default: return palette_entry(index);
        }
    }
    std::uint32_t value(std::uint32_t index) const noexcept {
        if (const auto* d = std::get_if<DenseValues>(&values_)) return d->values[index];
        return palette_entry(index).value;
    }
    // The entry of a compact page for a voxel index.
    Voxel palette_entry(std::uint32_t index) const noexcept;

    // Every voxel in index order as little-endian cells: its value in 4 bytes
    // of `values` (4 x voxel_count() bytes) and, unless `materials` is empty,
    // its material in 2 bytes of `materials` (2 x voxel_count() bytes). True
    // when some material is nonzero. Writers of whole pages take them this
    // way rather than one cell at a time.
    bool store_le(std::span<std::uint8_t> values, std::span<std::uint8_t> materials) const noexcept;

    bool values_equal(std::uint32_t start, std::span<const std::uint32_t> values) const noexcept;
    bool materials_equal(std::uint32_t start, std::span<const std::uint16_t> materials) const noexcept;
    bool materials_all(std::uint32_t start, std::uint32_t count, std::uint16_t material) const noexcept;

    // Writes a run inside one row, with one material for all of it.
    void write_values(std::uint32_t start, std::span<const std::uint32_t> values, std::uint16_t material);
    void write_materials(std::uint32_t start, std::span<const std::uint16_t> materials);

    DenseValues to_dense() const;
    // A dense copy keeping rows, occupied, revision and dimensions, flagged
    // for compaction.
    TerrainPage clone_dense() const;
    void compact();

    std::uint64_t byte_size() const noexcept;
    std::uint64_t material_payload() const noexcept;

    friend bool operator==(const TerrainPage& a, const TerrainPage& b);

private:
    TerrainPage() = default;
    void make_dense();
    // Puts the values given as voxel keys in index order into a compact
    // form when one is smaller than dense; the values stay as they are when
    // dense is smallest or memory ran out.
    enum class Settled : std::uint8_t { Compact, Dense, NoMemory };
    Settled settle_keys(std::span<const std::uint64_t> keys, std::vector<std::uint64_t>& sorted, bool had_materials);
    // The writable material array of a dense page, created or unshared.
    MaterialArray& own_materials(DenseValues& dense);
    void store_materials(DenseValues& dense, std::uint32_t start, std::uint32_t count,
                         const std::uint16_t* materials, std::uint16_t one);

    PageValues values_;
    std::vector<std::uint16_t> solid_rows_;
    std::uint64_t occupied_ = 0;
    std::uint64_t revision_ = 0;
    bool needs_compaction_ = true;
    PageDims dims_;

};

// The content of one page slot, handed between the map loader and the tree.
struct TerrainRegion {
    std::shared_ptr<TerrainPage> page;  // null: the slot is open air
    TerrainCell origin{};
    PageDims dims;
};

}  // namespace tovek::world
