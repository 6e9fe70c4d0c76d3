// Coverage gaps: why a chunk cannot show correct water or terrain near the
// eye, and whether the chunks cover the view out to a radius.
#include "render/coverage_gap.hpp"

#include <gtest/gtest.h>

#include "chunk_test_support.hpp"

namespace tovek::render {
namespace {

using test::at;

ChunkRecord water_chunk(RowRange extent, std::optional<RowRange> scope, std::int64_t frame, bool resident = true) {
    ChunkRecord r = ChunkRecord::fresh({0, 0, 0});
    r.water_extent = extent;
    r.water_scope = scope;
    r.water_frame = {0, frame, 0};
    r.resident = resident;
    return r;
}

TEST(CoverageGap, WaterTable) {
    struct Case {
        const char* name;
        ChunkRecord chunk;
        world::Position eye;
        const char* support;  // nullptr: no gap
        core::i128 bottom, top;
    };
    const Case cases[] = {
        {"above the support", water_chunk({10, 20}, RowRange{0, 15}, 5), at(8, 5, 8), "water_above_committed_support",
         15, 20},
        // Below [10, 12) and above [15, 20): at 13.5 both are 1.5 away; below wins.
        {"tie goes below", water_chunk({10, 20}, RowRange{12, 15}, 5), at(8, 13, 8),
         "water_below_committed_support", 10, 12},
        {"nearer above", water_chunk({10, 20}, RowRange{12, 15}, 5), at(8, 14, 8), "water_above_committed_support",
         15, 20},
        {"outside", water_chunk({10, 20}, RowRange{30, 40}, 5), at(8, 5, 8), "water_outside_committed_support", 10,
         20},
        {"covered", water_chunk({10, 20}, RowRange{0, 32}, 5), at(8, 5, 8), nullptr, 0, 0},
        {"no scope", water_chunk({10, 20}, std::nullopt, 5), at(8, 5, 8), "water_no_scope", 10, 20},
        {"not resident", water_chunk({10, 20}, RowRange{0, 32}, 5, false), at(8, 5, 8), "water_not_resident", 10, 20},
        // 10,000 rows above the frame floats are 1/1024 apart: still precise.
        {"10,000 rows", water_chunk({10, 20}, RowRange{0, 32}, 5), at(8, 10005, 8, 0.5f, 0.0f, 0.5f), nullptr, 0, 0},
        {"20,000 rows", water_chunk({10, 20}, RowRange{0, 32}, 5), at(8, 20005, 8, 0.5f, 0.0f, 0.5f),
         "water_imprecise", 10, 20},
        // The support reaches 16,384 rows from the frame.
        {"far support", water_chunk({10, 20000}, RowRange{0, 20000}, 0), at(8, 5, 8), "water_above_committed_support",
         16384, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gap = chunk_water_gap(c.chunk, c.eye);
        if (!c.support) {
            EXPECT_FALSE(gap.has_value()) << gap->support;
            continue;
        }
        ASSERT_TRUE(gap.has_value());
        EXPECT_STREQ(gap->support, c.support);
        EXPECT_EQ(gap->bottom, c.bottom);
        EXPECT_EQ(gap->top, c.top);
    }
    // Distances are measured over the gap's own rows: 1.5 to [15, 20) from 13.5.
    EXPECT_EQ(chunk_water_gap(water_chunk({10, 20}, RowRange{0, 15}, 5), at(8, 13, 8))->distance_sq, 2.25);
}

TEST(CoverageGap, TerrainGap) {
    ChunkRecord r = ChunkRecord::fresh({0, 32, 0});
    r.water_only = false;
    r.resident = true;
    const world::Position eye = at(8, 20, 8);  // 11.5 below the chunk
    auto gap = chunk_coverage_gap(r, eye);
    ASSERT_TRUE(gap.has_value());
    EXPECT_STREQ(gap->support, "terrain");
    EXPECT_EQ(gap->bottom, 32);
    EXPECT_EQ(gap->top, 64);
    EXPECT_EQ(gap->distance_sq, 11.5 * 11.5);
    // Meshed to nothing: no terrain gap even without a GPU mesh.
    r.terrain_serial = 1;
    r.terrain_count = 0;
    EXPECT_FALSE(chunk_coverage_gap(r, eye).has_value());
    // Meshed, but the mesh is not uploaded.
    r.terrain_count = 36;
    EXPECT_TRUE(chunk_coverage_gap(r, eye).has_value());
    r.terrain_buffers = TerrainBuffers{{}, {}, 36};
    EXPECT_FALSE(chunk_coverage_gap(r, eye).has_value());
    // A water gap at the same distance loses to the terrain.
    r.terrain_buffers.reset();
    r.water_extent = RowRange{32, 40};
    r.water_scope.reset();
    EXPECT_STREQ(chunk_coverage_gap(r, eye)->support, "terrain");
}

TEST(CoverageGap, ReadyWithin) {
    ChunkRecord done = ChunkRecord::fresh({0, 0, 0});
    done.water_only = false;
    done.resident = true;
    done.terrain_serial = 1;
    done.terrain_count = 0;
    const world::Position inside = at(8, 16, 8);
    std::vector<ChunkRecord> chunks{done};
    // Radius 0 inside a resident chunk that passes: the minimum starts at 0.
    EXPECT_TRUE(chunks_ready_within(chunks, inside, 0.0f, false));
    EXPECT_TRUE(chunks_ready_within(chunks, inside, 100.0f, false));
    // An unfinished neighbour 8.5 cells away limits the radius.
    ChunkRecord pending = ChunkRecord::fresh({16, 0, 0});
    pending.water_only = false;
    pending.resident = true;
    chunks.push_back(pending);
    const world::Position eye = at(7, 16, 8);  // 8.5 from x = 16
    EXPECT_TRUE(chunks_ready_within(chunks, eye, 8.5f, false));
    EXPECT_FALSE(chunks_ready_within(chunks, eye, 8.6f, false));
    // Not resident: false unless memory is limited, then any resident chunk will do.
    chunks[1].resident = false;
    EXPECT_FALSE(chunks_ready_within(chunks, eye, 20.0f, false));
    EXPECT_TRUE(chunks_ready_within(chunks, eye, 20.0f, true));
    // Water without a scope inside the radius never is ready.
    chunks[0].water_extent = RowRange{0, 4};
    EXPECT_FALSE(chunks_ready_within(chunks, eye, 20.0f, true));
    EXPECT_EQ(sqrt_rounded_down(2.0), 1.4142135f);  // 1.41421354 rounds up; one below
}

TEST(CoverageGap, MeshingClosures) {
    ChunkRecord r = ChunkRecord::fresh({0, 0, 0});
    r.water_only = false;
    r.dirty = true;
    r.water_extent = RowRange{0, 8};
    const world::Position eye = at(8, 40, 8);  // 8.5 above the terrain box
    EXPECT_TRUE((DirtyChunkNear{eye, 9.0f})(r));
    EXPECT_FALSE((DirtyChunkNear{eye, 8.0f})(r));
    // Terrain first while it is near.
    EXPECT_FALSE((WaterRemeshEligible{eye, 40.0f, false, eye, 40.0f})(r));
    r.dirty = false;
    EXPECT_TRUE((WaterRemeshEligible{eye, 40.0f, false, eye, 40.0f})(r));
    r.resident = true;
    r.water_scope = RowRange{0, 4};  // water above the scope: a gap 32.5 away
    EXPECT_TRUE((WaterRemeshEligible{eye, 40.0f, true, eye, 33.0f})(r));
    EXPECT_FALSE((WaterRemeshEligible{eye, 40.0f, true, eye, 32.0f})(r));
    r.water_dirty = false;
    EXPECT_FALSE((WaterRemeshEligible{eye, 40.0f, false, eye, 40.0f})(r));
}

}  // namespace
}  // namespace tovek::render
