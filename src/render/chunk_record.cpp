/*
 * Keeps chunk records in a dense array with an index from origin to position, and settles which of
 * two neighbouring chunks owns the plane they share. Lookups use the index; ordered iteration uses
 * a separate list that is sorted on demand. Adding or removing a record updates the index at once
 * and marks that list stale. Code that reorders the array directly has to call rebuild_index
 * before it relies on find.
 */
#include "render/chunk_record.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "core/assert.hpp"
#include "core/numeric.hpp"

namespace tovek::render {

ChunkRecord ChunkRecord::fresh(const world::Cell3& origin) {
    ChunkRecord r;
    r.origin = origin;
    r.water_frame = origin;
    return r;
}

// Counts capacities, not bytes in use, and saturates instead of wrapping. Zero is how the eviction
// scans recognise a chunk with nothing to free.
std::uint64_t ChunkRecord::gpu_bytes() const noexcept {
    std::uint64_t total = 0;
    auto add = [&](std::uint64_t b) { total = core::saturating_add(total, b); };
    if (terrain_buffers) {
        add(terrain_buffers->vertices.capacity);
        add(terrain_buffers->indices.capacity);
    }
    if (wet_buffer) add(wet_buffer->capacity);
    if (water_attributes) add(water_attributes->buffer.capacity);
    if (water_buffers) {
        add(water_buffers->vertices.capacity);
        add(water_buffers->indices.capacity);
    }
    return total;
}

std::optional<std::uint32_t> ChunkRecord::gpu_count() const noexcept {
    if (!terrain_buffers) return std::nullopt;
    return terrain_buffers->index_count;
}

bool origin_less_xyz(const world::Cell3& a, const world::Cell3& b) noexcept {
    return std::tie(a[0], a[1], a[2]) < std::tie(b[0], b[1], b[2]);
}

bool origin_less_zyx(const world::Cell3& a, const world::Cell3& b) noexcept {
    return std::tie(a[2], a[1], a[0]) < std::tie(b[2], b[1], b[0]);
}

bool wins_plane(std::uint64_t serial, const world::Cell3& origin, std::uint64_t other_serial,
                const world::Cell3& other_origin) noexcept {
    // Reading the unsigned difference as signed lets serials wrap: 2 against 2^64 - 1 differs by 3
    // and counts as newer. This holds while serials are less than 2^63 apart.
    const auto difference = static_cast<std::int64_t>(serial - other_serial);
    if (difference != 0) return difference > 0;
    // Equal serials go to the lower origin, so of two neighbours exactly one wins.
    return origin_less_xyz(origin, other_origin);
}

// Planes come in pairs per axis, the even one on the positive side: plane 3 is axis 3 / 2 = 1 in
// the negative direction. A neighbour outside the 64-bit range gives nullopt.
std::optional<world::Cell3> neighbour_origin(const world::Cell3& origin, int plane) noexcept {
    const int axis = plane / 2;
    const std::int64_t step = kChunkSize[static_cast<std::size_t>(axis)];
    const auto moved = plane % 2 == 0 ? core::checked_add(origin[axis], step) : core::checked_sub(origin[axis], step);
    if (!moved) return std::nullopt;
    world::Cell3 n = origin;
    n[axis] = *moved;
    return n;
}

std::size_t ChunkStore::get_or_insert(const world::Cell3& origin) {
    const auto [it, inserted] = index_.try_emplace(origin, records.size());
    if (inserted) {
        // Adding may move the records in memory, so hold on to the index across this call, not to
        // a reference.
        records.push_back(ChunkRecord::fresh(origin));
        order_stale_ = true;
    }
    return it->second;
}

std::optional<std::size_t> ChunkStore::find(const world::Cell3& origin) const {
    const auto it = index_.find(origin);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

void ChunkStore::remove(std::size_t index) {
    TOVEK_ASSERT(index < records.size(), "chunk record index");
    // Erased while the record still has its own origin, which the move below overwrites.
    index_.erase(records[index].origin);
    const std::size_t last = records.size() - 1;
    if (index != last) {
        // The last record fills the hole: removing index 1 of 4 turns index 3 into 1, so indices
        // held elsewhere go out of date.
        records[index] = std::move(records[last]);
        index_[records[index].origin] = index;
    }
    records.pop_back();
    order_stale_ = true;
}

void ChunkStore::clear() {
    records.clear();
    index_.clear();
    order_.clear();
    order_stale_ = false;
}

void ChunkStore::rebuild_index() {
    index_.clear();
    for (std::size_t i = 0; i < records.size(); ++i) index_[records[i].origin] = i;
    order_stale_ = true;
}

const std::vector<std::size_t>& ChunkStore::order() {
    if (order_stale_) {
        order_.resize(records.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
            return origin_less_zyx(records[a].origin, records[b].origin);
        });
        order_stale_ = false;
    }
    return order_;
}

// Returns one bit per plane, set where this chunk owns it. A missing neighbour or one without
// terrain leaves the bit set; losing plane 2 clears the value 4, turning 0x3F into 0x3B.
std::uint8_t ChunkStore::boundary_ownership(std::size_t index) const {
    const ChunkRecord& self = records.at(index);
    std::uint8_t mask = 0x3F;
    if (!self.terrain_serial) return mask;
    for (int plane = 0; plane < 6; ++plane) {
        const auto n = neighbour_origin(self.origin, plane);
        if (!n) continue;
        const auto found = find(*n);
        if (!found) continue;
        const ChunkRecord& other = records[*found];
        if (!other.terrain_serial) continue;
        const bool drawn = other.terrain_draw_slot && other.terrain_buffers && other.terrain_buffers->index_count != 0;
        // A neighbour that has terrain but is not drawn cannot supply the plane, so this chunk
        // keeps it. One with an empty mesh still competes.
        if (other.terrain_count != 0 && !drawn) continue;
        if (wins_plane(*other.terrain_serial, other.origin, *self.terrain_serial, self.origin))
            mask = static_cast<std::uint8_t>(mask & ~(1u << plane));
    }
    return mask;
}

}  // namespace tovek::render
