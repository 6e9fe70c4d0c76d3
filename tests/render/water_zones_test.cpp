// The zones the water optics tables write for the sloped chunks, from
// column records and layers written by hand.

#include "render/water/water_zones.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace tovek::render {
namespace {

using Texel = std::array<std::uint32_t, 4>;

struct Layer {
    std::int32_t bottom, reference;
    std::uint32_t dye;
    float corners[4];
};

// One sloped chunk: its descriptor, then its 256 records; every column
// holds `common` but column `odd`, which holds `special`. The layers start
// one texel into the layer atlas, so a read that ignores a column's first
// entry is caught.
struct Atlas {
    std::vector<Texel> columns;
    std::vector<Texel> intervals{Texel{}};
    Atlas(const std::vector<Layer>& common, std::size_t odd, const std::vector<Layer>& special) {
        columns.push_back({0, 0, 1, 0});
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& layers = i == odd ? special : common;
            columns.push_back({std::uint32_t(intervals.size()), std::uint32_t(layers.size()), 1, 0});
            for (const Layer& l : layers) {
                intervals.push_back({std::bit_cast<std::uint32_t>(l.bottom), std::bit_cast<std::uint32_t>(l.reference), 0, l.dye});
                intervals.push_back({std::bit_cast<std::uint32_t>(l.corners[0]), std::bit_cast<std::uint32_t>(l.corners[1]),
                                     std::bit_cast<std::uint32_t>(l.corners[2]), std::bit_cast<std::uint32_t>(l.corners[3])});
            }
        }
    }
    struct Zones {
        float below, from, to, above;
        std::uint32_t dye, written;
    };
    Zones zones() {
        write_chunk_zones(columns, intervals, 1);
        auto f = [&](std::size_t k) { return std::bit_cast<float>(columns[1 + k][3]); };
        return {f(0), f(1), f(2), f(3), columns[5][3], columns[6][3]};
    }
};

constexpr float kNone = 3.0e38f;
constexpr float kMargin = 1.0f / 64;

TEST(WaterZones, BoundTheLayersOfEveryColumnAMarginAway) {
    const Layer green{0, 4, 0xff00ff00u, {0.0f, 0.5f, -0.25f, 0.25f}};
    const Layer red{0, 4, 0xff0000ffu, {0.0f, 0.0f, 0.0f, 0.0f}};
    struct Case {
        const char* what;
        std::vector<Layer> odd;  // column 200's layers
        float below, from, to, above;
        bool single;
    };
    const Case cases[] = {
        {"every column alike", {green}, -kMargin, kMargin, 3.75f - kMargin, 4.5f + kMargin, true},
        {"a deeper, lower column", {{-7, 2, green.dye, {0, 0, 0.5f, 0}}}, -7 - kMargin, kMargin, 2 - kMargin, 4.5f + kMargin, true},
        {"another dye", {red}, -kMargin, kNone, -kNone, 4.5f + kMargin, false},
        {"a dry column", {}, -kMargin, kNone, -kNone, 4.5f + kMargin, false},
        // The second layer holds the highest top: both layers are read.
        {"two layers", {{-2, 1, green.dye, {}}, {3, 6, green.dye, {0, 0.75f, 0, 0}}}, -2 - kMargin, kNone, -kNone,
         6.75f + kMargin, false},
        {"eight layers", std::vector<Layer>(8, Layer{1, 2, green.dye, {}}), -kMargin, kNone, -kNone, 4.5f + kMargin, false},
        {"heights just inside the reach of the margin", {{-4095, 4095, green.dye, {255.5f, 0, 0, -255.5f}}},
         -4095 - kMargin, kMargin, 3.75f - kMargin, 4095 + 255.5f + kMargin, true},
    };
    for (const Case& c : cases) {
        Atlas atlas({green}, 200, c.odd);
        const auto z = atlas.zones();
        EXPECT_EQ(z.below, c.below) << c.what;
        EXPECT_EQ(z.from, c.from) << c.what;
        EXPECT_EQ(z.to, c.to) << c.what;
        EXPECT_EQ(z.above, c.above) << c.what;
        EXPECT_EQ(z.dye, c.single ? green.dye : 0u) << c.what;
        EXPECT_EQ(z.written, 1u) << c.what;
        EXPECT_EQ(atlas.columns[7][3], 0u) << c.what << ": six words, no more";
    }
}

TEST(WaterZones, NoneWhereTheMarginCannotBeKeptOrTheLayersAreNotThere) {
    const Layer green{0, 4, 0xff00ff00u, {0.0f, 0.5f, -0.25f, 0.25f}};
    struct Case {
        const char* what;
        std::vector<Layer> odd;
    };
    const Case cases[] = {
        {"nine layers", std::vector<Layer>(9, Layer{1, 2, green.dye, {}})},
        {"a bottom at 4096", {{4096, 4100, green.dye, {}}}},
        {"a reference at -4096", {{-4200, -4096, green.dye, {}}}},
        {"a corner of 256", {{0, 4, green.dye, {0, 256.0f, 0, 0}}}},
        {"a NaN corner", {{0, 4, green.dye, {0, 0, std::bit_cast<float>(0x7fc00000u), 0}}}},
        {"an infinite corner", {{0, 4, green.dye, {0, 0, 0, std::bit_cast<float>(0xff800000u)}}}},
    };
    for (const Case& c : cases) {
        Atlas atlas({green}, 37, c.odd);
        const auto z = atlas.zones();
        EXPECT_EQ(z.below, -kNone) << c.what;
        EXPECT_EQ(z.from, kNone) << c.what;
        EXPECT_EQ(z.to, -kNone) << c.what;
        EXPECT_EQ(z.above, kNone) << c.what;
        EXPECT_EQ(z.dye, 0u) << c.what;
        EXPECT_EQ(z.written, 1u) << c.what;
    }
    // A chunk whose layers are all dry meets nothing at any height.
    Atlas dry({}, 0, {});
    EXPECT_EQ(dry.zones().below, kNone);
    // Layers past the end of the layer atlas are not there for the walk:
    // the last column claims three, the atlas holds one.
    Atlas short_tail({green}, 255, {green});
    short_tail.columns[256][1] = 3;
    const auto z = short_tail.zones();
    EXPECT_EQ(z.from, kMargin) << "the one layer there is the column's only one";
    EXPECT_EQ(z.dye, green.dye);
}

TEST(WaterZones, FlatChunksAndRecordsPastTheAtlasAreLeftAlone) {
    const Layer green{0, 4, 0xff00ff00u, {}};
    Atlas flat({green}, 0, {green});
    flat.columns[0][3] = 1;
    const std::vector<Texel> before = flat.columns;
    write_chunk_zones(flat.columns, flat.intervals, 1);
    EXPECT_EQ(flat.columns, before);
    // A base whose 256 records run past the column atlas.
    Atlas cut({green}, 0, {green});
    cut.columns[0][2] = 2;
    const std::vector<Texel> uncut = cut.columns;
    write_chunk_zones(cut.columns, cut.intervals, 1);
    EXPECT_EQ(cut.columns, uncut);
}

}  // namespace
}  // namespace tovek::render
