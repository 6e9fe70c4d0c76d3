/*
 * Exercises the per-frame vertex list that interface drawing appends to: the order and texture
 * coordinates of quads and triangles, how room for vertices is reserved, and when the glyph cache
 * is emptied. Each test builds an InterfaceGeometry on a TestLedger, whose memory figure can be
 * changed or made to fail between calls. Pushes report failure through the error field, which
 * blocks later work until begin_frame clears it. The measurement count shows whether a call got as
 * far as the ledger.
 */
#include "draw2d/interface_geometry.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "draw2d/test_font.hpp"

namespace tovek::draw2d {
namespace {

// A ledger over a memory figure the test sets; counts the measurements.
struct TestLedger {
    struct Source {
        std::uint64_t capacity_bytes = std::uint64_t{1} << 30;
        bool fail = false;
        int measurements = 0;
    };
    // The lambda below holds its own copy of this pointer, so a change made through source shows
    // in the ledger's next measurement. It must be declared before ledger, because members are
    // initialised in declaration order.
    std::shared_ptr<Source> source = std::make_shared<Source>();
    world::LoadingLedger ledger{[s = source]() -> core::Result<os::MemoryStatus> {
        ++s->measurements;
        if (s->fail) return core::fail(core::Error(core::ErrorKind::Other, "no memory figure"));
        const std::uint64_t b = s->capacity_bytes * 2;  // the ledger offers half
        return os::MemoryStatus{b, b, b};
    }};
};

TEST(InterfaceGeometry, QuadVerticesComeTopLeftTopRightBottomRightTopLeftBottomRightBottomLeft) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    const Rgba c = {0.1f, 0.2f, 0.3f, 0.4f};
    // The first braces are x, y, width and height, so the right edge is 10 + 30 = 40 and the
    // bottom is 20 + 40 = 60. The second are two corners instead: u runs from 0.25 to 0.75 and v
    // from 0.5 to 1.
    push_interface_quad(g, {10, 20, 30, 40}, {0.25f, 0.5f, 0.75f, 1.0f}, c);
    ASSERT_EQ(g.vertices.size(), 6u);
    const std::array<std::array<float, 4>, 6> expected = {{{10, 20, 0.25f, 0.5f},
                                                           {40, 20, 0.75f, 0.5f},
                                                           {40, 60, 0.75f, 1.0f},
                                                           {10, 20, 0.25f, 0.5f},
                                                           {40, 60, 0.75f, 1.0f},
                                                           {10, 60, 0.25f, 1.0f}}};
    for (std::size_t i = 0; i < 6; ++i) {
        const HudVertex& v = g.vertices[i];
        EXPECT_EQ(v.position, (std::array<float, 2>{expected[i][0], expected[i][1]})) << i;
        EXPECT_EQ(v.uv, (std::array<float, 2>{expected[i][2], expected[i][3]})) << i;
        EXPECT_EQ(v.color, c);
        EXPECT_EQ(v.image, 0u);
    }
    // A degenerate quad still costs six vertices.
    push_interface_quad(g, {0, 0, 0, 0}, kSolidUvRect, c);
    EXPECT_EQ(g.vertices.size(), 12u);
}

TEST(InterfaceGeometry, TrianglesSampleTheCentreOfTheFullTexel) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    const Rgba a = {1, 0, 0, 1}, b = {0, 1, 0, 1}, c = {0, 0, 1, 1};
    push_interface_triangle(g, {1, 2}, {3, 4}, {5, 6}, a);
    push_shaded_triangle(g, {1, 2}, {3, 4}, {5, 6}, a, b, c);
    ASSERT_EQ(g.vertices.size(), 6u);
    for (const HudVertex& v : g.vertices) {
        // Half a texel in from the corner of a 1024 by 768 atlas: 0.5 / 1024 here and 0.5 / 768
        // below.
        EXPECT_EQ(v.uv[0], 0.00048828125f);
        EXPECT_EQ(v.uv[1], 0.00065104169f);
        EXPECT_EQ(v.image, 0u);
    }
    EXPECT_EQ(g.vertices[2].position, (Point{5, 6}));
    EXPECT_EQ(g.vertices[2].color, a);
    EXPECT_EQ(g.vertices[3].color, a);
    EXPECT_EQ(g.vertices[4].color, b);
    EXPECT_EQ(g.vertices[5].color, c);
}

