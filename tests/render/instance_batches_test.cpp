// Instance batches on the fake backend: batch order and rows, the stored
// tints, the draws of a frame while a larger row buffer is pending, and a
// failed row allocation releasing the collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/reserve.hpp"
#include "platform/gpu/gpu_fixture.hpp"
#include "platform/os/clock.hpp"
#include "render/instance_batches.hpp"
#include "render/shader_sources.hpp"

namespace tovek::render {
namespace {

constexpr Translation kAt{1, 2, 3};
constexpr Basis kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(InstanceBatches, KeysMakeBatchesInFirstPushOrder) {
    TintedBatches b;
    for (std::uint64_t key : {7u, 3u, 7u}) push_model_rows(b, key, kAt, kIdentity, {});
    ASSERT_EQ(b.batches.size(), 2u);
    EXPECT_EQ(b.batches[0].model_key, 7u);
    EXPECT_EQ(b.batches[0].rows.size(), 2u);
    EXPECT_EQ(b.batches[1].model_key, 3u);
    // The translation sits in the w components, the basis rows in xyz.
    const TintedModelInstance& row = b.batches[1].rows[0];
    EXPECT_EQ(row.model.row_x, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(row.model.row_y, (std::array<float, 4>{0, 1, 0, 2}));
    EXPECT_EQ(row.model.row_z, (std::array<float, 4>{0, 0, 1, 3}));
}

// Many distinct keys, pushed out of order and again, over frames that keep
// the batches and after a list cleared from outside: each key keeps the
// batch of its first push, and the rows of a batch stay in push order.
TEST(InstanceBatches, ManyKeysKeepFirstPushOrderAcrossFrames) {
    TintedBatches b;
    std::vector<std::uint64_t> order;  // keys by first push
    std::vector<std::vector<float>> rows;
    const auto push = [&](std::uint64_t key, float tag) {
        push_model_rows(b, key, {tag, 0, 0}, kIdentity, {});
        auto it = std::find(order.begin(), order.end(), key);
        if (it == order.end()) {
            order.push_back(key);
            rows.emplace_back();
            it = order.end() - 1;
        }
        rows[static_cast<std::size_t>(it - order.begin())].push_back(tag);
    };
    const auto check = [&] {
        ASSERT_EQ(b.batches.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(b.batches[i].model_key, order[i]) << i;
            std::vector<float> tags;
            for (const auto& r : b.batches[i].rows) tags.push_back(r.model.row_x[3]);
            ASSERT_EQ(tags, rows[i]) << i;
        }
    };
    for (int frame = 0; frame < 3; ++frame) {
        b.begin_frame();
        for (auto& r : rows) r.clear();
        // Keys 0 .. 1999 by a stride, a sparse key far out, then repeats.
        for (std::uint64_t i = 0; i < 2000; ++i) push((i * 7919 + frame * 31) % 2000, float(i));
        push(0xFFFF'FFFF'FFFF'FFF0ull, -1.0f);
        for (std::uint64_t i = 0; i < 500; ++i) push((i * 13) % 2000, float(-2 - int(i)));
        check();
    }
    b.batches.clear();
    order.clear();
    rows.clear();
    for (std::uint64_t key : {5u, 9u, 5u}) push(key, 1.0f);
    check();
}

TEST(InstanceBatches, StoredTints) {
    TintedBatches b;
    push_model_rows(b, 0, kAt, kIdentity, {false, 0.25f, 0.5f, 0.75f});
    push_model_rows(b, 0, kAt, kIdentity, {true, 0.25f, 0.5f, 0.75f});
    const auto& rows = b.batches[0].rows;
    EXPECT_EQ(rows[0].tint, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.0f}));
    EXPECT_EQ(rows[1].tint[3], 1.0f);
    struct Case {
        float alpha;
        float w;
    };
    for (const Case c : {Case{0.5f, 128.0f / 255.0f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f},
                         Case{std::nanf(""), 0.0f}, Case{0.2f, 51.0f / 255.0f}}) {
        TintedBatches t;
        push_tinted_rows(t, 0, kAt, kIdentity, {0.1f, 0.2f, 0.3f}, c.alpha);
        EXPECT_FLOAT_EQ(t.batches[0].rows[0].tint[3], c.w) << c.alpha;
        EXPECT_EQ(t.batches[0].rows[0].tint[0], 0.1f);
    }
}

TEST(InstanceBatches, UnitCubeIsTwentyFourWhiteCornersAroundTheOrigin) {
    const mesh::ChunkMesh cube = build_unit_cube();
    ASSERT_EQ(cube.vertices.size(), 24u);
    EXPECT_EQ(cube.indices.size(), 36u);
    for (const auto& v : cube.vertices) {
        EXPECT_EQ(v.colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
        for (float p : v.position) EXPECT_TRUE(p == -0.5f || p == 0.5f);
    }
}

std::vector<gpu::cmd::DrawIndexed> draws(gpu::testing::GpuDevice& g, const TintedBatches& b) {
    // The pipeline the frame sets before drawing a 64-byte collection.
    gpu::RenderPipelineDescriptor d;
    d.label = "colored voxel models";
    d.layout = g.device.create_pipeline_layout({"models", {}});
    d.vertex = {g.device.create_shader_module({"models", kSceneModuleSource}), "vs_colored_instance",
                {mesh_vertex_layout(), tinted_model_instance_layout()}};
    d.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, true, gpu::CompareFunction::Greater};
    gpu::TextureDescriptor td;
    td.label = "depth";
    td.size = {4, 4, 1};
    td.format = gpu::TextureFormat::Depth32Float;
    td.usage = gpu::TextureUsage::RenderAttachment;
    auto depth = g.device.create_texture(td);
    auto pipeline = g.device.create_render_pipeline(d);
    auto enc = g.device.create_command_encoder("batches");
    {
        auto pass = enc.begin_render_pass({"batches", {}, gpu::RenderPassDepthStencilAttachment{depth.create_view()}});
        pass.set_pipeline(pipeline);
        b.draw(pass);
    }
    g.queue.submit(enc.finish());
    std::vector<gpu::cmd::DrawIndexed> out;
    const gpu::fake::Submission* last = nullptr;
    for (const auto& e : g.device.fake_events())
        if (const auto* s = std::get_if<gpu::fake::Submission>(&e)) last = s;
    EXPECT_TRUE(last != nullptr && last->label == "batches");
    if (!last) return out;
    for (const auto& c : last->commands)
        if (const auto* d = std::get_if<gpu::cmd::DrawIndexed>(&c)) out.push_back(*d);
    return out;
}

TEST(InstanceBatches, APendingLargerBufferShowsThePrefixThatFits) {
    auto g = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    os::ManualClock clock;
    RetirementTally tally;
    const std::vector<mesh::ChunkMesh> models{build_unit_cube()};
    TintedBatches b;
    auto prepare = [&] {
        auto report = b.prepare(g->device, g->queue, models, tally, clock, [](std::string_view) {});
        EXPECT_TRUE(report) << report.error().text();
        return report.value_or(PrepareReport{});
    };
    bool ready = false;
    for (int i = 0; i < 4 && !ready; ++i) {
        b.begin_frame();
        for (int k = 0; k < 3; ++k) push_model_rows(b, 0, kAt, kIdentity, {});
        ready = prepare().ready;
    }
    ASSERT_TRUE(ready);
    ASSERT_EQ(b.batches[0].placements.capacity(), 3u * 64u);
    auto d = draws(*g, b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].instances.count(), 3u);
    EXPECT_EQ(d[0].indices.count(), 36u);

