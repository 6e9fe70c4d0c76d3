// Model and stream buffers: exact model pairs, doubling streams, candidates
// that replace the buffers in use only once they exist, and out-of-memory
// outcomes reported instead of failing.
#include "render/model_buffers.hpp"

#include <gtest/gtest.h>

#include "chunk_test_support.hpp"

namespace tovek::render::model_buffers_test {
namespace {

using gpu::testing::GpuDevice;

struct Rig {
    std::unique_ptr<GpuDevice> gpu;
    os::ManualClock clock;
    RetirementTally tally;
    std::vector<std::string> lines;
    ReportSink sink = [this](std::string_view l) { lines.emplace_back(l); };
    explicit Rig(std::uint64_t budget = std::uint64_t(1) << 20) : gpu(GpuDevice::open(gpu::BackendKind::Fake, budget)) {}
};

std::vector<std::uint8_t> bytes(std::size_t n) { return std::vector<std::uint8_t>(n, 7); }

mesh::ChunkMesh quads(std::size_t n) {
    mesh::ChunkMesh m;
    m.vertices.resize(4 * n);
    for (std::uint32_t q = 0; q < n; ++q)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(4 * q + k);
    return m;
}

TEST(StreamBuffer, GrowsByDoubling) {
    Rig rig;
    StreamBuffer s;
    for (const auto& [length, capacity] : {std::pair<std::size_t, std::uint64_t>{100, 100}, {150, 200}, {500, 500},
                                           {60, 500}}) {
        SCOPED_TRACE(length);
        auto r = s.prepare(rig.gpu->device, rig.gpu->queue, "stream", bytes(length), rig.tally, rig.clock, rig.sink);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(r->ready);
        EXPECT_EQ(s.capacity(), capacity);
        EXPECT_EQ(s.written(), length);
    }
    EXPECT_EQ(rig.tally.retiring(), 100u + 200u);  // the replaced buffers
    // An empty stream keeps its buffer.
    auto r = s.prepare(rig.gpu->device, rig.gpu->queue, "stream", {}, rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ready);
    EXPECT_TRUE(s.has_buffer());
    EXPECT_EQ(s.written(), 0u);
}

TEST(StreamBuffer, ReleasingTheSlotRetiresItsBufferOnce) {
    Rig rig;
    StreamBuffer s;
    // Nothing held: nothing released or retired.
    EXPECT_EQ(release_gpu_slot(s, rig.tally), 0u);
    EXPECT_EQ(rig.tally.retiring(), 0u);
    ASSERT_TRUE(s.prepare(rig.gpu->device, rig.gpu->queue, "stream", bytes(100), rig.tally, rig.clock, rig.sink));
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(release_gpu_slot(s, rig.tally), 100u);
    EXPECT_EQ(rig.tally.retiring(), 100u);
    EXPECT_FALSE(s.has_buffer());
    EXPECT_FALSE(s.ready());
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.written(), 0u);
    EXPECT_EQ(release_gpu_slot(s, rig.tally), 0u);
    EXPECT_EQ(rig.tally.retiring(), 100u);
}

TEST(StreamBuffer, OutOfMemory) {
    // 150 bytes fit beside nothing; the doubled 200 for 150 does not fit
    // beside the 100 in use: oversized, and the old buffer is given up.
    Rig rig(250);
    StreamBuffer s;
    ASSERT_TRUE(s.prepare(rig.gpu->device, rig.gpu->queue, "stream", bytes(100), rig.tally, rig.clock, rig.sink));
    auto r = s.prepare(rig.gpu->device, rig.gpu->queue, "stream", bytes(150), rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ready);
    EXPECT_TRUE(r->out_of_memory);
    EXPECT_TRUE(r->oversized);
    EXPECT_EQ(r->freed, 100u);
    EXPECT_FALSE(s.has_buffer());
    EXPECT_EQ(rig.lines.size(), 1u);
    // Too long for the device at all.
    auto huge = s.prepare(rig.gpu->device, rig.gpu->queue, "stream",
                          std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(nullptr),
                                                        rig.gpu->device.limits().max_buffer_size + 1),
                          rig.tally, rig.clock, rig.sink);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message(), kStreamTooLargeText);
}

