#pragma once
// The water section: a 16-byte header (record count n, column count c) and
// blocks of up to 1,024 records of 72 bytes, each record one water region
// shared by a rectangle of identical columns inside one 16 x 16 water tile.
// The reader checks every record and hands them to the world's water
// builder one block per step; the writer turns a world's water tree into the
// same bytes, a bounded amount of export work per step.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "map/map_error.hpp"
#include "world/water_export.hpp"
#include "world/water_load.hpp"
#include "world/world.hpp"

namespace tovek::map {

// Extents of the world along x, y and z (maximum - minimum).
using WorldSizes = std::array<std::uint64_t, 3>;

inline constexpr std::uint64_t kWaterHeaderBytes = 16;
inline constexpr std::uint64_t kWaterBlockHeaderBytes = 8;
inline constexpr std::uint64_t kWaterRecordBytes = 72;
inline constexpr std::uint64_t kWaterBlockRecords = 1024;

struct WaterCounts {
    std::uint64_t records = 0;  // n
    std::uint64_t columns = 0;  // c
    friend bool operator==(const WaterCounts&, const WaterCounts&) = default;
};

// The bytes a world needs to hold a section's water: every column region,
// a page for each tile the columns can reach, and an index key per record
// (a world may hold more records than tiles). None on overflow.
std::optional<std::uint64_t> water_store_bytes(const WorldSizes& sizes, const WaterCounts& counts) noexcept;

// The header check: lengths and counts that can describe the section.
MapResult<WaterCounts> read_water_header(std::span<const std::uint8_t> section, const WorldSizes& sizes);

// One 72-byte record and its region. The record's 24-bit tag is the region's
// colour (low 16 bits red and green, high byte blue), its class the opacity,
// and flag_clear the complement of allow_building.
void write_water_record(std::uint8_t* out, const world::WaterRegion& region) noexcept;
world::WaterRegion read_water_record(const std::uint8_t* in) noexcept;

// The relative column box a region loader admits: records must lie inside it.
struct ColumnBoxLimit {
    std::uint64_t min_x = 0, min_z = 0, max_x = 0, max_z = 0;
};

class WaterPlan {
public:
    struct Pending {};
    using StepResult = std::variant<Pending, world::WaterLoad>;

    // The section lies inside the input (the directory was checked before).
    static MapResult<WaterPlan> open(std::span<const std::uint8_t> input, std::uint64_t offset, std::uint64_t length,
                                     const WorldSizes& sizes);

    // Reads one block; Pending, or the water load once all records are in.
    MapResult<StepResult> step(std::span<const std::uint8_t> input);
    MapResult<StepResult> step_in_box(std::span<const std::uint8_t> input, const ColumnBoxLimit& box);

    // 7 c + n + 1 less the records read so far.
    std::uint64_t work() const noexcept;
    // One unit of disposing of a plan that will not finish; true once done.
    bool retire_step() noexcept;

    const WaterCounts& counts() const noexcept { return counts_; }
    std::uint64_t records_read() const noexcept { return read_; }

private:
    WaterPlan(world::WaterBuilder builder) : builder_(std::move(builder)) {}
    MapResult<StepResult> read_block(std::span<const std::uint8_t> input, const ColumnBoxLimit* box);
    core::Unexpected<MapError> stick(std::string_view text);

    std::optional<world::WaterBuilder> builder_;
    WaterCounts counts_;
    std::uint64_t section_end_ = 0;
    std::uint64_t cursor_ = 0;
    std::uint64_t read_ = 0;
    std::optional<MapError> error_;
    bool finished_ = false;
    bool retired_ = false;
};

class WaterWriter {
public:
    static MapResult<WaterWriter> create(world::WaterExport records);
    // Over the world's water tree (shared with the world, not copied).
    static MapResult<WaterWriter> for_world(const world::World& world);

    // Up to 1,024 export units and at most one block; true once done (the
    // header then holds n and c).
    MapResult<bool> step();

    bool done() const noexcept { return done_; }
    std::uint64_t area_written() const noexcept { return area_; }
    // The section body: the header chunk, then one chunk per block.
    const std::vector<std::vector<std::uint8_t>>& chunks() const noexcept { return chunks_; }
    std::vector<std::vector<std::uint8_t>> take_chunks() noexcept { return std::move(chunks_); }

private:
    explicit WaterWriter(world::WaterExport records) : export_(std::move(records)) {}
    MapStatus emit_block();

    world::WaterExport export_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t pending_records_ = 0;
    std::vector<std::vector<std::uint8_t>> chunks_;
    std::uint64_t records_ = 0;
    std::uint64_t area_ = 0;
    bool done_ = false;
};

}  // namespace tovek::map