    // Ten rows while the larger buffer's allocation is still pending.
    g->instance.test_hooks().scope_pending_polls = 1000;
    b.begin_frame();
    for (int i = 0; i < 10; ++i) push_model_rows(b, 0, kAt, kIdentity, {});
    // Not out of memory, so the collection still counts as ready.
    EXPECT_TRUE(prepare().ready);
    EXPECT_TRUE(b.batches[0].placements.has_candidate());
    d = draws(*g, b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].instances.count(), 3u);

    // A batch without rows keeps its buffer and is not drawn.
    b.begin_frame();
    prepare();
    EXPECT_TRUE(b.batches[0].placements.has_buffer());
    EXPECT_TRUE(draws(*g, b).empty());
}

TEST(InstanceBatches, AFailedRowReleasesTheCollectionAtPrepare) {
    auto g = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    os::ManualClock clock;
    RetirementTally tally;
    const std::vector<mesh::ChunkMesh> models{build_unit_cube()};
    TintedBatches b;
    push_model_rows(b, 0, kAt, kIdentity, {});
    for (int i = 0; i < 4 && !b.prepare(g->device, g->queue, models, tally, clock).value().ready; ++i) {
    }
    ASSERT_TRUE(b.batches[0].placements.has_buffer());
    b.begin_frame();
    {
        core::ScopedReservationCap cap(0);
        for (int i = 0; i < 5; ++i) push_model_rows(b, 0, kAt, kIdentity, {});
    }
    EXPECT_TRUE(b.failed);
    const auto report = b.prepare(g->device, g->queue, models, tally, clock);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->ready);
    EXPECT_TRUE(report->out_of_memory);
    EXPECT_GT(report->freed, 0u);
    EXPECT_TRUE(b.batches.empty());
    EXPECT_FALSE(b.failed);
}

