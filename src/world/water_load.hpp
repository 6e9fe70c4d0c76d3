#pragma once
// Loading a map's water: the water records (each a stack of water over a
// rectangle of columns) are checked as they are decoded, then turned into a
// complete water tree a bounded amount of work per step, so a frame can
// afford the load, and finally installed into a world in one move.
//
// Every allocation of a load can be charged to a loading reservation before
// it is made: pass one to create, accept and step. A caller that reserved
// water_load_bytes up front passes none.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "world/loading_ledger.hpp"
#include "world/water_columns.hpp"
#include "world/water_frozen_page.hpp"
#include "world/water_load_sort.hpp"
#include "world/world.hpp"

namespace tovek::world {

// Why a load stopped. The map decoders turn these into their own messages.
enum class WaterLoadError : std::uint8_t {
    Invalid,      // the records do not describe valid water
    OutOfMemory,  // an allocation or a charge to the reservation failed
};

class WaterLoad;
class WaterRetirement;

// Bytes charged per buffered or installed column region (the size of a
// region record).
inline constexpr std::uint64_t kWaterEntryBytes = 80;
// Bytes charged per page of a load besides its regions: the page, its
// buffer's counts and write cursors.
inline constexpr std::uint64_t kWaterLoadPageBytes = 6520;
// Bytes charged per key of the world's level and flow indexes.
inline constexpr std::uint64_t kWaterIndexKeyBytes = 512;

// Collects and checks the records of one load as they are decoded.
class WaterBuilder {
public:
    // Invalid when an extent is 0, when more records than entries are
    // expected, when the entries cannot fit the world, when exactly one of
    // the two counts is 0, or when 7 x entries does not fit below 2^64 - 1.
    // OutOfMemory when the record list cannot be reserved.
    static core::Result<WaterBuilder, WaterLoadError> create(const WaterExtents& extents,
                                                             std::uint64_t expected_records,
                                                             std::uint64_t expected_entries,
                                                             LoadingReservation* charge = nullptr);

    // Checks one record and appends it. A refusal marks the builder failed
    // and every later record is refused too. Records may span several pages;
    // a caller that needs them inside one tile checks that itself.
    core::Status<WaterLoadError> accept(const WaterRegion& record, LoadingReservation* charge = nullptr);

    // The load job, once exactly the expected records and entries arrived
    // and nothing was refused. Consumes the builder's content either way.
    core::Result<WaterLoad, WaterLoadError> finish();

    // Disposal of a builder that will not finish, one unit per call: marks
    // it failed, then frees one level-summary entry, else one flow-summary
    // entry, else the record list; true once nothing is left.
    bool release_step() noexcept;

    std::uint64_t records() const noexcept { return records_.size(); }
    bool failed() const noexcept { return failed_; }

private:
    WaterBuilder() = default;
    core::Status<WaterLoadError> refuse() noexcept;

    std::vector<WaterRegion> records_;
    WaterExtents extents_;
    std::uint64_t expected_records_ = 0;
    std::uint64_t expected_entries_ = 0;
    std::uint64_t entries_so_far_ = 0;
    World::LevelIndex level_index_;
    World::FlowIndex flow_index_;
    bool failed_ = false;
};

// The regions that one page receives, gathered in two passes over the
// records before the page is built.
struct WaterPageBuffer {
    std::vector<WaterRegion> regions;  // in arrival order
    std::array<std::uint64_t, kWaterPageColumns> counts{};
    std::uint64_t total = 0;
    bool reserved = false;  // the list was reserved in the filling pass
};

// The job that builds a water tree from accepted records.
class WaterLoad {
public:
    enum class State : std::uint8_t { Counting, Filling, Building, Done, Retiring };
    // Pages by (x / 16, z / 16), x first.
    using PageKey = std::pair<std::uint64_t, std::uint64_t>;

    WaterLoad(WaterLoad&&) noexcept = default;
    WaterLoad& operator=(WaterLoad&&) noexcept = default;

    // Up to `steps` units of work, each touching at most 256 column entries
    // or 256 sort transitions plus one page lookup or store. True once the
    // job is Done (also with steps 0); false when the steps ran out first.
    // Invalid for overfull or overlapping columns and for a retiring job;
    // OutOfMemory when a list cannot be reserved or charged. After an error
    // the job can only be retired.
    core::Result<bool, WaterLoadError> step(std::uint64_t steps, LoadingReservation* charge = nullptr);

