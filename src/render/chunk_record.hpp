#pragma once
// The renderer's record of one 16 x 32 x 16 chunk of the world: what its
// terrain mesh and water surfaces should be, what was last built and what is
// on the GPU, with the flags and revision counters that drive re-meshing. The
// store keeps the records in a dense list (cheap whole-store scans) and an
// ordered map from origin to index (lookups, and one key range per chunk
// column).

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "mesh/terrain_wetness.hpp"
#include "platform/gpu/resources.hpp"
#include "render/water/water_shelter.hpp"
#include "world/position.hpp"

namespace tovek::render {

inline constexpr std::int64_t kChunkX = 16;
inline constexpr std::int64_t kChunkY = 32;
inline constexpr std::int64_t kChunkZ = 16;
inline constexpr std::array<std::int64_t, 3> kChunkSize{kChunkX, kChunkY, kChunkZ};

// Rows [low, high] of the world (cells).
struct RowRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct SizedBuffer {
    gpu::Buffer buffer;
    std::uint64_t capacity = 0;
};

struct TerrainBuffers {
    SizedBuffer vertices;
    SizedBuffer indices;
    std::uint32_t index_count = 0;  // uploaded
};

struct WaterBuffers {
    SizedBuffer vertices;
    SizedBuffer indices;
    std::uint32_t index_count = 0;
    std::uint32_t water_index_count = 0;  // of the indices, those of water quads
};

struct AttributeBuffer {
    SizedBuffer buffer;
    // The frame writes the records of a marked buffer and marks it current.
    bool upload_marked = false;
};

struct ChunkRecord {
    std::optional<std::uint64_t> terrain_draw_slot;
    std::optional<std::uint64_t> water_draw_slot;
    std::optional<RowRange> water_extent;
    std::optional<RowRange> water_committed_extent;
    std::optional<RowRange> water_scope;
    std::optional<RowRange> water_target;
    std::optional<std::int64_t> water_target_frame;
    std::optional<std::uint64_t> terrain_serial;
    mesh::TerrainWetness wetness;
    WaterShelter local_water;
    std::optional<AttributeBuffer> water_attributes;
    world::Cell3 origin{};
    world::Cell3 water_frame{};
    std::optional<TerrainBuffers> terrain_buffers;
    std::optional<SizedBuffer> wet_buffer;
    std::optional<WaterBuffers> water_buffers;
    std::uint64_t terrain_revision = 0;
    std::uint64_t water_revision = 0;
    std::uint32_t terrain_count = 0;
    bool water_only = true;
    bool dirty = true;
    bool water_dirty = true;
    bool shelter_dirty = true;
    bool resident = false;
    std::uint8_t boundary_faces = 0;

    static ChunkRecord fresh(const world::Cell3& origin);

    // Capacities of every GPU buffer the record holds, saturating.
    std::uint64_t gpu_bytes() const noexcept;
    // The uploaded terrain index count, when terrain buffers exist.
    std::optional<std::uint32_t> gpu_count() const noexcept;

    // Terrain must be rebuilt: dirty and not water_only.
    bool terrain_pending() const noexcept { return dirty && !water_only; }
    void mark_terrain_dirty() noexcept {
        water_only = false;
        dirty = true;
        terrain_revision += 1;
        mark_water_dirty();
        shelter_dirty = true;
    }
    void mark_water_dirty() noexcept {
        water_dirty = true;
        water_revision += 1;
    }
};

// Origins ordered by z, then x, then y: the records of one chunk column
// (equal x and z) are one contiguous key range.
struct ColumnMajorOrder {
    bool operator()(const world::Cell3& a, const world::Cell3& b) const noexcept {
        if (a[2] != b[2]) return a[2] < b[2];
        if (a[0] != b[0]) return a[0] < b[0];
        return a[1] < b[1];
    }
};

// x, then y, then z: which of two chunks owns a shared plane on equal serials.
bool origin_less_xyz(const world::Cell3& a, const world::Cell3& b) noexcept;
// z, then y, then x: the order of the sorted record list.
bool origin_less_zyx(const world::Cell3& a, const world::Cell3& b) noexcept;

class ChunkStore {
public:
    using Index = std::map<world::Cell3, std::size_t, ColumnMajorOrder>;

    // The record of the origin, created fresh at the end of the list when
    // absent.
    std::size_t get_or_insert(const world::Cell3& origin);
    std::optional<std::size_t> find(const world::Cell3& origin) const;
    // Swap-removes the record: the last record moves into its slot and its
    // map entry follows.
    void remove(std::size_t index);
    void clear();
    // Rebuilds the map from the list (records keep their indices).
    void rebuild_index();

    // Which of the six boundary planes this record draws: bit i stays set
    // unless the neighbour across plane i has a newer (or equally new with
    // smaller origin) mesh that is ready on the GPU this frame.
    std::uint8_t boundary_ownership(std::size_t index) const;

    // Record indices of one chunk column, every height, ascending y.
    template <class F>
    void for_each_in_column(std::int64_t x, std::int64_t z, F&& f) const {
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        for (auto it = index_.lower_bound({x, lowest, z}); it != index_.end() && it->first[0] == x && it->first[2] == z;
             ++it)
            f(it->second);
    }

    // The list sorted by origin (z, then y, then x); rebuilt when stale.
    const std::vector<std::size_t>& order();

    std::vector<ChunkRecord> records;

    std::size_t size() const noexcept { return records.size(); }
    const Index& index() const noexcept { return index_; }

private:
    Index index_;
    std::vector<std::size_t> order_;
    bool order_stale_ = false;
};

// Whether serial `a` is newer than `b` (their difference as a signed 64-bit
// number is positive), and the tie rule on origins.
bool wins_plane(std::uint64_t serial, const world::Cell3& origin, std::uint64_t other_serial,
                const world::Cell3& other_origin) noexcept;

// Neighbour origin across plane i (0: +x, 1: -x, 2: +y, 3: -y, 4: +z, 5: -z);
// none when it would overflow.
std::optional<world::Cell3> neighbour_origin(const world::Cell3& origin, int plane) noexcept;

}  // namespace tovek::render
