/*
 * Turns the geometry section of a map payload into terrain pages of a world, in small resumable
 * steps. decode_geometry_directory sets up the decoder from the entry count,
 * validate_geometry_chunks walks the entries in batches, and step_unit is then called until it
 * returns true. Each step compacts one finished page, decodes one chunk or releases part of the
 * residency. Decoded chunks are either installed as finished pages or written by rows and
 * compacted later through the frontier heap. Storage charged to the loading allowance when pages
 * are staged is given back as they settle.
 */
#include "map/geometry_section.hpp"

#include <algorithm>
#include <functional>
#include <new>

#include "core/numeric.hpp"
#include "map/container.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"
#include "world/run_value.hpp"
#include "map/ceil_div.hpp"
#include "map/map_error.hpp"

namespace tovek::map {

namespace {

// Indexed by axis like extents and chunk sizes (0 = x, 1 = y, 2 = z), so one loop over a serves
// all three.
constexpr std::uint64_t kPageSize[3] = {world::kPageX, world::kPageY, world::kPageZ};


// Whether every one of n little-endian values is one the world accepts.
// Blocks of a fixed length without early exits, which the compiler turns
// into vector code.
bool all_valid_values(const std::uint8_t* values, std::uint64_t n) noexcept {
    // The result is looked at once per block, so a bad value costs at most the rest of its block.
    // For n = 130 two blocks cover values 0 to 127 and the tail loop takes 128 and 129.
    constexpr std::uint64_t kBlock = 64;
    std::uint32_t valid = 1;
    std::uint64_t v = 0;
    for (; v + kBlock <= n; v += kBlock) {
        for (std::uint64_t k = 0; k < kBlock; ++k)
            valid &= world::accepted_run_value(load_u32(values + 4 * (v + k))) ? 1u : 0u;
        if (!valid) return false;
    }
    for (; v < n; ++v) valid &= world::accepted_run_value(load_u32(values + 4 * v)) ? 1u : 0u;
    return valid != 0;
}

// Chunk order: z most significant, x least.
std::array<std::uint64_t, 3> zyx(const ChunkIndex& c) noexcept { return {c[2], c[1], c[0]}; }

}  // namespace

// The tests run in the order the reads need them: the section must lie in the payload and hold 8
// bytes before the count is loaded, and the count must be bounded before anything is computed from
// it.
MapResult<GeometryDecoder> GeometryDecoder::decode_geometry_directory(
    std::span<const std::uint8_t> payload, std::uint64_t section_offset, std::uint64_t section_length,
    const world::TerrainCell& extent, const ChunkSizes& chunk_size, bool has_materials) {
    const auto end = core::checked_add(section_offset, section_length);
    if (!end || *end > payload.size() || section_length < 8) return map_fail("invalid geometry directory");
    const std::uint64_t count = load_u64(payload.data() + section_offset);
    GeometryDecoder d;
    // Rounded up, so a partial chunk at the far edge counts: an extent of 100 with chunks of 64
    // gives a grid of 2.
    for (int a = 0; a < 3; ++a) d.grid_[a] = ceil_div(extent[a], chunk_size[a]);
    const auto area = core::checked_mul(d.grid_[0], d.grid_[1]);
    // If the product does not fit in 64 bits, no 64-bit count can exceed it, so the grid test is
    // skipped and the section length alone bounds the count.
    const auto cells = area ? core::checked_mul(*area, d.grid_[2]) : std::nullopt;
    // Dividing the length instead of multiplying the count keeps a huge count from wrapping. A
    // section of 120 bytes has room for (120 - 8) / 56 = 2 entries.
    if (count > (section_length - 8) / kGeometryEntryBytes || (cells && count > *cells))
        return map_fail("invalid geometry directory");
    // With no entries validated() is true from the start, so a caller may never reach the
    // trailing-data test in validate_geometry_chunks.
    if (count == 0 && section_length != 8) return map_fail("trailing geometry data");
    d.section_offset_ = section_offset;
    d.section_end_ = *end;
    d.count_ = count;
    // Chunk data must begin right behind the directory. For a section at 1000 with 2 entries that
    // is 1000 + 8 + 112 = 1120.
    d.expected_offset_ = section_offset + 8 + kGeometryEntryBytes * count;
    d.extent_ = extent;
    d.chunk_size_ = chunk_size;
    d.has_materials_ = has_materials;
    d.residency_ = world::TerrainResidency::create(extent);
    if (!d.residency_) return map_fail("invalid geometry directory");
    return d;
}

// Clips the chunk to the world: with extent 100 and chunk size 64, chunk 0 is 64 long and chunk 1
// is 36. The index must lie within grid_, or the unsigned subtraction wraps.
world::TerrainCell GeometryDecoder::chunk_size_of(const ChunkIndex& c) const noexcept {
    world::TerrainCell s;
    for (int a = 0; a < 3; ++a) s[a] = std::min<std::uint64_t>(chunk_size_[a], extent_[a] - c[a] * chunk_size_[a]);
    return s;
}

// Used by validation, by decoding and by the compaction test, and it keeps no copy, so every use
// repeats the checks on the bytes as they are then. An entry holds the chunk x, y, z at bytes 0 to
// 23, the data offset at 24, the stored length at 32, the decoded length at 40, the codec at 48,
// the material flag at 49 and zeros from 50 to 55.
MapResult<GeometryChunkEntry> GeometryDecoder::read_geometry_chunk_entry(std::span<const std::uint8_t> payload,
                                                                         std::uint64_t i) const {
    const std::uint64_t at = section_offset_ + 8 + kGeometryEntryBytes * i;  // i < count: no overflow
    if (i >= count_ || at + kGeometryEntryBytes > payload.size()) return map_fail("native input changed during decode");
    const std::uint8_t* p = payload.data() + at;
    GeometryChunkEntry e;
    for (int a = 0; a < 3; ++a) {
        e.chunk[a] = load_u64(p + 8 * a);
        // This must come before chunk_size_of, which relies on the index being inside the grid.
        if (e.chunk[a] >= grid_[a]) return map_fail("invalid geometry coordinate");
    }
    bool reserved_zero = true;
    for (int k = 50; k < 56; ++k) reserved_zero = reserved_zero && p[k] == 0;
    if (p[49] > 1 || !reserved_zero) return map_fail("invalid geometry channels");
    e.materials = p[49] == 1;
    e.stored_length = load_u64(p + 32);
    e.decoded_length = load_u64(p + 40);
    e.codec = p[48];
    const world::TerrainCell s = chunk_size_of(e.chunk);
    // Four bytes of colour and flags per voxel, plus two for a material index. A full 64 x 64 x 64
    // chunk decodes to 1048576 bytes, or 1572864 with materials.
    const std::uint64_t expected_decoded = s[0] * s[1] * s[2] * (e.materials ? 6 : 4);
    // The stored offset counts from the start of the section; the entry returned carries it from
    // the start of the payload.
    const auto offset = core::checked_add(section_offset_, load_u64(p + 24));
    const auto payload_end = offset ? core::checked_add(*offset, e.stored_length) : std::nullopt;
    // Raw data has equal lengths and LZ4 data must be strictly shorter, so a block that did not
    // shrink is accepted only as raw.
    const bool codec_ok = (e.codec == kCodecRaw && e.stored_length == e.decoded_length) ||
                          (e.codec == kCodecLz4 && e.stored_length < e.decoded_length);
    if (!offset || e.decoded_length != expected_decoded || e.stored_length < 1 || e.stored_length > e.decoded_length ||
        !codec_ok || (e.materials && !has_materials_) || !payload_end || *payload_end > section_end_)
        return map_fail("invalid geometry chunk entry");
    e.offset = *offset;
    return e;
}

// Resumes at validated_, and with it carries the expected offset, the previous chunk and the
// workspace peak from one batch to the next. 600 entries take three calls, ending at 256, 512 and
// 600.
MapStatus GeometryDecoder::validate_geometry_chunks(std::span<const std::uint8_t> payload,
                                                   MapLoadingAllowance& allowance) {
    const std::uint64_t stop = std::min(count_, validated_ + kGeometryBatch);
    // No row of any chunk is longer than this; two bytes per voxel of it make room for
    // material_row_.
    const std::uint64_t rows_x = std::min<std::uint64_t>(chunk_size_[0], extent_[0]);
    const std::uint64_t page_bytes = 14 * std::min<std::uint64_t>(extent_[0], 16) * std::min<std::uint64_t>(extent_[2], 16) *
                                     std::min<std::uint64_t>(extent_[1], 32);
    for (; validated_ < stop; ++validated_) {
        auto e = read_geometry_chunk_entry(payload, validated_);
        if (!e) return core::fail(e.error());
        // Strictly rising z, y, x order rules out duplicates with a single comparison. Chunk x =
        // 1, y = 0, z = 0 comes before x = 0, y = 1, z = 0. The frontier depends on this order to
        // know when a page has seen its last chunk.
        if (previous_ && zyx(e->chunk) <= zyx(*previous_)) return map_fail("invalid/duplicate geometry coordinate");
        // Each chunk must start where the one before it ended, so stored data can neither overlap
        // nor leave gaps.
        if (e->offset != expected_offset_) return map_fail("noncontiguous geometry chunks");
        expected_offset_ += e->stored_length;
        previous_ = e->chunk;
        // decoded <= 64^3 x 6, so only an absurd sum could overflow.
        const auto workspace = core::checked_add(e->decoded_length, 2 * rows_x + page_bytes);
        if (!workspace) return map_fail("map workspace allocation size overflow");
        // The peak outlives validation: push_frontier reserves its own scratch on top of it.
        workspace_peak_ = std::max(workspace_peak_, *workspace);
        auto scratch = allowance.reserve_scratch(workspace_peak_);
        if (!scratch) return scratch;
    }
    // Tested only after the last entry, since until then the expected offset still lies before the
    // data of later chunks.
    if (validated_ == count_ && expected_offset_ != section_end_) return map_fail("trailing geometry data");
    return core::ok_unit;
}

// Looks at the smallest frontier entry only. If its last chunk is not yet passed, that of every
// other entry is not either.
MapResult<std::optional<world::TerrainCell>> GeometryDecoder::next_compactable_page(std::span<const std::uint8_t> payload) const {
    if (frontier_.empty()) return std::optional<world::TerrainCell>{};
    const FrontierEntry& top = frontier_.front();
    if (decoded_ < count_) {
        auto next = read_geometry_chunk_entry(payload, decoded_);
        if (!next) return core::fail(next.error());
        const auto key = std::array<std::uint64_t, 3>{top.v[0], top.v[1], top.v[2]};
        // The key must be strictly below the next chunk. With key (0, 1, 2) the page waits while
        // the next chunk is (0, 1, 2) itself and is ready once it is (0, 1, 3). When no chunks are
        // left the test is skipped and the remaining pages drain.
        if (!(key < zyx(next->chunk))) return std::optional<world::TerrainCell>{};
    }
    return std::optional<world::TerrainCell>(world::TerrainCell{top.v[3], top.v[4], top.v[5]});
}

// Accounts for the heap's memory before the vector grows. Capacity goes 1, 2, 4, 8, so going from
// 4 to 8 entries charges 4 x 48 = 192 bytes.
MapStatus GeometryDecoder::push_frontier(const FrontierEntry& entry, MapLoadingAllowance& allowance) {
    if (frontier_.size() == frontier_.capacity()) {
        const std::uint64_t length = frontier_.size();
        const std::uint64_t capacity = length == 0 ? 1 : 2 * length;
        // While the vector reallocates, the old array lives beside the new one, so its bytes are
        // reserved as scratch over the chunk workspace.
        auto scratch = allowance.reserve_scratch(core::saturating_add(kFrontierEntryBytes * length, workspace_peak_));
        if (!scratch) return scratch;
        auto grown = allowance.grow(kFrontierEntryBytes * (capacity - length));
        if (!grown) return grown;
        try {
            frontier_.reserve(capacity);
        } catch (const std::bad_alloc&) {
            return map_fail(kMapNotEnoughMemory);
        }
    }
    // Cannot allocate, as room was reserved above. Entries compare by chunk key first and page
    // origin second, so pages with the same last chunk leave in a fixed order.
    frontier_.push_back(entry);
    std::push_heap(frontier_.begin(), frontier_.end(), std::greater<>());
    return core::ok_unit;
}

// Admits every page slot the chunk overlaps before any voxel is written, and charges the allowance
// with what the residency reports for each.
MapStatus GeometryDecoder::stage_chunk_pages(const GeometryChunkEntry& e, const world::World& world,
                                             MapLoadingAllowance& allowance) {
    const world::TerrainCell size = chunk_size_of(e.chunk);
    std::uint64_t first[3], end[3];
    for (int a = 0; a < 3; ++a) {
        const std::uint64_t lo = e.chunk[a] * chunk_size_[a];
        // The range is half open and rounded outwards. With pages of 16, a chunk covering cells 24
        // to 47 gives first = 1 and end = 3, so pages 1 and 2.
        first[a] = lo / kPageSize[a];
        end[a] = ceil_div(lo + size[a], kPageSize[a]);
    }
    const auto mode = e.materials ? world::AdmitMode::DenseValuesAndMaterials : world::AdmitMode::DenseValues;
    for (std::uint64_t pz = first[2]; pz < end[2]; ++pz)
        for (std::uint64_t py = first[1]; py < end[1]; ++py)
            for (std::uint64_t px = first[0]; px < end[0]; ++px) {
                const world::TerrainCell origin{px * kPageSize[0], py * kPageSize[1], pz * kPageSize[2]};
                // Read before admit_box so that a page shared by several chunks enters the
                // frontier once, with the first chunk that stages it.
                const bool held = residency_->is_admitted(origin);
                world::TerrainCell dims;
                for (int a = 0; a < 3; ++a) dims[a] = std::min(kPageSize[a], extent_[a] - origin[a]);
                const auto charged = residency_->admit_box(
                    world.terrain, origin,
                    {static_cast<std::uint16_t>(dims[0]), static_cast<std::uint16_t>(dims[1]), static_cast<std::uint16_t>(dims[2])},
                    mode, allowance.free_bytes());
                if (!charged) return map_fail(kMapNotEnoughMemory);
                auto grown = allowance.grow(*charged);
                if (!grown) return grown;
                // Whole pages are installed settled with their chunk.
                if (held || chunks_hold_whole_pages()) continue;
                FrontierEntry f;
                // The chunk holding the page's last cell on each axis is the last in z, y, x order
                // that can touch it; 2 - a turns x, y, z into that order. With chunks of 24, a
                // page covering cells 16 to 31 gets 31 / 24 = 1.
                for (int a = 0; a < 3; ++a) f.v[2 - a] = (origin[a] + dims[a] - 1) / chunk_size_[a];
                f.v[3] = origin[0];
                f.v[4] = origin[1];
                f.v[5] = origin[2];
                auto pushed = push_frontier(f, allowance);
                if (!pushed) return pushed;
            }
    return core::ok_unit;
}

// Stages the pages, unpacks the data and hands it to one of the two writers. decoded_ moves on
// only when all of that has succeeded.
MapStatus GeometryDecoder::decode_chunk(std::span<const std::uint8_t> payload, world::World& world,
                                        MapLoadingAllowance& allowance) {
    auto entry = read_geometry_chunk_entry(payload, decoded_);
    if (!entry) return core::fail(entry.error());
    const GeometryChunkEntry& e = *entry;
    auto staged = stage_chunk_pages(e, world, allowance);
    if (!staged) return staged;
    // The entry was checked against the section end fixed at the start, while the payload passed
    // to this call may be shorter.
    if (e.offset + e.stored_length > payload.size()) return map_fail("native input changed during decode");
    const std::span<const std::uint8_t> stored = payload.subspan(static_cast<std::size_t>(e.offset),
                                                                 static_cast<std::size_t>(e.stored_length));
    // Raw chunks are used straight from the payload without a copy; only LZ4 chunks go through the
    // workspace.
    std::span<const std::uint8_t> data = stored;
    if (e.codec == kCodecLz4) {
        try {
            lz4_workspace_.resize(static_cast<std::size_t>(e.decoded_length));
        } catch (const std::bad_alloc&) {
            return map_fail("not enough memory for map workspace");
        }
        switch (decode_lz4_block(stored, lz4_workspace_)) {
            case Lz4Outcome::Malformed: return map_fail("invalid LZ4 chunk");
            case Lz4Outcome::WrongSize: return map_fail("incorrect decoded chunk length");
            case Lz4Outcome::Ok: break;
        }
        data = std::span<const std::uint8_t>(lz4_workspace_.data(), lz4_workspace_.size());
    }
    const world::TerrainCell s = chunk_size_of(e.chunk);
    const std::uint64_t n = s[0] * s[1] * s[2];
    bool any = false;
    // Byte 3 is the top byte of each little-endian value. The scan stops at the first one that is
    // not zero, and a chunk without any is refused.
    for (std::uint64_t v = 0; v < n && !any; ++v) any = data[4 * v + 3] != 0;
    if (!any) return map_fail("empty geometry chunk must be omitted");
    auto written = chunks_hold_whole_pages() ? install_chunk_pages(e, data, world, allowance)
                                             : write_chunk_rows(e, data, world);
    if (!written) return written;
    ++decoded_;
    return core::ok_unit;
}

// Writes all values before any material, because a material is refused on a voxel that is still
// air.
MapStatus GeometryDecoder::write_chunk_rows(const GeometryChunkEntry& e, std::span<const std::uint8_t> data,
                                            world::World& world) {
    const world::TerrainCell s = chunk_size_of(e.chunk);
    const std::uint64_t n = s[0] * s[1] * s[2];
    auto cell_of = [&](std::uint64_t row, std::uint64_t layer) {
        world::Cell3 c;
        const std::uint64_t rel[3] = {e.chunk[0] * chunk_size_[0], e.chunk[1] * chunk_size_[1] + row,
                                      e.chunk[2] * chunk_size_[2] + layer};
        // The sum is made in unsigned arithmetic, where a negative minimum wraps back to the right
        // cell: -100 plus 64 gives -36.
        for (int a = 0; a < 3; ++a)
            c[a] = static_cast<std::int64_t>(static_cast<std::uint64_t>(world.bounds.min[a]) + rel[a]);
        return c;
    };
    // Rows follow each other by y, then by layer. In a chunk 4 wide and 3 high, row 1 of layer 2
    // starts at (2 x 3 + 1) x 16 = byte 112.
    const std::uint64_t row_bytes = 4 * s[0];
    for (std::uint64_t l = 0; l < s[2]; ++l)
        for (std::uint64_t r = 0; r < s[1]; ++r)
            if (!world.write_voxel_run(cell_of(r, l), data.subspan(static_cast<std::size_t>((l * s[1] + r) * row_bytes),
                                                                   static_cast<std::size_t>(row_bytes))))
                return map_fail("invalid native RGB/flags");

    if (e.materials) {
        try {
            material_row_.resize(static_cast<std::size_t>(s[0]));
        } catch (const std::bad_alloc&) {
            return map_fail("not enough memory for map material workspace");
        }
        // The material channel follows the values of the whole chunk rather than being interleaved
        // with them.
        const std::uint8_t* channel = data.data() + 4 * n;
        // Index 0 means no material, so with a list of 3 the indices 0 to 3 pass. Without a list
        // only 0 does.
        const std::uint64_t material_count = world.materials ? world.materials->size() : 0;
        bool nonzero = false;
        for (std::uint64_t l = 0; l < s[2]; ++l)
            for (std::uint64_t r = 0; r < s[1]; ++r) {
                const std::uint8_t* row = channel + 2 * (l * s[1] + r) * s[0];
                for (std::uint64_t x = 0; x < s[0]; ++x) {
                    material_row_[x] = load_u16(row + 2 * x);
                    if (material_row_[x] > material_count) return map_fail("unknown voxel material");
                    nonzero = nonzero || material_row_[x] != 0;
                }
                if (!world.write_material_run(cell_of(r, l), material_row_)) return map_fail("air has material assignment");
            }
        if (!nonzero) return map_fail("empty optional material channel");
    }
    return core::ok_unit;
}

// stage_chunk_pages and decode_chunk must get the same answer, or pages would be installed yet
// wait in the frontier, or be written and never compacted. It depends only on chunk_size_, which
// stays fixed after the directory is read.
bool GeometryDecoder::chunks_hold_whole_pages() const noexcept {
    for (int a = 0; a < 3; ++a)
        if (chunk_size_[a] % kPageSize[a] != 0) return false;
    return true;
}

// Checks the whole chunk before building its first page, so invalid values or materials leave none
// of its pages installed.
MapStatus GeometryDecoder::install_chunk_pages(const GeometryChunkEntry& e, std::span<const std::uint8_t> data,
                                               world::World& world, MapLoadingAllowance& allowance) {
    const world::TerrainCell s = chunk_size_of(e.chunk);
    const std::uint64_t n = s[0] * s[1] * s[2];
    // The refusals of writing the chunk row by row, in the same order: a
    // value the world refuses anywhere; then, row by row, a material beyond
    // the list before a material on air; last an all-zero material channel.
    if (!all_valid_values(data.data(), n)) return map_fail("invalid native RGB/flags");
    const std::uint8_t* channel = e.materials ? data.data() + 4 * n : nullptr;
    const std::uint64_t material_count = world.materials ? world.materials->size() : 0;
    if (channel) {
        bool nonzero = false;
        for (std::uint64_t row = 0; row < s[1] * s[2]; ++row) {
            const std::uint8_t* m = channel + 2 * row * s[0];
            const std::uint8_t* v = data.data() + 4 * row * s[0];
            // Judged only at the end of the row: if x = 0 puts a material on air and x = 5 names
            // an unknown one, the unknown one is reported.
            bool on_air = false;
            for (std::uint64_t x = 0; x < s[0]; ++x) {
                const std::uint16_t material = load_u16(m + 2 * x);
                if (material > material_count) return map_fail("unknown voxel material");
                nonzero = nonzero || material != 0;
                on_air = on_air || (material != 0 && load_u32(v + 4 * x) < world::kSolidBit);
            }
            if (on_air) return map_fail("air has material assignment");
        }
        if (!nonzero) return map_fail("empty optional material channel");
    }

    // Chunk sizes are multiples of the page size, so every slot the chunk
    // touches lies whole inside it, clipped where the world ends.
    std::uint64_t lo[3];
    for (int a = 0; a < 3; ++a) lo[a] = e.chunk[a] * chunk_size_[a];
    for (std::uint64_t z = 0; z < s[2]; z += kPageSize[2])
        for (std::uint64_t y = 0; y < s[1]; y += kPageSize[1])
            for (std::uint64_t x = 0; x < s[0]; x += kPageSize[0]) {
                const world::TerrainCell origin{lo[0] + x, lo[1] + y, lo[2] + z};
                const world::PageDims dims = world.terrain.slot_dims(origin);
                // Index of the slot's first voxel within the chunk. In a 64 x 64 x 64 chunk, x =
                // 16, y = 32, z = 0 gives 16 + 64 x 32 = 2064, so its values start at byte 8256.
                // The two strides passed below let the page be built from the chunk data in place.
                const std::size_t first = static_cast<std::size_t>(x + s[0] * (y + s[1] * z));
                const world::PageRowsLe rows{data.data() + 4 * first, channel ? channel + 2 * first : nullptr,
                                             static_cast<std::size_t>(s[0]), static_cast<std::size_t>(s[0] * s[1])};
                auto region = world::TerrainPage::from_rows(origin, dims, rows, page_workspace_);
                if (!region) return map_fail("not enough memory for map workspace");
                // Has to come before the install, which moves the region away.
                const auto freed = residency_->admit_page(*region);
                if (!freed || !allowance.give_back(*freed)) return map_fail("invalid map storage accounting");
                // A region without a page has nothing to install, but its staging has been settled
                // above all the same.
                if (region->page && !world.terrain.install_region(std::move(*region), material_count))
                    return map_fail("invalid map storage accounting");
            }
    return core::ok_unit;
}

MapStatus GeometryDecoder::compact_page(const world::TerrainCell& origin, world::World& world,
                                        MapLoadingAllowance& allowance) {
    // A slot the chunks only filled with air holds no page in this world
    // model: it is settled as an open slot, which frees its whole staging.
    const auto before = world.terrain.region_at(origin);
    if (!before) return map_fail("unavailable map terrain during compaction");
    if (before->page && !world.terrain.compact_page_at(origin)) return map_fail("unavailable map terrain during compaction");
    // Fetched again because the accounting needs the region as compaction left it, not as it was
    // before.
    const auto region = world.terrain.region_at(origin);
    if (!region) return map_fail("incomplete terrain compaction");
    return admit_compacted_page(origin, *region, allowance);
}

MapStatus GeometryDecoder::admit_compacted_page(const world::TerrainCell& origin, const world::TerrainRegion& page,
                                                MapLoadingAllowance& allowance) {
    // Pages leave the frontier in key order; any other page means the
    // frontier and the chunk stream disagree.
    const FrontierEntry& top = frontier_.front();
    if (top.v[3] != origin[0] || top.v[4] != origin[1] || top.v[5] != origin[2])
        return map_fail("invalid terrain compaction frontier");
    const auto freed = residency_->admit_page(page);
    if (!freed || !allowance.give_back(*freed)) return map_fail("invalid map storage accounting");
    // The entry leaves only after the accounting succeeded. The comparator must be the one used in
    // push_frontier, or the heap order breaks.
    std::pop_heap(frontier_.begin(), frontier_.end(), std::greater<>());
    frontier_.pop_back();
    return core::ok_unit;
}

// Ready pages go before the next chunk, so their staged bytes return to the allowance before more
// are charged. False means call again; once everything is done, further calls keep returning true.
MapResult<bool> GeometryDecoder::step_unit(std::span<const std::uint8_t> payload, world::World& world,
                                           MapLoadingAllowance& allowance) {
    if (!compaction_done_) {
        auto ready = next_compactable_page(payload);
        if (!ready) return core::fail(ready.error());
        if (*ready) {
            auto compacted = compact_page(**ready, world, allowance);
            if (!compacted) return core::fail(compacted.error());
            return false;
        }
        // Reached only when no page is ready, so this records how many chunks the compaction has
        // caught up with.
        compaction_position_ = decoded_;
        if (decoded_ < count_) {
            auto chunk = decode_chunk(payload, world, allowance);
            if (!chunk) return core::fail(chunk.error());
            return false;
        }
        compaction_done_ = true;
        lz4_workspace_ = {};
        material_row_ = {};
    }
    if (!residency_empty_) {
        residency_empty_ = release_step();
        return residency_empty_;
    }
    return true;
}

// A decoder that has no residency counts as already empty.
bool GeometryDecoder::release_step() noexcept {
    if (!residency_) return true;
    return residency_->release_step();
}

}  // namespace tovek::map
