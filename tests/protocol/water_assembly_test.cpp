// Assembling water updates from their parts and applying them to a world.

#include <gtest/gtest.h>

#include "protocol/water_assembly.hpp"
#include "wire_bytes.hpp"

namespace tovek::protocol::test::water_assembly_test {
namespace {

using core::u128;

// The same size as the world of make_world, 32 cells on each axis. accept_part takes its length
// bound from this extent, while apply_ready works on the world itself.
const WorldExtent EXTENT{32, 32, 32};

WaterPartHeader part_of(std::uint32_t update, std::uint64_t from, std::uint64_t to, std::uint32_t total,
                        std::uint32_t part) {
    return WaterPartHeader{update, from, to, total, part};
}

// The part must start within the payload, otherwise the unsigned subtraction wraps. For 2500
// bytes, part 2 starts at 2048 and holds the remaining 452.
Bytes slice(const Bytes& payload, std::uint32_t part) {
    const std::size_t at = std::size_t{part} * 1024;
    const std::size_t n = std::min<std::size_t>(1024, payload.size() - at);
    return Bytes(payload.begin() + at, payload.begin() + at + n);
}

// One cell wide on x and z. The bottom counts whole cells and the top counts 256ths of a cell from
// the same zero, so bottom 1 with top 300 is water 44/256 deep (300 - 256).
world::WaterRegion region(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, u128 top) {
    world::WaterRegion r;
    r.x0 = x, r.z0 = z, r.x1 = x + 1, r.z1 = z + 1;
    r.bottom = bottom;
    r.top = top;
    // A region with opacity 0 does not decode, so the helper sets a value above 0.
    r.style.opacity = 200;
    return r;
}

// The low corner is away from zero on purpose: updates address columns by unsigned offsets from
// it, so column (3, 4) is valid although z runs from 100 to 132 here.
world::World make_world() { return *world::World::create(world::WorldBounds{{-8, 0, 100}, {24, 32, 132}}); }

// A raw payload covering `columns` with one region each, padded with empty
// columns until it is at least `min_length` bytes long.
Bytes payload(const std::vector<WaterColumnUpdate>& columns, std::vector<TerrainDependency> deps = {},
              std::size_t min_length = 0) {
    WaterPayload p{columns, std::move(deps)};
    std::uint64_t filler = 0;
    while (1 + water_body_length(p) < min_length) {
        // Filler runs from x = 31 downwards, 32 columns per x. Columns passed by the caller must
        // stay clear of that range, because a column named twice makes the payload invalid.
        const std::uint64_t x = 31 - filler / 32, z = filler % 32;
        ++filler;
        p.columns.push_back(WaterColumnUpdate{x, z, {}});
    }
    // The leading 0 is the form byte of an uncompressed body.
    return cat({Bytes{0}, encode_water_body(p)});
}

TEST(WaterAssembly, PartsInAnyOrderReportTheLeadingRun) {
    // 2500 bytes make parts of 1024, 1024 and 452 bytes. Zeros are good enough here because
    // accept_part only collects parts; the contents are first decoded by apply_ready.
    const Bytes body(2500, 0);
    WaterAssembly a;
    // The argument is the revision the next update has to start from, hence the 4 in the headers
    // below.
    a.reset(4);
    auto p2 = a.accept_part(part_of(9, 4, 5, 2500, 2), slice(body, 2), EXTENT);
    ASSERT_TRUE(p2.ok());
    // The result counts the parts held without a gap from part 0 on. Part 2 alone gives 0, part 0
    // makes it 1, and part 1 closes the gap and makes it 3.
    EXPECT_EQ(*p2, 0u);
    EXPECT_EQ(*a.accept_part(part_of(9, 4, 5, 2500, 0), slice(body, 0), EXTENT), 1u);
    EXPECT_EQ(*a.accept_part(part_of(9, 4, 5, 2500, 1), slice(body, 1), EXTENT), 3u);
    // The same bytes again are taken; other bytes are refused.
    EXPECT_EQ(*a.accept_part(part_of(9, 4, 5, 2500, 1), slice(body, 1), EXTENT), 3u);
    EXPECT_EQ(a.accept_part(part_of(9, 4, 5, 2500, 1), Bytes(1024, 1), EXTENT).error(), DecodeError::Invalid);
}

TEST(WaterAssembly, PartRefusals) {
    WaterAssembly a;
    a.reset(4);
    // One accepted part ties the assembly to update 9, revisions 4 to 5 and 2500 bytes. The rows
    // about another or a differing update need this state.
    ASSERT_TRUE(a.accept_part(part_of(9, 4, 5, 2500, 0), Bytes(1024, 0), EXTENT).ok());
    struct Case {
        const char* name;
        WaterPartHeader part;
        std::size_t data;
        DecodeError expected;
    };
    // Length answers a header or part size that is wrong by itself; Invalid answers a well-formed
    // part that disagrees with the assembly. The last part of 2500 bytes must hold 452, not 1024.
    // A total of 8 is too small because the form byte and the two counts of a body already take 9.
    // For a world of 32 cells a side the bound is 1,233,033 bytes, so 2,000,000 is refused
    // although it is below 4 MiB.
    const Case cases[] = {
        {"last part of 1024 bytes", part_of(9, 4, 5, 2500, 2), 1024, DecodeError::Length},
        {"total 8", part_of(9, 4, 5, 8, 0), 8, DecodeError::Length},
        {"total 4 MiB + 1", part_of(9, 4, 5, 4194305, 0), 1024, DecodeError::Length},
        {"total above the world's bound", part_of(9, 4, 5, 2'000'000, 0), 1024, DecodeError::Length},
        {"revisions backwards", part_of(9, 5, 4, 2500, 0), 1024, DecodeError::Length},
        {"another update meanwhile", part_of(10, 4, 5, 2500, 1), 1024, DecodeError::Invalid},
        {"same update, other end", part_of(9, 4, 6, 2500, 1), 1024, DecodeError::Invalid},
        {"same update, other length", part_of(9, 4, 5, 2600, 1), 1024, DecodeError::Invalid},
        {"not from the expected revision", part_of(9, 3, 5, 2500, 1), 1024, DecodeError::Invalid},
    };
    for (const auto& c : cases) {
        auto r = a.accept_part(c.part, Bytes(c.data, 0), EXTENT);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.expected) << c.name;
    }
    // The refusals left the assembly as it was.
    EXPECT_EQ(*a.accept_part(part_of(9, 4, 5, 2500, 1), Bytes(1024, 0), EXTENT), 2u);
}

TEST(WaterAssembly, AppliesChangedColumnsOnly) {
    world::World w = make_world();
    // Puts the first column's water in place beforehand, so that the update brings nothing new for
    // it.
    ASSERT_TRUE(w.replace_water_column(3, 4, std::vector{region(3, 4, 1, 300)}));
    TerrainOrder terrain;
    // Terrain revision 10 is unrelated to the water revisions 7 and 8; the two meet only through
    // the dependencies of a payload, and this one has none.
    terrain.install(10, CellBox{{0, 0, 0}, {32, 32, 32}});

    const std::vector<WaterColumnUpdate> columns = {
        {3, 4, {region(3, 4, 1, 300)}},  // as the world holds it already
        {5, 6, {region(5, 6, 0, 100), region(5, 6, 2, 700)}},
    };
    const Bytes bytes = payload(columns);
    WaterAssembly a;
    a.reset(7);
    const auto total = static_cast<std::uint32_t>(bytes.size());
    ASSERT_TRUE(a.accept_part(part_of(1, 7, 8, total, 0), slice(bytes, 0), EXTENT).ok());
    auto r = a.apply_ready(w, terrain);
    const auto* applied = std::get_if<water_apply::Applied>(&r);
    ASSERT_NE(applied, nullptr);
    // Column (3, 4) was part of the update but is not reported, since its regions equal those the
    // world had.
    EXPECT_EQ(applied->changed, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5, 6}}));
    EXPECT_EQ(applied->identity, (WaterUpdateIdentity{1, 7, 8, total}));
    // The body length leaves out the form byte.
    EXPECT_EQ(applied->body_length, total - 1u);
    EXPECT_EQ(w.water.regions_of(5, 6).size(), 2u);
    EXPECT_EQ(a.expected_from(), 8u);
    // Applying uses the payload up, so asking again finds nothing to apply.
    EXPECT_TRUE(std::holds_alternative<water_apply::NotReady>(a.apply_ready(w, terrain)));

    // Parts of the applied update, or of an older one, change nothing.
    EXPECT_EQ(*a.accept_part(part_of(1, 7, 8, total, 0), slice(bytes, 0), EXTENT), 1u);
    // A repeat has to match the applied update in its whole identity. The same number with end 9
    // instead of 8 is a contradiction, not a repeat.
    EXPECT_EQ(a.accept_part(part_of(1, 7, 9, total, 0), slice(bytes, 0), EXTENT).error(), DecodeError::Invalid);
    // Update 0 is older than update 1, so its part is answered with its full count of 1 even
    // though its start, 1, is not the expected 8. A late repeat therefore causes no error.
    EXPECT_EQ(*a.accept_part(part_of(0, 1, 2, 9, 0), Bytes(9, 0), EXTENT), 1u);
    EXPECT_TRUE(std::holds_alternative<water_apply::NotReady>(a.apply_ready(w, terrain)));
    // The next must start where the last ended.
    EXPECT_EQ(a.accept_part(part_of(2, 7, 9, 9, 0), Bytes(9, 0), EXTENT).error(), DecodeError::Invalid);
}

