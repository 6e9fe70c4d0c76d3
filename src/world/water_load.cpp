// Checking water records as they arrive, installing a finished load, and the
// memory figures that loaders reserve before they start.

#include "world/water_load.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace tovek::world {
namespace {

using core::u128;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Grows the reservation by `bytes`; true without a reservation.
bool charge_reservation(LoadingReservation* reservation, std::uint64_t bytes) noexcept {
    // grow_to expects the new total rather than the increase, hence the checked sum with what is
    // already reserved.
    if (reservation == nullptr || bytes == 0) return true;
    const auto target = core::checked_add(reservation->reserved(), bytes);
    return target && reservation->grow_to(*target).ok();
}

// Rounds up without adding to the extent first, which could wrap near the 64-bit maximum. An
// extent of 20 gives 1 + 1 = 2 pages.
std::uint64_t ceil_pages(std::uint64_t extent) noexcept {
    return extent / kWaterPageSide + (extent % kWaterPageSide != 0 ? 1 : 0);
}

}  // namespace

// Both expected counts are fixed here: accept() refuses anything beyond them and finish() anything
// short of them. With zero records nothing is charged or allocated, and finish() succeeds at once.
core::Result<WaterBuilder, WaterLoadError> WaterBuilder::create(const WaterExtents& extents,
                                                                std::uint64_t expected_records,
                                                                std::uint64_t expected_entries,
                                                                LoadingReservation* charge) {
    const auto invalid = core::fail(WaterLoadError::Invalid);
    if (extents.x == 0 || extents.height == 0 || extents.z == 0) return invalid;
    if (expected_records > expected_entries) return invalid;
    // The world's cell count; when it does not fit 128 bits no count can
    // exceed it.
    const auto area = core::checked_mul(u128{extents.x}, u128{extents.z});
    // The area is used unchecked because the product of two 64-bit values always fits 128 bits;
    // only the height can overflow it.
    const auto cells = core::checked_mul(*area, u128{extents.height});
    if (cells && *cells < expected_entries) return invalid;
    // A record covers at least one column and so adds at least one entry: either both counts are
    // zero or neither is.
    if ((expected_records == 0) != (expected_entries == 0)) return invalid;
    const auto work = core::checked_mul(expected_entries, std::uint64_t{7});
    if (!work || *work == kMax64) return invalid;

    WaterBuilder builder;
    builder.extents_ = extents;
    builder.expected_records_ = expected_records;
    builder.expected_entries_ = expected_entries;
    if (expected_records > 0) {
        // Charged before the allocation, so a refused reservation allocates nothing.
        const auto bytes = core::checked_mul(expected_records, kWaterEntryBytes);
        if (!bytes || !charge_reservation(charge, *bytes)) return core::fail(WaterLoadError::OutOfMemory);
        try {
            builder.records_.reserve(expected_records);
        } catch (const std::bad_alloc&) {
            return core::fail(WaterLoadError::OutOfMemory);
        } catch (const std::length_error&) {
            return core::fail(WaterLoadError::OutOfMemory);
        }
    }
    return builder;
}

// Failure is permanent: once failed_ is set, every later accept() and finish() reports Invalid.
core::Status<WaterLoadError> WaterBuilder::refuse() noexcept {
    failed_ = true;
    return core::fail(WaterLoadError::Invalid);
}

// Takes the builder apart in small steps: each call drops one index key, or the whole record list
// once both indexes are empty. Returns true when nothing is left, so callers repeat it until then.
// The builder is unusable from the first call on.
bool WaterBuilder::release_step() noexcept {
    failed_ = true;
    if (!level_index_.empty()) {
        level_index_.erase(level_index_.begin());
        return false;
    }
    if (!flow_index_.empty()) {
        flow_index_.erase(flow_index_.begin());
        return false;
    }
    if (records_.capacity() != 0) {
        // Swapping with a fresh vector gives the memory back, which clear() would not do; the
        // capacity test above relies on it.
        std::vector<WaterRegion>().swap(records_);
        return false;
    }
    return true;
}

core::Status<WaterLoadError> WaterBuilder::accept(const WaterRegion& r, LoadingReservation* charge) {
    if (failed_) return refuse();
    if (records_.size() >= expected_records_) return refuse();
    if (r.x0 >= r.x1 || r.x1 > extents_.x) return refuse();
    if (r.z0 >= r.z1 || r.z1 > extents_.z) return refuse();
    // Bottom counts cells and top counts steps of 1/256 cell, so a bottom of 2 needs a top above
    // 512. The 128-bit product cannot wrap for a huge bottom.
    if (u128{r.bottom} * kWaterLevelSteps >= r.top) return refuse();
    if (r.top > u128{extents_.height} * kWaterLevelSteps) return refuse();
    if (r.style.opacity == 0) return refuse();
    // The range checks above ensure that neither difference wraps or is zero.
    const auto area = core::checked_mul(r.x1 - r.x0, r.z1 - r.z0);
    if (!area) return refuse();
    const auto entries = core::checked_add(entries_so_far_, *area);
    if (!entries || *entries > expected_entries_) return refuse();

    // Each new key of either index is charged as the world will hold it.
    const bool indexed = r.style.opacity == 255;
    const std::uint32_t flow = water_flow_key(r);
    const std::size_t level_keys = level_index_.size() + (indexed && !level_index_.contains(r.top) ? 1 : 0);
    const std::size_t flow_keys = flow_index_.size() + (flow_index_.contains(flow) ? 0 : 1);
    // Only growth of the larger index is charged, so one key's bytes cover an entry in each. With
    // 3 levels and 5 flows, a new level costs nothing, while a new flow raises the maximum to 6
    // and costs one key.
    const std::size_t grown = std::max(level_keys, flow_keys) - std::max(level_index_.size(), flow_index_.size());
    if (!charge_reservation(charge, kWaterIndexKeyBytes * grown)) {
        failed_ = true;
        return core::fail(WaterLoadError::OutOfMemory);
    }

    // Totals change only after every check and the charge have passed, so a refused record leaves
    // no trace in them.
    entries_so_far_ = *entries;
    if (indexed) level_index_[r.top] += *area;
    flow_index_[flow] += *area;
    // Stays within the capacity reserved in create(), since the record count was checked above.
    records_.push_back(r);
    return core::ok_unit;
}

