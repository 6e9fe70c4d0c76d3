#include "render/scene_targets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::testing::GpuDevice;

TEST(SceneTargetSize, FitsTheAllowance) {
    struct Case {
        const char* name;
        Size2 window, scene;
        std::optional<std::uint64_t> limit;
        TargetChoice want;
    };
    const Case cases[] = {
        {"no limit, window size", {640, 360}, {640, 360}, std::nullopt, {{640, 360}, false}},
        {"no limit, reduced scene", {640, 360}, {320, 180}, std::nullopt, {{320, 180}, true}},
        {"fits as it is", {10, 10}, {10, 10}, 800, {{10, 10}, false}},
        // 8000 bytes against 120: 10 texels of 12 bytes; 100 x 0 rounds up to
        // 100 x 1, too many, so the long side is fitted: 10 x 1.
        {"one row", {1000, 1}, {1000, 1}, 120, {{10, 1}, true}},
        // A quarter of the texels: half of each side.
        {"square", {100, 100}, {100, 100}, 12 * 2500, {{50, 50}, true}},
        // One column keeps its width of 1, the height takes the rest.
        {"one column", {1, 1000}, {1, 1000}, 12 * 7, {{1, 7}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = choose_target_size(c.window, c.scene, c.limit, 4);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->size.width, c.want.size.width);
        EXPECT_EQ(got->size.height, c.want.size.height);
        EXPECT_EQ(got->scaled, c.want.scaled);
    }
    // Below one texel of a reduced scene nothing can be drawn.
    auto none = choose_target_size({2, 2}, {2, 2}, 11, 4);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), kSceneMemoryText);
}

// Targets on the fake backend with a memory budget, and the lines the
// allocation checks report.
struct TargetsOnFake {
    std::unique_ptr<GpuDevice> gpu;
    std::vector<std::string> lines;
    os::ManualClock clock;
    SceneTargets targets;

    TargetsOnFake(std::uint64_t budget, Size2 window, Size2 scene)
        : gpu(GpuDevice::open(gpu::BackendKind::Fake, budget)),
          targets(gpu::TextureFormat::Rgba8UnormSrgb, window, scene,
                  [this](std::string_view l) { lines.emplace_back(l); }) {}

    TargetReport prepare() {
        auto r = targets.prepare(gpu->device, clock);
        EXPECT_TRUE(r) << r.error().text();
        return r ? *r : TargetReport{};
    }
    // Lets the GPU finish the submitted work so retired bytes stop counting.
    void finish_frame() {
        targets.retiring().hand_over(gpu->queue);
        ASSERT_TRUE(gpu->device.poll(true));
    }
};

TEST(SceneTargets, FirstSetAtTheRequestedSizeThenNothingToDo) {
    TargetsOnFake f(std::uint64_t(1) << 20, {16, 16}, {8, 8});
    ASSERT_TRUE(f.gpu);
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, true, false}));
    EXPECT_EQ(f.targets.current_size(), (Size2{8, 8}));
    EXPECT_TRUE(f.targets.current_scaled());
    EXPECT_TRUE(f.targets.scaled_scene_view());
    EXPECT_EQ(f.targets.live_bytes(), 8u * 8u * 12u);
    EXPECT_EQ(f.gpu->device.live_bytes(), 8u * 8u * 12u);

    // Unchanged requests touch no GPU: a texture made now would fail.
    f.gpu->device.test_hooks().errors_by_label["depth"] = {gpu::ErrorFilter::Validation};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false}));
    EXPECT_TRUE(f.lines.empty());
}

TEST(SceneTargets, OutOfMemoryLowersTheSceneUntilItFits) {
    // 16 x 16 at window size needs 2,048 bytes; the budget holds 1,024.
    TargetsOnFake f(1024, {16, 16}, {16, 16});
    ASSERT_TRUE(f.gpu);
    EXPECT_EQ(f.prepare(), (TargetReport{0, false, false, true}));
    EXPECT_EQ(f.targets.failures(), 1u);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "out-of-memory allocation scene targets: Out of Memory");
    ASSERT_TRUE(f.targets.shrink_after_failure());
    EXPECT_EQ(f.targets.allowance(), 1024u);

    // 85 texels of 12 bytes: 9 x 9, scaled.
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, true, false}));
    EXPECT_EQ(f.targets.current_size(), (Size2{9, 9}));
    EXPECT_TRUE(f.targets.current_scaled());
    EXPECT_EQ(f.targets.allowance(), 1024u);

    // A growth probe at twice the bytes (12 x 12) does not fit beside the
    // live set: the working scene stays and the allowance drops to it.
    f.targets.probe_budget().ready = true;
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false}));
    EXPECT_EQ(f.targets.current_size(), (Size2{9, 9}));
    EXPECT_EQ(f.targets.allowance(), 9u * 9u * 12u);
    EXPECT_EQ(f.targets.failures(), 2u);
    EXPECT_FALSE(f.targets.probe_budget().ready);
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false})) << "the next probe waits for the budget";
}