TEST(WaterAssembly, UnknownColumnBecomesKnownEvenWhenDry) {
    // In a world created this way columns start out unknown, which differs from known and dry.
    world::World w = *world::World::create_uncovered(world::WorldBounds{{0, 0, 0}, {32, 32, 32}});
    TerrainOrder terrain;
    const Bytes bytes = payload({{1, 1, {}}});
    WaterAssembly a;
    a.reset(0);
    ASSERT_TRUE(a.accept_part(part_of(1, 0, 1, static_cast<std::uint32_t>(bytes.size()), 0), bytes, EXTENT).ok());
    auto r = a.apply_ready(w, terrain);
    ASSERT_TRUE(std::holds_alternative<water_apply::Applied>(r));
    // Comparing regions alone would miss this change: the column has none before and none after,
    // yet it has to become known.
    EXPECT_TRUE(w.water.is_column_known(1, 1));
}

TEST(WaterAssembly, WaitsForTheTerrainItDependsOn) {
    world::World w = make_world();
    TerrainOrder terrain;
    terrain.install(11, CellBox{{0, 0, 0}, {32, 32, 32}});
    // The update needs page (0, 0, 0) at revision 12, while the terrain installed above stands at
    // 11.
    const Bytes bytes = payload({{3, 4, {region(3, 4, 0, 100)}}}, {{PageKey{0, 0, 0}, 12}});
    WaterAssembly a;
    a.reset(0);
    ASSERT_TRUE(a.accept_part(part_of(1, 0, 1, static_cast<std::uint32_t>(bytes.size()), 0), bytes, EXTENT).ok());
    // NotReady keeps the collected payload. The second call below succeeds without any part being
    // sent again.
    EXPECT_TRUE(std::holds_alternative<water_apply::NotReady>(a.apply_ready(w, terrain)));
    // Takes the terrain from revision 11 to 12 at cell (2, 2, 2), which lies in the page waited
    // for. The block is not written to the world here: readiness follows the revisions held by
    // TerrainOrder, not the cells.
    const Change c{1, 12, 11, {2, 2, 2}, Block{0x03000000, 0}, false};
    ASSERT_TRUE(std::holds_alternative<terrain_verdict::Apply>(terrain.order_terrain_change(c, 256)));
    terrain.commit(c);
    EXPECT_TRUE(std::holds_alternative<water_apply::Applied>(a.apply_ready(w, terrain)));
}

