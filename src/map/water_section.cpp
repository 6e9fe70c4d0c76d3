/*
 * Decodes a water section block by block into the world's water builder, and encodes a world's
 * water into the same layout. WaterPlan::open checks the header and creates the builder; each step
 * then verifies and feeds one block, and the step that takes the last record returns the finished
 * load. WaterWriter starts with a zeroed header chunk, appends blocks as they fill and sets the
 * header once the export has ended. Both are driven by calling step until it reports the end.
 */
#include "map/water_section.hpp"

#include <algorithm>
#include <new>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "map/container.hpp"
#include "map/le_bytes.hpp"
#include "map/lz4_body.hpp"

namespace tovek::map {

namespace {

// Rounds up without forming n + 1023, which could wrap: 1,024 records give 1 block and 1,025 give
// 2.
std::uint64_t block_count(std::uint64_t n) noexcept { return n / kWaterBlockRecords + (n % kWaterBlockRecords != 0); }

world::WaterExtents extents_of(const WorldSizes& s) noexcept { return {s[0], s[1], s[2]}; }

// Whether the half-open range [a0, a1) is non-empty and stays in one tile of 16. The first and
// last coordinates may differ only in their low four bits: 16 to 32 passes (16 ^ 31 = 15), 15 to
// 17 fails (15 ^ 16 = 31). Testing a0 < a1 first keeps a1 - 1 from wrapping at zero.
bool within_tile(std::uint64_t a0, std::uint64_t a1) noexcept { return a0 < a1 && (a0 ^ (a1 - 1)) <= 15; }

}  // namespace

MapResult<WaterCounts> read_water_header(std::span<const std::uint8_t> section, const WorldSizes& sizes) {
    if (section.size() < kWaterHeaderBytes) return map_fail("invalid water header");
    const WaterCounts c{load_u64(section.data()), load_u64(section.data() + 8)};
    // A record covers 1 to 256 columns of one tile, so c must lie between n and 256 n. The product
    // is formed in 128 bits because it can pass 64.
    bool ok = c.records >= 1 && c.records <= c.columns && core::u128{c.columns} <= core::u128{c.records} * 256;
    if (ok && sizes[0] != 0 && sizes[1] != 0 && sizes[2] != 0) {
        // There cannot be more columns than cells in the world. A volume that overflows 128 bits
        // is larger than any 64-bit count, so that case passes.
        const auto area = core::checked_mul(core::u128{sizes[0]}, core::u128{sizes[2]});
        const auto volume = area ? core::checked_mul(*area, core::u128{sizes[1]}) : std::nullopt;
        if (volume && core::u128{c.columns} > *volume) ok = false;
    }
    // Counts 9 bytes as the least a block takes: its 8-byte header and one byte of body. A 25-byte
    // section has room for (25 - 16) / 9 = 1 block, so it may claim at most 1,024 records. This
    // ties the claimed count to the real length before a builder is created from it.
    if (ok && (section.size() - kWaterHeaderBytes) / 9 < block_count(c.records)) ok = false;
    if (!ok) return map_fail("invalid water counts");
    return c;
}

// The caller provides 72 bytes. The offsets must stay in step with read_water_record, and the last
// two bytes must be zero because read_block refuses anything else.
void write_water_record(std::uint8_t* out, const world::WaterRegion& r) noexcept {
    store_u64(out + 0, r.x0);
    store_u64(out + 8, r.z0);
    store_u64(out + 16, r.x1);
    store_u64(out + 24, r.z1);
    store_u64(out + 32, r.bottom);
    store_u128(out + 40, r.top);
    out[56] = r.style.color[0];
    out[57] = r.style.color[1];
    out[58] = r.style.color[2];
    out[59] = r.style.opacity;
    store_u32(out + 60, r.style.body);
    store_u16(out + 64, static_cast<std::uint16_t>(r.flow[0]));
    store_u16(out + 66, static_cast<std::uint16_t>(r.flow[1]));
    store_u16(out + 68, r.style.allow_building ? 0 : 1);
    store_u16(out + 70, 0);
}

// Checks nothing: any non-zero flag at 68 reads as no building, and the bytes at 70 are ignored.
// read_block tests both before it calls this.
world::WaterRegion read_water_record(const std::uint8_t* in) noexcept {
    world::WaterRegion r;
    r.x0 = load_u64(in + 0);
    r.z0 = load_u64(in + 8);
    r.x1 = load_u64(in + 16);
    r.z1 = load_u64(in + 24);
    r.bottom = load_u64(in + 32);
    r.top = load_u128(in + 40);
    r.style.color = {in[56], in[57], in[58]};
    r.style.opacity = in[59];
    r.style.body = load_u32(in + 60);
    r.flow = {static_cast<std::int16_t>(load_u16(in + 64)), static_cast<std::int16_t>(load_u16(in + 66))};
    r.style.allow_building = load_u16(in + 68) == 0;
    return r;
}

MapResult<WaterPlan> WaterPlan::open(std::span<const std::uint8_t> input, std::uint64_t offset, std::uint64_t length,
                                     const WorldSizes& sizes) {
    // The length is compared with what remains after the offset, so the sum of the two is never
    // formed before it is known to fit.
    TOVEK_ASSERT(offset <= input.size() && length <= input.size() - offset, "water section inside its input");
    const auto section = input.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    auto counts = read_water_header(section, sizes);
    if (!counts) return core::fail(counts.error());
    auto builder = world::WaterBuilder::create(extents_of(sizes), counts->records, counts->columns);
    if (!builder)
        return map_fail(builder.error() == world::WaterLoadError::OutOfMemory ? "not enough memory for water installation"
                                                                              : "invalid water volumes");
    WaterPlan plan(std::move(*builder));
    plan.counts_ = *counts;
    plan.section_end_ = offset + length;
    plan.cursor_ = offset + kWaterHeaderBytes;
    return plan;
}

// Keeps the failure so that later steps return it again and do not read on with a partly fed
// builder.
core::Unexpected<MapError> WaterPlan::stick(std::string_view text) {
    error_ = MapError{text};
    return core::fail(*error_);
}

MapResult<WaterPlan::StepResult> WaterPlan::step(std::span<const std::uint8_t> input) { return read_block(input, nullptr); }

MapResult<WaterPlan::StepResult> WaterPlan::step_in_box(std::span<const std::uint8_t> input, const ColumnBoxLimit& box) {
    return read_block(input, &box);
}

// Records go to the builder as they are checked, while cursor_ and read_ move only after the whole
// block has passed. A block that fails midway thus leaves the builder ahead of both, and the
// stored error bars any further step.
MapResult<WaterPlan::StepResult> WaterPlan::read_block(std::span<const std::uint8_t> input, const ColumnBoxLimit* box) {
    if (error_) return core::fail(*error_);
    TOVEK_ASSERT(!finished_ && !retired_ && builder_, "water plan stepped after its end");
    const std::uint64_t length = input.size();
    const auto header_end = core::checked_add(cursor_, kWaterBlockHeaderBytes);
    if (!header_end || *header_end > section_end_ || *header_end > length) return stick("truncated water block");
    const std::uint8_t* h = input.data() + cursor_;
    if (load_u16(h + 5) != 0 || h[7] != 0) return stick("invalid water block flags");
    const std::uint64_t stored = load_u32(h);
    const auto block_end = core::checked_add(*header_end, stored);
    if (!block_end || *block_end > section_end_) return stick("truncated water block");
    // open required the section to lie inside its input, so a block within the section but past
    // this input means that a shorter input was passed now.
    if (*block_end > length) return stick("native input changed during decode");

    // Every block but the last is full, and blocks carry no count of their own: 1,500 records are
    // read as 1,024 and then 476.
    const std::uint64_t k = std::min(kWaterBlockRecords, counts_.records - read_);
    auto body = decode_section_payload(input.subspan(static_cast<std::size_t>(*header_end), static_cast<std::size_t>(stored)),
                                       k * kWaterRecordBytes, h[4]);
    if (!body) return stick(body.error().text);
    const std::uint8_t* records = body->bytes().data();
    for (std::uint64_t i = 0; i < k; ++i) {
        const std::uint8_t* rec = records + i * kWaterRecordBytes;
        if (load_u16(rec + 68) > 1 || load_u16(rec + 70) != 0) return stick("invalid water record flags");
        const world::WaterRegion r = read_water_record(rec);
        if (!within_tile(r.x0, r.x1) || !within_tile(r.z0, r.z1)) return stick("water record crosses a tile boundary");
        // Ends are exclusive, so a record whose end equals the box maximum is still inside.
        if (box && (r.x0 < box->min_x || r.x1 > box->max_x || r.z0 < box->min_z || r.z1 > box->max_z))
            return stick("water record outside admitted region coverage");
        if (!builder_->accept(r)) return stick("invalid water volumes");
    }
    read_ += k;
    cursor_ = *block_end;
    if (read_ < counts_.records) return StepResult{Pending{}};
    // The last block must end exactly at the section's end; leftover bytes can be told only once
    // all records are in.
    if (cursor_ != section_end_) return stick("trailing water data");
    auto load = builder_->finish();
    // The builder goes whether or not finish succeeded, so a later retire_step has nothing left to
    // release.
    builder_.reset();
    if (!load) return stick("invalid water volumes");
    finished_ = true;
    return StepResult{std::move(*load)};
}

std::uint64_t WaterPlan::work() const noexcept {
    // 7 c + 1 fits: the builder refused any larger c.
    return 7 * counts_.columns + 1 + (counts_.records - read_);
}

std::optional<std::uint64_t> water_store_bytes(const WorldSizes& sizes, const WaterCounts& counts) noexcept {
    // Each side is rounded up to whole tiles: 20 by 40 gives 2 * 3 = 6. A column lies in one tile,
    // so the page count is the smaller of tiles and columns, which also makes the narrowing cast
    // lossless.
    const core::u128 tiles = core::u128{(sizes[0] + 15) / 16} * ((sizes[2] + 15) / 16);
    const std::uint64_t pages =
        tiles < counts.columns ? static_cast<std::uint64_t>(tiles) : counts.columns;
    return world::water_load_bytes({sizes[0], sizes[1], sizes[2]}, counts.records, counts.columns, pages);
}

// Can be called again after it has returned true. A plan without a builder retires at once.
bool WaterPlan::retire_step() noexcept {
    if (retired_) return true;
    // One summary entry, or the record list, per unit.
    if (!builder_ || builder_->release_step()) {
        builder_.reset();
        retired_ = true;
        return true;
    }
    return false;
}

MapResult<WaterWriter> WaterWriter::create(world::WaterExport records) {
    WaterWriter w(std::move(records));
    std::vector<std::uint8_t> header;
    try {
        header.assign(kWaterHeaderBytes, 0);
        // Chunk 0 is held for the header, whose counts are not known until the export ends.
        w.chunks_.push_back(std::move(header));
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for water output");
    }
    w.done_ = w.export_.finished();
    return w;
}

MapResult<WaterWriter> WaterWriter::for_world(const world::World& world) {
    return create(world::WaterExport::create(world.water.root, world.water.levels));
}

MapStatus WaterWriter::emit_block() {
    const std::span<const std::uint8_t> raw(pending_.data(), pending_records_ * kWaterRecordBytes);
    try {
        // Packed bytes are used only when shorter, and byte 4 tells the reader which form follows.
        // Bytes 5 to 7 keep their zeros, as read_block requires.
        const auto packed = compress_if_shorter(raw);
        const std::span<const std::uint8_t> body = packed ? std::span<const std::uint8_t>(*packed) : raw;
        std::vector<std::uint8_t> chunk(kWaterBlockHeaderBytes + body.size(), 0);
        store_u32(chunk.data(), static_cast<std::uint32_t>(body.size()));
        chunk[4] = packed ? kCodecLz4 : kCodecRaw;
        std::copy(body.begin(), body.end(), chunk.begin() + kWaterBlockHeaderBytes);
        chunks_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for water output");
    }
    pending_records_ = 0;
    return core::ok_unit;
}

MapResult<bool> WaterWriter::step() {
    if (done_) return true;
    try {
        // From the second call on the size is unchanged, so records carried over from an earlier
        // step stay in place.
        pending_.resize(kWaterBlockRecords * kWaterRecordBytes);
    } catch (const std::bad_alloc&) {
        return map_fail("not enough memory for water output");
    }
    std::uint64_t budget = kWaterBlockRecords;
    while (pending_records_ < kWaterBlockRecords) {
        auto region = export_.next(budget);
        // No region means that the export has ended or that this step's budget is spent. In the
        // second case the partial block waits in pending_ for the next step.
        if (!region) {
            if (export_.finished()) done_ = true;
            break;
        }
        write_water_record(pending_.data() + pending_records_ * kWaterRecordBytes, *region);
        ++pending_records_;
        ++records_;
        const auto area = core::checked_add(area_, (region->x1 - region->x0) * (region->z1 - region->z0));
        if (!area) return map_fail("water entry count overflow");
        area_ = *area;
    }
    // A short block may only come last, since the reader expects 1,024 records in every earlier
    // one. If the export ends just after a full block, nothing is pending and no empty block is
    // added.
    if (pending_records_ == kWaterBlockRecords || (done_ && pending_records_ > 0)) {
        auto emitted = emit_block();
        if (!emitted) return core::fail(emitted.error());
    }
    if (!done_) return false;
    // The totals are final only here; chunks taken earlier would still have a header of zeros.
    store_u64(chunks_.front().data(), records_);
    store_u64(chunks_.front().data() + 8, area_);
    return true;
}

}  // namespace tovek::map
