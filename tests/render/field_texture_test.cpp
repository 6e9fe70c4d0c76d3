/*
 * Checks how a field texture picks its size, replaces itself and takes data, mostly on a fake
 * device whose budget, pending scopes and errors the tests control. A size comes from fits_limits,
 * prepare then admits a texture of that size or holds it as a candidate, and staging writes whole
 * rows into the admitted one. The order matters: staging before a successful prepare is refused.
 * Tests that need a device go through one fixture that also keeps the log lines, the retirement
 * tally and a manual clock.
 */
#include "render/field_texture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::testing::GpuDevice;

// The device is declared before the field, so the field and its textures are destroyed first.
// Opening may fail and leave gpu null, which is why each test asserts it before use.
struct FieldOnFake {
    std::unique_ptr<GpuDevice> gpu;
    std::vector<std::string> lines;
    RetirementTally tally;
    os::ManualClock clock;
    FieldTexture field;

    // The format follows the texel size: 4 bytes give R32Uint and anything else Rgba32Uint, so 16
    // is the other size that fits. The log callback captures this, so the fixture must stay where
    // it was built.
    explicit FieldOnFake(std::uint64_t budget = std::uint64_t(1) << 20, std::uint32_t texel_bytes = 4)
        : gpu(GpuDevice::open(gpu::BackendKind::Fake, budget)),
          field("smoke field atlas", texel_bytes == 4 ? gpu::TextureFormat::R32Uint : gpu::TextureFormat::Rgba32Uint,
                texel_bytes, [this](std::string_view l) { lines.emplace_back(l); }) {}

    // An error is recorded as a test failure and an empty outcome returned, so a test that expects
    // an error calls field.prepare itself.
    FieldPrepareOutcome prepare(Size2 size) {
        auto r = field.prepare(gpu->device, size, tally, clock);
        EXPECT_TRUE(r) << r.error().text();
        return r ? *r : FieldPrepareOutcome{};
    }
    // Picks the texture writes out of the device's event log in the order they were made.
    std::vector<gpu::fake::TextureWrite> writes() const {
        std::vector<gpu::fake::TextureWrite> out;
        for (const auto& e : gpu->device.fake_events()) {
            if (const auto* w = std::get_if<gpu::fake::TextureWrite>(&e)) out.push_back(*w);
        }
        return out;
    }
};

TEST(FieldTexture, SizesAreNearSquareWithinTheLimit) {
    FieldTexture field("cloud shadow mask", gpu::TextureFormat::R8Unorm, 1);
    struct Case {
        std::uint64_t texels;
        std::uint32_t max_dimension;
        Size2 want;
    };
    // The width is the square root rounded up and the height the rows then needed: 17 texels give
    // width 5 and ⌈17 / 5⌉ = 4 rows. No texels still give a 1 × 1 texture.
    for (const Case c : {Case{0, 4096, {1, 1}}, Case{5, 4096, {3, 2}}, Case{17, 4096, {5, 4}},
                         Case{4096ull * 4096, 4096, {4096, 4096}}}) {
        SCOPED_TRACE(c.texels);
        auto got = field.fits_limits(c.texels, c.max_dimension);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(*got, c.want);
    }
    // Each is one texel more than the largest square holds: 4096² + 1, and 65 against 8 · 8 = 64.
    for (const auto& [texels, limit] : {std::pair<std::uint64_t, std::uint32_t>{4096ull * 4096 + 1, 4096},
                                        {65, 8}}) {
        auto got = field.fits_limits(texels, limit);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), kFieldLimitsText);
    }
}

