/*
 * Decides for each received terrain change whether to write it now, hold it, drop it or end the
 * connection. Two orders are tracked together: the delivery sequence across all changes, and the
 * chain of revisions within each page. A change may be applied ahead of its turn in the sequence
 * as long as its own page is ready for it. The caller installs a snapshot, passes changes to
 * order_terrain_change, writes those it gets back, calls commit for each, and then asks next_ready
 * whether the same page can go on.
 */
#include "protocol/terrain_order.hpp"

#include <algorithm>

#include "core/assert.hpp"

namespace tovek::protocol {

// Cells are x, y, z but keys are x, z, y, hence the swapped indexes. Cell {35, 70, 5} gives x 2, z
// 0, y 2, and page_origin turns that back into {32, 64, 0}.
PageKey page_of(const std::array<std::uint64_t, 3>& cell) noexcept {
    return PageKey{cell[0] / PAGE_WIDTH, cell[2] / PAGE_WIDTH, cell[1] / PAGE_HEIGHT};
}

std::array<std::uint64_t, 3> page_origin(const PageKey& page) noexcept {
    return {page.x * PAGE_WIDTH, page.y * PAGE_HEIGHT, page.z * PAGE_WIDTH};
}

// Capacity 0 rounds to no groups and is lifted to one, giving 256; 16 gives 256 and 17 gives 512.
std::uint64_t reorder_window(std::uint16_t capacity) noexcept {
    const std::uint64_t groups = (std::uint64_t{capacity} + 15) / 16;
    return 256 * std::max<std::uint64_t>(1, groups);
}

void TerrainOrder::install(std::uint64_t base_revision, const CellBox& interest) {
    pages_.clear();
    pending_.clear();
    waiting_.clear();
    interest_ = interest;
    base_revision_ = base_revision;
    delivered_sequence_ = 0;
    delivered_revision_ = base_revision;
}

// Pages get an entry only on their first commit; until then they stand at the snapshot's revision.
std::uint64_t TerrainOrder::current_of(const PageKey& page) const noexcept {
    const auto it = pages_.find(page);
    return it == pages_.end() ? base_revision_ : it->second;
}

std::uint64_t TerrainOrder::page_revision(const PageKey& page) const noexcept {
    if (interest_ && !interest_->contains(page_origin(page))) return 0;
    return current_of(page);
}

// A page last changed before the snapshot may name an older previous revision, which the snapshot
// already includes. With base 40, a previous of 12 counts as 40 and one of 45 stays 45.
std::uint64_t TerrainOrder::effective_base(const Change& change) const noexcept {
    return std::max(change.previous, base_revision_);
}

TerrainVerdict TerrainOrder::order_terrain_change(const Change& c, std::uint64_t window) {
    using namespace terrain_verdict;
    const PageKey page = page_of(c.target);
    if (interest_ && !interest_->contains(page_origin(page))) {
        return Refuse{"terrain change outside installed interest"};
    }
    if (!change_rules_hold(c)) return Refuse{"invalid terrain change"};
    // The first test must come first: it keeps the unsigned subtraction from wrapping for
    // sequences already delivered.
    if (c.sequence <= delivered_sequence_ || c.sequence - delivered_sequence_ > window) return Ignore{};

    if (const auto same = pending_.find(c.sequence); same != pending_.end()) {
        if (same->second.change == c) return Ignore{};
        return Refuse{"conflicting terrain change"};
    }

    constexpr std::string_view order_conflict = "conflicting terrain delivery order";
    // Revisions must rise with the sequence, so the change has to fit between its neighbours. With
    // sequence 5 at revision 50 and 8 at 80 pending, sequence 6 needs a revision from 51 to 79.
    // Entries already applied out of turn count as neighbours too.
    if (c.revision <= delivered_revision_) return Refuse{order_conflict};
    const auto after = pending_.upper_bound(c.sequence);
    if (after != pending_.begin()) {
        const auto before = std::prev(after);
        if (before->second.change.revision >= c.revision) return Refuse{order_conflict};
    }
    if (after != pending_.end() && after->second.change.revision <= c.revision) return Refuse{order_conflict};

    const std::uint64_t current = current_of(page);
    const std::uint64_t base = effective_base(c);
    // Refuses a change whose starting state the page has already left, one that does not advance
    // the page, and a second change waiting on the same page revision.
    if (base < current || c.revision <= current || waiting_.contains({page, base})) {
        return Refuse{"conflicting terrain change order"};
    }
    // The next change in delivery order applied at once is never held; any
    // other is kept until the changes before it arrive.
    if (base == current && c.sequence == delivered_sequence_ + 1) return Apply{c};
    // Tested before the out-of-turn Apply below because commit keeps an entry for that change as
    // well. At 192 bytes each, 349525 entries fit and the next is refused.
    if (queued_bytes() + QUEUED_TERRAIN_CHANGE_BYTES > DEFAULT_TERRAIN_QUEUE_BYTES) return Refuse{TERRAIN_QUEUE_FULL_TEXT};
    if (base == current) return Apply{c};
    waiting_.emplace(std::pair{page, base}, c.sequence);
    pending_.emplace(c.sequence, Pending{c, false});
    return Ignore{};
}

// Only looks the change up. It stays queued until commit, so asking again before committing
// returns the same change.
std::optional<Change> TerrainOrder::next_ready(const PageKey& page) const {
    if (waiting_.empty()) return std::nullopt;
    const auto it = waiting_.find({page, page_revision(page)});
    if (it == waiting_.end()) return std::nullopt;
    const auto entry = pending_.find(it->second);
    TOVEK_ASSERT(entry != pending_.end() && !entry->second.applied, "waiting terrain change is queued");
    return entry->second.change;
}

void TerrainOrder::commit(const Change& c) {
    const PageKey page = page_of(c.target);
    auto [slot, inserted] = pages_.try_emplace(page, base_revision_);
    const std::uint64_t base = effective_base(c);
    TOVEK_ASSERT(slot->second == base && c.revision > base, "committed terrain change continues its page");
    slot->second = c.revision;
    // The key uses the revision the page had before this commit. For a change that never waited
    // there is nothing to erase.
    waiting_.erase({page, base});

    if (delivered_sequence_ != UINT64_MAX && c.sequence == delivered_sequence_ + 1) {
        pending_.erase(c.sequence);
        delivered_sequence_ = c.sequence;
        delivered_revision_ = c.revision;
    } else {
        // A change that had been waiting keeps its existing entry; one applied on arrival gets a
        // new one. Either way it stays, marked applied, until the sequence catches up.
        auto [entry, fresh] = pending_.try_emplace(c.sequence, Pending{c, false});
        TOVEK_ASSERT(!entry->second.applied, "terrain change committed once");
        entry->second.applied = true;
    }
    // Moves the delivered position over changes applied early. With 1 delivered and 3 and 4
    // applied, committing 2 advances it to 4. The UINT64_MAX test keeps the + 1 from wrapping to
    // 0.
    while (!pending_.empty() && delivered_sequence_ != UINT64_MAX) {
        const auto first = pending_.begin();
        if (!first->second.applied || first->first != delivered_sequence_ + 1) break;
        delivered_sequence_ = first->first;
        delivered_revision_ = first->second.change.revision;
        pending_.erase(first);
    }
}

}  // namespace tovek::protocol
