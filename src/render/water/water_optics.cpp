/*
 * Turns the water near the camera into two texel tables, working in short timed slices, and then
 * uploads them. A request is normalised and stored first; the build takes its own copy, scans
 * cached-out or changed columns from the world, copies them in chunk order, and parks the finished
 * result. The upload writes that result to the spare atlas pair, swaps the pairs and records what
 * is now committed. All progress sits in one state object held by the tables, so a build can stop
 * after one slice and resume in a later call. A parked result blocks further building until it has
 * been uploaded.
 */
#include "render/water/water_optics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "core/assert.hpp"
#include "mesh/water_surface.hpp"
#include "render/water/water_zones.hpp"

namespace tovek::render {

namespace {

using core::i128;

// Together these two limits cap the copying in one slice at 32 × 64 = 2048 texels, since a column
// with more than 64 left ends the slice.
constexpr std::uint64_t kColumnsPerSlice = 32;
constexpr std::uint64_t kTexelsPerCopy = 64;
constexpr i128 kSteps = world::kWaterLevelSteps;

core::Error error(const char* text) { return core::other_error(text); }
core::Error memory_error() { return core::Error(core::ErrorKind::OutOfMemory, kWaterMemoryText); }

// C++ division rounds towards zero, which would put negative coordinates in the wrong page: -1 /
// 32 gives 0, and the nonzero remainder with opposite signs corrects it to -1. The divisor must
// not be zero.
i128 floor_div(i128 a, i128 b) noexcept {
    const i128 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
// Rounds up by flooring the negated value: for 33 and 32, floor(-33 / 32) is -2, so the result is
// 2.
i128 ceil_div(i128 a, i128 b) noexcept { return -floor_div(-a, b); }

bool fits_i32(i128 v) noexcept {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Keeps the two's complement bits, so -1 becomes 0xFFFFFFFF. Callers check fits_i32 first, because
// a wider value would be cut without notice.
std::uint32_t word_of_i32(i128 v) noexcept { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

// The first colour component takes the lowest byte and opacity the highest: components 1, 2, 3
// with opacity 4 give 0x04030201.
std::uint32_t colour_word(const world::WaterStyle& style) noexcept {
    return std::uint32_t{style.color[0]} | std::uint32_t{style.color[1]} << 8 | std::uint32_t{style.color[2]} << 16 |
           std::uint32_t{style.opacity} << 24;
}

// Reports a failed allocation or an oversized container as false so that callers can return an
// error status. Other exceptions pass through, and whatever f changed before the throw stays
// changed.
template <class F>
bool guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Updates the running slice cost with one measured duration.
void note_slice(WaterOpticsState& s, double d) noexcept {
    // The first sample sets the cost outright; averaging it with the initial zero would make the
    // first estimates far too low.
    if (!s.has_cost) {
        s.has_cost = true;
        s.cost = d;
        return;
    }
    // The jitter is updated first because it measures the distance from the old cost. The cost
    // rises by half the difference but falls by an eighth, so the estimate leans high: with cost
    // 1, jitter 0 and a sample of 3, jitter becomes 0.5 and cost 2; a following sample of 1 lowers
    // cost only to 1.875.
    s.jitter += (std::abs(d - s.cost) - s.jitter) * 0.25;
    s.cost += (d - s.cost) * (d > s.cost ? 0.5 : 0.125);
}

// Yields zero when the clock has not advanced, so a duration is never negative.
double seconds(os::MonotonicTime a, os::MonotonicTime b) noexcept {
    return b > a ? std::chrono::duration<double>(b - a).count() : 0.0;
}

// Corner levels computed during one build call, shared by the columns around
// each corner of the current chunk. From every region it joins a corner has
// the same level when each joined column holds a single region: joining is
// symmetric and the search tries every neighbour of every joined column.
struct WaterCornerMemo {
    struct Entry {
        std::uint64_t epoch = 0;
        std::uint8_t joined = 0;                 // bit per slot
        // Only slots whose bit is set in `joined` hold a meaningful bottom. The bottom tells apart
        // regions stacked in the same column.
        std::array<std::uint64_t, 4> bottoms{};  // of each joined region
        // The level: the starting region's own, or sum / count.
        bool own_level = false;
        int count = 0;
        i128 sum = 0;
    };
    // Sixteen columns have seventeen corners along a side, the last shared with the neighbouring
    // chunk.
    std::array<Entry, 17 * 17> entries;  // corner (x, z) of the chunk at 17 z + x
    // Raising the epoch invalidates all 289 entries without touching them. It starts at 1 while
    // entries start at 0, so a fresh entry cannot match even if the first chunk equals the default
    // key and causes no raise.
    std::uint64_t epoch = 1;             // moves at every chunk
    ColumnPageKey chunk{};
};

// The mesher's height of the scanned region at corner (cx, cz) above the
// row `top_row`, its level shared through the memo within one call.
float corner_height(WaterCornerMemo* memo, const ColumnPageKey& chunk, const WaterOpticsState::ColumnScan& c,
                    const world::World& world, std::int64_t cx, std::int64_t cz, std::int64_t top_row) {
    const world::WaterRegion& own = *c.region;
    // Numbers the column by its side of the corner: bit 0 is set when it lies on the +x side, bit
    // 1 on the +z side. The column at (cx - 1, cz - 1) is slot 0 and the one at (cx, cz) is slot
    // 3. This numbering must agree with `level.slots`, because the joined bits are stored from one
    // and looked up by the other.
    const std::size_t slot = (c.x == cx ? 1 : 0) + (c.z == cz ? 2 : 0);
    WaterCornerMemo::Entry* entry = nullptr;
    if (memo != nullptr) {
        if (memo->chunk != chunk) {
            memo->chunk = chunk;
            memo->epoch += 1;
        }
        const i128 lx = i128{cx} - chunk[0], lz = i128{cz} - chunk[1];
        // A corner outside the chunk's 17 × 17 grid gets no entry and is computed afresh. The
        // differences are taken in 128 bits so that they cannot wrap before this test.
        if (lx >= 0 && lx <= 16 && lz >= 0 && lz <= 16) entry = &memo->entries[static_cast<std::size_t>(lz * 17 + lx)];
        // A hit needs an entry of this chunk, this column among the joined ones, and the same
        // region in it; a second region higher in the column has another bottom and misses.
        if (entry != nullptr && entry->epoch == memo->epoch && (entry->joined >> slot & 1) != 0 &&
            entry->bottoms[slot] == own.bottom) {
            mesh::WaterCornerLevel level;
            level.own_level = entry->own_level;
            level.count = entry->count;
            level.sum = entry->sum;
            return mesh::water_corner_height(world, level, own, top_row);
        }
    }
    const mesh::WaterCornerLevel level = mesh::water_corner_level(world, mesh::ColumnRegion{&own, c.x, c.z}, cx, cz);
    if (entry != nullptr) {
        // Sharing is allowed only if the scanned column and each other joined column hold one
        // region. Otherwise the level might differ with the region the search starts from, and the
        // entry is left as it was.
        bool single = world.water
                          .regions_of(static_cast<std::uint64_t>(i128{c.x} - world.bounds.min[0]),
                                      static_cast<std::uint64_t>(i128{c.z} - world.bounds.min[2]))
                          .size() == 1;
        std::uint8_t joined = 0;
        std::array<std::uint64_t, 4> bottoms{};
        for (std::size_t s = 0; s < 4; ++s) {
            if (level.slots[s] == nullptr) continue;
            joined = static_cast<std::uint8_t>(joined | 1u << s);
            bottoms[s] = level.slots[s]->bottom;
            if (s != slot && level.column_regions[s] != 1) single = false;
        }
        if (single) *entry = WaterCornerMemo::Entry{memo->epoch, joined, bottoms, level.own_level, level.count, level.sum};
    }
    return mesh::water_corner_height(world, level, own, top_row);
}

// Closes the open interval of the scanned column, appending its two texels.
core::Status<> finish_interval(WaterOpticsState::ColumnScan& c, const WaterOpticsRequest& request,
                               const world::World& world, WaterCornerMemo* memo, const ColumnPageKey& chunk) {
    // With nothing open this does nothing, so the caller may close at every solid run and again at
    // the region's end without adding an interval twice.
    if (!c.open_bottom) return core::ok_unit;
    TOVEK_ASSERT(c.region.has_value(), "active water interval");
    const i128 min_y = world.bounds.min[1];
    const i128 bottom = *c.open_bottom + min_y;
    // Splits the level into a whole row and a remainder. With 256 steps to a row, an open top of
    // 650 and a world bottom of -10, the row is 2 - 10 = -8 and the fraction 650 - 512 = 138.
    const i128 top_row = floor_div(c.open_top, kSteps) + min_y;
    const auto fraction = static_cast<std::uint32_t>(c.open_top - floor_div(c.open_top, kSteps) * kSteps);
    const i128 b = bottom - request.anchor[1], t = top_row - request.anchor[1];
    if (!fits_i32(b) || !fits_i32(t)) return core::fail(error(kWaterPrecisionText));
    std::array<float, 4> corners{};
    // The interval reaches the region's own level only if neither the band nor terrain cut it
    // lower. Only then does the drawn surface, with its sloping corners, form the top.
    if (c.open_top == static_cast<i128>(c.region->top)) {
        // The mesher's own corner heights, so that the optics meet the drawn
        // surface exactly.
        const std::array<std::array<std::int64_t, 2>, 4> at{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
        for (int k = 0; k < 4; ++k)
            corners[k] = corner_height(memo, chunk, c, world, c.x + at[k][0], c.z + at[k][1],
                                       static_cast<std::int64_t>(top_row));
    } else {
        // A cut top lies on a whole row, since band and terrain limits are multiples of kSteps, so
        // the fraction and all four corners are zero here and the top is flat.
        corners.fill(static_cast<float>(fraction) / 256.0f);
    }
    const std::array<OpticsTexel, 2> texels{
        OpticsTexel{word_of_i32(b), word_of_i32(t), fraction, colour_word(c.region->style)},
        OpticsTexel{std::bit_cast<std::uint32_t>(corners[0]), std::bit_cast<std::uint32_t>(corners[1]),
                    std::bit_cast<std::uint32_t>(corners[2]), std::bit_cast<std::uint32_t>(corners[3])}};
    // Both texels in one insertion: one allocation for a column's first layer.
    const bool ok = guarded([&] { c.column.intervals.insert(c.column.intervals.end(), texels.begin(), texels.end()); });
    if (!ok) return core::fail(memory_error());
    // Cleared only after the texels are stored, so a failed insertion leaves the interval open.
    c.open_bottom.reset();
    return core::ok_unit;
}

// A column's position along the build: its chunk and absolute x and z.
struct ColumnAt {
    std::uint64_t chunk = 0;
    std::optional<std::int64_t> x, z;
};
// Local x runs fastest, then z, then the chunk. Position 547 is chunk 2 with local index 35, hence
// x offset 3 and z offset 2. A coordinate that would overflow comes back empty instead of
// wrapping.
ColumnAt column_at(const WaterOpticsRequest& request, std::uint64_t t) noexcept {
    ColumnAt c;
    c.chunk = t / 256;
    const ColumnPageKey& key = request.chunks[static_cast<std::size_t>(c.chunk)];
    c.x = core::checked_add<std::int64_t>(key[0], static_cast<std::int64_t>(t % 16));
    c.z = core::checked_add<std::int64_t>(key[1], static_cast<std::int64_t>((t / 16) % 16));
    return c;
}

// The cache entry of the cursor's chunk, created empty on first use; may
// throw std::bad_alloc.
ChunkColumnCache& chunk_cache(WaterOpticsState& s, WaterOpticsState::Build& build, std::uint64_t chunk) {
    // Repeated calls for the same chunk skip the map lookup. The null test is needed because index
    // 0, the initial value, is also a real chunk.
    if (build.chunk == nullptr || build.chunk_index != chunk) {
        const ColumnPageKey& key = build.result.request.chunks[static_cast<std::size_t>(chunk)];
        auto found = s.cache.find(key);
        if (found == s.cache.end()) found = s.cache.emplace(key, std::make_unique<ChunkColumnCache>()).first;
        build.chunk = found->second.get();
        build.chunk_index = chunk;
    }
    return *build.chunk;
}

// Keeps the chunk's and the whole cache's byte totals in step. The old column's size is subtracted
// before it is overwritten, and the new one's is added before the move empties it.
void replace_cached(WaterOpticsState& s, ChunkColumnCache& chunk, std::size_t local, ColumnOptics column) noexcept {
    if (chunk.present[local]) {
        chunk.bytes -= chunk.columns[local].bytes();
        s.cache_bytes -= chunk.columns[local].bytes();
    }
    chunk.bytes += column.bytes();
    s.cache_bytes += column.bytes();
    chunk.columns[local] = std::move(column);
    chunk.present.set(local);
}

}  // namespace

// The cast relies on `tables.build` holding no other type of work object than the one created
// here.
WaterOpticsState& water_optics_state(WaterOpticsTables& tables) {
    if (!tables.build) tables.build = std::make_unique<WaterOpticsState>();
    return static_cast<WaterOpticsState&>(*tables.build);
}

const WaterOpticsState* find_water_optics_state(const WaterOpticsTables& tables) noexcept {
    return static_cast<const WaterOpticsState*>(tables.build.get());
}

// The clock is kept as a pointer, so it must outlive this object.
WaterOptics::WaterOptics(gpu::Device device, gpu::Queue queue, const os::Clock& clock, Binder bind)
    : device_(std::move(device)), queue_(std::move(queue)), clock_(&clock), bind_(std::move(bind)) {}

// Everything is validated before `state.requested` is replaced, so a failure leaves the earlier
// request in force. A build already running has its own copy and finishes it; the new request is
// picked up by the next build.
core::Status<> WaterOptics::set_request(WaterOpticsState& state, const world::World& world,
                                        std::span<const ColumnPageKey> chunks, const RowRange& band,
                                        const world::Position& camera) {
    const world::WorldBounds& b = world.bounds;
    const i128 min_y = b.min[1], max_y = b.max[1];
    const i128 lo = std::max<i128>(band.low, min_y), hi = std::min<i128>(band.high, max_y);
    if (lo >= hi) return core::fail(error(kWaterBandText));

    // Keeping an old band that still covers the new one avoids a change of frame, which would make
    // the next build throw away every cached column.
    RowRange kept;
    if (state.requested && state.requested->bounds == b && state.requested->band.low <= lo &&
        hi <= state.requested->band.high) {
        kept = state.requested->band;
    } else {
        // Pages are counted from the world's bottom. With a bottom of -10, the band [30, 70)
        // widens to [22, 86): 40 / 32 floors to one page and 80 / 32 rounds up to three. The top
        // is then limited to the world's top.
        kept.low = static_cast<std::int64_t>(min_y + floor_div(lo - min_y, 32) * 32);
        kept.high = static_cast<std::int64_t>(std::min(max_y, min_y + ceil_div(hi - min_y, 32) * 32));
    }

    world::Cell3 anchor{};
    const std::array<i128, 3> page{16, 32, 16};
    for (int a = 0; a < 3; ++a) {
        // Flooring also works for a camera below or beside the bounds: with a minimum of 0, cell
        // 37 gives 32 and cell -5 gives -16.
        const i128 v = i128{b.min[a]} + floor_div(i128{camera.cell[a]} - b.min[a], page[a]) * page[a];
        const auto fitted = core::checked_cast<std::int64_t>(v);
        if (!fitted) return core::fail(error(kWaterPrecisionText));
        anchor[a] = *fitted;
    }

    // This shortcut compares the chunks as passed with the sorted stored list. An unsorted list
    // misses it and is normalised below, yet the resulting request still compares equal to the old
    // one.
    if (state.requested && state.requested->band == kept && state.requested->anchor == anchor &&
        state.requested->bounds == b && std::equal(chunks.begin(), chunks.end(), state.requested->chunks.begin(),
                                                   state.requested->chunks.end()))
        return core::ok_unit;

    WaterOpticsRequest request;
    if (!guarded([&] { request.chunks.assign(chunks.begin(), chunks.end()); })) return core::fail(memory_error());
    // The order matters later: build_tables uses a binary search to decide which cached chunks
    // stay, and equal sets must compare equal. A duplicate would fill a second block of columns.
    std::sort(request.chunks.begin(), request.chunks.end());
    request.chunks.erase(std::unique(request.chunks.begin(), request.chunks.end()), request.chunks.end());
    for (const ColumnPageKey& c : request.chunks) {
        for (int k = 0; k < 2; ++k) {
            const int a = k == 0 ? 0 : 2;
            // An origin must lie inside the bounds at a multiple of 16 from their minimum; with a
            // minimum of 5, the values 5, 21 and 37 are accepted.
            const i128 d = i128{c[k]} - b.min[a];
            if (d < 0 || d >= i128{b.max[a]} - b.min[a] || d % 16 != 0) return core::fail(error(kWaterGridText));
        }
    }
    request.band = kept;
    request.anchor = anchor;
    request.bounds = b;
    state.requested = std::move(request);
    return core::ok_unit;
}

namespace {

// One slice of the build; `memo` (may be null) lives for one build call.
core::Status<> run_slice(WaterOpticsState& s, const world::World& world, WaterCornerMemo* memo) {
    // A slice does one of two things: it advances the column scan in progress by one step, or it
    // copies finished columns from the cache until one needs scanning. The scan leaves the cursor
    // in place, so once the column is cached a later slice finds it there and copies it.
    WaterOpticsState::Build& build = *s.build;
    WaterOpticsResult& out = build.result;
    const WaterOpticsRequest& request = out.request;
    const std::uint64_t n = request.chunks.size();
    const world::WorldBounds& b = world.bounds;
    const i128 min_y = b.min[1];

    if (build.scan) {
        WaterOpticsState::ColumnScan& c = *build.scan;
        const ColumnPageKey& scan_chunk = request.chunks[static_cast<std::size_t>(build.cursor / 256)];
        if (c.region) {
            const world::TerrainCell cell{static_cast<std::uint64_t>(i128{c.x} - b.min[0]),
                                          static_cast<std::uint64_t>(c.height),
                                          static_cast<std::uint64_t>(i128{c.z} - b.min[2])};
            // The answer is used as the state that holds from the current height up to the
            // returned row, so each step handles one whole run of equal terrain.
            const auto change = world.terrain.first_change_along(cell);
            if (!change) return core::fail(error(kWaterTerrainText));
            const i128 next = change->first;
            // Heights are rows while ends are level steps, so the row is scaled before the two are
            // compared.
            const i128 e = std::min(c.end, next * kSteps);
            if (change->second == world::CellState::Open) {
                // The bottom is set only by the first open run, so open runs that follow one
                // another merge into a single interval.
                if (!c.open_bottom) c.open_bottom = c.height;
                c.open_top = e;
            } else {
                // Any other state ends the water at the top of the last open run. Unknown terrain
                // also marks the column unresolved and records the rows concerned.
                TOVEK_TRY_STATUS(finish_interval(c, request, world, memo, scan_chunk));
                if (change->second == world::CellState::Unknown) {
                    c.column.resolved = false;
                    // The upper end rounds up so that a partly covered row is included: 650 steps
                    // at 256 to a row end at row 3, exclusive.
                    const std::array<std::int64_t, 2> band{static_cast<std::int64_t>(c.height + min_y),
                                                           static_cast<std::int64_t>(ceil_div(e, kSteps) + min_y)};
                    if (!guarded([&] { c.column.unresolved.push_back(band); })) return core::fail(memory_error());
                }
            }
            c.height = next;
            // At the clipped end the last interval is closed and the region dropped, which sends
            // the next slice on to the following region.
            if (e == c.end) {
                TOVEK_TRY_STATUS(finish_interval(c, request, world, memo, scan_chunk));
                c.region.reset();
            }
            return core::ok_unit;
        }
        // Taking the next region is one step however many tree nodes the
        // world's scan passes on the way; a scan that ends without one
        // completes the column in the same step.
        while (!c.scan.finished()) {
            const std::optional<world::WaterRegion> region = c.scan.next_region();
            // An empty answer does not mean the scan is over, only that this call produced no
            // region.
            if (!region) continue;
            const i128 start = std::max<i128>(i128{region->bottom}, i128{request.band.low} - min_y);
            const i128 end = std::min<i128>(static_cast<i128>(region->top), (i128{request.band.high} - min_y) * kSteps);
            // Drops a region that the band clips to nothing. With 256 steps to a row, a start at
            // row 3 is 768, so an end of 650 leaves no water.
            if (start * kSteps < end) {
                c.region = *region;
                c.start = start;
                c.end = end;
                c.height = start;
            }
            return core::ok_unit;
        }
        // The column is complete.
        c.column.resolved = c.column.resolved && c.scan.clean();
        // After an unclean scan the gaps found so far cannot be relied on as complete, so the
        // whole band replaces them. The wet intervals are kept.
        if (!c.scan.clean()) {
            c.column.unresolved.clear();
            if (!guarded([&] { c.column.unresolved.push_back({request.band.low, request.band.high}); }))
                return core::fail(memory_error());
        }
        // Copied out now because the scan that holds these coordinates is destroyed below.
        const ColumnXZ key{c.x, c.z};
        ChunkColumnCache* chunk = nullptr;
        if (!guarded([&] { chunk = &chunk_cache(s, build, build.cursor / 256); })) return core::fail(memory_error());
        replace_cached(s, *chunk, static_cast<std::size_t>(build.cursor % 256), std::move(c.column));
        // Without this the copying loop would see the column as changed and scan it again
        // endlessly.
        build.dirty.erase(key);
        s.scanned_columns += 1;
        build.scan.reset();
        return core::ok_unit;
    }

    for (std::uint64_t handled = 0; handled < kColumnsPerSlice && build.cursor < 256 * n; ++handled) {
        const std::uint64_t t = build.cursor;
        const ColumnAt at = column_at(request, t);
        OpticsTexel& descriptor = out.columns[static_cast<std::size_t>(at.chunk)];
        // A column whose coordinates overflow keeps its zeroed record, meaning no layers and
        // unresolved, and its chunk can no longer count as flat.
        if (!at.x || !at.z) {
            descriptor[3] = 0;
            build.cursor += 1;
            continue;
        }
        const ColumnXZ key{*at.x, *at.z};
        ChunkColumnCache* chunk = nullptr;
        if (!guarded([&] { chunk = &chunk_cache(s, build, at.chunk); })) return core::fail(memory_error());
        const std::size_t local = static_cast<std::size_t>(t % 256);
        // A column is scanned if it was never cached or if the world changed under it; otherwise
        // the cached texels are reused.
        if (!chunk->present[local] || (!build.dirty.empty() && build.dirty.contains(key))) {
            const i128 rx = i128{key.first} - b.min[0], rz = i128{key.second} - b.min[2];
            const bool inside = rx >= 0 && rz >= 0 && rx < i128{b.max[0]} - b.min[0] &&
                                rz < i128{b.max[2]} - b.min[2] && b.min[1] < b.max[1];
            std::optional<world::WaterScan> scan;
            if (inside)
                scan = world.water.scan(world::ColumnBox{static_cast<std::uint64_t>(rx), static_cast<std::uint64_t>(rz),
                                                         static_cast<std::uint64_t>(rx) + 1,
                                                         static_cast<std::uint64_t>(rz) + 1});
            if (!scan) {
                descriptor[3] = 0;
                build.cursor += 1;
                return core::ok_unit;
            }
            WaterOpticsState::ColumnScan c{std::move(*scan), std::nullopt, 0, 0, 0, std::nullopt, 0, {}, key.first,
                                           key.second};
            // Starts true and can only be turned false, by unknown terrain or an unclean scan.
            c.column.resolved = true;
            build.scan.emplace(std::move(c));
            return core::ok_unit;
        }

        const ColumnOptics& column = chunk->columns[local];
        const std::uint64_t total = column.intervals.size();
        // Records follow the n descriptors, so with n = 4 the first record of chunk 1 is at 4 +
        // 256 = 260.
        const std::uint64_t base = n + 256 * at.chunk;
        const std::uint64_t k = build.copy_cursor;
        const bool first_column = t % 256 == 0;
        // The record is written once, before the column's first texel, because it needs the
        // current length of the layer list as its starting index.
        if (k == 0) {
            if (out.intervals.size() >= (std::uint64_t{1} << 32) || total >= (std::uint64_t{1} << 33))
                return core::fail(error(kWaterPrecisionText));
            const bool ok = guarded([&] {
                for (const auto& band : column.unresolved) out.unresolved.push_back({key.first, key.second, band[0], band[1]});
            });
            if (!ok) return core::fail(memory_error());
            const std::uint32_t layers = static_cast<std::uint32_t>(total / 2);
            out.columns[static_cast<std::size_t>(n + t)] = {static_cast<std::uint32_t>(out.intervals.size()), layers,
                                                            column.resolved ? 1u : 0u, 0u};
            // A chunk stays flat only while its columns are all resolved and have as many layers
            // as its first column.
            if (descriptor[3] != 0 && (!column.resolved || layers != out.columns[static_cast<std::size_t>(base)][1]))
                descriptor[3] = 0;
        }
        const std::uint64_t stop = std::min(k + kTexelsPerCopy, total);
        const std::uint64_t first_texel = out.columns[static_cast<std::size_t>(base)][0];
        const std::uint64_t own_first = out.columns[static_cast<std::size_t>(n + t)][0];
        for (std::uint64_t j = k; j < stop; ++j) {
            const OpticsTexel& texel = column.intervals[static_cast<std::size_t>(j)];
            // The first column must have four equal corners in each layer; later columns must
            // repeat its texels exactly, which makes them flat too. The index test keeps the
            // comparison within the first column's part of the list. Once cleared, the flag is not
            // set again.
            if (descriptor[3] != 0) {
                if (first_column) {
                    if (j % 2 == 1 && !(texel[0] == texel[1] && texel[1] == texel[2] && texel[2] == texel[3]))
                        descriptor[3] = 0;
                } else if (first_texel + j >= own_first || out.intervals[static_cast<std::size_t>(first_texel + j)] != texel) {
                    descriptor[3] = 0;
                }
            }
            if (!guarded([&] { out.intervals.push_back(texel); })) return core::fail(memory_error());
        }
        // A long column continues in the next slice with the cursor unmoved: 150 texels are copied
        // as 64, 64 and 22.
        if (stop < total) {
            build.copy_cursor = stop;
            return core::ok_unit;
        }
        build.copy_cursor = 0;
        build.cursor += 1;
    }
    return core::ok_unit;
}

}  // namespace

core::Result<bool> WaterOptics::build_tables(WaterOpticsTables& tables, const world::World& world,
                                             sim::Duration allowance) {
    WaterOpticsState& s = water_optics_state(tables);
    if (s.awaiting) return true;
    if (allowance == sim::Duration{}) return false;
    const os::MonotonicTime began = clock_->now_monotonic();
    if (!s.build) {
        if (!s.requested) return false;
        // Changed columns force a new build even when the request is the one already committed.
        if (s.committed && *s.committed == *s.requested && tables.changed_columns.empty()) return true;
        const WaterOpticsRequest& request = *s.requested;
        // Cached texels are relative to the anchor and clipped to the band, so they can be reused
        // only in the same frame. In that case just the chunks that left the request are dropped.
        if (s.scanned_for && s.scanned_for->same_frame(request)) {
            if (s.scanned_for->chunks != request.chunks) {
                for (auto i = s.cache.begin(); i != s.cache.end();) {
                    if (std::binary_search(request.chunks.begin(), request.chunks.end(), i->first)) {
                        ++i;
                    } else {
                        s.cache_bytes -= i->second->bytes;
                        i = s.cache.erase(i);
                    }
                }
            }
        } else {
            s.cache.clear();
            s.cache_bytes = 0;
        }
        const std::uint64_t n = request.chunks.size();
        // Checked first so that 257 n, one descriptor and 256 records per chunk, cannot wrap. The
        // next test keeps texel indices within 32 bits, which allows at most 16,711,935 chunks.
        if (n > std::numeric_limits<std::uint64_t>::max() / 257) return core::fail(memory_error());
        if (257 * n >= (std::uint64_t{1} << 32)) return core::fail(error(kWaterAddressingText));
        WaterOpticsState::Build build;
        const bool ok = guarded([&] {
            build.result.request = request;
            build.result.columns.assign(static_cast<std::size_t>(257 * n), OpticsTexel{});
        });
        if (!ok) return core::fail(memory_error());
        for (std::uint64_t i = 0; i < n; ++i) {
            const i128 dx = i128{request.chunks[i][0]} - request.anchor[0];
            const i128 dz = i128{request.chunks[i][1]} - request.anchor[2];
            if (!fits_i32(dx) || !fits_i32(dz)) return core::fail(error(kWaterPrecisionText));
            // The flat flag starts at 1, and run_slice clears it at the first column that
            // disagrees.
            build.result.columns[i] = {word_of_i32(dx), word_of_i32(dz), static_cast<std::uint32_t>(n + 256 * i), 1u};
        }
        s.scanned_for = request;
        // The build takes over the changes known now. Those reported while it runs gather in the
        // emptied set and wait for the next build.
        build.dirty = std::move(tables.changed_columns);
        tables.changed_columns.clear();
        s.build = std::move(build);
    }

    // Shared corner work lives for this call only: the world may change
    // before the next.
    std::unique_ptr<WaterCornerMemo> memo;
    (void)guarded([&] { memo = std::make_unique<WaterCornerMemo>(); });
    os::MonotonicTime before = began;
    for (;;) {
        // Running a slice before testing the time guarantees some progress for any nonzero
        // allowance, however small. If the memo could not be allocated it is null, and corner
        // heights are then computed without sharing.
        TOVEK_TRY_STATUS(run_slice(s, world, memo.get()));
        const os::MonotonicTime after = clock_->now_monotonic();
        note_slice(s, seconds(before, after));
        before = after;
        if (s.build->cursor == 256 * s.build->result.request.chunks.size()) {
            WaterOpticsResult& built = s.build->result;
            // Runs once all columns are in place and before the move, because `built` refers to
            // data inside `s.build`. An empty request also gets here, after a first slice that did
            // nothing.
            write_chunk_zones(built.columns, built.intervals, built.request.chunks.size());
            s.awaiting = std::move(built);
            s.build.reset();
            return true;
        }
        const double e = seconds(began, after);
        const double limit = allowance.as_seconds();
        // Stops early if the next slice is likely to overrun: with a limit of 2 ms, 1.5 ms spent,
        // cost 0.4 and jitter 0.2, the forecast is 2.1 ms.
        if (e >= limit || e + s.cost + s.jitter > limit) return false;
    }
}

core::Status<> WaterOptics::add_band(WaterOpticsTables& tables, const world::World& world,
                                     std::span<const ColumnPageKey> columns, const RowRange& band,
                                     const world::Position& eye) {
    WaterOpticsState& s = water_optics_state(tables);
    TOVEK_TRY_STATUS(set_request(s, world, columns, band, eye));
    ColumnSet set;
    // Taken from the stored request rather than the arguments, so the tables see the sorted chunks
    // and the widened band that will really be built.
    if (!guarded([&] { set.keys = s.requested->chunks; })) return core::fail(memory_error());
    set.rows = s.requested->band;
    set.bounds = s.requested->bounds;
    tables.requested = std::move(set);
    return core::ok_unit;
}

core::Status<> WaterOptics::build(WaterOpticsTables& tables, const world::World& world, sim::Duration allowance) {
    TOVEK_TRY(const bool ready, build_tables(tables, world, allowance));
    (void)ready;
    return core::ok_unit;
}

WaterHeights water_heights(std::span<const OpticsTexel> intervals) noexcept {
    // These opposite extremes leave low above high when there is no layer, which selects the empty
    // default at the end.
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i + 1 < intervals.size(); i += 2) {
        const OpticsTexel& head = intervals[i];
        const OpticsTexel& corners = intervals[i + 1];
        // A corner's top lies above its integer reference by at most the
        // largest corner (the top over a cell interpolates its corners).
        double above = 0.0;
        bool finite = true;
        for (int k = 0; k < 4; ++k) {
            const double c = double(std::bit_cast<float>(corners[k]));
            // Written as a negated comparison so that NaN, for which every comparison is false,
            // also counts as unbounded.
            if (!(std::abs(c) < 4294967296.0)) finite = false;  // infinite or NaN: no bound above
            above = std::max(above, c);
        }
        const std::int64_t bottom = std::int64_t(std::bit_cast<std::int32_t>(head[0]));
        const std::int64_t reference = std::int64_t(std::bit_cast<std::int32_t>(head[1]));
        low = std::min(low, bottom - 1);
        // With bottom 3, reference 7 and a highest corner of 1.25, the range is 2 to 7 + 2 + 1 =
        // 10. One unbounded layer sets the maximum, and later layers cannot lower it.
        high = finite ? std::max(high, reference + std::int64_t(std::ceil(above)) + 1) : std::numeric_limits<std::int64_t>::max();
    }
    if (low > high) return {};
    const auto clamp32 = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    return {clamp32(low), clamp32(high)};
}

core::Result<WaterOpticsUploadStatus> WaterOptics::upload(WaterOpticsTables& tables, RetirementTally& tally) {
    WaterOpticsState& s = water_optics_state(tables);
    WaterOpticsUploadStatus status;
    if (!s.awaiting) return status;
    WaterOpticsResult& result = *s.awaiting;
    // The new data goes to the spare pair, so the pair in use is untouched until the swap.
    WaterOpticsAtlasPair& staging = tables.atlases[1];
    const std::uint32_t largest = device_.limits().max_texture_dimension_2d;
    TOVEK_TRY(const Size2 column_size, staging.columns.fits_limits(result.columns.size(), largest));
    TOVEK_TRY(const Size2 interval_size, staging.intervals.fits_limits(result.intervals.size(), largest));
    TOVEK_TRY(const FieldPrepareOutcome columns, staging.columns.prepare(device_, column_size, tally, *clock_));
    TOVEK_TRY(const FieldPrepareOutcome intervals, staging.intervals.prepare(device_, interval_size, tally, *clock_));
    status.out_of_memory = columns.out_of_memory || intervals.out_of_memory;
    // The result stays in `awaiting`, so a later call can try the upload again without a rebuild.
    if (!columns.ready || !intervals.ready) return status;
    if (result.columns.size() > std::numeric_limits<std::uint32_t>::max() ||
        result.intervals.size() > std::numeric_limits<std::uint32_t>::max())
        return core::fail(error(kWaterPrecisionText));
    // The lengths are remembered so that both lists can be cut back after staging, even when it
    // fails. The heights below and any repeated upload then see only real texels.
    const std::size_t column_count = result.columns.size(), interval_count = result.intervals.size();
    auto staged = staging.columns.stage_texels16(queue_, result.columns);
    if (staged) staged = staging.intervals.stage_texels16(queue_, result.intervals);
    result.columns.resize(column_count);
    result.intervals.resize(interval_count);
    if (!staged) return core::fail(staged.error());

    s.committed_heights = water_heights(result.intervals);
    s.committed_columns = static_cast<std::uint32_t>(column_count);
    s.committed_intervals = static_cast<std::uint32_t>(interval_count);
    ColumnSet active;
    // This copy can fail, so it comes before the swap; it also has to precede the move of the
    // request into `committed`.
    if (!guarded([&] { active.keys = result.request.chunks; })) return core::fail(memory_error());
    active.rows = result.request.band;
    active.bounds = result.request.bounds;
    // Exchanges the pairs, so the previously shown textures become the spare for the next upload.
    std::swap(tables.atlases[0], tables.atlases[1]);
    tables.active = std::move(active);
    tables.uncovered = std::move(result.unresolved);
    s.committed = std::move(result.request);
    s.awaiting.reset();
    s.generation += 1;
    // Monotonic across clears, so a new set of tables always rebinds.
    tables.version += 1;
    status.uploaded = true;
    return status;
}

void WaterOptics::rebuild_groups(WaterOpticsTables& tables, bool with_tables) {
    // The callback is optional, and without one this call has no effect.
    if (bind_) bind_(tables, with_tables);
}

}  // namespace tovek::render
