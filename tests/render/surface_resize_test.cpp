// Window resizes: an unconfigured surface while a side is 0, the device's
// texture limit, and the scene size for the render scale.
#include "render/surface_resize.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovek::render {
namespace {

TEST(SurfaceResize, Table) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        float scale;
        bool ready;
        Size2 surface;
        std::optional<Size2> scene;
    };
    // The scale is held between 0.5 and 1: on 800x600, 0.3 gives the 400x300 of 0.5, and 1.7
    // leaves the full size. At 0.5, 801x601 comes to 400.5x300.5 and is expected as 401x301. A NaN
    // scale is not lifted to the floor but ends at one texel a side.
    const Case cases[] = {
        {"minimised", 0, 600, 1.0f, false, {0, 600}, std::nullopt},
        {"full scale", 800, 600, 1.0f, true, {800, 600}, Size2{800, 600}},
        {"scale below the floor", 800, 600, 0.3f, true, {800, 600}, Size2{400, 300}},
        {"scale above one", 800, 600, 1.7f, true, {800, 600}, Size2{800, 600}},
        {"halves round away from zero", 801, 601, 0.5f, true, {801, 601}, Size2{401, 301}},
        {"beyond the texture limit", 20000, 10, 1.0f, true, {16384, 10}, Size2{16384, 10}},
        {"at least one texel", 1, 1, 0.5f, true, {1, 1}, Size2{1, 1}},
        {"no scale", 800, 600, std::nanf(""), true, {800, 600}, Size2{1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each side is cut to 16384 on its own: 20000x10 becomes 16384x10, so the aspect ratio may
        // change.
        const SurfaceResize r = plan_surface_resize(c.w, c.h, 16384, c.scale);
        EXPECT_EQ(r.surface_ready, c.ready);
        EXPECT_EQ(r.surface, c.surface);
        EXPECT_EQ(r.scene, c.scene);
    }
}

}  // namespace
}  // namespace tovek::render