TEST(FieldTexture, AnAdmittedTextureIsReusedWhileTheDataFits) {
    FieldOnFake f;
    ASSERT_TRUE(f.gpu);
    EXPECT_TRUE(f.prepare({64, 64}).ready);
    EXPECT_TRUE(f.field.changed());
    for (std::uint64_t texels : {0ull, 1ull, 4000ull, 4096ull}) {
        EXPECT_EQ(*f.field.fits_limits(texels, 4096), (Size2{64, 64}));
    }
    // One texel more than 64 · 64 needs a new shape: width 65, and 4097 / 65 rounds up to 64 rows.
    EXPECT_EQ(*f.field.fits_limits(4097, 4096), (Size2{65, 64}));

    // The admitted size asked for again while a larger one is pending: the
    // candidate goes, nothing changes.
    f.gpu->device.test_hooks().scope_pending_polls = 5;
    // The hook keeps the creation's error scopes unresolved, so the new texture stays a candidate.
    EXPECT_FALSE(f.prepare({65, 64}).ready);
    EXPECT_TRUE(f.field.has_candidate());
    EXPECT_EQ(*f.field.fits_limits(4097, 4096), (Size2{65, 64})) << "the pending size is reused too";
    const FieldPrepareOutcome back = f.prepare({64, 64});
    EXPECT_TRUE(back.ready);
    // The admitted texture was never replaced, so no bytes are released or left retiring and bind
    // groups made with it remain valid.
    EXPECT_EQ(back.released_bytes, 0u);
    EXPECT_FALSE(f.field.has_candidate());
    EXPECT_FALSE(f.field.changed());
    EXPECT_EQ(f.tally.retiring(), 0u);
}

TEST(FieldTexture, AnyLargeEnoughShapeIsReused) {
    // A wide admitted or pending texture is kept rather than a squarer one.
    FieldOnFake f;
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare({10, 2}).ready);
    EXPECT_EQ(*f.field.fits_limits(20, 4096), (Size2{10, 2}));
    // One texel too many for 10 × 2, so the near-square rule applies again: width 5 and 5 rows.
    EXPECT_EQ(*f.field.fits_limits(21, 4096), (Size2{5, 5}));
    f.gpu->device.test_hooks().scope_pending_polls = 5;
    EXPECT_FALSE(f.prepare({12, 2}).ready);
    // The pending 12 × 2 holds exactly 24 texels and is chosen over 5 × 5, which would discard it.
    EXPECT_EQ(*f.field.fits_limits(24, 4096), (Size2{12, 2}));
}

TEST(FieldTexture, StagingPadsToWholeRows) {
    using Texel = std::array<std::uint32_t, 4>;
    FieldOnFake f(std::uint64_t(1) << 20, 16);
    ASSERT_TRUE(f.gpu);
    std::vector<Texel> texels(10, Texel{7, 7, 7, 7});
    // Nothing has been prepared yet, so there is no texture to write to.
    auto early = f.field.stage_texels16(f.gpu->queue, texels);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message(), kFieldNotReadyText);

    ASSERT_TRUE(f.prepare({4, 4}).ready);
    ASSERT_TRUE(f.field.stage_texels16(f.gpu->queue, texels));
    // Padding is done in the caller's array: 10 texels at width 4 take 3 rows, so two zero texels
    // are appended.
    EXPECT_EQ(texels.size(), 12u);
    EXPECT_EQ(texels[9], (Texel{7, 7, 7, 7}));
    EXPECT_EQ(texels[10], Texel{});
    EXPECT_EQ(texels[11], Texel{});
    std::vector<Texel> empty;
    ASSERT_TRUE(f.field.stage_texels16(f.gpu->queue, empty)) << "an empty array writes one row of zeros";
    EXPECT_EQ(empty, std::vector<Texel>(4, Texel{}));

    const auto writes = f.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].size, (gpu::Extent3d{4, 3, 1}));
    // A row is 4 texels of 16 bytes, 64 in all, and three rows make the 192 bytes below.
    EXPECT_EQ(writes[0].layout.bytes_per_row, 64u);
    EXPECT_EQ(writes[0].layout.rows_per_image, 3u);
    EXPECT_EQ(writes[0].byte_count, 192u);
    EXPECT_EQ(writes[1].size, (gpu::Extent3d{4, 1, 1}));

    std::vector<Texel> full(16, Texel{3, 3, 3, 3});
    ASSERT_TRUE(f.field.stage_texels16(f.gpu->queue, full)) << "exactly the texture's texels fit";
    EXPECT_EQ(f.writes().back().size, (gpu::Extent3d{4, 4, 1}));
    std::vector<Texel> too_many(17, Texel{1, 1, 1, 1});
    std::vector<std::uint8_t> wrong_size(16, 1);
    // Seventeen texels exceed the sixteen available. The second array has a fitting count, but its
    // texels are 1 byte and the texture's are 16.
    for (auto r : {f.field.stage_texels16(f.gpu->queue, too_many), f.field.stage_texels1(f.gpu->queue, wrong_size)}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), kFieldInvalidUploadText);
    }
    EXPECT_EQ(too_many.size(), 17u) << "a refused array is left as it was";
    // The three accepted uploads are the only writes; a refusal must come before anything reaches
    // the queue.
    EXPECT_EQ(f.writes().size(), 3u);
}

