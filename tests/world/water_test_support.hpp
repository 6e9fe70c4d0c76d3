/*
 * Builds one-column water regions and verifies a whole water tree by recounting it. check_tree
 * starts check_node at the root; each call recurses into its children and returns a Summary, from
 * which the parent recomputes the counts and bytes it has stored. Failures are recorded with
 * EXPECT, so one run can report several broken nodes.
 */
#pragma once
// Helpers shared by the water tests: region builders and a full recount of a
// tree's statistics and shape, independent of the incremental repair.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "world/water_columns.hpp"

namespace tovek::world::water_test {

// Whether two slots refer to one shared page or interior node.
inline bool same_object(const WaterNode& a, const WaterNode& b) {
    // Identity is by pointer, not by content. Two Empty or two Unknown slots have neither a page
    // nor an interior and therefore compare as different.
    if (a.page() != nullptr) return a.page() == b.page();
    return a.interior() != nullptr && a.interior() == b.interior();
}

// Builds a region covering exactly one column, with half-open bounds x to x + 1 and z to z + 1.
// The colour is fixed, so regions differ only by the arguments.
inline WaterRegion region(std::uint64_t x, std::uint64_t z, std::uint64_t bottom, core::u128 top,
                          std::uint8_t opacity = 255, std::int16_t flow_x = 0, std::int16_t flow_z = 0,
                          std::uint32_t body = 0) {
    WaterRegion r;
    r.x0 = x;
    r.z0 = z;
    r.x1 = x + 1;
    r.z1 = z + 1;
    r.bottom = bottom;
    r.top = top;
    r.style.opacity = opacity;
    r.style.color = {10, 20, 30};
    r.style.body = body;
    r.flow = {flow_x, flow_z};
    return r;
}

// What a subtree reports to its parent. Both flags can be set at once, as for a page with some
// columns unknown.
struct Summary {
    std::uint64_t bytes = 0;
    bool any_known = false;
    bool any_unknown = false;
};

// Recounts a subtree and checks every stored statistic, the collapse rules
// (no interior or page that should have been folded), the page layout and
// the rule that columns outside the extents are dry and known.
inline Summary check_node(const WaterNode& node, std::uint32_t k, std::uint64_t ox, std::uint64_t oz,
                          std::uint64_t x_extent, std::uint64_t z_extent) {
    Summary s;
    switch (node.kind()) {
        case WaterNode::Kind::Empty:
            // Empty means known to be dry. It adds no bytes, and neither does Unknown.
            s.any_known = true;
            return s;
        case WaterNode::Kind::Unknown:
            s.any_unknown = true;
            return s;
        case WaterNode::Kind::Page: {
            EXPECT_EQ(k, 0u) << "page above page level";
            const WaterPage& page = *node.page();
            std::uint64_t bits = 0;
            for (auto w : page.unknown_mask) bits += static_cast<std::uint64_t>(std::popcount(w));
            EXPECT_EQ(bits, page.unknown_count);
            // column_ends holds running totals, so they never fall and the last one equals the
            // number of regions.
            EXPECT_EQ(page.column_ends[255], page.regions.size());
            // Counts the page's columns inside the extents. With a z extent of 40, the page at z
            // 32 has 16 * 8 = 128 of them, so 128 unknown columns, not 256, already make it wholly
            // unknown.
            std::uint64_t in_extent = 0;
            for (std::uint32_t c = 0; c < 256; ++c) {
                if (c > 0) {
                    EXPECT_LE(page.column_ends[c - 1], page.column_ends[c]);
                }
                // Columns run x fastest: index 37 is x + 5, z + 2.
                const std::uint64_t x = ox + c % 16;
                const std::uint64_t z = oz + c / 16;
                if (x < x_extent && z < z_extent) {
                    ++in_extent;
                    for (const auto& r : page.column(c)) {
                        EXPECT_EQ(r.x0, x);
                        EXPECT_EQ(r.z0, z);
                    }
                } else {
                    EXPECT_FALSE(page.is_unknown(c)) << "outside column unknown";
                    EXPECT_TRUE(page.column(c).empty()) << "outside column holds water";
                }
                if (page.is_unknown(c)) {
                    EXPECT_TRUE(page.column(c).empty());
                }
            }
            EXPECT_NE(page.unknown_count, in_extent) << "page should be Unknown";
            EXPECT_FALSE(page.unknown_count == 0 && page.regions.empty()) << "page should be Empty";
            s.bytes = page.charge();
            s.any_known = true;
            s.any_unknown = page.unknown_count != 0;
            return s;
        }
        case WaterNode::Kind::Interior:
            break;
    }
    EXPECT_GE(k, 1u);
    const WaterInterior& in = *node.interior();
    // The side of one child in columns: 16 for k = 1, where children are pages, and 128 for k = 2.
    const std::uint64_t side = std::uint64_t(1) << (3 * k + 1);
    std::uint64_t non_empty = 0, known = 0, unknown = 0;
    s.bytes = kWaterInteriorBytes;
    for (std::uint32_t i = 0; i < 64; ++i) {
        const WaterNode& child = in.children[i];
        const std::uint64_t cx = ox + (i % 8) * side;
        const std::uint64_t cz = oz + (i / 8) * side;
        const bool inside = cx < x_extent && cz < z_extent;
        if (!inside) {
            EXPECT_TRUE(child.is_empty()) << "child outside the extents";
            // Skipped before the counting, so known_children covers only children that reach into
            // the extents.
            continue;
        }
        const Summary c = check_node(child, k - 1, cx, cz, x_extent, z_extent);
        // An Unknown child counts as non-empty. A partly known child is counted in both known and
        // unknown, so those two may add up to more than the number of children.
        if (!child.is_empty()) ++non_empty;
        if (c.any_known) ++known;
        if (c.any_unknown) ++unknown;
        s.bytes += c.bytes;
        s.any_known |= c.any_known;
        s.any_unknown |= c.any_unknown;
    }
    EXPECT_EQ(in.non_empty_children, non_empty);
    EXPECT_EQ(in.known_children, known);
    EXPECT_EQ(in.unknown_children, unknown);
    EXPECT_EQ(in.subtree_bytes, s.bytes);
    // No known child means that all are unknown, and no non-empty child means that all are dry;
    // either way a single slot says the same.
    EXPECT_NE(known, 0u) << "interior should be Unknown";
    EXPECT_NE(non_empty, 0u) << "interior should be Empty";
    return s;
}

inline void check_tree(const WaterColumns& columns) {
    EXPECT_EQ(columns.levels, water_levels(columns.x_extent, columns.z_extent));
    const Summary s = check_node(columns.root, columns.levels, 0, 0, columns.x_extent, columns.z_extent);
    EXPECT_EQ(columns.complete, !s.any_unknown);
}

}  // namespace tovek::world::water_test