TEST(WaterAssembly, RefusesPayloadsOutsideTheInterestOrMalformed) {
    world::World w = make_world();
    TerrainOrder terrain;
    // The interest ends at x = 16, so column 20 lies inside the world but outside the box.
    terrain.install(0, CellBox{{0, 0, 0}, {16, 32, 32}});
    const Bytes outside = payload({{20, 4, {region(20, 4, 0, 100)}}});
    WaterAssembly a;
    a.reset(0);
    // Accepting succeeds because the part is well formed; the column's position is judged only
    // when the payload is applied.
    ASSERT_TRUE(a.accept_part(part_of(1, 0, 1, static_cast<std::uint32_t>(outside.size()), 0), outside, EXTENT).ok());
    auto r = a.apply_ready(w, terrain);
    ASSERT_TRUE(std::holds_alternative<water_apply::Invalid>(r));
    EXPECT_EQ(std::get<water_apply::Invalid>(r).error, DecodeError::Invalid);

    WaterAssembly b;
    b.reset(0);
    // Nine zero bytes are form 0 and a body whose column count is 0. That is long enough to be
    // accepted as a part but is refused with Length when decoded.
    ASSERT_TRUE(b.accept_part(part_of(1, 0, 1, 9, 0), Bytes(9, 0), EXTENT).ok());
    auto m = b.apply_ready(w, terrain);
    ASSERT_TRUE(std::holds_alternative<water_apply::Invalid>(m));
    EXPECT_EQ(std::get<water_apply::Invalid>(m).error, DecodeError::Length);
}