TEST(FieldTexture, OutOfMemoryGivesUpTheAdmittedTextureAndRemembersTheRequest) {
    FieldOnFake f(3000);
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare({16, 16}).ready);  // 1,024 bytes

    // 4,096 bytes: over the budget, with or without the admitted texture.
    const FieldPrepareOutcome first = f.prepare({32, 32});
    EXPECT_TRUE(first.out_of_memory);
    EXPECT_FALSE(first.ready);
    EXPECT_FALSE(first.smaller_than_last_failure);
    // The admitted 16 · 16 · 4 = 1,024 bytes are given up to make room, although the request still
    // fails.
    EXPECT_EQ(first.released_bytes, 1024u);
    EXPECT_TRUE(f.field.changed());
    EXPECT_FALSE(f.field.has_admitted());
    EXPECT_EQ(f.tally.retiring(), 1024u);
    EXPECT_EQ(f.lines, std::vector<std::string>{"out-of-memory allocation smoke field atlas: Out of Memory"});

    // 30 · 30 · 4 = 3,600 bytes is still over the budget of 3,000 but below the 4,096 that failed
    // before. Nothing is admitted any more, so nothing is released or changed.
    const FieldPrepareOutcome second = f.prepare({30, 30});
    EXPECT_TRUE(second.out_of_memory);
    EXPECT_TRUE(second.smaller_than_last_failure);
    EXPECT_EQ(second.released_bytes, 0u);
    EXPECT_FALSE(f.field.changed());

    EXPECT_FALSE(f.prepare({30, 30}).smaller_than_last_failure) << "the same size again is not smaller";
    EXPECT_TRUE(f.prepare({16, 16}).ready);
    EXPECT_FALSE(f.prepare({64, 64}).smaller_than_last_failure) << "a success forgets the failed size";
}

TEST(FieldTexture, FailedCreationKeepsTheAdmittedTexture) {
    FieldOnFake f;
    ASSERT_TRUE(f.gpu);
    ASSERT_TRUE(f.prepare({4, 4}).ready);
    // The injected error is found by the texture's label and is not an out-of-memory one, so
    // prepare returns an error instead of giving up the admitted texture.
    f.gpu->device.test_hooks().errors_by_label["smoke field atlas"] = {gpu::ErrorFilter::Internal};
    auto r = f.field.prepare(f.gpu->device, {8, 8}, f.tally, f.clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), kFieldFailedText);
    EXPECT_EQ(f.field.admitted_size(), (Size2{4, 4}));
    EXPECT_FALSE(f.field.has_candidate());
    // Only the admitted 4 · 4 · 4 = 64 bytes remain.
    EXPECT_EQ(f.gpu->device.live_bytes(), 64u) << "the failed texture is gone";
}

TEST(FieldTexture, ACandidatesTimeIsMeasuredOnTheGivenClock) {
    FieldOnFake f;
    ASSERT_TRUE(f.gpu);
    f.gpu->device.test_hooks().scope_pending_polls = 2;
    FieldPrepareOutcome r = f.prepare({4, 4});
    std::uint64_t waits = 0;
    // The clock moves only here, by 7 ms before each further prepare, so the expected time is
    // exact: three waits would give 21 ms. The limit ends the loop if the texture never becomes
    // ready.
    for (; waits < 20 && !r.ready; ++waits) {
        f.clock.advance(std::chrono::milliseconds(7));
        r = f.prepare({4, 4});
    }
    ASSERT_TRUE(r.ready);
    ASSERT_GT(waits, 0u);
    // Started before the first wait, resolved after the last one.
    EXPECT_EQ(r.elapsed, sim::Duration::from_nanos(waits * 7'000'000));
}

}  // namespace
}  // namespace tovek::render
