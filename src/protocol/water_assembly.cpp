/*
 * Collects the parts of one water update at a time, then decodes the whole and writes it into the
 * world once the terrain it depends on is there. accept_part fills the buffer and returns a count
 * to acknowledge; apply_ready can be called repeatedly and answers NotReady until both the parts
 * and the terrain revisions have arrived. Updates form a chain: each must start from the revision
 * the last applied one ended at, beginning with the one given to reset.
 */
#include "protocol/water_assembly.hpp"

#include <algorithm>

#include "protocol/serial_order.hpp"
#include "world/water_region.hpp"

namespace tovek::protocol {
namespace {

bool in_range(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) noexcept { return lo <= v && v < hi; }

// Every dependency page and every column inside the installed interest.
bool inside_interest(const WaterPayload& p, const CellBox& box) noexcept {
    // Pages are tested by their first cell in all three axes, columns only in x and z because they
    // have no height of their own.
    for (const auto& d : p.dependencies) {
        if (!box.contains(page_origin(d.page))) return false;
    }
    for (const auto& c : p.columns) {
        if (!in_range(c.x, box.min[0], box.max[0]) || !in_range(c.z, box.min[2], box.max[2])) return false;
    }
    return true;
}

}  // namespace

void WaterAssembly::reset(std::uint64_t water_revision) {
    assembly_.reset();
    completed_.reset();
    expected_from_ = water_revision;
}

DecodeResult<std::uint32_t> WaterAssembly::accept_part(const WaterPartHeader& h, std::span<const std::uint8_t> data,
                                                        const WorldExtent& extent) {
    if (!water_part_valid(h, data.size())) return core::fail(DecodeError::Length);
    // total_length sizes the buffer allocated below, so it is bounded before anything is stored.
    if (std::uint64_t{h.total_length} > max_water_payload_len(extent) + 1) return core::fail(DecodeError::Length);
    const std::uint32_t parts = water_part_count(h.total_length);
    const WaterUpdateIdentity identity{h.update, h.from_revision, h.to_revision, h.total_length};

    // Parts resent after completion are answered with the full count, so the sender sees nothing
    // left to send. The same update number with other revisions or another length is a
    // contradiction and fails. An older update is answered as complete without being looked at.
    if (completed_) {
        if (h.update == completed_->update) {
            if (identity == *completed_) return parts;
            return core::fail(DecodeError::Invalid);
        }
        if (serially_older(h.update, completed_->update)) return parts;
    }
    if (h.from_revision != expected_from_) return core::fail(DecodeError::Invalid);
    // A different update cannot replace one still being assembled.
    if (assembly_ && assembly_->identity != identity) return core::fail(DecodeError::Invalid);

    const std::size_t at = std::size_t{h.part} * WATER_PART_SIZE;
    // A repeated part is accepted only if its bytes match those already held.
    if (assembly_ && assembly_->received[h.part]) {
        if (!std::equal(data.begin(), data.end(), assembly_->buffer.begin() + static_cast<std::ptrdiff_t>(at))) {
            return core::fail(DecodeError::Invalid);
        }
    }
    if (!assembly_) {
        assembly_.emplace();
        assembly_->identity = identity;
        assembly_->buffer.assign(h.total_length, 0);
        assembly_->received.assign(parts, false);
    }
    WaterAssemblyBuffer& a = *assembly_;
    std::copy(data.begin(), data.end(), a.buffer.begin() + static_cast<std::ptrdiff_t>(at));
    a.received[h.part] = true;
    while (a.received_prefix < parts && a.received[a.received_prefix]) ++a.received_prefix;
    // Counts parts held without a gap from the start, not all parts held. With 0 and 2 of four
    // received it is 1; when part 1 arrives it becomes 3.
    return a.received_prefix;
}

WaterApplyResult WaterAssembly::apply_ready(world::World& world, const TerrainOrder& terrain) {
    if (!assembly_ || assembly_->received_prefix != assembly_->received.size()) return water_apply::NotReady{};
    WaterAssemblyBuffer& a = *assembly_;
    const world::TerrainCell& e = world.extents();
    const WorldExtent extent{e[0], e[1], e[2]};
    // The decoded payload is kept, so calls repeated while waiting for terrain do not decode it
    // again.
    if (!a.decoded) {
        auto decoded = decode_water_payload(a.buffer, extent);
        if (!decoded.ok()) return water_apply::Invalid{decoded.error()};
        a.decoded = std::move(decoded).value();
    }
    const WaterPayload& payload = *a.decoded;
    // Has to precede the dependency test: page_revision gives 0 for a page outside the interest,
    // so a dependency there on any later revision would wait forever instead of being refused.
    if (terrain.interest() && !inside_interest(payload, *terrain.interest())) {
        return water_apply::Invalid{DecodeError::Invalid};
    }
    // Waits until each page has reached at least the named revision; a newer one also satisfies
    // it. Nothing has been written to the world yet.
    for (const auto& d : payload.dependencies) {
        if (terrain.page_revision(d.page) < d.revision) return water_apply::NotReady{};
    }

    water_apply::Applied applied;
    applied.identity = a.identity;
    applied.body_length = water_body_length(payload);
    applied.columns = payload.columns.size();
    for (const auto& column : payload.columns) {
        // An unknown column is rewritten even with no regions: it becomes known.
        if (world.water.is_column_known(column.x, column.z) &&
            world::regions_equal(world.water.regions_of(column.x, column.z), column.regions)) {
            continue;
        }
        // The regions were checked against this world's extent; a refusal here
        // is still answered as a bad update, never by stopping the client.
        if (!world.replace_water_column(column.x, column.z, column.regions)) {
            return water_apply::Invalid{DecodeError::Invalid};
        }
        // Lists only rewritten columns, so it can be shorter than applied.columns, which counts
        // all in the payload.
        applied.changed.emplace_back(column.x, column.z);
    }
    // Both copies must be taken before the reset, because a and payload refer into assembly_ and
    // dangle after it.
    expected_from_ = a.identity.to_revision;
    completed_ = a.identity;
    assembly_.reset();
    return applied;
}

}  // namespace tovek::protocol
