// The water payload: size bound, byte planes, form 1 blocks, and the rules
// of columns, regions and dependencies.

#include <gtest/gtest.h>

#include "protocol/lz4_block.hpp"
#include "protocol/water_payload.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test::water_payload_test {
namespace {

using core::u128;

// Exactly one page: pages are 16 x 32 x 16 cells. Page (0, 0, 0) is thus the only one a dependency
// can name here, and x = 16 is the first column outside.
const WorldExtent EXTENT{16, 32, 16};

// Takes a depth where the region stores an absolute top: bottom 2 and depth 10 give top 522, in
// 256ths of a cell. The style and flow values are distinct and one is negative, so a field that is
// lost, swapped or stripped of its sign breaks the round trip.
world::WaterRegion region(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, u128 depth,
                          std::uint8_t opacity = 255) {
    world::WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    r.bottom = bottom;
    r.top = u128{bottom} * 256 + depth;
    r.style = world::WaterStyle{{1, 2, 3}, opacity, true, 77};
    r.flow = {-5, 300};
    return r;
}

WaterPayload one_column(std::uint64_t bottom, u128 depth) {
    return WaterPayload{{WaterColumnUpdate{0, 0, {region(0, 0, bottom, depth)}}}, {}};
}

// Form 0: the body follows the form byte uncompressed.
Bytes raw(const Bytes& body) { return cat({Bytes{0}, body}); }

// A body with one column at (0, 0) and one region whose raw fields are
// given, written plane by plane by hand.
Bytes body_with_region(std::uint64_t bottom, std::uint64_t depth, std::uint16_t style) {
    // Column count, dependency count, the column's x and z, and its region count: 28 bytes before
    // the first region.
    Bytes b = cat({le<std::uint32_t>(1), le<std::uint32_t>(0), Bytes(16, 0), le<std::uint32_t>(1)});
    // One region record takes 37 bytes, which makes the whole body 65.
    Bytes region = cat({le(bottom), le(depth), Bytes(8, 0), hex("0A 0B 0C"), le(style), le<std::uint32_t>(9),
                        le<std::uint16_t>(1), le<std::uint16_t>(2)});
    return cat({b, region});  // with one record, planes and fields coincide
}

TEST(WaterPayload, SizeBound) {
    // A body is 8 bytes of counts, 20 per column, 37 per region and 32 per dependency. At most
    // there is one region per cell and one dependency per page: 8 + 256 * 20 + 8192 * 37 + 32 =
    // 308,264. For a single cell it is 8 + 20 + 37 + 32 = 97.
    EXPECT_EQ(max_water_payload_len({16, 32, 16}), 308'264u);
    EXPECT_EQ(max_water_payload_len({1, 1, 1}), 97u);
    // The cap is one below 4 MiB, which leaves room for the form byte in a payload of 4,194,304
    // bytes.
    EXPECT_EQ(max_water_payload_len({256, 64, 256}), 4'194'303u);
    // The products of such an extent do not fit in 64 bits; the result has to be the cap, not a
    // wrapped small number.
    EXPECT_EQ(max_water_payload_len({UINT64_MAX, UINT64_MAX, UINT64_MAX}), 4'194'303u);
    // Without columns only the two counts remain.
    EXPECT_EQ(max_water_payload_len({0, 5, 5}), 8u);
}

// A table stores byte 0 of all records, then byte 1 of all records, and so on. A value is gathered
// from one byte per plane, lowest byte first.
TEST(WaterPayload, PlaneBytesStayInTheTable) {
    // Two records of 3 bytes: planes 0, 1, 2 of each.
    const Bytes table = hex("01 02 10 20 A0 B0");
    EXPECT_EQ(read_plane_bytes(table, 2, 0, 0, 3), u128{0xA01001});
    EXPECT_EQ(read_plane_bytes(table, 2, 1, 1, 2), u128{0xB020});
    // Record 2 of 2 would land on byte 2 of the table, which exists but belongs to record 0 in
    // plane 1. The record has to be checked against the count, not just the offset against the
    // table's size.
    EXPECT_FALSE(read_plane_bytes(table, 2, 2, 0, 1).has_value());
    EXPECT_FALSE(read_plane_bytes(table, 2, 1, 2, 2).has_value());
    // At most 16 bytes make one value, however large the table.
    EXPECT_EQ(read_plane_bytes(Bytes(17, 1), 1, 0, 0, 16), ~u128{0} / 255);
    // The 17 bytes are there, but they do not fit in a u128.
    EXPECT_FALSE(read_plane_bytes(Bytes(17, 1), 1, 0, 0, 17).has_value());
}

TEST(WaterPayload, DecodesHandWrittenBytes) {
    // Style 0x1FF splits into opacity 255 in the low eight bits and the building permission in bit
    // 8.
    auto p = decode_water_payload(raw(body_with_region(0, 256, 0x1FF)), EXTENT);
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p->columns.size(), 1u);
    ASSERT_EQ(p->columns[0].regions.size(), 1u);
    const auto& r = p->columns[0].regions[0];
    EXPECT_EQ(r.top, u128{256});
    EXPECT_EQ(r.style.opacity, 255);
    EXPECT_TRUE(r.style.allow_building);
    EXPECT_EQ(r.style.body, 9u);
    EXPECT_EQ(r.style.color, (std::array<std::uint8_t, 3>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(r.flow, (std::array<std::int16_t, 2>{1, 2}));
    // The far edges come from the column's position: a region covers just its own column, one cell
    // wide.
    EXPECT_EQ(r.x1, 1u);
    EXPECT_EQ(r.z1, 1u);
}

TEST(WaterPayload, RoundTripsThroughBothForms) {
    WaterPayload p;
    for (std::uint64_t x = 0; x < 16; ++x) {
        WaterColumnUpdate c{x, 15 - x, {}};
        // Columns 0, 3, 6, 9, 12 and 15 stay empty and the other ten get two regions. Regions lie
        // in one shared table, so uneven counts show whether each column gets its own. The body is
        // 8 + 16 * 20 + 20 * 37 + 32 = 1100 bytes.
        if (x % 3 != 0) c.regions = {region(x, 15 - x, 0, 100 + x), region(x, 15 - x, 2, 512)};
        p.columns.push_back(c);
    }
    p.dependencies = {{PageKey{0, 0, 0}, 3}};
    const Bytes body = encode_water_body(p);
    EXPECT_EQ(body.size(), water_body_length(p));
    auto a = decode_water_payload(raw(body), EXTENT);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(*a, p);
    // compress_water_body returns a whole payload with its form byte, so it is not wrapped in
    // raw().
    auto b = decode_water_payload(compress_water_body(body), EXTENT);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(*b, p);
}

// Dependencies name whole pages by their origin: x, y, z in cells.
TEST(WaterPayload, DependenciesKeepTheirPageRows) {
    const WorldExtent tall{32, 96, 32};
    // Column (17, 3) is in tile (1, 0). Its water starts at y = 40, in the middle page, while the
    // dependencies name the lowest and the highest page: the tile has to match, not the height of
    // the water.
    WaterPayload p{{WaterColumnUpdate{17, 3, {region(17, 3, 40, 100)}}}, {}};
    p.dependencies = {{PageKey{1, 0, 1}, 5}, {PageKey{1, 0, 2}, 6}};  // x, z, y
    const Bytes body = encode_water_body(p);
    // The second record's origin, written out: x 16, y 64, z 0.
    EXPECT_EQ(Bytes(body.begin() + 8 + 32, body.begin() + 8 + 64),
              cat({le<std::uint64_t>(16), le<std::uint64_t>(64), le<std::uint64_t>(0), le<std::uint64_t>(6)}));
    auto decoded = decode_water_payload(raw(body), tall);
    ASSERT_TRUE(decoded.ok()) << decode_error_name(decoded.error());
    EXPECT_EQ(*decoded, p);
}

// Each dependency rule refused on its own, in a world wide enough for a
// column in every tile: the columns themselves all pass.
TEST(WaterPayload, DependencyRulesEachRefuseAlone) {
    const WorldExtent wide{32, 64, 32};
    // Columns in tiles (0, 0) and (1, 1).
    const auto with = [&](std::vector<TerrainDependency> deps) {
        WaterPayload p{{WaterColumnUpdate{3, 4, {region(3, 4, 0, 256)}}, WaterColumnUpdate{17, 20, {region(17, 20, 0, 256)}}},
                       std::move(deps)};
        return raw(encode_water_body(p));
    };
    struct Case {
        const char* name;
        Bytes payload;
        bool decodes;
    };
    // Tile (1, 1) holds column (17, 20), as 17 / 16 and 20 / 16 are both 1. A world 64 cells high
    // has page rows 0 and 1, so row 2 is above it. Pages must rise strictly by x, then z, then y,
    // which rules out a repeat even when its revision differs.
    const Case cases[] = {
        {"pages of both tiles, the upper one too", with({{PageKey{0, 0, 0}, 1}, {PageKey{0, 0, 1}, 1}, {PageKey{1, 1, 0}, 2}}),
         true},
        {"a page of a tile without a column", with({{PageKey{0, 0, 0}, 1}, {PageKey{1, 0, 0}, 1}}), false},
        {"the other tile without a column", with({{PageKey{0, 1, 0}, 1}}), false},
        {"a page above the world over a column", with({{PageKey{0, 0, 2}, 1}}), false},
        {"pages out of order", with({{PageKey{1, 1, 0}, 1}, {PageKey{0, 0, 0}, 1}}), false},
        {"the same page twice", with({{PageKey{1, 1, 0}, 1}, {PageKey{1, 1, 0}, 2}}), false},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_water_payload(c.payload, wide);
        EXPECT_EQ(decoded.ok(), c.decodes) << c.name;
        // The error is read only from a failed result; the line above already reports a wrong
        // outcome.
        if (!c.decodes && !decoded.ok()) {
            EXPECT_EQ(decoded.error(), DecodeError::Invalid) << c.name;
        }
    }
}

TEST(WaterPayload, RefusalTable) {
    const WaterPayload good = one_column(0, 256);
    const Bytes body = encode_water_body(good);
    auto with_dependency = [&](std::vector<TerrainDependency> deps, std::uint64_t x = 0) {
        WaterPayload p = one_column(0, 256);
        p.columns[0].x = x;
        // The region moves along with its column so that the two stay consistent.
        p.columns[0].regions[0].x0 = x;
        p.columns[0].regions[0].x1 = x + 1;
        p.dependencies = std::move(deps);
        return raw(encode_water_body(p));
    };
    // The first region ends at 512 and the second starts at 2 * 256 = 512, so they touch. One
    // 256th more, 513 in the next line, makes them overlap.
    WaterPayload two{{WaterColumnUpdate{0, 0, {region(0, 0, 0, 512), region(0, 0, 2, 10)}}}, {}};
    WaterPayload overlap{{WaterColumnUpdate{0, 0, {region(0, 0, 0, 513), region(0, 0, 2, 10)}}}, {}};
    WaterPayload repeated{{WaterColumnUpdate{0, 0, {}}, WaterColumnUpdate{0, 0, {}}}, {}};
    WaterPayload outside{{WaterColumnUpdate{16, 0, {}}}, {}};
    // Expands to the 65-byte body. The form 1 rows below change only the declared length around
    // it: 64 is too little, while 66 and the full bound are accepted.
    const Bytes block = lz4_compress_block(body);
    const Bytes empty_column_body = encode_water_body(WaterPayload{{WaterColumnUpdate{3, 4, {}}}, {}});
    // 8 bytes of counts, 16 of position and 4 of region count.
    ASSERT_EQ(empty_column_body.size(), 28u);
    const Bytes empty_column_block = lz4_compress_block(empty_column_body);
    struct Case {
        const char* name;
        Bytes payload;
        // No value means that the payload must decode.
        std::optional<DecodeError> expected;
    };
    // Bottom 31 and depth 256 reach 8192, the top of a world 32 cells high; depth 257 passes it.
    // Style 256 leaves opacity 0 and style 512 sets a bit above the building permission. The bytes
    // after the columns must be exactly 37 per counted region, so both one byte too many and a
    // missing record are refused. In the hand-made blocks, 00 FF FF asks for a match 65,535 bytes
    // back with nothing written yet, and F0 01 announces 15 + 1 literals where one byte follows.
    const Case cases[] = {
        {"empty", {}, DecodeError::Length},
        {"column count 0", raw(Bytes(8, 0)), DecodeError::Length},
        {"one region", raw(body), std::nullopt},
        {"depth 0", raw(body_with_region(0, 0, 255)), DecodeError::Invalid},
        {"top above the world", raw(body_with_region(31, 257, 255)), DecodeError::Invalid},
        {"top at the world's top", raw(body_with_region(31, 256, 255)), std::nullopt},
        {"style 512", raw(body_with_region(0, 256, 512)), DecodeError::Invalid},
        {"opacity 0", raw(body_with_region(0, 256, 256)), DecodeError::Invalid},
        {"regions touching", raw(encode_water_body(two)), std::nullopt},
        {"regions overlapping", raw(encode_water_body(overlap)), DecodeError::Invalid},
        {"repeated column", raw(encode_water_body(repeated)), DecodeError::Invalid},
        {"column outside", raw(encode_water_body(outside)), DecodeError::Invalid},
        {"rest of 38 bytes", raw(cat({body, Bytes{0}})), DecodeError::Invalid},
        {"region count beyond the table", raw(Bytes(body.begin(), body.end() - 37)), DecodeError::Invalid},
        {"dependency counted but missing", raw(cat({le<std::uint32_t>(1), le<std::uint32_t>(1)})), DecodeError::Length},
        {"dependency", with_dependency({{PageKey{0, 0, 0}, 1}}), std::nullopt},
        {"dependency revision 0", with_dependency({{PageKey{0, 0, 0}, 0}}), DecodeError::Invalid},
        {"dependency without a column in its tile", with_dependency({{PageKey{0, 0, 0}, 1}}, 16 + 0), DecodeError::Invalid},
        {"dependency twice", with_dependency({{PageKey{0, 0, 0}, 1}, {PageKey{0, 0, 0}, 2}}), DecodeError::Invalid},
        {"form 2", cat({Bytes{2}, body}), DecodeError::Invalid},
        {"form 1 too short", hex("01 08 00 00"), DecodeError::Invalid},
        {"form 1 declares 7", cat({Bytes{1}, le<std::uint32_t>(7), block}), DecodeError::Length},
        {"form 1 declares above the bound", cat({Bytes{1}, le<std::uint32_t>(308'265), block}), DecodeError::Length},
        {"form 1 declares exactly the bound", cat({Bytes{1}, le<std::uint32_t>(308'264), block}), std::nullopt},
        {"form 1 empty block", cat({Bytes{1}, le<std::uint32_t>(8)}), DecodeError::Invalid},
        {"form 1 expands to more", cat({Bytes{1}, le<std::uint32_t>(static_cast<std::uint32_t>(body.size() - 1)), block}),
         DecodeError::Invalid},
        // The declared length is a ceiling; the body is what the block produced.
        {"form 1 expands to less", cat({Bytes{1}, le<std::uint32_t>(static_cast<std::uint32_t>(body.size() + 1)), block}),
         std::nullopt},
        {"form 1 28-byte body declared as 36", cat({Bytes{1}, le<std::uint32_t>(36), empty_column_block}), std::nullopt},
        {"form 1 4-byte body declared as 16", cat({Bytes{1}, le<std::uint32_t>(16), lz4_compress_block(Bytes{1, 0, 0, 0})}),
         DecodeError::Length},
        {"form 1 offset before the start", cat({Bytes{1}, le<std::uint32_t>(16), hex("00 FF FF 00")}), DecodeError::Invalid},
        {"form 1 truncated literals", cat({Bytes{1}, le<std::uint32_t>(16), hex("F0 01 02")}), DecodeError::Invalid},
    };
    for (const auto& c : cases) {
        auto r = decode_water_payload(c.payload, EXTENT);
        if (!c.expected) {
            // The streamed part is evaluated only when the expectation fails, so error() is not
            // asked of a decoded result.
            EXPECT_TRUE(r.ok()) << c.name << " " << decode_error_name(r.error());
        } else {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error(), *c.expected) << c.name;
        }
    }
    // A raw body above the bound of its world.
    EXPECT_TRUE(decode_water_payload(raw(body), {1, 1, 1}).ok());
    // The bound of a single cell is 97 bytes. The 65-byte body fits; 37 more bytes make 102. A raw
    // body over the bound gives Invalid, whereas a declared length over it in form 1 gives Length.
    EXPECT_EQ(decode_water_payload(raw(cat({body, Bytes(37, 0)})), {1, 1, 1}).error(), DecodeError::Invalid);
}

// A block whose single sequence has no literals (token 0) is a valid empty
// block: it expands to nothing, and compressing nothing gives such a block.
TEST(Lz4Block, AnEmptyBlockExpandsToNothing) {
    // Prefilled and larger than needed, so the count has to come from the block and not from the
    // size of the output.
    Bytes out(16, 7);
    EXPECT_EQ(lz4_expand_into(Bytes{0}, out), std::optional<std::size_t>{0});
    EXPECT_TRUE(lz4_expand_exact(Bytes{0}, std::span<std::uint8_t>{}));
    // The exact variant demands that the output is filled completely: nothing expanded fits an
    // empty span but not 16 bytes.
    EXPECT_FALSE(lz4_expand_exact(Bytes{0}, out));
    const Bytes block = lz4_compress_block(Bytes{});
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(lz4_expand_into(block, out), std::optional<std::size_t>{0});
    // A block needs at least its token. No bytes at all is an error, which differs from a block
    // that expands to 0 bytes.
    EXPECT_FALSE(lz4_expand_into(Bytes{}, out).has_value());
}

}  // namespace
}  // namespace tovek::protocol::test::water_payload_test