TEST(WaterAssembly, UpdateNumbersCompareSerially) {
    world::World w = make_world();
    TerrainOrder terrain;
    const Bytes bytes = payload({{0, 0, {}}});
    const auto total = static_cast<std::uint32_t>(bytes.size());
    WaterAssembly a;
    a.reset(0);
    ASSERT_TRUE(a.accept_part(part_of(0xFFFFFFFF, 0, 1, total, 0), bytes, EXTENT).ok());
    ASSERT_TRUE(std::holds_alternative<water_apply::Applied>(a.apply_ready(w, terrain)));
    // Update 0 follows 4,294,967,295.
    ASSERT_TRUE(a.accept_part(part_of(0, 1, 2, total, 0), bytes, EXTENT).ok());
    // Acceptance alone would prove little, since parts of older updates are accepted as well. Only
    // an applied result shows that 0 was taken as the successor; a plain comparison would have
    // treated it as old and left nothing to apply.
    EXPECT_TRUE(std::holds_alternative<water_apply::Applied>(a.apply_ready(w, terrain)));
}

// P = ceil(total / 1024); the part index must be below P and the part's data
// is the rest of the payload after 1024 bytes per earlier part, at most 1024.
TEST(WaterAssembly, PartCountAndPartLengths) {
    struct Count {
        std::uint32_t total, parts;
    };
    for (const Count c : {Count{9, 1}, Count{1024, 1}, Count{1025, 2}, Count{2048, 2}, Count{2049, 3},
                          Count{4'194'304, 4096}}) {
        EXPECT_EQ(water_part_count(c.total), c.parts) << c.total;
    }
    struct Case {
        const char* name;
        WaterPartHeader part;
        std::size_t data;
        bool valid;
    };
    // The empty rows are the subtle ones. A third part of 2048 bytes would start at 2048 and have
    // 0 bytes left, so its data length fits and only the check of the index against the part count
    // refuses it. The same holds for part 4096 of 4,194,304 bytes.
    const Case cases[] = {
        {"last part of the largest payload", part_of(1, 0, 1, 4'194'304, 4095), 1024, true},
        {"one part past the largest payload, empty", part_of(1, 0, 1, 4'194'304, 4096), 0, false},
        {"third part of 2048 bytes", part_of(1, 0, 1, 2048, 2), 1024, false},
        {"third part of 2048 bytes, empty", part_of(1, 0, 1, 2048, 2), 0, false},
        {"second part of 2048 bytes", part_of(1, 0, 1, 2048, 1), 1024, true},
        {"second part of 1025 bytes", part_of(1, 0, 1, 1025, 1), 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(water_part_valid(c.part, c.data), c.valid) << c.name;
}

// A 1 x 1 x 1 world's largest body is 97 bytes: with the form byte a total of
// 98 is taken and 99 is refused.
TEST(WaterAssembly, TotalLengthBoundIsTheLargestBodyPlusTheFormByte) {
    const WorldExtent tiny{1, 1, 1};
    WaterAssembly a;
    a.reset(0);
    EXPECT_TRUE(a.accept_part(part_of(1, 0, 1, 98, 0), Bytes(98, 0), tiny).ok());
    // A second assembly keeps the refusal free of the update the first one has already taken in.
    WaterAssembly b;
    b.reset(0);
    auto r = b.accept_part(part_of(1, 0, 1, 99, 0), Bytes(99, 0), tiny);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), DecodeError::Length);
}

