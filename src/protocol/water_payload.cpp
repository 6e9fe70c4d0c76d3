/*
 * Turns a water update payload into columns with their water regions and terrain dependencies, and
 * back. The decoder unwraps a raw or LZ4 body, checks the two counts against the body size, reads
 * dependencies, column planes and region planes in that order, and runs the column and dependency
 * checks before it returns a payload. The encoder writes the same body layout through the same
 * field constants, so a layout change has to be made on both sides.
 */
#include "protocol/water_payload.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "protocol/lz4_block.hpp"

namespace tovek::protocol {
namespace {

using core::u128;

// A region's bottom counts whole cells while its top counts steps, LEVEL_STEPS to a cell. The
// 128-bit type widens every product with a 64-bit height.
constexpr u128 LEVEL_STEPS = world::kWaterLevelSteps;
constexpr std::uint32_t STYLE_MAX = 511;

// Exact 128-bit product and sum that stick at "too large" on overflow.
std::optional<u128> mul(std::optional<u128> a, std::optional<u128> b) {
    // An empty operand stays empty through a chain of sums and products, so one test at the end is
    // enough.
    if (!a || !b) return std::nullopt;
    return core::checked_mul(*a, *b);
}
std::optional<u128> add(std::optional<u128> a, std::optional<u128> b) {
    if (!a || !b) return std::nullopt;
    return core::checked_add(*a, *b);
}

// Rounds up: 33 cells in pages of 32 give (33 + 31) / 32 = 2. Widening first keeps a near
// UINT64_MAX from wrapping; b must not be zero.
u128 ceil_div(std::uint64_t a, std::uint64_t b) { return (u128{a} + b - 1) / b; }

// Far edge of a one-cell column. The decoder and column_update_valid both use it, so they agree
// even at UINT64_MAX, where the edge sticks.
std::uint64_t saturating_next(std::uint64_t v) { return v == UINT64_MAX ? v : v + 1; }

// Does no bounds check of its own: the caller must have made sure that at + 8 bytes exist.
std::uint64_t le64(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
    return v;
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
    return v;
}

// Field layout of the two byte-plane records: first plane and width.
struct Field {
    std::size_t first;
    std::size_t width;
};
// The fields follow each other without gaps: the last column field ends at 16 + 4 = 20 and the
// last region field at 35 + 2 = 37, the two record sizes.
constexpr Field COLUMN_X{0, 8}, COLUMN_Z{8, 8}, COLUMN_REGIONS{16, 4};
constexpr Field REGION_BOTTOM{0, 8}, REGION_DEPTH{8, 16}, REGION_COLOR{24, 3}, REGION_STYLE{27, 2},
    REGION_BODY{29, 4}, REGION_EXTRA_A{33, 2}, REGION_EXTRA_B{35, 2};

// View of n records stored plane by plane. It owns nothing, so the body must outlive it, and get()
// needs i < n because it dereferences the result unchecked.
class PlaneTable {
public:
    PlaneTable(std::span<const std::uint8_t> table, std::size_t n) : table_(table), n_(n) {}
    // Bounded by construction: the table holds n whole records.
    u128 get(std::size_t i, Field f) const { return *read_plane_bytes(table_, n_, i, f.first, f.width); }

private:
    std::span<const std::uint8_t> table_;
    std::size_t n_;
};

}  // namespace

// For an extent of 16 x 32 x 16 there is one page and a column takes 20 + 37 * 32 = 1204 bytes, so
// the bound is 8 + 32 + 256 * 1204 = 308264.
std::uint64_t max_water_payload_len(const WorldExtent& e) noexcept {
    const auto pages = mul(mul(ceil_div(e[0], 16), ceil_div(e[1], 32)), ceil_div(e[2], 16));
    const auto per_column = add(u128{20}, mul(u128{37}, u128{e[1]}));
    const auto total = add(add(u128{8}, mul(u128{32}, pages)), mul(mul(u128{e[0]}, u128{e[2]}), per_column));
    if (!total || *total > WATER_BODY_CAP) return WATER_BODY_CAP;
    return static_cast<std::uint64_t>(*total);
}

// One dependency, two columns and three regions give 8 + 32 + 40 + 111 = 191, the size
// encode_water_body produces for them.
std::uint64_t water_body_length(const WaterPayload& p) noexcept {
    std::uint64_t n = 8 + WATER_DEPENDENCY_RECORD * p.dependencies.size();
    for (const auto& c : p.columns) n += WATER_COLUMN_RECORD + WATER_REGION_RECORD * c.regions.size();
    return n;
}

// Byte b of record i sits at (first_plane + b) * n + i. With n = 3, i = 1 and a two-byte field at
// plane 0, the bytes are table[1] and table[4], low byte first. Width stops at 16, all that a u128
// can hold.
std::optional<u128> read_plane_bytes(std::span<const std::uint8_t> table, std::size_t n, std::size_t i,
                                     std::size_t first_plane, std::size_t width) noexcept {
    if (i >= n || width > 16) return std::nullopt;
    u128 value = 0;
    for (std::size_t b = 0; b < width; ++b) {
        const u128 at = (u128{first_plane} + b) * n + i;
        if (at >= table.size()) return std::nullopt;
        value |= u128{table[static_cast<std::size_t>(at)]} << (8 * b);
    }
    return value;
}

// An empty region list passes and means a column without water. Otherwise each region must have
// height, stay under the world's ceiling, be visible and cover exactly this column.
bool column_update_valid(const WaterColumnUpdate& c, const WorldExtent& e) noexcept {
    if (c.x >= e[0] || c.z >= e[2] || c.regions.size() > e[1]) return false;
    const u128 ceiling = u128{e[1]} * LEVEL_STEPS;
    const std::uint64_t x1 = saturating_next(c.x), z1 = saturating_next(c.z);
    std::optional<u128> previous_top;
    for (const auto& r : c.regions) {
        const u128 floor = u128{r.bottom} * LEVEL_STEPS;
        if (floor >= r.top || r.top > ceiling || r.style.opacity == 0) return false;
        if (r.x0 != c.x || r.x1 != x1 || r.z0 != c.z || r.z1 != z1) return false;
        // Regions may touch but not overlap, which also forces lowest-first order: after a top of
        // 3 * LEVEL_STEPS, a bottom of 3 passes and 2 fails.
        if (previous_top && floor < *previous_top) return false;
        previous_top = r.top;
    }
    return true;
}

// Each dependency must lie in the world, name a nonzero revision and share its horizontal page
// tile with an updated column. Keys must strictly ascend, so duplicates fail too. No dependencies
// at all is accepted.
bool dependencies_match_columns(std::span<const TerrainDependency> deps, std::span<const WaterColumnUpdate> columns,
                                const WorldExtent& e) noexcept {
    if (deps.empty()) return true;
    std::set<std::pair<std::uint64_t, std::uint64_t>> tiles;
    for (const auto& c : columns) tiles.emplace(c.x / PAGE_WIDTH, c.z / PAGE_WIDTH);
    const PageKey* previous = nullptr;
    for (const auto& d : deps) {
        const auto origin = page_origin(d.page);
        if (d.revision == 0) return false;
        if (origin[0] >= e[0] || origin[1] >= e[1] || origin[2] >= e[2]) return false;
        if (!tiles.contains({d.page.x, d.page.z})) return false;
        if (previous && !(*previous < d.page)) return false;
        previous = &d.page;
    }
    return true;
}

DecodeResult<WaterPayload> decode_water_payload(std::span<const std::uint8_t> payload, const WorldExtent& extent) {
    if (payload.empty()) return core::fail(DecodeError::Length);
    const std::uint64_t bound = max_water_payload_len(extent);

    std::vector<std::uint8_t> expanded;
    std::span<const std::uint8_t> body;
    if (payload[0] == WATER_FORM_RAW) {
        body = payload.subspan(1);
        if (body.size() > bound) return core::fail(DecodeError::Invalid);
    } else if (payload[0] == WATER_FORM_LZ4) {
        if (payload.size() < 5) return core::fail(DecodeError::Invalid);
        const std::uint32_t declared = le32(payload, 1);
        // Checked before the allocation, so a declared size can't reserve more than the extent's
        // bound. Eight bytes are the two counts alone.
        if (declared < 8 || declared > bound) return core::fail(DecodeError::Length);
        expanded.assign(declared, 0);
        // The declared size is only a ceiling: a body shorter than declared is
        // what the block produced, and the checks below judge it.
        const auto produced = lz4_expand_into(payload.subspan(5), expanded);
        if (!produced) return core::fail(DecodeError::Invalid);
        body = std::span<const std::uint8_t>(expanded).first(*produced);
    } else {
        return core::fail(DecodeError::Invalid);
    }

    if (body.size() < 8) return core::fail(DecodeError::Length);
    const std::uint32_t column_count = le32(body, 0);
    const std::uint32_t dependency_count = le32(body, 4);
    // Computed in 64 bits because 32 times a 32-bit count can exceed 32 bits. Three dependencies
    // end at 8 + 96 = 104, and two columns after them at 144.
    const std::uint64_t deps_end = 8 + std::uint64_t{WATER_DEPENDENCY_RECORD} * dependency_count;
    if (body.size() < deps_end) return core::fail(DecodeError::Length);
    if (column_count == 0 || u128{column_count} > u128{extent[0]} * extent[2]) return core::fail(DecodeError::Length);
    const std::uint64_t columns_end = deps_end + std::uint64_t{WATER_COLUMN_RECORD} * column_count;
    // Both tables are now known to fit the body, so the reserves and unchecked reads below are
    // bounded by bytes that were really received.
    if (body.size() < columns_end) return core::fail(DecodeError::Length);

    WaterPayload out;
    out.dependencies.reserve(dependency_count);
    for (std::uint32_t i = 0; i < dependency_count; ++i) {
        const std::size_t at = 8 + std::size_t{WATER_DEPENDENCY_RECORD} * i;
        const std::uint64_t x = le64(body, at), y = le64(body, at + 8), z = le64(body, at + 16);
        // An origin inside a page is refused, not rounded down to the page's corner.
        if (x % PAGE_WIDTH != 0 || y % PAGE_HEIGHT != 0 || z % PAGE_WIDTH != 0) return core::fail(DecodeError::Invalid);
        out.dependencies.push_back({page_of({x, y, z}), le64(body, at + 24)});
    }

    const std::size_t rest = body.size() - columns_end;
    if (rest % WATER_REGION_RECORD != 0) return core::fail(DecodeError::Invalid);
    // The region count is not sent but follows from the bytes left: 74 bytes are two records, 75
    // are an error.
    const std::size_t region_count = rest / WATER_REGION_RECORD;
    const PlaneTable columns(body.subspan(deps_end, columns_end - deps_end), column_count);
    const PlaneTable regions(body.subspan(columns_end), region_count);

    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Next unread region record. Regions of all columns lie back to back, so counts of 2, 0 and 1
    // take records 0 and 1, none, then 2.
    std::size_t taken = 0;
    out.columns.reserve(column_count);
    for (std::uint32_t i = 0; i < column_count; ++i) {
        WaterColumnUpdate column;
        column.x = static_cast<std::uint64_t>(columns.get(i, COLUMN_X));
        column.z = static_cast<std::uint64_t>(columns.get(i, COLUMN_Z));
        const auto n = static_cast<std::uint32_t>(columns.get(i, COLUMN_REGIONS));
        // The subtraction can't wrap, since taken never passes region_count; this test also keeps
        // every regions.get below in range.
        if (n > extent[1] || n > region_count - taken) return core::fail(DecodeError::Invalid);
        if (!seen.emplace(column.x, column.z).second) return core::fail(DecodeError::Invalid);
        column.regions.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k, ++taken) {
            world::WaterRegion r;
            r.x0 = column.x;
            r.z0 = column.z;
            r.x1 = saturating_next(column.x);
            r.z1 = saturating_next(column.z);
            r.bottom = static_cast<std::uint64_t>(regions.get(taken, REGION_BOTTOM));
            const u128 depth = regions.get(taken, REGION_DEPTH);
            // The wire carries the height above the bottom, not the top itself. A zero depth gets
            // through here and is refused by column_update_valid.
            const auto top = core::checked_add(u128{r.bottom} * LEVEL_STEPS, depth);
            if (!top) return core::fail(DecodeError::Invalid);
            r.top = *top;
            const auto style = static_cast<std::uint32_t>(regions.get(taken, REGION_STYLE));
            if (style > STYLE_MAX) return core::fail(DecodeError::Invalid);
            // Low eight bits are opacity, bit 8 the building flag: 0x180 gives opacity 128 with
            // building allowed.
            r.style.opacity = static_cast<std::uint8_t>(style & 0xFF);
            r.style.allow_building = (style & 0x100) != 0;
            const auto color = static_cast<std::uint32_t>(regions.get(taken, REGION_COLOR));
            r.style.color = {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                             static_cast<std::uint8_t>(color >> 16)};
            r.style.body = static_cast<std::uint32_t>(regions.get(taken, REGION_BODY));
            // The two extra values are the region's flow, x then z.
            r.flow[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(regions.get(taken, REGION_EXTRA_A)));
            // Narrowing to 16 bits before the signed cast restores negative flow: 0xFFFF becomes
            // -1.
            r.flow[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(regions.get(taken, REGION_EXTRA_B)));
            column.regions.push_back(r);
        }
        if (!column_update_valid(column, extent)) return core::fail(DecodeError::Invalid);
        out.columns.push_back(std::move(column));
    }
    // Records that no column claimed make the whole payload invalid.
    if (taken != region_count) return core::fail(DecodeError::Invalid);
    if (!dependencies_match_columns(out.dependencies, out.columns, extent)) return core::fail(DecodeError::Invalid);
    return out;
}

