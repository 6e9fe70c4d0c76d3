/*
 * Checks a snapshot's header and page records and turns the raw or LZ4 ones into terrain pages.
 * The header yields page_end, which bounds the records; read_region_page_entry then checks the
 * record at a cursor, and decode_region_page builds a page from that entry, using the caller's
 * scratch buffers. Nothing is remembered between calls, so advancing the cursor and comparing
 * neighbouring origins with page_out_of_order are left to the caller.
 */
#include "map/region_snapshot.hpp"

#include <bit>
#include <cstring>
#include <new>

#include "core/numeric.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "world/page_grid.hpp"
#include "map/map_error.hpp"

namespace tovek::map {

namespace {

constexpr std::uint64_t kPage[3] = {world::kPageX, world::kPageY, world::kPageZ};

// Takes 48 bytes, three minimums and then three maximums; the caller must have checked that they
// are there.
world::TerrainBox read_box(const std::uint8_t* p) noexcept {
    world::TerrainBox b;
    for (int a = 0; a < 3; ++a) {
        b.min[a] = load_u64(p + 8 * a);
        b.max[a] = load_u64(p + 24 + 8 * a);
    }
    return b;
}

// Zero is the empty voxel. Otherwise the top byte must be 3 or one of 1, 5, 9 up to 249, so
// 0x05000000 passes and 0xFD000000 (253) does not.
bool valid_voxel_value(std::uint32_t v) noexcept {
    const std::uint32_t top = v >> 24;
    return v == 0 || top == 3 || (top <= 251 && top % 4 == 1);
}

// Rounds the bit width up to groups of three: 0 gives 0, 7 gives 1, 8 gives 2.
std::uint32_t groups_of_three(std::uint64_t v) noexcept {
    const auto bits = static_cast<std::uint32_t>(std::bit_width(v));
    return (bits + 2) / 3;
}

}  // namespace

MapResult<RegionSnapshotHeader> read_region_snapshot_header(std::span<const std::uint8_t> s,
                                                            const world::World& description,
                                                            const world::World* retained) {
    const std::uint64_t length = s.size();
    if (length < kSnapshotHeaderBytes) return map_fail(kInvalidRegionSnapshot);
    const std::uint8_t* p = s.data();
    // The length check above must come first, since the fields up to byte 207 are read without
    // further checks.
    if (std::memcmp(p, "TRGN", 4) != 0 || load_u16(p + 4) != kSnapshotVersion || p[6] > 1 || p[7] != 0 ||
        load_u32(p + 124) != 0)
        return map_fail(kInvalidRegionSnapshot);
    RegionSnapshotHeader h;
    h.retained = p[6] == 1;
    const world::TerrainCell& sizes = description.extents();
    if (h.retained) {
        h.cut_id = load_u32(p + 120);
        // The third value lies apart from the other two, behind the 48 bytes of the retained box.
        h.cut_values = {load_u64(p + 128), load_u64(p + 136), load_u64(p + 192)};
        h.retained_box = read_box(p + 144);
        h.retained_tile_count = load_u64(p + 200);
        if (sizes[0] == 0 || sizes[1] == 0 || sizes[2] == 0 || !world::terrain_box_aligned(h.retained_box, sizes) ||
            !retained || retained_source_differs(*retained, description))
            return map_fail(kInvalidRegionSnapshot);
    } else {
        // Without a retained source the rest of the header must be zero, and the caller must not
        // hold a source either.
        for (std::uint64_t i = 120; i < kSnapshotHeaderBytes; ++i)
            if (p[i] != 0) return map_fail(kInvalidRegionSnapshot);
        if (retained) return map_fail(kInvalidRegionSnapshot);
    }
    for (int a = 0; a < 3; ++a) {
        h.bounds.min[a] = load_i64(p + 8 + 8 * a);
        h.bounds.max[a] = load_i64(p + 32 + 8 * a);
        if (h.bounds.max[a] <= h.bounds.min[a]) return map_fail(kInvalidRegionSnapshot);
    }
    h.interest = read_box(p + 56);
    h.page_count = load_u64(p + 104);
    h.water_length = load_u64(p + 112);
    // Comparing before subtracting keeps the unsigned difference from wrapping; the same pattern
    // guards the tiles below.
    if (length < h.water_length || length - h.water_length < kSnapshotHeaderBytes) return map_fail(kInvalidRegionSnapshot);
    // Below 2^60 tiles, the product with 16 bytes per tile still fits in 64 bits.
    if (h.retained_tile_count >= (std::uint64_t{1} << 60)) return map_fail(kInvalidRegionSnapshot);
    const std::uint64_t before_water = length - h.water_length;
    const std::uint64_t tiles = kRetainedTileBytes * h.retained_tile_count;
    if (before_water < tiles || before_water - tiles < kSnapshotHeaderBytes) return map_fail(kInvalidRegionSnapshot);
    if (h.bounds != description.bounds) return map_fail(kInvalidRegionSnapshot);
    if (!world::terrain_box_aligned(h.interest, sizes)) return map_fail(kInvalidRegionSnapshot);
    h.page_end = before_water - tiles;
    // A record takes at least 32 bytes, so a page_end of 272 leaves 64 bytes and allows at most
    // two pages.
    if ((h.page_end - kSnapshotHeaderBytes) / kRegionEntryBytes < h.page_count) return map_fail(kInvalidRegionSnapshot);
    if (const auto pages = world::page_count(h.interest); pages && h.page_count > *pages) return map_fail(kInvalidRegionSnapshot);
    return h;
}

MapResult<RegionPageEntry> read_region_page_entry(std::span<const std::uint8_t> s, std::uint64_t cursor,
                                                  std::uint64_t page_end, const WorldSizes& sizes) {
    if (page_end > s.size() || cursor > page_end || page_end - cursor < kRegionEntryBytes) return map_fail(kInvalidRegionSnapshot);
    const std::uint8_t* p = s.data() + cursor;
    RegionPageEntry e;
    std::uint64_t dims[3];
    for (int a = 0; a < 3; ++a) {
        e.origin[a] = load_u64(p + 8 * a);
        if (e.origin[a] >= sizes[a] || e.origin[a] % kPage[a] != 0) return map_fail(kInvalidRegionSnapshot);
        // Pages at the far edge are clipped: an extent 10 cells past a page boundary gives a last
        // page 10 wide.
        dims[a] = std::min(kPage[a], sizes[a] - e.origin[a]);
    }
    e.codec = p[24];
    if (e.codec > kRegionRetained || p[25] > 1 || load_u16(p + 26) != 0) return map_fail(kInvalidRegionSnapshot);
    e.materials = p[25] == 1;
    e.stored_length = load_u32(p + 28);
    e.dims = {static_cast<std::uint8_t>(dims[0]), static_cast<std::uint8_t>(dims[1]), static_cast<std::uint8_t>(dims[2])};
    // Four bytes of value per voxel, plus two of material when present: 1000 voxels take 4000 or
    // 6000 bytes.
    e.decoded_length = std::uint64_t{e.dims.voxels()} * (e.materials ? 6 : 4);
    // An LZ4 payload must be strictly smaller than its decoded form; a page that does not shrink
    // has to be stored raw.
    const bool lengths_ok = (e.codec == kRegionRaw && e.stored_length == e.decoded_length) ||
                            (e.codec == kRegionLz4 && e.stored_length > 0 && e.stored_length < e.decoded_length) ||
                            (e.codec == kRegionRetained && e.stored_length == 0);
    if (!lengths_ok) return map_fail(kInvalidRegionSnapshot);
    e.payload_offset = cursor + kRegionEntryBytes;
    if (page_end - e.payload_offset < e.stored_length) return map_fail(kInvalidRegionSnapshot);
    return e;
}

MapResult<world::TerrainRegion> decode_region_page(const RegionPageEntry& e, std::span<const std::uint8_t> s,
                                                   std::size_t material_count, RegionPageScratch& scratch) {
    if (e.codec == kRegionRetained || e.payload_offset + e.stored_length > s.size()) return map_fail(kInvalidRegionSnapshot);
    std::span<const std::uint8_t> data = s.subspan(static_cast<std::size_t>(e.payload_offset), e.stored_length);
    const std::uint32_t n = e.dims.voxels();
    try {
        // Raw payloads are read in place from the snapshot, so only LZ4 needs the byte buffer.
        if (e.codec == kRegionLz4) scratch.bytes.resize(static_cast<std::size_t>(e.decoded_length));
        scratch.voxels.resize(n);
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for terrain regions");
    }
    if (e.codec == kRegionLz4) {
        const std::span<std::uint8_t> out(scratch.bytes.data(), static_cast<std::size_t>(e.decoded_length));
        if (decode_lz4_block(data, out) != Lz4Outcome::Ok) return map_fail(kInvalidRegionSnapshot);
        data = out;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        world::Voxel& v = scratch.voxels[i];
        v.value = load_u32(data.data() + 4 * std::size_t{i});
        // All values come before all materials. With n = 10, voxel 3 has its value at byte 12 and
        // its material at 40 + 6 = 46.
        v.material = e.materials ? load_u16(data.data() + 4 * std::size_t{n} + 2 * std::size_t{i}) : 0;
        // A material equal to material_count is accepted, and an empty voxel must carry material
        // 0.
        if (!valid_voxel_value(v.value) || v.material > material_count || (v.value == 0 && v.material != 0))
            return map_fail(kInvalidRegionSnapshot);
    }
    auto region = world::TerrainPage::from_voxels(e.origin, e.dims, scratch.voxels);
    if (!region) return map_fail(kInvalidRegionSnapshot);
    return std::move(*region);
}

// The axis whose page indices differ in the highest group of three bits decides. From page (7,0,0)
// to (0,1,0), x and y both differ in one group, y wins the tie and rises, so the order holds
// although x falls. Equal origins leave no differing group and count as out of order, which also
// catches duplicates.
bool page_out_of_order(const world::TerrainCell& previous, const world::TerrainCell& next) noexcept {
    std::uint64_t a[3], b[3];
    std::uint32_t groups[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = previous[i] / kPage[i];
        b[i] = next[i] / kPage[i];
        groups[i] = groups_of_three(a[i] ^ b[i]);
    }
    // The most groups decide; on a tie z before y before x.
    int axis = 2;
    if (groups[1] > groups[axis]) axis = 1;
    if (groups[0] > groups[axis]) axis = 0;
    return !(b[axis] > a[axis]);
}

bool retained_source_differs(const world::World& retained, const world::World& description) noexcept {
    if (retained.bounds != description.bounds) return true;
    const auto& r = retained.materials;
    const auto& d = description.materials;
    const std::size_t rn = r ? r->size() : 0, dn = d ? d->size() : 0;
    if (rn != dn) return true;
    // A missing material list equals an empty one. Past the size check, a nonzero count means both
    // lists exist, so dereferencing them is valid.
    return rn != 0 && *r != *d;
}

}  // namespace tovek::map
