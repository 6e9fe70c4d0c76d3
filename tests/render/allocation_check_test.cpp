/*
 * Runs GPU allocations on a fake device and checks how their captured errors are classified and
 * reported. Each test opens error scopes, creates something, closes the scopes into a slot and
 * polls that slot until an outcome is known. The scopes must be open before the allocation, or its
 * error would not be caught by them. Errors are provoked through hooks keyed by label, by a memory
 * budget that is too small, or by a surface configuration of zero size. Report lines are collected
 * in a list and compared with the outcome.
 */
#include "render/allocation_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gpu/gpu_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::testing::GpuDevice;

struct Lines {
    std::vector<std::string> lines;
    // The sink holds a pointer to this object, so the object must stay where it is for as long as
    // the sink is in use.
    ReportSink sink() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
};

// Four bytes per texel: the default side of 4 needs 64 bytes, and a side of 64 needs 16384.
gpu::TextureDescriptor small_texture(std::string label, std::uint32_t side = 4) {
    gpu::TextureDescriptor d;
    d.label = std::move(label);
    d.size = {side, side, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TextureBinding;
    return d;
}

AllocationOutcome settle(BoxedAllocation& slot, const ReportSink& sink) {
    AllocationOutcome o = AllocationOutcome::Pending;
    // Stops at the first final outcome, when the slot has been emptied, and gives up after 100
    // polls, so a check that does not finish fails the caller's comparison instead of hanging the
    // test.
    for (int i = 0; i < 100 && o == AllocationOutcome::Pending; ++i) o = poll_boxed_check(slot, sink);
    return o;
}

TEST(AllocationCheck, ClassifiesAndReportsEachCapturedError) {
    using gpu::ErrorFilter;
    struct Case {
        std::vector<ErrorFilter> errors;
        AllocationOutcome outcome;
        // Compared in full only for success and out of memory. The Failed rows leave it empty, and
        // just the start of their lines is checked.
        std::vector<std::string> lines;
    };
    const std::string oom = "out-of-memory allocation field: Out of Memory";
    const Case cases[] = {
        {{}, AllocationOutcome::Success, {}},
        {{ErrorFilter::OutOfMemory}, AllocationOutcome::OutOfMemory, {oom}},
        {{ErrorFilter::Internal}, AllocationOutcome::Failed, {}},
        // Validation wins over out of memory, and its line comes first.
        {{ErrorFilter::OutOfMemory, ErrorFilter::Validation}, AllocationOutcome::Failed, {}},
    };
    for (const Case& c : cases) {
        // A fresh device for each case, so neither hooks nor uncaptured errors carry over from the
        // one before.
        auto g = GpuDevice::open(gpu::BackendKind::Fake);
        ASSERT_TRUE(g);
        if (!c.errors.empty()) g->device.test_hooks().errors_by_label["field"] = c.errors;
        push_allocation_scopes(g->device);
        (void)g->device.create_texture(small_texture("field"));
        BoxedAllocation slot = pop_allocation_scopes(g->device, "field");
        Lines out;
        EXPECT_EQ(settle(slot, out.sink()), c.outcome);
        EXPECT_EQ(slot, nullptr) << "a finished check leaves its slot";
        // One line per captured error, also when a single outcome covers two of them. Fatal,
        // because the lines are indexed next.
        ASSERT_EQ(out.lines.size(), c.errors.size());
        if (c.errors.size() == 2) {
            // The errors were injected with out of memory first, so this order comes from the
            // check and not from the order of injection.
            EXPECT_EQ(out.lines[0].rfind("validation allocation field: ", 0), 0u) << out.lines[0];
            EXPECT_EQ(out.lines[1], oom);
        } else if (c.outcome == AllocationOutcome::Failed) {
            EXPECT_EQ(out.lines[0].rfind("internal allocation field: ", 0), 0u) << out.lines[0];
        } else {
            EXPECT_EQ(out.lines, c.lines);
        }
        EXPECT_TRUE(g->uncaptured.empty()) << "the scopes caught everything";
    }
}

TEST(AllocationCheck, BudgetOverrunIsOutOfMemory) {
    // The budget is 1024 bytes and the texture needs 16384, so the error comes from the device's
    // own accounting, without a hook.
    auto g = GpuDevice::open(gpu::BackendKind::Fake, 1024);
    ASSERT_TRUE(g);
    push_allocation_scopes(g->device);
    gpu::Texture t = g->device.create_texture(small_texture("scene targets", 64));  // 16 KiB
    BoxedAllocation slot = pop_allocation_scopes(g->device, "scene targets");
    Lines out;
    EXPECT_EQ(settle(slot, out.sink()), AllocationOutcome::OutOfMemory);
    // Creation still returns a handle after the failure; its validity has to be asked for.
    EXPECT_FALSE(t.is_valid());
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "out-of-memory allocation scene targets: Out of Memory");
}