namespace {

// Inverse of read_plane_bytes: with n = 3, i = 1 and first plane 0, 0x0102 puts 0x02 in table[1]
// and 0x01 in table[4]. The table must already have its full size.
void put_plane(std::vector<std::uint8_t>& table, std::size_t n, std::size_t i, Field f, u128 value) {
    for (std::size_t b = 0; b < f.width; ++b) {
        table[(f.first + b) * n + i] = static_cast<std::uint8_t>(value >> (8 * b));
    }
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Does not validate its input. Regions are counted first because the plane stride is the total
// over all columns.
std::vector<std::uint8_t> encode_water_body(const WaterPayload& p) {
    std::vector<std::uint8_t> out;
    std::size_t region_count = 0;
    for (const auto& c : p.columns) region_count += c.regions.size();
    put_le(out, p.columns.size(), 4);
    put_le(out, p.dependencies.size(), 4);
    for (const auto& d : p.dependencies) {
        const auto origin = page_origin(d.page);
        put_le(out, origin[0], 8);
        put_le(out, origin[1], 8);
        put_le(out, origin[2], 8);
        put_le(out, d.revision, 8);
    }
    const std::size_t nc = p.columns.size();
    std::vector<std::uint8_t> columns(nc * WATER_COLUMN_RECORD);
    std::vector<std::uint8_t> regions(region_count * WATER_REGION_RECORD);
    std::size_t k = 0;
    for (std::size_t i = 0; i < nc; ++i) {
        const auto& c = p.columns[i];
        put_plane(columns, nc, i, COLUMN_X, c.x);
        put_plane(columns, nc, i, COLUMN_Z, c.z);
        put_plane(columns, nc, i, COLUMN_REGIONS, c.regions.size());
        for (const auto& r : c.regions) {
            put_plane(regions, region_count, k, REGION_BOTTOM, r.bottom);
            // Unsigned subtraction, so the top must not lie below the region's bottom.
            put_plane(regions, region_count, k, REGION_DEPTH, r.top - u128{r.bottom} * LEVEL_STEPS);
            put_plane(regions, region_count, k, REGION_COLOR,
                      r.style.color[0] | (r.style.color[1] << 8) | (r.style.color[2] << 16));
            put_plane(regions, region_count, k, REGION_STYLE, r.style.opacity | (r.style.allow_building ? 0x100 : 0));
            put_plane(regions, region_count, k, REGION_BODY, r.style.body);
            put_plane(regions, region_count, k, REGION_EXTRA_A, static_cast<std::uint16_t>(r.flow[0]));
            put_plane(regions, region_count, k, REGION_EXTRA_B, static_cast<std::uint16_t>(r.flow[1]));
            ++k;
        }
    }
    out.insert(out.end(), columns.begin(), columns.end());
    out.insert(out.end(), regions.begin(), regions.end());
    return out;
}

// The size after the form byte is what the decoder allocates for expansion; the block itself
// starts at byte 5.
std::vector<std::uint8_t> compress_water_body(std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> out{WATER_FORM_LZ4};
    put_le(out, body.size(), 4);
    const auto block = lz4_compress_block(body);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace tovek::protocol