    // Moves the built tree and indexes into the world, replacing its water.
    // False (the job released) unless the job is Done, still installable and
    // built for the world's extents.
    static bool install(WaterLoad job, World& world);

    // Disposal, one bounded step per call (water_retire.cpp): hands the tree
    // to a water retirement, then frees the page map an entry at a time.
    // A list too large to free within one step (memory_return.hpp) is given
    // back over several calls first, each answering (false, false).
    struct RetireStep {
        bool refused = false;
        bool finished = false;
        friend bool operator==(const RetireStep&, const RetireStep&) = default;
    };
    RetireStep retire_step(WaterRetirement& retirement);
    // Stops the job from being installed.
    void mark_not_installable() noexcept { installable_ = false; }
    // One bounded step of freeing the job's indexes and input, then of
    // retire_step (water_load_step uses it once the world retirement is idle).
    RetireStep dispose_step(WaterRetirement& retirement);

    State state() const noexcept { return state_; }
    // Progress: reaches 7 x expected entries when Done.
    std::uint64_t work_done() const noexcept { return work_done_; }
    std::uint64_t expected_entries() const noexcept { return expected_entries_; }
    const WaterColumns& tree() const noexcept { return tree_; }
    const WaterExtents& extents() const noexcept { return extents_; }
    // Bytes charged to reservations by this job's steps so far.
    std::uint64_t charged() const noexcept { return charged_; }

private:
    friend class WaterBuilder;
    WaterLoad() = default;

    struct PageBuild {
        PageKey key{};
        std::vector<WaterRegion> buffer;
        std::uint64_t total = 0;
        WaterPage page;
        std::uint64_t scatter = 0;
        std::array<std::uint64_t, kWaterPageColumns> write{};
        std::uint32_t column = 0;  // being sorted; 256 when all are
        WaterColumnSort sort;
    };

    core::Status<WaterLoadError> unit(LoadingReservation* charge);
    core::Status<WaterLoadError> distribute_unit(LoadingReservation* charge);
    core::Status<WaterLoadError> build_unit(LoadingReservation* charge);
    core::Status<WaterLoadError> start_page(LoadingReservation* charge);
    core::Status<WaterLoadError> sort_unit();
    core::Status<WaterLoadError> add_piece(const WaterRegion& record, const PageKey& page,
                                           LoadingReservation* charge);
    bool pay(LoadingReservation* charge, std::uint64_t bytes) noexcept;
    void end_pass() noexcept;
    // Disposal of one list: gives back the next bounded chunk of its memory
    // (memory_return.hpp) and frees it once all is given back; true when the
    // list is gone.
    bool release_list_step(std::vector<WaterRegion>& list) noexcept;
    // The same for the page under construction: true when it is gone.
    bool release_build_step() noexcept;

    WaterColumns tree_;
    std::vector<WaterRegion> input_;
    std::uint64_t cursor_ = 0;
    bool resume_ = false;
    PageKey resume_page_{};
    std::map<PageKey, WaterPageBuffer> pages_;
    std::optional<PageBuild> build_;
    std::uint64_t work_done_ = 0;
    State state_ = State::Counting;
    WaterExtents extents_;
    std::uint64_t expected_entries_ = 0;
    World::LevelIndex level_index_;
    World::FlowIndex flow_index_;
    bool installable_ = true;
    std::uint64_t charged_ = 0;
    std::size_t returned_ = 0;  // bytes of the list being disposed of given back
};

// The memory a load of `keys` index keys, `entries` column regions and
// `pages` pages may need: 160 x entries + (6520 + 1088 x L) x pages + 512 x
// keys, L the tree levels for the extents. None for impossible counts or on
// overflow.
std::optional<std::uint64_t> water_load_bytes(const WaterExtents& extents, std::uint64_t keys,
                                              std::uint64_t entries, std::uint64_t pages) noexcept;
// The same figure for a load being admitted, whose page count may be an
// upper estimate: pages beyond the world's are lowered to its page count
// first; then every key needs a page and every page an entry (keys <= pages
// <= entries), else none.
std::optional<std::uint64_t> water_admission_bytes(const WaterExtents& extents, std::uint64_t keys,
                                                   std::uint64_t entries, std::uint64_t pages) noexcept;

}  // namespace tovek::world
