/*
 * Loads the terrain and water of one box of a world from a region snapshot, a unit per step:
 * interest tiles, pages, retained tiles, water, then disposal of what is no longer needed. A
 * cursor moves through the snapshot and each phase begins where the last one left it. Memory use
 * is counted in a running total that is checked against a fixed allowance and backed by a ledger
 * reservation. After an error the loader refuses further steps, and finish() passes its remains to
 * a retirement object that frees them stepwise. Water has a reservation and a disposal workspace
 * of its own.
 */
#include "map/region_loader.hpp"

#include <algorithm>

#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "map/le_bytes.hpp"
#include "world/page_grid.hpp"
#include "world/water_columns.hpp"
#include "map/ceil_div.hpp"
#include "map/map_error.hpp"

namespace tovek::map {

namespace {

constexpr std::string_view kNoMemory = "not enough memory for terrain regions";
// Charged at creation for both objects, so the retirement that finish() produces is already paid
// for.
constexpr std::uint64_t kLoaderBytes = sizeof(MapRegionLoader) + sizeof(RegionRetirement);
constexpr std::uint64_t kWaterPhaseBytes = sizeof(RegionWater);

WorldSizes sizes_of(const world::World& w) noexcept {
    const auto& e = w.extents();
    return {e[0], e[1], e[2]};
}

// The upper bound is excluded: a box from 16 to 32 holds 16 and 31 but not 32.
bool inside(const world::TerrainBox& box, int axis, std::uint64_t v) noexcept {
    return box.min[axis] <= v && v < box.max[axis];
}


// Dense pages show materials by whether the member is set, other page forms by a payload size
// above zero.
bool page_has_materials(const world::TerrainPage& page) noexcept {
    if (const auto* d = std::get_if<world::DenseValues>(&page.values())) return static_cast<bool>(d->materials);
    return page.material_payload() != 0;
}

}  // namespace

// ---- water phase ---------------------------------------------------------

DecodeProgress RegionWater::progress() const noexcept {
    // Retirement units are added to both total and done, so disposal never makes the remaining
    // work look larger. With 10 units of work and 4 columns the count stands at 14 of 15 once all
    // columns are copied; three retirement units make it 17 of 18, and the done flag completes it.
    DecodeProgress p;
    p.total = work_ + columns_ + 1 + retirement_units_;
    std::uint64_t done = work_;
    if (plan_) {
        done = plan_->records_read();
    } else if (load_) {
        // The plan is gone by now, so its records count as read and the load's own work is added;
        // the minimum below caps the sum at the planned work.
        done = records_ + load_->work_done();
    }
    p.done = std::min(done, work_) + columns_copied_ + retirement_units_ + (done_ ? 1 : 0);
    return p;
}

// Frees the water phase from whatever stage it had reached. The scan and the captured page are
// dropped before the temporary world they came from is handed to the workspace.
bool RegionWater::retire_step() {
    scan_.reset();
    capture_.reset();
    // The workspace is missing only when the snapshot had no water section, and then no other
    // piece was set either.
    if (!retirement_) return true;
    // Starting here cannot meet a disposal under way, because water_unit clears the temporary
    // world in the same unit that starts its disposal.
    if (temporary_) {
        if (retirement_->start(std::move(*temporary_))) core::stop("admitted water source bounds");
        temporary_.reset();
        return false;
    }
    if (!retirement_->idle()) {
        retirement_->step(1);
        return false;
    }
    if (plan_) {
        if (plan_->retire_step()) plan_.reset();
        return false;
    }
    if (load_) {
        const auto r = world::water_load_step(*load_, *retirement_);
        if (r.refused) core::stop("admitted water disposal scratch");
        if (r.finished) load_.reset();
        return false;
    }
    return true;
}

// ---- retirement ----------------------------------------------------------

MapResult<RegionRetirement> RegionRetirement::prepare(const world::World& description) {
    // This one workspace, sized from the description, serves the new world and the retained world
    // in turn, so both must have bounds that fit it.
    auto w = world::WorldRetirement::with_capacity(description, world::WorldRetirement::stack_bytes(description));
    if (!w) return map_fail(kNoMemory);
    return RegionRetirement(std::move(*w));
}

void RegionRetirement::start(std::optional<world::World> world, std::optional<world::World> retained,
                             std::optional<RegionWater> water, std::optional<world::TerrainResidency> residency,
                             std::optional<world::LoadingReservation> reservation) {
    // A reservation left from an earlier start is released before it is replaced. The new one is
    // kept through every step, so the memory stays counted while it is being freed.
    if (reservation_) reservation_->release();
    reservation_ = std::move(reservation);
    world_ = std::move(world);
    retained_ = std::move(retained);
    water_ = std::move(water);
    residency_ = std::move(residency);
}

bool RegionRetirement::step() {
    if (residency_) {
        if (residency_->release_step()) residency_.reset();
        return false;
    }
    // Must come before the two world branches: the loader may have handed over a workspace in the
    // middle of a disposal, and a second world may start only when the first is finished.
    if (!retirement_.idle()) {
        retirement_.step(1);
        return false;
    }
    if (world_) {
        if (retirement_.start(std::move(*world_))) core::stop("admitted region bounds");
        world_.reset();
        return false;
    }
    if (retained_) {
        if (retirement_.start(std::move(*retained_))) core::stop("retained source bounds match staging");
        retained_.reset();
        return false;
    }
    // Water comes last and brings its own workspace, so it does not depend on the one used above.
    if (!water_) return true;
    if (water_->retire_step()) water_.reset();
    return false;
}

// ---- creation ------------------------------------------------------------

MapResult<MapRegionLoader> decode_terrain_regions(std::span<const std::uint8_t> snapshot, world::World description,
                                                  std::optional<world::World> retained, std::uint64_t allowance,
                                                  world::LoadingLedger* ledger) {
    // A null ledger selects the shared one. Everything is sized and reserved before the tiles,
    // stacks and residency record are built, so a load that does not fit fails before those are
    // created.
    world::LoadingLedger& l = ledger ? *ledger : world::loading_ledger();
    auto header = read_region_snapshot_header(snapshot, description, retained ? &*retained : nullptr);
    if (!header) return core::fail(header.error());
    const auto interest = world::InterestTiles::bytes_needed(description.bounds, header->interest);
    if (!interest) return map_fail(kNoMemory);
    // Adds up four parts: the interest stacks, the world retirement stacks, the loader objects and
    // the interest tiles. An addition that overflows empties the optional and later parts are
    // skipped, so the single check below covers overflow as well as a sum above the allowance.
    std::optional<std::uint64_t> start = world::InterestTiles::stack_bytes(description.bounds);
    for (const std::uint64_t part : {world::WorldRetirement::stack_bytes(description), kLoaderBytes, *interest})
        if (start) start = core::checked_add(*start, part);
    if (!start || *start > allowance) return map_fail(kNoMemory);
    if (auto r = l.refresh(); !r) return core::fail(map_loading_error_message(r.error()));
    world::LoadingReservation reservation(l, allowance);
    if (auto g = reservation.grow_to(*start); !g) return core::fail(map_loading_error_message(g.error()));
    // The subtraction cannot wrap, since the starting sum includes the loader bytes and was found
    // to be within the allowance.
    auto tiles = world::InterestTiles::start(description, header->interest, allowance - kLoaderBytes);
    if (!tiles) return map_fail(kInvalidRegionSnapshot);
    auto retirement = RegionRetirement::prepare(description);
    if (!retirement) return core::fail(retirement.error());
    auto residency = world::TerrainResidency::create(description.extents());
    if (!residency) return map_fail(kInvalidRegionSnapshot);

    MapRegionLoader loader(std::move(description), std::move(*retirement), std::move(reservation));
    loader.retained_ = std::move(retained);
    loader.header_ = *header;
    loader.interest_tiles_.emplace(std::move(*tiles));
    loader.residency_.emplace(std::move(*residency));
    loader.ledger_ = &l;
    loader.allowance_ = allowance;
    loader.reserved_ = *start;
    // Water is the tail of the snapshot, so its start is measured from the end. A length of zero
    // puts it at the snapshot size, which start_water reads as no water.
    loader.water_start_ = snapshot.size() - header->water_length;
    return loader;
}

// ---- stepping ------------------------------------------------------------

MapStatus MapRegionLoader::grow_to(std::uint64_t bytes) {
    if (auto g = reservation_.grow_to(bytes); !g) return core::fail(map_loading_error_message(g.error()));
    return core::ok_unit;
}

MapResult<bool> MapRegionLoader::step(std::span<const std::uint8_t> snapshot) {
    if (busy_) return map_fail(kInvalidRegionSnapshot);
    // The flag is cleared only on success. After an error it stays set, so later calls fail at
    // once and take_terrain_regions refuses the loader.
    busy_ = true;
    bool done = false;
    auto s = run(snapshot, done);
    if (!s) return core::fail(s.error());
    busy_ = false;
    return done;
}

// Picks the phase from the loader's state on each call, so the order of these tests is the order
// of the load.
MapStatus MapRegionLoader::run(std::span<const std::uint8_t> snapshot, bool& done) {
    if (interest_tiles_) return interest_unit();
    if (pages_done_ < header_.page_count) return page_unit(snapshot);
    if (capture_ || tiles_done_ < header_.retained_tile_count) return retained_tile_unit(snapshot);
    // The retained tiles must end exactly where the water begins; a gap or an overlap is refused.
    if (cursor_ != water_start_) return map_fail(kInvalidRegionSnapshot);
    if (!water_) return start_water(snapshot);
    if (!water_->done()) {
        bool water_done = false;
        auto s = water_unit(snapshot, water_done);
        // The unit that completes the water does not return here but goes on to the first closing
        // unit in the same call.
        if (!s || !water_done) return s;
    }
    return closing_unit(done);
}

MapStatus MapRegionLoader::interest_unit() {
    // Keeps the subtraction in the next line from wrapping.
    if (reserved_ > allowance_) return map_fail(kNoMemory);
    const world::InterestStep r = interest_tiles_->step(world_, allowance_ - reserved_);
    // Spending is recorded before the result is tested, so memory used by a failed unit is counted
    // too. Saturation keeps an overflow from turning into a small total.
    reserved_ = core::saturating_add(reserved_, r.spent);
    if (!r.ok) return map_fail(kNoMemory);
    if (auto g = grow_to(reserved_); !g) return g;
    if (interest_tiles_->finished()) interest_tiles_.reset();
    return core::ok_unit;
}

// Handles one page entry: checks it, then either shares the page from the retained world or
// decodes it from the snapshot. The origin must lie in the interest box and keep the page order.
MapStatus MapRegionLoader::page_unit(std::span<const std::uint8_t> snapshot) {
    if (cursor_ > header_.page_end || header_.page_end > snapshot.size()) return map_fail(kInvalidRegionSnapshot);
    auto entry = read_region_page_entry(snapshot, cursor_, header_.page_end, sizes_of(world_));
    if (!entry) return core::fail(entry.error());
    const RegionPageEntry& e = *entry;
    for (int a = 0; a < 3; ++a)
        if (!inside(header_.interest, a, e.origin[a])) return map_fail(kInvalidRegionSnapshot);
    if (previous_page_ && page_out_of_order(*previous_page_, e.origin)) return map_fail(kInvalidRegionSnapshot);
    if (e.codec == kRegionRaw && e.stored_length == 0) return map_fail(kInvalidRegionSnapshot);
    const std::uint64_t next = e.payload_offset + e.stored_length;  // bounded by the page end
    const std::size_t materials = world_.materials ? world_.materials->size() : 0;

    if (e.codec == kRegionRetained) {
        if (auto s = retained_page(e); !s) return s;
    } else {
        // Room for the worst case of one page. With 4096 voxels and a decoded length of 12288, the
        // page takes 57344 bytes and the scratch 12288 + 24576 = 36864, so 94208 are needed. The
        // scratch is kept between pages, so its present capacity counts instead when it is larger.
        const std::uint64_t page_bytes = 14 * std::uint64_t{e.dims.voxels()};
        const std::uint64_t need = page_bytes + std::max<std::uint64_t>(scratch_capacity(), e.decoded_length + 6 * e.dims.voxels());
        const auto held = core::checked_add(reserved_, need);
        if (!held || *held > allowance_) return map_fail(kNoMemory);
        const auto mode = e.materials ? world::AdmitMode::DenseValuesAndMaterials : world::AdmitMode::DenseValues;
        // The page is charged as dense before it is decoded, because its final form is not known
        // yet. Once it is, admit_page reports how much of the charge comes back, and the total is
        // lowered by that amount.
        const auto charged = residency_->admit_box(world_.terrain, e.origin, {e.dims.x, e.dims.y, e.dims.z}, mode,
                                                   allowance_ - *held);
        if (!charged) return map_fail(kNoMemory);
        reserved_ += *charged;
        // The reservation grows before decoding, so the page and scratch are covered by the time
        // they are allocated.
        if (auto g = grow_to(reserved_ + need); !g) return g;
        auto region = decode_region_page(e, snapshot, materials, scratch_);
        if (!region) return core::fail(region.error());
        if (!region->page) return map_fail(kInvalidRegionSnapshot);
        const auto back = residency_->admit_page(*region);
        if (!back || *back > reserved_) return map_fail(kInvalidRegionSnapshot);
        reserved_ -= *back;
        if (!world_.terrain.install_region(std::move(*region), materials)) return map_fail(kInvalidRegionSnapshot);
    }
    // The position moves only after the page is installed, so a failed unit leaves cursor, order
    // and count at the last good page.
    cursor_ = next;
    previous_page_ = e.origin;
    ++pages_done_;
    return core::ok_unit;
}

// The page comes from the retained world and not from the snapshot, but the entry must still agree
// with it on dimensions and on whether materials exist. It must also lie in the retained box, in
// addition to the interest box checked by the caller.
MapStatus MapRegionLoader::retained_page(const RegionPageEntry& e) {
    if (!header_.retained || !retained_) return map_fail(kInvalidRegionSnapshot);
    for (int a = 0; a < 3; ++a)
        if (!inside(header_.retained_box, a, e.origin[a])) return map_fail(kInvalidRegionSnapshot);
    auto region = retained_->terrain.region_at(e.origin);
    if (!region || !region->page || region->dims != e.dims) return map_fail(kInvalidRegionSnapshot);
    if (page_has_materials(*region->page) != e.materials) return map_fail(kInvalidRegionSnapshot);
    // The scratch buffer is unused here but still allocated, so its capacity stays in the sum.
    const auto held = core::checked_add(reserved_, scratch_capacity());
    if (!held || *held > allowance_) return map_fail(kNoMemory);
    const auto charged = residency_->admit_region(world_.terrain, *region, allowance_ - *held);
    if (!charged) return map_fail(kNoMemory);
    reserved_ += *charged;
    if (auto g = grow_to(reserved_ + scratch_capacity()); !g) return g;
    const std::size_t materials = world_.materials ? world_.materials->size() : 0;
    if (!world_.terrain.install_region(std::move(*region), materials)) return map_fail(kInvalidRegionSnapshot);
    return core::ok_unit;
}

MapStatus MapRegionLoader::retained_tile_unit(std::span<const std::uint8_t> snapshot) {
    // A tile opened by an earlier call is finished before the next entry is read.
    if (capture_) return continue_capture();
    // Entry k starts k entry sizes after the page end. The size is compared with the cursor first,
    // so the subtraction that follows cannot wrap.
    if (!header_.retained || cursor_ != header_.page_end + kRetainedTileBytes * tiles_done_ ||
        snapshot.size() < cursor_ || snapshot.size() - cursor_ < kRetainedTileBytes)
        return map_fail(kInvalidRegionSnapshot);
    const world::WaterPageAddress tile{load_u64(snapshot.data() + cursor_), load_u64(snapshot.data() + cursor_ + 8)};
    const auto& e = world_.extents();
    // A tile has no height, so only axes 0 and 2 are tested. It must lie in both boxes and follow
    // the previous tile, which keeps tiles in order.
    if (!inside(header_.retained_box, 0, tile.x) || !inside(header_.interest, 0, tile.x) ||
        !inside(header_.retained_box, 2, tile.z) || !inside(header_.interest, 2, tile.z) ||
        !world::WaterColumns::page_follows(e[0], e[2], previous_tile_, tile) || !retained_)
        return map_fail(kInvalidRegionSnapshot);
    auto frozen = world::frozen_region(*retained_, tile.x, tile.z);
    if (!frozen) return map_fail(kInvalidRegionSnapshot);
    auto captured = world::capture_page(world_, std::move(*frozen));
    if (!captured) return map_fail(kInvalidRegionSnapshot);
    // The region count is known only once the tile is captured, so the progress total grows here.
    retained_work_ = core::saturating_add(retained_work_, captured->region_count + 1);
    capture_.emplace(std::move(*captured));
    previous_tile_ = tile;
    return continue_capture();
}

// Restores one part of the captured tile per call. The cursor and tile count move only when the
// capture is used up, which is what makes run return here until then.
MapStatus MapRegionLoader::continue_capture() {
    const auto held = core::checked_add(reserved_, scratch_capacity());
    if (!held || *held > allowance_) return map_fail(kNoMemory);
    const world::WaterRestoreStep r = world::restore_page(*capture_, world_, allowance_ - *held);
    if (!r.done) return map_fail(kNoMemory);
    reserved_ += r.charged;
    ++retained_copied_;
    if (auto g = grow_to(reserved_ + scratch_capacity()); !g) return g;
    if (capture_->taken) {
        capture_.reset();
        ++tiles_done_;
        cursor_ += kRetainedTileBytes;
    }
    return core::ok_unit;
}

MapStatus MapRegionLoader::start_water(std::span<const std::uint8_t> snapshot) {
    RegionWater w;
    w.interest_ = header_.interest;
    // Without a water section the phase is complete at once, with no reservation, workspace or
    // temporary world.
    if (water_start_ == snapshot.size()) {
        w.done_ = true;
        water_.emplace(std::move(w));
        return core::ok_unit;
    }
    const auto held = core::checked_add(reserved_, scratch_capacity());
    if (!held || *held > allowance_) return map_fail(kNoMemory);
    // Water may use only what the terrain and its scratch leave of the allowance, so both
    // reservations together stay within it.
    const std::uint64_t budget = allowance_ - *held;
    const WorldSizes sizes = sizes_of(world_);
    auto counts = read_water_header(snapshot.subspan(static_cast<std::size_t>(water_start_)), sizes);
    if (!counts) return core::fail(counts.error());
    // Water is first loaded into an empty world of the same bounds, and its pages are then copied
    // into the real one.
    auto temporary = world::World::create(world_.bounds);
    if (!temporary) return map_fail(kInvalidRegionSnapshot);
    // Bounds the tiles that water can occupy. An interest of 40 by 32 from zero gives 3 by 2, so 6
    // tiles, but 4 declared columns lower that to 4. If the product overflows, the column count is
    // used alone.
    const std::uint64_t tiles_x = ceil_div(header_.interest.max[0] - header_.interest.min[0], 16);
    const std::uint64_t tiles_z = ceil_div(header_.interest.max[2] - header_.interest.min[2], 16);
    const auto tiles = core::checked_mul(tiles_x, tiles_z);
    const std::uint64_t t = tiles ? std::min(*tiles, counts->columns) : counts->columns;
    const std::uint64_t levels = world::water_levels(sizes[0], sizes[2]);
    const auto store = water_store_bytes(sizes, *counts);
    // With 4 tiles, 3 levels and 10 records this is 1088 * 4 * 3 + 512 * 10 = 18176 bytes. An
    // overflowing product is replaced by the largest value, which the check below refuses along
    // with an empty result.
    const auto tree = core::checked_add(core::checked_mul(core::checked_mul(std::uint64_t{1088}, t).value_or(UINT64_MAX), levels)
                                            .value_or(UINT64_MAX),
                                        core::checked_mul(std::uint64_t{512}, counts->records).value_or(UINT64_MAX));
    std::optional<std::uint64_t> estimate = kWaterPhaseBytes + world::WorldRetirement::stack_bytes(*temporary) + 56 * levels + 120;
    for (const auto part : {store, tree})
        estimate = estimate && part ? core::checked_add(*estimate, *part) : std::nullopt;
    if (!estimate || !tree || *tree == UINT64_MAX || *estimate > budget) return map_fail(kNoMemory);
    if (auto r = ledger_->refresh(); !r) return core::fail(map_loading_error_message(r.error()));
    w.reservation_.emplace(*ledger_, budget);
    if (auto g = w.reservation_->grow_to(*estimate); !g) return core::fail(map_loading_error_message(g.error()));
    auto retirement = world::WorldRetirement::with_capacity(*temporary, world::WorldRetirement::stack_bytes(*temporary));
    if (!retirement) return map_fail(kNoMemory);
    w.retirement_.emplace(std::move(*retirement));
    auto plan = WaterPlan::open(snapshot, water_start_, snapshot.size() - water_start_, sizes);
    if (!plan) return core::fail(plan.error());
    w.work_ = plan->work();
    w.records_ = counts->records;
    w.columns_ = counts->columns;
    w.plan_.emplace(std::move(*plan));
    w.temporary_ = std::move(temporary);
    // The tree part of the estimate is already reserved, so copying pages into the real world
    // draws on it without growing a reservation again.
    w.copy_budget_ = *tree;
    // Set last, so an error above leaves no half-prepared water phase in the loader.
    water_.emplace(std::move(w));
    return core::ok_unit;
}

// Runs one unit of the chain from plan to load to temporary world to copied pages to disposal.
// Each stage removes its own object when it ends, and that is how the next call finds the next
// stage.
MapStatus MapRegionLoader::water_unit(std::span<const std::uint8_t> snapshot, bool& water_done) {
    RegionWater& w = *water_;
    if (w.plan_) {
        const ColumnBoxLimit box{w.interest_.min[0], w.interest_.min[2], w.interest_.max[0], w.interest_.max[2]};
        auto r = w.plan_->step_in_box(snapshot, box);
        if (!r) return core::fail(r.error());
        // A load as the result means the plan has read everything, so the plan is dropped and the
        // load takes its place.
        if (auto* load = std::get_if<world::WaterLoad>(&*r)) {
            w.load_.emplace(std::move(*load));
            w.plan_.reset();
        }
        return core::ok_unit;
    }
    if (w.load_) {
        if (w.load_failed_) return map_fail(kInvalidRegionSnapshot);
        auto r = w.load_->step(1);
        if (!r) {
            w.load_failed_ = true;
            return map_fail(kInvalidRegionSnapshot);
        }
        if (*r) {
            // The load is taken out of its slot before installing, so the next call goes on to the
            // temporary world.
            world::WaterLoad load = std::move(*w.load_);
            w.load_.reset();
            if (!world::WaterLoad::install(std::move(load), *w.temporary_)) return map_fail(kInvalidRegionSnapshot);
        }
        return core::ok_unit;
    }
    // Tested before the temporary world, so a captured page is fully copied before the scan yields
    // another.
    if (w.capture_) {
        if (w.copy_used_ > w.copy_budget_) return map_fail(kNoMemory);
        const std::uint64_t regions = w.capture_->region_count;
        const world::WaterRestoreStep r = world::restore_page(*w.capture_, world_, w.copy_budget_ - w.copy_used_);
        if (!r.done) return map_fail(kInvalidRegionSnapshot);
        w.copy_used_ += r.charged;
        // Columns are counted once their whole page has been restored, so a partly copied page
        // adds nothing.
        if (w.capture_->taken) {
            w.columns_copied_ += regions;
            w.capture_.reset();
        }
        return core::ok_unit;
    }
    if (w.temporary_) {
        // The scan is created once and kept across units; the flag stops a later unit from
        // starting it over.
        if (!w.scanned_) {
            w.scan_ = w.temporary_->water_scan(w.interest_);
            if (!w.scan_) return map_fail(kInvalidRegionSnapshot);
            w.scanned_ = true;
        }
        auto item = w.scan_->next(world::WaterScanMode::slots(world::water_extents_of(*w.temporary_)));
        if (auto* frozen = std::get_if<world::FrozenWaterPage>(&item)) {
            auto captured = world::capture_page(world_, std::move(*frozen));
            if (!captured) return map_fail(kInvalidRegionSnapshot);
            w.capture_.emplace(std::move(*captured));
            return core::ok_unit;
        }
        if (w.scan_->finished()) {
            // The columns copied must equal the number the header declared, so water lost on the
            // way fails the load.
            if (!w.scan_->clean() || w.columns_copied_ != w.columns_) return map_fail(kInvalidRegionSnapshot);
            w.scan_.reset();
            if (w.retirement_->start(std::move(*w.temporary_))) core::stop("admitted water source bounds");
            w.temporary_.reset();
        }
        return core::ok_unit;
    }
    if (w.retirement_ && !w.retirement_->idle()) {
        w.retirement_->step(1);
        ++w.retirement_units_;
        // When this step empties the workspace, the phase is marked done in the same call.
        if (!w.retirement_->idle()) return core::ok_unit;
    }
    w.done_ = true;
    water_done = true;
    return core::ok_unit;
}

// Frees the residency record first and then the retained world, using the loader's own workspace.
// With no retained world that workspace is already idle, and closing ends as soon as the residency
// record is gone.
MapStatus MapRegionLoader::closing_unit(bool& done) {
    closing_ = true;
    if (residency_) {
        if (residency_->release_step()) residency_.reset();
        if (residency_) return core::ok_unit;
    }
    if (retained_) {
        if (retirement_.retirement_.start(std::move(*retained_))) core::stop("admitted retained-source disposal");
        retained_.reset();
    }
    retirement_.retirement_.step(1);
    done = retirement_.retirement_.idle();
    return core::ok_unit;
}

bool MapRegionLoader::closed() const noexcept {
    return closing_ && !residency_ && !retained_ && retirement_.retirement_.idle();
}

DecodeProgress MapRegionLoader::progress() const noexcept {
    DecodeProgress p;
    // The 2 stands for the interest tiles and the closing. Five pages and one retained tile of
    // three regions give 2 + 5 + 1 + 4 = 12 once that tile is open. Water adds its own share when
    // it starts, so the total can rise during a load.
    p.total = 2 + header_.page_count + header_.retained_tile_count + retained_work_;
    p.done = pages_done_ + tiles_done_ + retained_copied_ + (interest_tiles_ ? 0 : 1) + (closed() ? 1 : 0);
    if (water_) {
        const DecodeProgress w = water_->progress();
        p.total += w.total;
        p.done += w.done;
    }
    return p;
}

MapResult<TerrainRegions> MapRegionLoader::take_terrain_regions() && {
    // Every phase must have ended, and a loader stopped by an error is excluded by its busy flag.
    // The reservation is released on both paths.
    const bool complete = !busy_ && !interest_tiles_ && pages_done_ == header_.page_count &&
                          tiles_done_ == header_.retained_tile_count && !capture_ && water_ && water_->done() &&
                          closed();
    if (!complete) {
        reservation_.release();
        return map_fail("incomplete terrain regions");
    }
    reservation_.release();
    // The workspace is idle by now and goes along with the world it was sized for.
    return TerrainRegions{std::move(world_), std::move(retirement_.retirement_), header_.interest};
}

// Usable at any point of a load. Small working state is dropped at once, while the worlds, water
// and residency go to the retirement together with the reservation that counts them.
RegionRetirement MapRegionLoader::finish() && {
    capture_.reset();
    scratch_ = {};
    interest_tiles_.reset();
    RegionRetirement r = std::move(retirement_);
    r.start(std::move(world_), std::move(retained_), std::move(water_), std::move(residency_), std::move(reservation_));
    return r;
}

MapResult<bool> load_map_regions(MapRegionLoader& loader, std::span<const std::uint8_t> snapshot) {
    return loader.step(snapshot);
}

MapResult<bool> load_map_regions_with_budget(MapRegionLoader& loader, std::span<const std::uint8_t> snapshot,
                                             std::chrono::nanoseconds budget, const MonotonicClock& clock) {
    using std::chrono::nanoseconds;
    const nanoseconds start = clock();
    for (;;) {
        // The budget is tested after a unit, so at least one runs even with a budget of zero.
        const nanoseconds before = clock();
        auto r = load_map_regions(loader, snapshot);
        const nanoseconds after = clock();
        if (!r) return r;
        const nanoseconds s = std::max(after - before, nanoseconds{0});
        // The estimate rises at once and falls slowly. From 800, a unit of 400 gives (2400 + 400)
        // / 4 = 700, while a unit of 1200 gives 1200 and not the average of 900.
        loader.estimate = std::max((3 * loader.estimate + s) / 4, s);
        if (*r) return true;
        // Stops when another unit would probably overrun: with 1400 elapsed and an estimate of
        // 700, a budget of 2000 ends the loop.
        if (std::max(after - start, nanoseconds{0}) + loader.estimate >= budget) return false;
    }
}

MapRegionLoader::MapRegionLoader(world::World world, RegionRetirement retirement, world::LoadingReservation reservation)
    : world_(std::move(world)), retirement_(std::move(retirement)), reservation_(std::move(reservation)) {}

}  // namespace tovek::map