core::Result<WaterLoad, WaterLoadError> WaterBuilder::finish() {
    const bool complete =
        !failed_ && records_.size() == expected_records_ && entries_so_far_ == expected_entries_;
    // Set on success as well, so a builder yields at most one load.
    failed_ = true;
    if (!complete) {
        records_ = {};
        level_index_.clear();
        flow_index_.clear();
        return core::fail(WaterLoadError::Invalid);
    }
    WaterLoad job;
    job.tree_ = WaterColumns::known_dry(extents_.x, extents_.z);
    job.input_ = std::move(records_);
    job.extents_ = extents_;
    job.expected_entries_ = expected_entries_;
    job.level_index_ = std::move(level_index_);
    job.flow_index_ = std::move(flow_index_);
    records_ = {};
    level_index_.clear();
    flow_index_.clear();
    return job;
}

// Takes the job by value: a refusal leaves the world unchanged, but the job is gone either way.
bool WaterLoad::install(WaterLoad job, World& world) {
    if (!job.installable_ || job.state_ != State::Done) return false;
    const TerrainCell& e = world.extents();
    if (e[0] != job.extents_.x || e[1] != job.extents_.height || e[2] != job.extents_.z) return false;
    world.water = std::move(job.tree_);
    world.region_count = job.expected_entries_;
    // A new index object replaces the old one, so holders of the old pointer keep the index they
    // had.
    world.level_index = std::make_shared<World::LevelIndex>(std::move(job.level_index_));
    world.flow_index = std::make_shared<World::FlowIndex>(std::move(job.flow_index_));
    // Runs last so that it sees the new tree, count and indexes.
    world.refresh_water_summary();
    return true;
}

// Adds up three parts: twice the bytes of all entries, a page plus one interior node per level for
// each page, and the index keys. Returns none for impossible counts or when a sum or product
// overflows.
std::optional<std::uint64_t> water_load_bytes(const WaterExtents& extents, std::uint64_t keys,
                                              std::uint64_t entries, std::uint64_t pages) noexcept {
    if (extents.x == 0 || extents.height == 0 || extents.z == 0) return std::nullopt;
    if (keys > entries) return std::nullopt;
    const auto area = core::checked_mul(u128{extents.x}, u128{extents.z});
    const auto cells = core::checked_mul(*area, u128{extents.height});
    if (cells && entries > *cells) return std::nullopt;
    const u128 world_pages = u128{ceil_pages(extents.x)} * ceil_pages(extents.z);
    if (pages > world_pages) return std::nullopt;
    // A page has 256 columns, so at height 64 it has room for 64 * 256 = 16,384 entries.
    const auto page_room = core::checked_mul(u128{extents.height} * kWaterPageColumns, u128{pages});
    if (page_room && entries > *page_room) return std::nullopt;
    if (keys >= (std::uint64_t{1} << 55)) return std::nullopt;

    const std::uint64_t levels = water_levels(extents.x, extents.z);
    // Charges each page a full path of its own, although pages share interior nodes. A 256 x 256
    // footprint has 16 pages per side and 2 levels, so 2 nodes per page.
    const auto per_page = core::checked_add(kWaterLoadPageBytes, kWaterInteriorBytes * levels);
    if (!per_page) return std::nullopt;
    const auto entry_bytes = core::checked_mul(entries, 2 * kWaterEntryBytes);
    const auto page_bytes = core::checked_mul(*per_page, pages);
    const auto key_bytes = core::checked_mul(keys, kWaterIndexKeyBytes);
    if (!entry_bytes || !page_bytes || !key_bytes) return std::nullopt;
    const auto sum = core::checked_add(*entry_bytes, *page_bytes);
    if (!sum) return std::nullopt;
    return core::checked_add(*sum, *key_bytes);
}

std::optional<std::uint64_t> water_admission_bytes(const WaterExtents& extents, std::uint64_t keys,
                                                   std::uint64_t entries, std::uint64_t pages) noexcept {
    const u128 world_pages = u128{ceil_pages(extents.x)} * ceil_pages(extents.z);
    // Too high a page count is cut to what the footprint holds: 10 pages for 20 x 20 columns
    // become 2 * 2 = 4. The cast fits because the value is below pages.
    if (pages > world_pages) pages = static_cast<std::uint64_t>(world_pages);
    // Tested after the cut, so 10 requested pages with 4 entries pass in that example, while 3
    // entries are refused.
    if (keys > pages || pages > entries) return std::nullopt;
    return water_load_bytes(extents, keys, entries, pages);
}

}  // namespace tovek::world