TEST(AllocationCheck, StaysPendingUntilEveryScopeHasAnswered) {
    auto g = GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    // Holds the scope results back for two polls, which makes the pending state observable. It
    // stays in force for the dropped check further down.
    g->device.test_hooks().scope_pending_polls = 2;
    g->device.test_hooks().errors_by_label["late"] = {gpu::ErrorFilter::Validation};
    push_allocation_scopes(g->device);
    (void)g->device.create_texture(small_texture("late"));
    BoxedAllocation slot = pop_allocation_scopes(g->device, "late");
    Lines out;
    EXPECT_EQ(poll_boxed_check(slot, out.sink()), AllocationOutcome::Pending);
    // A pending check keeps its slot, so the owner can poll it again.
    EXPECT_NE(slot, nullptr);
    EXPECT_TRUE(out.lines.empty()) << "nothing is reported before all three results are in";
    EXPECT_EQ(settle(slot, out.sink()), AllocationOutcome::Failed);
    EXPECT_EQ(out.lines.size(), 1u);

    // A pending check that its owner drops reports nothing.
    push_allocation_scopes(g->device);
    g->device.test_hooks().errors_by_label["dropped"] = {gpu::ErrorFilter::OutOfMemory};
    (void)g->device.create_texture(small_texture("dropped"));
    Lines dropped;
    {
        BoxedAllocation abandoned = pop_allocation_scopes(g->device, "dropped");
        EXPECT_EQ(poll_boxed_check(abandoned, dropped.sink()), AllocationOutcome::Pending);
    }
    // Looked at after the block has destroyed the check, so a report made on destruction would
    // show up here.
    EXPECT_TRUE(dropped.lines.empty());
}

TEST(AllocationCheck, SurfaceConfigurationIsCheckedUnderItsLabel) {
    gpu::Instance instance(gpu::InstanceDescriptor{{gpu::BackendKind::Fake}, std::uint64_t(64) << 20});
    auto surface = instance.create_headless_surface(8, 8);
    ASSERT_TRUE(surface);
    // The device is opened on the same instance as the surface, since the surface is configured
    // with it below.
    auto g = GpuDevice::open(gpu::BackendKind::Fake, 0, &*surface, &instance);
    ASSERT_TRUE(g);
    auto config = surface->default_config(g->adapter, 0, 0);  // a zero size is refused
    ASSERT_TRUE(config);
    // No scopes are pushed here: the call returns a slot of its own, already labelled, and it is
    // polled like any other.
    BoxedAllocation slot = configure_surface_checked(*surface, g->device, *config);
    EXPECT_EQ(slot->label(), "presentation surface");
    Lines out;
    EXPECT_EQ(settle(slot, out.sink()), AllocationOutcome::Failed);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].rfind("validation allocation presentation surface: ", 0), 0u) << out.lines[0];
}

}  // namespace
}  // namespace tovek::render