TEST(ModelBuffer, ExactPairs) {
    Rig rig;
    ModelBuffer m;
    const mesh::ChunkMesh two = quads(2);
    auto r = m.prepare(rig.gpu->device, rig.gpu->queue, two, {"model", false}, rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ready);
    EXPECT_EQ(m.vertex_capacity(), 8u * 16u);
    EXPECT_EQ(m.index_capacity(), 12u * 4u);
    EXPECT_EQ(m.index_count(), 12u);
    // An unchanged mesh in buffers that fit costs no write.
    const std::size_t events = rig.gpu->device.fake_events().size();
    ASSERT_TRUE(m.prepare(rig.gpu->device, rig.gpu->queue, two, {"model", true}, rig.tally, rig.clock, rig.sink));
    EXPECT_EQ(rig.gpu->device.fake_events().size(), events);
    // Four vertices and no indices give the buffers up.
    mesh::ChunkMesh bare;
    bare.vertices.resize(4);
    r = m.prepare(rig.gpu->device, rig.gpu->queue, bare, {"model", false}, rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ready);
    EXPECT_EQ(r->freed, 128u + 48u);
    EXPECT_FALSE(m.vertex_buffer() != nullptr);
}

TEST(ModelBuffer, SmallIndexBufferNeedsANewPair) {
    Rig rig;
    ModelBuffer m;
    mesh::ChunkMesh mesh = quads(2);
    ASSERT_TRUE(m.prepare(rig.gpu->device, rig.gpu->queue, mesh, {"model", false}, rig.tally, rig.clock, rig.sink));
    // Fewer vertices but more indices: the vertex buffer is large enough,
    // the index buffer is not.
    mesh.vertices.resize(4);
    mesh.indices.insert(mesh.indices.end(), {0, 1, 2, 0, 2, 3});
    auto r = m.prepare(rig.gpu->device, rig.gpu->queue, mesh, {"model", false}, rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ready);
    EXPECT_EQ(m.vertex_capacity(), 4u * 16u);
    EXPECT_EQ(m.index_capacity(), 18u * 4u);
    EXPECT_EQ(m.index_count(), 18u);
}

TEST(ModelBuffer, OutOfMemoryWhileTheOldBuffersFit) {
    Rig rig;
    ModelBuffer m;
    const mesh::ChunkMesh two = quads(2);
    ASSERT_TRUE(m.prepare(rig.gpu->device, rig.gpu->queue, two, {"model", false}, rig.tally, rig.clock, rig.sink));
    // A pending candidate for a larger mesh that then runs out of memory,
    // polled with a mesh the old buffers hold.
    rig.gpu->device.test_hooks().scope_pending_polls = 1;
    rig.gpu->device.test_hooks().errors_by_label["model"] = {gpu::ErrorFilter::OutOfMemory};
    auto r = m.prepare(rig.gpu->device, rig.gpu->queue, quads(3), {"model", false}, rig.tally, rig.clock, rig.sink);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ready);
    EXPECT_TRUE(m.has_candidate());
    rig.clock.advance(std::chrono::milliseconds(3));
    for (int i = 0; i < 10 && m.has_candidate(); ++i) {
        r = m.prepare(rig.gpu->device, rig.gpu->queue, two, {"model", true}, rig.tally, rig.clock, rig.sink);
        ASSERT_TRUE(r);
    }
    EXPECT_TRUE(r->ready);
    EXPECT_TRUE(r->out_of_memory);
    EXPECT_EQ(r->elapsed, sim::Duration::from_seconds(0.003));
    EXPECT_TRUE(m.vertex_buffer() != nullptr);
}

}  // namespace
}  // namespace tovek::render::model_buffers_test