// Parts arriving out of order land at 1024 bytes per earlier part.
TEST(WaterAssembly, APayloadOfSeveralPartsIsReassembledInPlace) {
    world::World w = make_world();
    TerrainOrder terrain;
    // The column with two regions makes 103 bytes with the form byte and each filler column adds
    // 20, so 100 of them give 2103 bytes: two full parts and one of 55.
    const Bytes bytes = payload({{5, 6, {region(5, 6, 0, 100), region(5, 6, 2, 700)}}}, {}, 2100);
    ASSERT_GT(bytes.size(), 2048u);
    const auto total = static_cast<std::uint32_t>(bytes.size());
    WaterAssembly a;
    a.reset(0);
    // Last part first, so each part has to be placed by its index and not by its arrival.
    for (const std::uint32_t part : {2u, 1u, 0u}) {
        ASSERT_TRUE(a.accept_part(part_of(1, 0, 1, total, part), slice(bytes, part), EXTENT).ok()) << part;
    }
    auto r = a.apply_ready(w, terrain);
    const auto* applied = std::get_if<water_apply::Applied>(&r);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->body_length, total - 1u);
    // Both regions arriving intact shows that the bytes were joined in payload order.
    EXPECT_EQ(w.water.regions_of(5, 6).size(), 2u);
}

// The interest box holds its low edge and not its high one, on x and on z.
TEST(WaterAssembly, InterestEdgesAreHalfOpen) {
    struct Case {
        std::uint64_t x, z;
        bool applied;
    };
    for (const Case c : {Case{4, 6, true}, Case{15, 6, true}, Case{16, 6, false}, Case{6, 2, true},
                         Case{6, 29, true}, Case{6, 30, false}}) {
        world::World w = make_world();
        TerrainOrder terrain;
        // The box spans x from 4 to 16 and z from 2 to 30. Column 15 is still inside although its
        // region ends at x1 = 16, because the column's own coordinate decides.
        terrain.install(0, CellBox{{4, 0, 2}, {16, 32, 30}});
        const Bytes bytes = payload({{c.x, c.z, {region(c.x, c.z, 0, 100)}}});
        WaterAssembly a;
        a.reset(0);
        ASSERT_TRUE(a.accept_part(part_of(1, 0, 1, static_cast<std::uint32_t>(bytes.size()), 0), bytes, EXTENT).ok());
        auto r = a.apply_ready(w, terrain);
        // The part was accepted in each case, so a refusal comes from applying it against the box.
        EXPECT_EQ(std::holds_alternative<water_apply::Applied>(r), c.applied) << c.x << "," << c.z;
    }
}

}  // namespace
}  // namespace tovek::protocol::test::water_assembly_test
