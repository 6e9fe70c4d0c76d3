// Construction, point queries and voxel edits of the world.

#include "world/world.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <string_view>

#include "core/assert.hpp"
#include "world/run_value.hpp"
#include "world/page_grid.hpp"

namespace tovek::world {
namespace {

using core::i128;

// Values are decoded and checked in pieces of at most this many cells, so
// that runs of any length need no allocation.
constexpr std::size_t kRunPiece = 256;
// Lets run_piece end on a page boundary: kRunPiece - x % kPageX only lands on one if the page
// width divides kRunPiece.
static_assert(kRunPiece % kPageX == 0);

// The length of the next piece of a run at relative x, with n cells left.
// Pieces end on page boundaries, so that no page is written twice for one
// run (each write of a page takes a new revision).
std::size_t run_piece(std::uint64_t x, std::uint64_t n) noexcept {
    // With pages 16 cells wide, x = 5 would give 256 - 5 = 251, ending at 256; later pieces then
    // start on a boundary and take the full 256 until the run ends.
    return static_cast<std::size_t>(std::min<std::uint64_t>(kRunPiece - x % kPageX, n));
}

// Terrain and water start in the same state, both known and empty or both unknown. The two indexes
// are new objects for each world, while the material list is shared by pointer.
World make_world(const WorldBounds& bounds, const TerrainCell& extents, RootContent content,
                 std::shared_ptr<const World::Materials> materials) {
    const bool known = content == RootContent::Empty;
    return World{
        .level_span = std::nullopt,
        .bounds = bounds,
        .terrain = Terrain::create(extents, content),
        .water = known ? WaterColumns::known_dry(extents[0], extents[2])
                       : WaterColumns::all_unknown(extents[0], extents[2]),
        .level_index = std::make_shared<World::LevelIndex>(),
        .flow_index = std::make_shared<World::FlowIndex>(),
        .materials = std::move(materials),
        .region_count = 0,
        .max_flow_speed_squared = 0,
    };
}

// Assembled byte by byte, so neither the alignment of p nor the byte order of the machine matters:
// bytes 01 02 03 04 read as 0x04030201.
std::uint32_t read_le32(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void write_le32(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

bool valid_material_id(std::string_view id) noexcept {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// Whether a run of n cells along +x from a relative cell stays inside.
bool run_fits(const TerrainCell& r, std::uint64_t n, const TerrainCell& extents) noexcept {
    // Subtracting cannot wrap because r lies inside the extents, whereas r[0] + n could overflow
    // for a huge n.
    return n <= extents[0] - r[0];
}

}  // namespace

std::optional<World> World::create(const WorldBounds& bounds) {
    const auto extents = world_extents(bounds);
    if (!extents) return std::nullopt;
    return make_world(bounds, *extents, RootContent::Empty, std::make_shared<const Materials>());
}

std::optional<World> World::create_uncovered(const WorldBounds& bounds) {
    const auto extents = world_extents(bounds);
    if (!extents) return std::nullopt;
    return make_world(bounds, *extents, RootContent::Unknown, std::make_shared<const Materials>());
}

// Takes over only bounds and materials; the result is known to be empty everywhere, even where the
// source is unknown.
World World::empty_like(const World& world) {
    return make_world(world.bounds, world.extents(), RootContent::Empty, world.materials);
}

Cell3 World::absolute(const TerrainCell& r) const noexcept {
    Cell3 c{};
    // Added as unsigned because a relative coordinate can exceed the signed range: min = -2^63
    // with r = 2^63 wraps to the correct 0.
    for (int a = 0; a < 3; ++a) c[a] = static_cast<std::int64_t>(static_cast<std::uint64_t>(bounds.min[a]) + r[a]);
    return c;
}

// Returns nothing both outside the bounds and for an unknown cell; voxel_state tells the two
// apart.
std::optional<Voxel> World::voxel_at(const Cell3& cell) const noexcept {
    const auto r = relative(cell);
    if (!r) return std::nullopt;
    const VoxelLookup v = terrain.voxel_at(*r);
    if (!v.known) return std::nullopt;
    return v.voxel;
}

VoxelState World::voxel_state(const Cell3& cell) const noexcept {
    const auto r = relative(cell);
    if (!r) return {};
    const VoxelLookup v = terrain.voxel_at(*r);
    if (!v.known) return {VoxelState::Kind::Unknown, Voxel{}};
    return {VoxelState::Kind::Known, v.voxel};
}

// Answers true outside the extents, so a caller treats such a column as not known. An Empty slot
// is known dry, a page has a bit per column, and any other slot counts as unknown.
bool World::water_column_unknown_slow(std::uint64_t x, std::uint64_t z) const noexcept {
    if (x >= water.x_extent || z >= water.z_extent) return true;
    const WaterNode& slot = water.slot_of(x, z);
    switch (slot.kind()) {
        case WaterNode::Kind::Empty: return false;
        case WaterNode::Kind::Page: return slot.page()->is_unknown(WaterPage::column_index(x, z));
        default: return true;
    }
}

// Besides solid terrain, a cell in a column whose water is unknown counts as closed, at any
// height. Outside the world the answer is false.
bool World::closed_cell(const Cell3& cell) const noexcept {
    const auto r = relative(cell);
    if (!r) return false;
    if (terrain.solid_at(*r)) return true;
    return water_column_unknown((*r)[0], (*r)[2]);
}

// Water is known per column, so the box's heights are dropped and one unknown column under its
// footprint makes the whole box unknown. The complete flag skips that walk.
bool World::box_known(const TerrainBox& box) const noexcept {
    if (!terrain_box_aligned(box, extents())) return false;
    if (!terrain.is_known(box)) return false;
    if (water.complete) return true;
    return water.box_known(ColumnBox{box.min[0], box.min[2], box.max[0], box.max[2]});
}

// Reads totals kept in the root objects instead of walking the trees. A root that is neither a
// page nor an interior node adds nothing.
std::uint64_t World::byte_size() const noexcept {
    std::uint64_t total = 0;
    if (const TerrainPage* page = terrain.root().as_page()) {
        total = page->byte_size();
    } else if (const TerrainInterior* in = terrain.root().as_interior()) {
        total = in->resident_bytes;
    }
    if (const WaterPage* page = water.root.page()) {
        total = core::saturating_add(total, page->charge());
    } else if (const WaterInterior* in = water.root.interior()) {
        total = core::saturating_add(total, in->subtree_bytes);
    }
    // Charges 512 bytes per key of the larger index. From 2^55 keys the product would reach 2^64,
    // so the result saturates before multiplying.
    const std::uint64_t keys = std::max<std::uint64_t>(level_index->size(), flow_index->size());
    if (keys >= (std::uint64_t{1} << 55)) return core::int_limits<std::uint64_t>::max();
    return core::saturating_add(total, keys * 512);
}

namespace {

// A world without a material list (moved from) names no material.
std::size_t material_count(const World& world) noexcept { return world.materials ? world.materials->size() : 0; }

}  // namespace

// The upper 32 bits hold the material number and the lower 32 the value. Materials count from 1,
// with 0 for none, which is why a number equal to the list size is still valid.
bool World::set_voxel(const Cell3& cell, std::uint64_t voxel) {
    const std::uint64_t material = voxel >> 32;
    if (material > material_count(*this)) return false;
    const auto r = relative(cell);
    if (!r) return false;
    // Only a tree with unknown parts needs the descent.
    const TerrainInterior* in = terrain.root().as_interior();
    // When the root is known and has no children with unknown parts, every cell is known and the
    // lookup can be skipped.
    const bool may_be_unknown = terrain.root().is_unknown() || (in && in->unknown_children != 0);
    if (may_be_unknown && !terrain.voxel_at(*r).known) return false;
    const std::uint32_t value = static_cast<std::uint32_t>(voxel);
    // The material fits 16 bits because it was checked against the list, which set_materials holds
    // to 65535 entries.
    terrain.write_values(*r, std::span<const std::uint32_t>(&value, 1), static_cast<std::uint16_t>(material));
    return true;
}

bool World::valid_run_value(std::uint32_t value) noexcept { return accepted_run_value(value); }

// Takes four little-endian bytes per cell along +x, and writes the whole run with material 0.
bool World::write_voxel_run(const Cell3& first, std::span<const std::uint8_t> values) {
    const auto r = relative(first);
    if (!r) return false;
    if (values.size() % 4 != 0) return false;
    const std::uint64_t n = values.size() / 4;
    if (!run_fits(*r, n, extents())) return false;
    if (!terrain.run_known(*r, n)) return false;
    // All values are checked before the first write, so a refused run leaves the terrain
    // unchanged; checking piece by piece while writing could stop halfway.
    for (std::uint64_t i = 0; i < n; ++i)
        if (!valid_run_value(read_le32(values.data() + 4 * i))) return false;
    std::array<std::uint32_t, kRunPiece> piece;
    for (std::uint64_t done = 0; done < n;) {
        const std::size_t len = run_piece((*r)[0] + done, n - done);
        for (std::size_t i = 0; i < len; ++i) piece[i] = read_le32(values.data() + 4 * (done + i));
        terrain.write_values({(*r)[0] + done, (*r)[1], (*r)[2]}, std::span<const std::uint32_t>(piece.data(), len), 0);
        done += len;
    }
    return true;
}

// Checks every entry before the single write at the end, so a refusal changes nothing.
bool World::write_material_run(const Cell3& first, std::span<const std::uint16_t> list) {
    const auto r = relative(first);
    if (!r) return false;
    const std::uint64_t n = list.size();
    if (!run_fits(*r, n, extents())) return false;
    if (!terrain.run_known(*r, n)) return false;
    TerrainCursor cursor(terrain);
    for (std::uint64_t i = 0; i < n; ++i) {
        if (list[i] > material_count(*this)) return false;
        // Material 0 is accepted on any cell, whatever its value.
        if (list[i] == 0) continue;
        const TerrainCell c{(*r)[0] + i, (*r)[1], (*r)[2]};
        const TerrainPage* page = cursor.page_at(c);
        // A material needs a cell with a nonzero top byte: 0x01000000 passes, 0x00FFFFFF does not.
        // Where there is no page the run is refused.
        if (!page || page->value(page->index_of(c[0], c[1], c[2])) < (std::uint32_t{1} << 24)) return false;
    }
    if (n > 0) terrain.write_materials(*r, list);
    return true;
}

// Replaces the whole list or, on any refusal, keeps the old one.
bool World::set_materials(Materials list) {
    if (list.size() > 65535) return false;
    // Cells refer to materials by number, so a new list could change the meaning of numbers
    // already stored; it is refused while the terrain holds any.
    if (terrain.material_payload() != 0) return false;
    std::unordered_set<std::string_view> ids;
    for (const Material& m : list) {
        if (!valid_material_id(m.id)) return false;
        if (m.resistance == 0) return false;
        if (m.speed < 1 || m.speed > 256) return false;
        if (m.restitution > 256) return false;
        // The set holds views into the strings of list, so list must stay unchanged during the
        // loop.
        if (!ids.insert(m.id).second) return false;
    }
    // Installs a new object rather than editing the shared one, so worlds that share the old list,
    // as after empty_like, keep it.
    materials = std::make_shared<const Materials>(std::move(list));
    return true;
}

// Gives the cell test of World::closed_cell through the terrain cursor.
bool WorldCursor::closed_cell(const Cell3& cell) noexcept {
    const auto r = world_->relative(cell);
    if (!r) return false;
    if (const TerrainPage* page = terrain_.page_at(*r)) {
        // No page can mean known terrain without one or unknown terrain; known() is asked after
        // page_at to tell them apart. Unknown terrain is closed, the rest is left to the water
        // check.
        if (page->solid_at((*r)[0], (*r)[1], (*r)[2])) return true;
    } else if (!terrain_.known()) {
        return true;
    }
    return world_->water_column_unknown((*r)[0], (*r)[2]);
}

// The counterpart of write_voxel_run, with the same byte layout and the same pieces. Every refusal
// comes before the first byte is written, so out is then untouched.
bool WorldCursor::read_values(const Cell3& first, std::span<std::uint8_t> out) noexcept {
    const auto r = world_->relative(first);
    if (!r) return false;
    if (out.size() % 4 != 0) return false;
    const std::uint64_t n = out.size() / 4;
    if (!run_fits(*r, n, world_->extents())) return false;
    if (!world_->terrain.run_known(*r, n)) return false;
    std::array<std::uint32_t, kRunPiece> piece;
    for (std::uint64_t done = 0; done < n;) {
        const std::size_t len = run_piece((*r)[0] + done, n - done);
        const bool ok = terrain_.read_values({(*r)[0] + done, (*r)[1], (*r)[2]}, std::span(piece.data(), len));
        // run_known has already covered the whole run, so a failed piece here would be a broken
        // invariant, not bad input.
        TOVEK_ASSERT(ok, "known terrain run");
        for (std::size_t i = 0; i < len; ++i) write_le32(out.data() + 4 * (done + i), piece[i]);
        done += len;
    }
    return true;
}

}  // namespace tovek::world