TEST(SceneTargets, ShrinkingHalvesTheFailedSetDownToOneTexel) {
    // An unscaled 2 x 2 set (32 bytes) on a 2 x 2 window: half is 16, above
    // the 12-byte floor.
    {
        TargetsOnFake f(31, {2, 2}, {2, 2});
        ASSERT_TRUE(f.gpu);
        EXPECT_TRUE(f.prepare().out_of_memory);
        ASSERT_TRUE(f.targets.shrink_after_failure());
        EXPECT_EQ(f.targets.allowance(), 16u);
    }
    // A scaled 1 x 1 set (12 bytes) on a larger window cannot be halved.
    {
        TargetsOnFake f(11, {4, 4}, {1, 1});
        ASSERT_TRUE(f.gpu);
        EXPECT_TRUE(f.prepare().out_of_memory);
        auto r = f.targets.shrink_after_failure();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), kSceneMemoryText);
    }
    // On a 1 x 1 window one texel of the two depth textures is the floor.
    {
        TargetsOnFake f(7, {1, 1}, {1, 1});
        ASSERT_TRUE(f.gpu);
        EXPECT_TRUE(f.prepare().out_of_memory);
        EXPECT_FALSE(f.targets.shrink_after_failure());
    }
}

TEST(SceneTargets, RetiringMemoryHoldsBackTheNextCandidate) {
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "unscaled");
        TargetsOnFake f(std::uint64_t(1) << 20, {8, 8}, scaled ? Size2{4, 4} : Size2{8, 8});
        ASSERT_TRUE(f.gpu);
        ASSERT_TRUE(f.prepare().replaced);
        f.targets.resize({8, 8}, scaled ? Size2{6, 6} : Size2{8, 8});
        f.targets.resize({10, 10}, scaled ? Size2{6, 6} : Size2{10, 10});
        ASSERT_TRUE(f.prepare().replaced);
        const std::uint64_t first = scaled ? 4 * 4 * 12 : 8 * 8 * 8;
        EXPECT_EQ(f.targets.retiring().retiring(), first);

        // While the old set may still be in use no new one is started; an
        // unscaled set of another size than the window cannot be drawn.
        f.targets.resize({12, 12}, scaled ? Size2{5, 5} : Size2{12, 12});
        EXPECT_EQ(f.prepare(), (TargetReport{0, scaled, false, false}));
        EXPECT_FALSE(f.targets.has_candidate());

        f.finish_frame();
        EXPECT_EQ(f.targets.retiring().retiring(), 0u);
        EXPECT_TRUE(f.prepare().replaced);
    }
}

TEST(SceneTargets, FailedCandidateIsAnErrorAndReleaseGivesUpTheSet) {
    TargetsOnFake f(std::uint64_t(1) << 20, {8, 8}, {8, 8});
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare().replaced);
    EXPECT_TRUE(f.targets.release_current());
    EXPECT_FALSE(f.targets.has_current());
    EXPECT_EQ(f.targets.allowance(), 8u * 8u * 8u / 2);
    EXPECT_EQ(f.targets.retiring().retiring(), 8u * 8u * 8u);
    f.finish_frame();

    f.gpu->device.test_hooks().errors_by_label["nearest water depth"] = {gpu::ErrorFilter::Validation};
    auto r = f.targets.prepare(f.gpu->device, f.clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kTargetFailedText);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].rfind("validation allocation scene targets: ", 0), 0u) << f.lines[0];
}

TEST(SceneTargets, PendingCandidateKeepsTheCurrentSetAndAResizeDropsIt) {
    TargetsOnFake f(std::uint64_t(1) << 20, {8, 8}, {4, 4});
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare().replaced);
    f.gpu->device.test_hooks().scope_pending_polls = 3;
    f.targets.resize({8, 8}, {6, 6});
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false}));
    EXPECT_TRUE(f.targets.has_candidate());
    EXPECT_EQ(f.targets.pending_bytes(), 6u * 6u * 12u);
    f.targets.resize({8, 8}, {6, 6});
    EXPECT_TRUE(f.targets.has_candidate()) << "an unchanged request keeps the candidate";
    f.targets.resize({8, 8}, {5, 5});
    EXPECT_FALSE(f.targets.has_candidate());
    EXPECT_EQ(f.targets.current_size(), (Size2{4, 4}));
    EXPECT_EQ(f.gpu->device.live_bytes(), 4u * 4u * 12u) << "the abandoned candidate's memory is back at once";
}

TEST(SceneTargets, ASetThatMatchesTheRequestNeedsNoProbeOrNewTextures) {
    TargetsOnFake f(std::uint64_t(1) << 20, {8, 8}, {4, 4});
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare().replaced);
    f.gpu->device.test_hooks().errors_by_label["depth"] = {gpu::ErrorFilter::Validation};
    // Exactly what is asked for: a due probe has nothing to grow.
    f.targets.probe_budget().ready = true;
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false}));
    EXPECT_FALSE(f.targets.probe_budget().ready);
    // A larger window with the same scene size keeps the scaled set.
    f.targets.resize({16, 16}, {4, 4});
    EXPECT_EQ(f.prepare(), (TargetReport{0, true, false, false}));
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(f.targets.current_size(), (Size2{4, 4}));
}

TEST(SceneTargets, OnAOnePixelWindowOneDepthTexelIsTheFloor) {
    // A scaled 1 x 1 set (12 bytes) made for a larger window, then the
    // window shrinks to 1 x 1: the set can still be halved to 8 bytes.
    TargetsOnFake f(std::uint64_t(1) << 20, {4, 4}, {1, 1});
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare().replaced);
    f.targets.resize({1, 1}, {1, 1});
    EXPECT_TRUE(f.targets.release_current());
    EXPECT_EQ(f.targets.allowance(), 8u);
    EXPECT_FALSE(f.targets.release_current()) << "nothing left to give up";
}

}  // namespace
}  // namespace tovek::render
