/*
 * Compacts pending terrain pages one at a time within a frame's time budget, learning the cost of
 * a step as it goes. The learned cost becomes a page count, and the clock is checked again before
 * each page after the first. Cursor, estimate and carry live in the pass, so the next call
 * continues from where this one stopped.
 */
#include "net/material_accounting.hpp"

#include <cmath>

#include "world/terrain_layout.hpp"

namespace tovek::net {
namespace {

std::uint64_t pending_pages(const world::Terrain& terrain) noexcept {
    const world::TerrainNode& root = terrain.root();
    if (const world::TerrainInterior* in = root.as_interior()) return in->pages_needing_compaction;
    if (const world::TerrainPage* page = root.as_page()) return page->needs_compaction() ? 1 : 0;
    return 0;
}

sim::Duration as_duration(std::chrono::nanoseconds d) noexcept {
    // A negative count becomes zero, since the unsigned cast would turn it into a huge duration.
    return sim::Duration::from_nanos(d.count() > 0 ? static_cast<core::u128>(d.count()) : 0);
}

void fold_in(MaterialAccountingPass& pass, double d) noexcept {
    if (pass.has_estimate) {
        // Deviation is measured before the estimate moves. From 4 ms with no deviation, an 8 ms
        // step gives a deviation of 1 ms and an estimate of 6 ms, so the next call plans 7 ms per
        // page.
        pass.deviation += (std::fabs(d - pass.estimate) - pass.deviation) * 0.25;
        pass.estimate += (d - pass.estimate) * (d > pass.estimate ? 0.5 : 0.125);
    } else {
        pass.estimate = d;
    }
    pass.has_estimate = true;
}

// The next pending page after the cursor in tree order, wrapping to the
// first; a cursor from another world or off the page grid starts over.
std::optional<world::PageSlot> next_page(const world::Terrain& terrain, const std::optional<world::TerrainCell>& cursor) {
    if (cursor && terrain.contains(*cursor) && world::layout::page_aligned(*cursor)) {
        if (auto after = terrain.next_page_after(cursor, true)) return after;
    }
    return terrain.next_page_after(std::nullopt, true);
}

}  // namespace

std::uint64_t account_world_materials(MaterialAccountingPass& pass, world::World& world,
                                      std::chrono::nanoseconds offered, os::MonotonicTime start,
                                      const os::Clock& clock, world::LoadingLedger& ledger, std::uint64_t allowance) {
    world::Terrain& terrain = world.terrain;
    const std::uint64_t cap = pending_pages(terrain);
    // A learned cost is at least 1 ns, which keeps it distinct from the zero used before anything
    // is learned.
    const std::chrono::nanoseconds step_cost =
        pass.has_estimate
            ? std::max(std::chrono::nanoseconds{1},
                       std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(pass.estimate + pass.deviation)))
            : std::chrono::nanoseconds{0};
    const std::uint64_t n = sim::units_within_budget(pass.carry, as_duration(step_cost), as_duration(offered), cap);
    if (n == 0) return 0;

    std::optional<world::LoadingReservation> reservation;
    const auto seconds_since = [&](os::MonotonicTime t) {
        return std::chrono::duration<double>(clock.now_monotonic() - t).count();
    };
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i > 0 && clock.now_monotonic() - start + step_cost > offered) return i;
        const os::MonotonicTime step_start = clock.now_monotonic();
        const auto page = next_page(terrain, pass.cursor);
        if (!page) {
            pass.cursor.reset();
            return i;
        }
        const auto bytes = terrain.compaction_bytes(page->origin);
        if (!bytes) return i;
        if (!reservation) {
            if (!ledger.refresh().ok()) {
                fold_in(pass, seconds_since(step_start));
                return i;
            }
            // One reservation serves the whole call; it is grown to a single page's size, not to a
            // running total.
            reservation.emplace(ledger, allowance);
        }
        if (!reservation->grow_to(*bytes).ok()) {
            fold_in(pass, seconds_since(step_start));
            return i;
        }
        terrain.compact_page_at(page->origin);
        // The cursor moves only after a compaction, so a refused reservation leaves the next call
        // to search from the same place.
        pass.cursor = page->origin;
        fold_in(pass, seconds_since(step_start));
    }
    return n;
}

}  // namespace tovek::net
