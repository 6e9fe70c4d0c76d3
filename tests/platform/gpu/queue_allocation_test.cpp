// Queue writes run every frame for every stream and batch: once warm they
// allocate nothing on either backend, while a refused or injected write
// still names its operation and label.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "gpu_fixture.hpp"
#include "support/counting_allocator.hpp"

namespace tovek::gpu {
namespace {

using testing::GpuDevice;
using testing::settle;

// Longer than any short-string buffer, as the renderer's labels are.
constexpr const char* kLabel = "instanced model placements";

class QueueWrites : public ::testing::TestWithParam<BackendKind> {};

TEST_P(QueueWrites, AWarmWriteAllocatesNothingAndAFailedOneNamesItsSource) {
    auto g = GpuDevice::open(GetParam());
    ASSERT_TRUE(g);
    // Benchmarks run the fake without keeping copies; the writes are still
    // checked.
    g->instance.test_hooks().record_fake_contents = false;
    Buffer buffer = g->device.create_buffer({kLabel, 256, BufferUsage::Vertex | BufferUsage::CopyDst});
    std::array<std::uint8_t, 64> bytes{};
    g->queue.write_buffer(buffer, 0, bytes);  // warm

    const std::uint64_t before = test::heap_allocations.load();
    for (std::uint32_t i = 0; i < 100; ++i) {
        bytes[0] = static_cast<std::uint8_t>(i);
        g->queue.write_buffer(buffer, (i % 4) * 64, bytes);
    }
    EXPECT_EQ(test::heap_allocations.load() - before, 0u);

    g->device.push_error_scope(ErrorFilter::Validation);
    g->queue.write_buffer(buffer, 2, bytes);
    auto refused = settle(g->device.pop_error_scope());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->source, "write_buffer \"instanced model placements\"");
    EXPECT_EQ(refused->description, "Offset 2 and size 64 must be multiples of 4.");

    g->instance.test_hooks().errors_by_label[kLabel] = {ErrorFilter::OutOfMemory};
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    g->queue.write_buffer(buffer, 0, bytes);
    auto injected = settle(g->device.pop_error_scope());
    ASSERT_TRUE(injected);
    EXPECT_EQ(injected->source, "write_buffer \"instanced model placements\"");
    EXPECT_TRUE(g->uncaptured.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, QueueWrites, ::testing::Values(BackendKind::Fake, BackendKind::Gl),
                         testing::backend_param_name);

}  // namespace
}  // namespace tovek::gpu
