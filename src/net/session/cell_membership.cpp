/*
 * Keeps the set as paged bitmaps: a cell becomes a page key, a word and a bit, and the directory
 * maps the page to a slot index. Inserting tries the cached page, then the directory, and only
 * then takes a free slot or grows the vector. Cache, directory and free list hold indices, not
 * pointers, so they stay valid when the vector reallocates.
 */
#include "net/session/cell_membership.hpp"

#include <new>

#include "core/assert.hpp"

namespace tovek::net {

CellMembership::Place CellMembership::place_of(const Cell& cell) noexcept {
    const auto [x, y, z] = cell;
    Place p;
    p.page = Key{z / 16, y / 32, x / 16};
    // A word covers four rows of 16 cells: cell (35, 70, 21) falls in page z 1, y 2, x 2, word (5
    // * 32 + 6) / 4 = 41, bit 3 + 16 * 2 = 35.
    p.word = static_cast<std::size_t>(((z % 16) * 32 + (y % 32)) / 4);
    p.bit = static_cast<unsigned>((x % 16) + 16 * (y % 4));
    return p;
}

bool CellMembership::contains(const Cell& cell) const noexcept {
    const auto p = place_of(cell);
    const auto it = directory_.find(p.page);
    if (it == directory_.end()) return false;
    return (slots_[it->second].words[p.word] >> p.bit & 1) != 0;
}

core::Result<bool> CellMembership::insert(const Cell& cell) {
    const auto p = place_of(cell);
    std::size_t slot = 0;
    if (cached_ && cached_->first == p.page) {
        slot = cached_->second;
    } else if (const auto it = directory_.find(p.page); it != directory_.end()) {
        slot = it->second;
        TOVEK_ASSERT(slots_[slot].count != 0,
                     "internal error: entered unreachable code: cell directory points to an empty slot");
    } else {
        try {
            if (!free_.empty()) {
                slot = free_.back();
                TOVEK_ASSERT(slots_[slot].count == 0,
                             "internal error: entered unreachable code: cell free list points to an occupied slot");
            } else {
                try {
                    slots_.emplace_back();
                } catch (const std::bad_alloc&) {
                    return core::fail(core::Error(core::ErrorKind::OutOfMemory, "cannot allocate cell membership slots"));
                }
                slot = slots_.size() - 1;
            }
            directory_.emplace(p.page, slot);
            // Popped only once the directory entry exists, so a throwing emplace leaves the slot
            // on the free list.
            if (!free_.empty() && free_.back() == slot) free_.pop_back();
        } catch (const std::bad_alloc&) {
            return core::fail(core::Error(core::ErrorKind::OutOfMemory, "cannot allocate cell membership directory"));
        }
        slots_[slot].words.fill(0);
    }
    cached_ = std::pair{p.page, slot};
    auto& s = slots_[slot];
    const std::uint64_t mask = std::uint64_t{1} << p.bit;
    if ((s.words[p.word] & mask) != 0) return false;
    s.words[p.word] |= mask;
    ++s.count;
    return true;
}

void CellMembership::clear() noexcept {
    for (const auto& [key, slot] : directory_) {
        slots_[slot].count = 0;
        slots_[slot].words.fill(0);
        try {
            free_.push_back(slot);
        } catch (const std::bad_alloc&) {
            // The slot is simply not reused.
        }
    }
    directory_.clear();
    // A cache entry kept here would let the next insert write to a slot already on the free list.
    cached_.reset();
}

}  // namespace tovek::net
