// The load job's units of work: two distribution passes over the records
// (count, then fill a buffer per page), then per page: start it, lay out
// placeholders, scatter the buffered regions to their columns, and order
// each column. No unit touches more than 256 column entries or makes more
// than 256 sort transitions, so the caller can bound the work per frame.

#include <algorithm>
#include <new>
#include <stdexcept>

#include "world/water_load.hpp"

namespace tovek::world {
namespace {

using core::u128;

// Column entries or sort transitions per unit.
constexpr std::uint64_t kUnitEntries = 256;

// The columns of a record that lie in one page: [x0, x1) x [z0, z1).
struct WaterPiece {
    std::uint64_t x0, x1, z0, z1;
    std::uint64_t area() const noexcept { return (x1 - x0) * (z1 - z0); }
};

// Works in 128 bits because the far edge of the last page can be 2^64. A record over x 10 to 40
// gives page 1 the part [16, 32). The page must be one the record reaches; for another, the
// unsigned subtractions in area could wrap.
WaterPiece clip(const WaterRegion& r, const WaterLoad::PageKey& page) noexcept {
    const u128 px = u128{page.first} * kWaterPageSide;
    const u128 pz = u128{page.second} * kWaterPageSide;
    return WaterPiece{
        std::max<std::uint64_t>(r.x0, static_cast<std::uint64_t>(px)),
        static_cast<std::uint64_t>(std::min<u128>(r.x1, px + kWaterPageSide)),
        std::max<std::uint64_t>(r.z0, static_cast<std::uint64_t>(pz)),
        static_cast<std::uint64_t>(std::min<u128>(r.z1, pz + kWaterPageSide)),
    };
}

// The page of a record after `page`, x first, then the next row; none after
// its last page.
std::optional<WaterLoad::PageKey> next_page(const WaterRegion& r, const WaterLoad::PageKey& page) noexcept {
    // A record over x 10 to 40 and z 0 to 20 visits (0, 0), (1, 0), (2, 0), then (0, 1), (1, 1),
    // (2, 1): each new row goes back to the record's own first page in x.
    if ((u128{page.first} + 1) * kWaterPageSide < r.x1) return WaterLoad::PageKey{page.first + 1, page.second};
    if ((u128{page.second} + 1) * kWaterPageSide < r.z1) {
        return WaterLoad::PageKey{r.x0 / kWaterPageSide, page.second + 1};
    }
    return std::nullopt;
}

template <class F>
bool try_allocate(F&& allocate) noexcept {
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace

// Grows the reservation first and counts the bytes only once that succeeded, so a refused charge
// leaves charged_ as it was. A sum that does not fit 64 bits is refused too. Without a reservation
// the bytes are still counted.
bool WaterLoad::pay(LoadingReservation* charge, std::uint64_t bytes) noexcept {
    if (charge != nullptr && bytes != 0) {
        const auto target = core::checked_add(charge->reserved(), bytes);
        if (!target || !charge->grow_to(*target).ok()) return false;
    }
    charged_ = core::saturating_add(charged_, bytes);
    return true;
}

core::Result<bool, WaterLoadError> WaterLoad::step(std::uint64_t steps, LoadingReservation* charge) {
    if (state_ == State::Retiring) return core::fail(WaterLoadError::Invalid);
    for (std::uint64_t i = 0; i < steps && state_ != State::Done; ++i) {
        auto status = unit(charge);
        // A failed unit is not rolled back: Counting may already have raised some counts of the
        // piece, and running it again would raise them twice.
        if (!status) return core::fail(status.error());
    }
    return state_ == State::Done;
}

core::Status<WaterLoadError> WaterLoad::unit(LoadingReservation* charge) {
    switch (state_) {
        case State::Counting:
        case State::Filling:
            return distribute_unit(charge);
        case State::Building:
            return build_unit(charge);
        case State::Done:
            return core::ok_unit;
        case State::Retiring:
            break;
    }
    return core::fail(WaterLoadError::Invalid);
}

// Both passes walk the records from the first one in the same order; the second relies on the
// totals gathered by the first.
void WaterLoad::end_pass() noexcept {
    state_ = state_ == State::Counting ? State::Filling : State::Building;
    cursor_ = 0;
    resume_ = false;
}

core::Status<WaterLoadError> WaterLoad::distribute_unit(LoadingReservation* charge) {
    // Only a load without records gets here, since a pass otherwise ends in the unit that takes
    // its last piece. Such a load is Done after three units.
    if (cursor_ >= input_.size()) {
        end_pass();
        return core::ok_unit;
    }
    std::optional<PageKey> unit_page;
    std::uint64_t unit_area = 0;
    while (cursor_ < input_.size()) {
        const WaterRegion& record = input_[cursor_];
        const PageKey page = resume_ ? resume_page_
                                     : PageKey{record.x0 / kWaterPageSide, record.z0 / kWaterPageSide};
        const WaterPiece piece = clip(record, page);
        // The first piece is taken whatever its size, which is at most 16 x 16 = 256. Of three
        // pieces of 100 in one page the third would make 300, so it is left for the next unit,
        // which picks it up from cursor_ and resume_page_.
        if (unit_page && (page != *unit_page || unit_area + piece.area() > kUnitEntries)) break;
        unit_page = page;
        auto status = add_piece(record, page, charge);
        if (!status) return status;
        unit_area += piece.area();
        // Each of the two passes credits every entry once; laying out and scattering add one each
        // and sorting three, which makes the 7 per entry of a finished load.
        work_done_ += piece.area();
        if (const auto next = next_page(record, page)) {
            resume_ = true;
            resume_page_ = *next;
        } else {
            resume_ = false;
            ++cursor_;
        }
    }
    if (cursor_ >= input_.size()) end_pass();
    return core::ok_unit;
}

core::Status<WaterLoadError> WaterLoad::add_piece(const WaterRegion& record, const PageKey& page,
                                                  LoadingReservation* charge) {
    // Filling finds every page, since Counting walked the same pieces and made them, so the fixed
    // share is paid once per page.
    auto found = pages_.find(page);
    if (found == pages_.end()) {
        // A page's fixed share: the page, its counts, its write cursors and
        // the interior nodes above it.
        const std::uint64_t bytes = kWaterLoadPageBytes + kWaterInteriorBytes * tree_.levels;
        if (!pay(charge, bytes)) return core::fail(WaterLoadError::OutOfMemory);
        found = pages_.emplace(page, WaterPageBuffer{}).first;
    }
    WaterPageBuffer& buffer = found->second;
    const WaterPiece piece = clip(record, page);
    if (state_ == State::Counting) {
        for (std::uint64_t z = piece.z0; z < piece.z1; ++z) {
            for (std::uint64_t x = piece.x0; x < piece.x1; ++x) {
                std::uint64_t& count = buffer.counts[WaterPage::column_index(x, z)];
                // A column cannot hold more regions than it has cells.
                if (count >= extents_.height) return core::fail(WaterLoadError::Invalid);
                ++count;
                ++buffer.total;
            }
        }
        return core::ok_unit;
    }
    if (!buffer.reserved) {
        // Exactly the counted total is reserved, so the push_back calls below never reallocate or
        // use more than was charged.
        if (!pay(charge, kWaterEntryBytes * buffer.total)) return core::fail(WaterLoadError::OutOfMemory);
        if (!try_allocate([&] { buffer.regions.reserve(buffer.total); })) {
            return core::fail(WaterLoadError::OutOfMemory);
        }
        buffer.reserved = true;
    }
    for (std::uint64_t z = piece.z0; z < piece.z1; ++z) {
        for (std::uint64_t x = piece.x0; x < piece.x1; ++x) {
            WaterRegion column = record;
            column.x0 = x;
            column.z0 = z;
            column.x1 = x + 1;
            column.z1 = z + 1;
            buffer.regions.push_back(column);
        }
    }
    return core::ok_unit;
}

core::Status<WaterLoadError> WaterLoad::build_unit(LoadingReservation* charge) {
    if (!build_) return start_page(charge);
    PageBuild& b = *build_;
    std::vector<WaterRegion>& list = b.page.regions;
    if (list.size() < b.total) {
        const std::uint64_t target = std::min<std::uint64_t>(b.total, list.size() + kUnitEntries);
        work_done_ += target - list.size();
        // The list was reserved for the full total, so growing it moves nothing; 700 entries take
        // units of 256, 256 and 188. Scattering overwrites every placeholder, so their content
        // does not matter.
        list.resize(target, b.buffer.front());
        return core::ok_unit;
    }
    if (b.scatter < b.total) {
        const std::uint64_t end = std::min<std::uint64_t>(b.total, b.scatter + kUnitEntries);
        work_done_ += end - b.scatter;
        for (; b.scatter < end; ++b.scatter) {
            const WaterRegion& r = b.buffer[b.scatter];
            // Each write cursor runs from its column's first slot to its column_ends, keeping
            // arrival order inside the column.
            list[b.write[WaterPage::column_index(r.x0, r.z0)]++] = r;
        }
        if (b.scatter == b.total) b.buffer = {};
        return core::ok_unit;
    }
    return sort_unit();
}

core::Status<WaterLoadError> WaterLoad::start_page(LoadingReservation* charge) {
    if (pages_.empty()) {
        state_ = State::Done;
        return core::ok_unit;
    }
    auto first = pages_.begin();
    const std::uint64_t total = first->second.total;
    // Charged before the list exists; the page keeps its charge if the
    // allocation then fails, like any abandoned load until it is retired.
    if (!pay(charge, kWaterEntryBytes * total)) return core::fail(WaterLoadError::OutOfMemory);
    PageBuild b;
    if (!try_allocate([&] { b.page.regions.reserve(total); })) return core::fail(WaterLoadError::OutOfMemory);
    b.key = first->first;
    // Taken only after the reserve succeeded; on failure the list is still in pages_ for disposal
    // to free.
    b.buffer = std::move(first->second.regions);
    b.total = total;
    b.page.identity = next_water_page_identity();
    std::uint64_t running = 0;
    for (std::uint32_t c = 0; c < kWaterPageColumns; ++c) {
        // Running sums of the counts: 2, 0 and 3 give write starts 0, 2 and 2 and column_ends 2, 2
        // and 5, so an empty column ends where the one before it does.
        b.write[c] = running;
        running += first->second.counts[c];
        b.page.column_ends[c] = running;
    }
    pages_.erase(first);
    build_ = std::move(b);
    return core::ok_unit;
}

core::Status<WaterLoadError> WaterLoad::sort_unit() {
    PageBuild& b = *build_;
    // An empty column costs one transition and a single region two, so a page with one region in
    // every column takes 512 transitions, or two units.
    for (std::uint64_t t = 0; t < kUnitEntries && b.column < kWaterPageColumns; ++t) {
        const std::uint64_t start = b.column == 0 ? 0 : b.page.column_ends[b.column - 1];
        const std::uint64_t n = b.page.column_ends[b.column] - start;
        const std::span<WaterRegion> column = std::span<WaterRegion>(b.page.regions).subspan(start, n);
        switch (water_column_sort_step(column, b.sort, work_done_)) {
            case WaterSortStep::More:
                break;
            case WaterSortStep::Finished:
                ++b.column;
                b.sort = WaterColumnSort{};
                break;
            case WaterSortStep::Invalid:
                return core::fail(WaterLoadError::Invalid);
        }
    }
    if (b.column == kWaterPageColumns) {
        tree_.store_page(b.key.first * kWaterPageSide, b.key.second * kWaterPageSide, std::move(b.page));
        // With no page under construction, the next unit starts the following page or, if none is
        // left, ends the job.
        build_.reset();
    }
    return core::ok_unit;
}

}  // namespace tovek::world