TEST(InterfaceGeometry, BeyondTheDrawRangeFailsWithoutConsultingTheLedger) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    EXPECT_TRUE(reserve_interface_vertices(g, 0));
    // 2^32 is one more than a 32-bit count can hold. The range is tested first, so the measurement
    // count below stays at 0.
    EXPECT_FALSE(reserve_interface_vertices(g, std::uint64_t{1} << 32));
    ASSERT_TRUE(g.error.has_value());
    EXPECT_EQ(*g.error, "Interface geometry exceeds the graphics draw range.");
    EXPECT_EQ(t.source->measurements, 0);
    // The error sticks for the frame: even a reservation of 0 is refused,
    // and a primitive that would fit appends nothing.
    EXPECT_FALSE(reserve_interface_vertices(g, 0));
    push_solid_quad(g, {0, 0, 1, 1}, {1, 1, 1, 1});
    EXPECT_TRUE(g.vertices.empty());
    // The next frame starts clean.
    g.begin_frame();
    EXPECT_FALSE(g.error.has_value());
    push_solid_quad(g, {0, 0, 1, 1}, {1, 1, 1, 1});
    EXPECT_EQ(g.vertices.size(), 6u);
}

// A frame keeps a glyph cache of 1,536 entries and empties one of 1,537
// (with its pending uploads); either way the frame starts with '?' cached.
TEST(InterfaceGeometry, AFrameKeepsTheGlyphCacheUpTo1536EntriesAndEmptiesItAt1537) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    g.begin_frame();
    ASSERT_EQ(g.glyph_cache.size(), 1u);
    ASSERT_TRUE(g.glyph_cache.count(U'?'));
    // Entries go straight into the map, not through glyph_for, so the upload list does not grow.
    // With '?' already there, the loop adds 1,535 code points, 0x4E00 to 0x53FE.
    for (std::uint32_t c = 0x4E00; g.glyph_cache.size() < 1536; ++c) g.glyph_cache.emplace(c, GlyphSlot{c, 16});
    const std::size_t uploads = g.glyph_uploads.size();
    g.begin_frame();
    EXPECT_EQ(g.glyph_cache.size(), 1536u);
    EXPECT_EQ(g.glyph_uploads.size(), uploads);
    // This code point lies outside the range filled above, so it really is entry 1,537.
    g.glyph_cache.emplace(0x10000u, GlyphSlot{1, 8});
    g.begin_frame();
    EXPECT_EQ(g.glyph_cache.size(), 1u);
    EXPECT_TRUE(g.glyph_cache.count(U'?'));
    EXPECT_EQ(g.glyph_uploads.size(), 1u);  // the '?' cell again
}

TEST(InterfaceGeometry, GrowthDoublesAndFallsBackToTheExactSizeTheLedgerAdmits) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    ASSERT_TRUE(reserve_interface_vertices(g, 100));
    EXPECT_EQ(g.vertices.capacity(), 100u);
    // Room is counted from the size, not the capacity, so the vector must be filled before the
    // next reservation has to grow it: 100 + 10 = 110 exceeds 100.
    g.vertices.resize(100);
    ASSERT_TRUE(reserve_interface_vertices(g, 10));  // doubles
    EXPECT_EQ(g.vertices.capacity(), 200u);
    g.vertices.resize(200);
    // The ledger now has room for 350 vertices, not the doubled 400.
    t.source->capacity_bytes = 350 * sizeof(HudVertex);
    // The exact need is 200 + 150 = 350, which just fits once the doubled size has been turned
    // down.
    ASSERT_TRUE(reserve_interface_vertices(g, 150));
    EXPECT_EQ(g.vertices.capacity(), 350u);
    EXPECT_FALSE(g.error.has_value());
    // Room for less than the exact size fails the frame.
    g.vertices.resize(350);
    t.source->capacity_bytes = 360 * sizeof(HudVertex);
    // 350 + 11 = 361 is one vertex more than the ledger admits. The old allocation must survive
    // the refusal.
    EXPECT_FALSE(reserve_interface_vertices(g, 11));
    ASSERT_TRUE(g.error.has_value());
    EXPECT_EQ(*g.error, "Not enough memory for the interface.");
    EXPECT_EQ(g.vertices.capacity(), 350u);
    // Neither the successful growths nor the refused one may leave bytes reserved in the ledger.
    EXPECT_EQ(t.ledger.state().reserved, 0u);
}

TEST(InterfaceGeometry, FailedLedgerRefreshIsStickyForTheFrame) {
    TestLedger t;
    InterfaceGeometry g(t.ledger, testing::test_font());
    t.source->fail = true;
    push_solid_quad(g, {0, 0, 1, 1}, {1, 1, 1, 1});
    ASSERT_TRUE(g.error.has_value());
    EXPECT_EQ(*g.error, "Not enough memory for the interface.");
    t.source->fail = false;
    // The ledger could answer again by now, but the stored error is tested first, so this push
    // returns without a second measurement.
    push_solid_quad(g, {0, 0, 1, 1}, {1, 1, 1, 1});
    EXPECT_TRUE(g.vertices.empty());
    EXPECT_EQ(t.source->measurements, 1);
}

}  // namespace
}  // namespace tovek::draw2d
