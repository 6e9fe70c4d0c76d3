// The messages that change the world while a session loads or plays, and
// the answers to the player's own requests: terrain changes put in order
// and applied one by one, water update parts assembled into snapshots,
// transfer chunks stored into the payload being fetched, and the results
// that free a request slot.

#include <cmath>
#include <string>

#include "core/assert.hpp"
#include "assets/charged_bytes.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "net/session/handler_checks.hpp"
#include "net/session/world_load.hpp"

namespace tovek::net {

namespace {

bool newer64(std::uint64_t a, std::uint64_t b) { return a > b; }

}  // namespace

void ClientSession::handle_terrain_change(const protocol::TerrainChange& message) {
    auto& r = *r_;
    const auto& change = message.change;
    // Outside these states a change is dropped silently. While loading, changes are taken once
    // content and world are installed and no load is running.
    const bool taking = !r.world_load && (r.state == SessionPhase::Playing ||
                                          (r.state == SessionPhase::Loading && r.content_installed && r.world));
    if (!taking) return;
    const std::uint64_t last = r.terrain_order.delivered_sequence();
    const std::uint64_t window = r.terrain_window;
    // The newer test must come first, or the unsigned subtraction would wrap. With last 10 and
    // window 4, sequences 11 to 14 pass, while 10 and 15 are ignored without ending the session.
    if (!newer64(change.sequence, last) || change.sequence - last > window) return;
    if (change.collapsed && (change.block.voxel != 0 || change.block.material != 0)) {
        disconnect_with_message("invalid collapse edit");
        return;
    }
    // This runs before the change is handed to the orderer, since apply_terrain_change later
    // asserts that the cell is inside.
    if (!r.world || !change_cell_inside(change.target, *r.world)) {
        disconnect_with_message("out-of-bounds authoritative edit");
        return;
    }
    const auto verdict = r.terrain_order.order_terrain_change(change, window);
    if (const auto* refused = std::get_if<protocol::terrain_verdict::Refuse>(&verdict)) {
        disconnect_with_message(std::string(refused->text));
        return;
    }
    // Apply what the orderer releases, in order: changes that waited for
    // the received one's page.
    const protocol::PageKey page = protocol::page_of(change.target);
    // Stays empty when the verdict is neither a refusal nor an application; the loop is then
    // skipped, but the water step below still runs.
    std::optional<protocol::Change> ready;
    if (const auto* apply = std::get_if<protocol::terrain_verdict::Apply>(&verdict)) ready = apply->change;
    while (ready) {
        const auto c = *ready;
        auto applied = apply_terrain_change(c.target, world::Voxel{c.block.voxel, c.block.material}, c.collapsed);
        (void)applied;
        // apply_terrain_change returns ok even when it ends the session, so the phase is what
        // tells failure. Leaving here keeps a refused change from being committed.
        if (r.state == SessionPhase::Disconnected) return;
        // The commit has to precede the two reads of the orderer below, which ask for the
        // delivered revision and the page's next change. The maximum keeps world_revision from
        // moving backwards.
        r.terrain_order.commit(c);
        r.world_revision = std::max(r.world_revision, r.terrain_order.delivered_revision());
        ready = r.terrain_order.next_ready(page);
    }
    (void)apply_water_snapshot();
    // The water step can end the session as well, and enter_playing must not run after that.
    if (r.state == SessionPhase::Disconnected) return;
    enter_playing();
}

void ClientSession::handle_water_update(const protocol::WaterUpdate& m) {
    auto& r = *r_;
    // An update that ends before the revision the assembler expects is old news and is ignored;
    // one ending exactly there still goes through.
    if (r.world_load || !r.world || m.to_revision < r.water.expected_from()) return;
    const protocol::WaterPartHeader header{m.update, m.from_revision, m.to_revision, m.total_length, m.part};
    const auto extent = r.world->extents();
    const auto accepted = r.water.accept_part(header, m.data, protocol::WorldExtent{extent[0], extent[1], extent[2]});
    if (!accepted.ok()) {
        disconnect_with_message("invalid water update");
        return;
    }
    const auto& done = r.water.completed();
    const protocol::WaterUpdateIdentity identity{m.update, m.from_revision, m.to_revision, m.total_length};
    // Covered means this very update was completed, or one with a later number was. Completed 7
    // against received 5 gives 2, so it is covered; the signed difference keeps that order when
    // the 32-bit number wraps. The same number with a different identity is not covered.
    const bool covered =
        done && (*done == identity || (done->update != m.update && static_cast<std::int32_t>(done->update - m.update) > 0));
    // Both reports are set before the snapshot is tried, because a successful application
    // overwrites them with finished ones.
    r.last_water_update = LastWaterUpdate{m.update, *accepted, covered};
    r.water_report = WaterReportDue{covered};
    r.last_received = r.clock_now;
    (void)apply_water_snapshot();
}

void ClientSession::handle_transfer_part(const protocol::WorldTransferPart& m) {
    auto& r = *r_;
    // The wire's flag names the world state.
    if (!r.world_load || r.world_load->phase != LoadPhase::Transfer || !r.world_load->receiving) return;
    auto& load = *r.world_load;
    const std::uint64_t chunks = chunk_count(load.offer.length);
    // The part bound protects both the flag index and the buffer offset used below.
    if (m.snapshot != load.offer.is_state || load.received >= chunks || m.part >= chunks) return;
    const std::uint64_t offset = std::uint64_t{m.part} * world_chunk_bytes;
    // Every chunk must be full except the last, which holds the remainder: a length of 2,500 takes
    // chunks of 1,024, 1,024 and 452 bytes.
    if (m.data.size() != std::min<std::uint64_t>(load.offer.length - offset, world_chunk_bytes)) return;
    // A repeated chunk shows that the server is still there, but it is no progress, so progress_at
    // stays and the received count is not raised.
    if (load.chunk_flags[m.part] != 0) {
        r.last_received = r.clock_now;
        return;
    }
    load.requests.acknowledge(m.part, r.clock_now);
    TOVEK_ASSERT(load.receiving.use_count() == 1, "unshared receiving buffer");
    std::copy(m.data.begin(), m.data.end(), load.receiving->begin() + static_cast<std::ptrdiff_t>(offset));
    load.chunk_flags[m.part] = 1;
    // Repeats returned above, so this counts distinct chunks and equals the total only when none
    // is absent. The contiguous count below covers just the unbroken start: flags 1, 1, 0, 1 give
    // 2, and part 2 arriving moves it to 4.
    ++load.received;
    load.progress_at = r.clock_now;
    while (load.contiguous < chunks && load.chunk_flags[load.contiguous] != 0) ++load.contiguous;
    r.last_received = r.clock_now;
    // Every chunk is in: verify the whole payload.
    if (load.received == chunks) {
        load.cache_read.reset();
        // Taking the buffer out leaves receiving null, so a later part fails the check at the top
        // and cannot write into bytes under verification.
        assets::SharedBytes whole = std::move(load.receiving);
        load.receiving.reset();
        if (load.receiving_charge) {
            whole = assets::attach_charge(std::move(whole), std::move(*load.receiving_charge));
            load.receiving_charge.reset();
        }
        load.verification.emplace(std::move(whole), load.offer.digest, *r.env.clock);
    }
}

// Writes one ordered change into the world and notes it for the history and for
// take_terrain_changes. Every path returns ok; a failure shows only as a disconnected session,
// which the caller must check.
core::Status<> ClientSession::apply_terrain_change(const std::array<std::uint64_t, 3>& cell, world::Voxel voxel,
                                                   bool collapsed) {
    auto& r = *r_;
    TOVEK_ASSERT(r.world.has_value(), "playing world");
    auto& w = *r.world;
    TOVEK_ASSERT(change_cell_inside(cell, w), "checked relative edit");
    const world::Cell3 at = w.absolute(world::TerrainCell{cell[0], cell[1], cell[2]});
    // Read before the write, since the history record needs the old voxel as well as the new.
    const auto previous = w.voxel_at(at);
    TOVEK_ASSERT(previous.has_value(), "checked edit");
    if (!w.set_voxel(at, voxel.key())) {
        disconnect_with_message("world change references an undefined material");
        return core::ok_unit;
    }
    if (r.catch_up) r.catch_up->progress_at = r.clock_now;
    // The capacity test also protects the trimming loop: at 0 its condition would hold even for an
    // empty history, and it would pop from nothing.
    if (r.state == SessionPhase::Playing && r.change_history_capacity > 0) {
        while (r.change_history.size() >= r.change_history_capacity) r.change_history.pop_front();
        try {
            r.change_history.push_back(
                ChangeRecord{at, previous->value, previous->material, voxel.value, voxel.material, collapsed});
        } catch (const std::bad_alloc&) {
            // The history is a convenience: a record that cannot be kept is skipped.
        }
    }
    r.last_received = r.clock_now;
    // 6, 7.
    auto inserted = r.cell_membership.insert(cell);
    if (!inserted.ok()) {
        disconnect_with_message(inserted.error().text());
        return core::ok_unit;
    }
    // The insertion reports whether the cell is new since the last take, so a cell changed several
    // times is queued once.
    if (*inserted) {
        try {
            // Stored as z, y, x; take_terrain_changes unpacks in that same order, so the two must
            // change together.
            r.pending_terrain_changes.push_back({cell[2], cell[1], cell[0]});
        } catch (const std::bad_alloc&) {
            // Unlike a history record, this entry cannot be skipped: take_terrain_changes would
            // never report a cell that was written.
            disconnect_with_message("cannot allocate pending terrain changes");
        }
    }
    return core::ok_unit;
}

core::Status<> ClientSession::apply_water_snapshot() {
    auto& r = *r_;
    if (!r.world) return core::ok_unit;
    // Taken before apply_ready so that elapsed covers the whole application; it goes unused when
    // no snapshot is ready.
    const auto started = r.env.clock->now_monotonic();
    auto result = r.water.apply_ready(*r.world, r.terrain_order);
    if (std::holds_alternative<protocol::water_apply::NotReady>(result)) return core::ok_unit;
    if (std::holds_alternative<protocol::water_apply::Invalid>(result)) {
        disconnect_with_message("invalid water snapshot");
        return core::ok_unit;
    }
    auto& applied = std::get<protocol::water_apply::Applied>(result);
    const auto elapsed = r.env.clock->now_monotonic() - started;
    for (const auto& [x, z] : applied.changed) {
        r.changed_water_columns.emplace(static_cast<std::int64_t>(x), static_cast<std::int64_t>(z));
    }
    // The cost is spread over every column the snapshot carries, as each
    // one is compared even when it is unchanged; a snapshot without columns
    // says nothing of the cost per column.
    const std::uint64_t columns = applied.columns;
    if (columns > 0) {
        const auto per_column = std::chrono::nanoseconds(
            static_cast<std::int64_t>(std::llround(static_cast<double>(elapsed.count()) / static_cast<double>(columns))));
        const double t = std::chrono::duration<double>(per_column).count();
        if (r.water_cost) {
            auto& c = *r.water_cost;
            // The deviation is updated first, against the old estimate. The estimate rises by half
            // the gap but falls by an eighth: from estimate 10 and deviation 0, a sample of 18
            // gives deviation 2 and estimate 14, while a sample of 2 gives deviation 2 and
            // estimate 9.
            c.deviation += (std::fabs(t - c.estimate) - c.deviation) * 0.25;
            c.estimate += (t - c.estimate) * (t > c.estimate ? 0.5 : 0.125);
        } else {
            r.water_cost = WaterCost{t, 0.0};
        }
    }
    // The length is turned into a count of 1,024-byte parts, rounded up: 2,500 bytes make 3.
    const std::uint64_t length = applied.identity.total_length;
    r.last_water_update = LastWaterUpdate{applied.identity.update,
                                          static_cast<std::uint32_t>(length / 1024 + (length % 1024 != 0 ? 1 : 0)), true};
    r.water_report = WaterReportDue{true};
    if (r.catch_up) r.catch_up->progress_at = r.clock_now;
    return core::ok_unit;
}

std::vector<world::Cell3> ClientSession::take_terrain_changes() {
    auto& r = *r_;
    std::vector<world::Cell3> out;
    // Membership and queue are emptied together. If old members stayed, a cell changed again after
    // this call would count as already queued and be lost.
    r.cell_membership.clear();
    // Changes are kept only while their world is installed, and only for
    // cells that were written into it.
    if (!r.world) {
        TOVEK_ASSERT(r.pending_terrain_changes.empty(), "pending world changes");
        return out;
    }
    out.reserve(r.pending_terrain_changes.size());
    for (const auto& [z, y, x] : r.pending_terrain_changes) {
        TOVEK_ASSERT(r.world->terrain.contains(world::TerrainCell{x, y, z}), "admitted cell");
        out.push_back(r.world->absolute(world::TerrainCell{x, y, z}));
    }
    r.pending_terrain_changes.clear();
    return out;
}

std::set<std::pair<std::int64_t, std::int64_t>> ClientSession::take_water_columns() {
    // The exchange leaves an empty set behind, so each changed column is handed out once per take,
    // however many snapshots touched it.
    return std::exchange(r_->changed_water_columns, {});
}

void ClientSession::set_change_history_capacity(std::uint64_t capacity) {
    // Raising the limit keeps the present records; apply_terrain_change trims to the new value
    // before it adds one.
    r_->change_history_capacity = capacity;
    // A smaller limit drops the oldest records at once (0 empties it).
    auto& history = r_->change_history;
    while (history.size() > capacity) history.pop_front();
}

}  // namespace tovek::net
