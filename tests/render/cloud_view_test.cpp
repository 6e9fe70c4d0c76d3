// The cloud values the camera block carries: where the shadow mask lies
// relative to the eye and how far the clouds drifted since it was built,
// and where the deck's rows were placed; worked by hand.
#include <gtest/gtest.h>

#include "render/cloud_deck_gpu.hpp"
#include "render/cloud_shadow.hpp"

namespace tovek::render {
namespace {

TEST(CloudShadowView, MapsTheEyeIntoTheMaskLessTheDriftSinceItWasBuilt) {
    CloudShadowState s;
    CloudShadowMapping m;
    m.origin = {-100, -50};
    m.far = {100, 150};
    m.floor_y = -8;
    m.strength = 0.5f;
    m.plane_height = 60.0f;
    m.drift = {core::i128(5) << 32, core::i128(-7) << 32};
    s.published = m;
    s.ready = true;
    const world::Cell3 eye{10, 12, 30};
    // The clouds moved 3 cells along +x and half a cell along -z.
    const std::array<core::i128, 2> now{core::i128(8) << 32, (core::i128(-7) << 32) - (core::i128(1) << 31)};

    struct Row {
        const char* name;
        bool enabled;
        bool ready;
        std::array<float, 4> shadow;
        std::array<float, 4> origin;
    };
    const Row rows[] = {
        // 1/200 per cell both ways; 60 above the floor less the eye's 20.
        {"shown", true, true, {0.005f, 0.005f, 0.5f, 40.0f}, {(110.0f - 3.0f) / 200.0f, (80.0f + 0.5f) / 200.0f, 0, 0}},
        {"switched off", false, true, {}, {}},
        {"not ready", true, false, {}, {}},
    };
    for (const Row& r : rows) {
        s.ready = r.ready;
        const auto v = update_view(s, eye, r.enabled, now);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[0][i], r.shadow[i]) << r.name << " shadow " << i;
            EXPECT_FLOAT_EQ(v[1][i], r.origin[i]) << r.name << " origin " << i;
        }
    }
    s.ready = true;
    s.published.reset();
    EXPECT_EQ(update_view(s, eye, true, now)[0][2], 0.0f);  // nothing published
}

TEST(CloudShadowView, CellDifferencesAreExactFarFromTheOrigin) {
    // Near the edge of the cell range a float sum would lose the cells.
    CloudShadowState s;
    CloudShadowMapping m;
    m.origin = {std::int64_t{1} << 60, 0};
    m.far = {(std::int64_t{1} << 60) + 256, 256};
    m.plane_height = 10.0f;
    m.strength = 1.0f;
    s.published = m;
    s.ready = true;
    const auto v = update_view(s, {(std::int64_t{1} << 60) + 64, 0, 192}, true, {});
    EXPECT_FLOAT_EQ(v[1][0], 0.25f);
    EXPECT_FLOAT_EQ(v[1][1], 0.75f);
}

TEST(DeckPlacement, TheEyeSeesTheDeckWithinItsBoundsInclusive) {
    DeckPlacement p;
    p.min = {-10, 20};
    p.max = {30, 40};
    struct Row {
        world::Cell3 eye;
        bool inside;
    };
    const Row rows[] = {
        {{-10, 0, 20}, true},        {{30, 0, 40}, true},  {{0, 1'000'000, 25}, true},  // height does not matter
        {{-11, 0, 25}, false},       {{31, 0, 25}, false}, {{0, 0, 19}, false},
        {{0, 0, 41}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(p.contains(r.eye), r.inside) << r.eye[0] << "," << r.eye[2];
}

TEST(CloudFrameOrigin, TheRowsReferenceCellFromTheEye) {
    CloudDeck deck;
    EXPECT_EQ(cloud_frame_origin(deck, {1, 2, 3}), (std::array<float, 4>{}));  // nothing published
}

}  // namespace
}  // namespace tovek::render