// A model whose larger replacement ran out of memory while its old buffers
// still hold the geometry is ready; a batch of the collection without rows
// this frame has nothing to prepare and does not make the collection wait.
TEST(InstanceBatches, ARowlessBatchDoesNotHoldBackAReadyOutOfMemoryReport) {
    auto g = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    os::ManualClock clock;
    RetirementTally tally;
    const mesh::ChunkMesh cube = build_unit_cube();
    mesh::ChunkMesh larger = cube;
    larger.vertices.insert(larger.vertices.end(), cube.vertices.begin(), cube.vertices.end());
    larger.indices.insert(larger.indices.end(), cube.indices.begin(), cube.indices.end());
    TintedBatches b;
    const auto prepare = [&](const std::vector<mesh::ChunkMesh>& models) {
        auto report = b.prepare(g->device, g->queue, models, tally, clock, [](std::string_view) {});
        EXPECT_TRUE(report) << report.error().text();
        return report.value_or(PrepareReport{});
    };
    bool ready = false;
    for (int i = 0; i < 4 && !ready; ++i) {
        b.begin_frame();
        push_model_rows(b, 0, kAt, kIdentity, {});
        push_model_rows(b, 1, kAt, kIdentity, {});
        ready = prepare({cube, cube}).ready;
    }
    ASSERT_TRUE(ready);

    // Model 0 grows; its new buffers are still pending this frame, and then
    // run out of memory in a frame whose geometry the old ones hold again.
    g->device.test_hooks().scope_pending_polls = 1;
    g->device.test_hooks().errors_by_label["instanced model"] = {gpu::ErrorFilter::OutOfMemory};
    b.begin_frame();
    push_model_rows(b, 0, kAt, kIdentity, {});
    prepare({larger, cube});
    EXPECT_FALSE(b.batches[0].model.ready());
    ASSERT_TRUE(b.batches[0].model.has_candidate());
    PrepareReport report;
    for (int i = 0; i < 10 && b.batches[0].model.has_candidate(); ++i) {
        b.begin_frame();
        push_model_rows(b, 0, kAt, kIdentity, {});
        report = prepare({cube, cube});
    }
    EXPECT_TRUE(report.out_of_memory);
    EXPECT_TRUE(report.ready);
    EXPECT_TRUE(b.batches[0].model.ready());
    ASSERT_EQ(draws(*g, b).size(), 1u);
}

TEST(InstanceBatches, AModelOutsideTheTableIsLeftOutAndCounted) {
    auto g = gpu::testing::GpuDevice::open(gpu::BackendKind::Fake);
    ASSERT_TRUE(g);
    os::ManualClock clock;
    RetirementTally tally;
    const std::vector<mesh::ChunkMesh> models{build_unit_cube()};
    TintedBatches b;
    push_model_rows(b, 0, kAt, kIdentity, {});
    push_model_rows(b, 5, kAt, kIdentity, {});
    ASSERT_TRUE(b.prepare(g->device, g->queue, models, tally, clock));
    EXPECT_EQ(b.unknown_models, 1u);
    EXPECT_TRUE(b.batches[1].rows.empty());
}

}  // namespace
}  // namespace tovek::render
