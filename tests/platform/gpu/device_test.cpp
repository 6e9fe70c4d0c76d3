// Device life, work-done notices, queue writes, encoding checks, surfaces
// and the recording, on the fake backend (the GL conformance suite covers
// what the backend itself must draw).

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "platform/os/environment.hpp"

namespace tovek::gpu {
namespace {

using testing::GpuDevice;
using testing::settle;

// Collects what the lost callback reported. The reason starts as Unknown, so a test that expects
// Unknown must also check the count or the message to prove that the callback ran.
struct Lost {
    int calls = 0;
    DeviceLostReason reason = DeviceLostReason::Unknown;
    std::string message;
};

// The callback keeps a reference to the record, so the record must outlive the device, which can
// still call it while being released.
DeviceLostCallback record_into(Lost& l) {
    return [&l](DeviceLostReason r, std::string_view m) {
        ++l.calls;
        l.reason = r;
        l.message = m;
    };
}

TEST(DeviceLoss, DestroyedOnceWhetherDestroyedOrReleased) {
    // The records are declared outside the blocks because each device is released at its block's
    // closing brace. The counts are compared again afterwards, to catch a second notice sent
    // during release.
    Lost explicit_destroy, released, simulated;
    {
        auto g = GpuDevice::open(BackendKind::Fake);
        g->device.set_device_lost_callback(record_into(explicit_destroy));
        g->device.destroy();
        g->device.destroy();
        EXPECT_EQ(explicit_destroy.calls, 1);
        // Work after loss is dropped without errors.
        g->device.create_buffer({"late", 4, BufferUsage::Vertex});
        EXPECT_TRUE(g->uncaptured.empty());
        // On a lost device poll returns false, which tells a caller's loop that nothing more will
        // complete.
        EXPECT_FALSE(g->device.poll());
    }
    {
        auto g = GpuDevice::open(BackendKind::Fake);
        g->device.set_device_lost_callback(record_into(released));
        auto keep_buffer = g->device.create_buffer({"kept", 4, BufferUsage::Vertex});
        g.reset();  // the last device handle goes; a buffer still lives
        EXPECT_EQ(released.calls, 1);
    }
    {
        auto g = GpuDevice::open(BackendKind::Fake);
        g->device.set_device_lost_callback(record_into(simulated));
        // Here the loss comes from outside, so the reason and message given must reach the
        // callback unchanged, and the later release must not replace them with Destroyed.
        g->device.simulate_device_lost(DeviceLostReason::Unknown, "driver reset");
    }
    EXPECT_EQ(explicit_destroy.calls, 1);
    EXPECT_EQ(explicit_destroy.reason, DeviceLostReason::Destroyed);
    EXPECT_EQ(released.reason, DeviceLostReason::Destroyed);
    EXPECT_EQ(simulated.calls, 1);  // not again at release
    EXPECT_EQ(simulated.reason, DeviceLostReason::Unknown);
    EXPECT_EQ(simulated.message, "driver reset");
}

TEST(DeviceRequest, RefusedByHookOrByLimitsBeyondTheAdapter) {
    Instance instance(InstanceDescriptor{{BackendKind::Fake}, 1 << 20});
    auto adapter = instance.request_adapter();
    ASSERT_TRUE(adapter);
    // The hook is set after the adapter was obtained, so it is the device request that consults
    // it. Its text must come back as the error's text.
    instance.test_hooks().request_device_failure = "no device today";
    auto refused = adapter->request_device({"Tovek", Limits::downlevel(adapter->limits())});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "no device today");
    // Without this reset the next request would fail with the hook's text, and the limit check
    // would never be seen.
    instance.test_hooks().request_device_failure.reset();

    Limits too_much = Limits::downlevel(adapter->limits());
    // One above the adapter's own value is the smallest excess: 16384 + 1 = 16385, the pair of
    // numbers quoted in the message.
    too_much.max_texture_dimension_2d = adapter->limits().max_texture_dimension_2d + 1;
    auto over = adapter->request_device({"Tovek", too_much});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "Limit 'max_texture_dimension_2d' value 16385 is better than allowed 16384");

    Limits small = adapter->limits();
    small.max_texture_dimension_2d = 64;
    // The hook changes what the adapter already in hand reports, so no new adapter has to be
    // requested.
    instance.test_hooks().adapter_limits = small;
    EXPECT_EQ(adapter->limits().max_texture_dimension_2d, 64u);
    auto dq = adapter->request_device({"Tovek", Limits::downlevel(adapter->limits())});
    ASSERT_TRUE(dq);
    EXPECT_EQ(dq->device.limits().max_texture_dimension_2d, 64u);
    // Lowering the texture dimension must leave the other limits alone: the buffer size stays at
    // 256 MiB, 268435456 bytes.
    EXPECT_EQ(dq->device.limits().max_buffer_size, 268435456u);
}

// A driver at OpenGL 4.5's minimums lets the vertex stage read no image
// and the fragment stage eight: a pipeline layout is refused by the stages
// its images are visible to, across its groups, and float textures do not
// count.
TEST(PipelineLayouts, ImagesCountAgainstTheDriversLimitOfEachStageThatSeesThem) {
    Instance instance(InstanceDescriptor{{BackendKind::Fake}, std::uint64_t(256) << 20});
    // Default-constructed limits are the minimums that the device is expected to report below: no
    // vertex images, eight fragment images, and 16 as the last value. They are put in place before
    // the device is opened.
    instance.test_hooks().stage_limits = StageLimits{};
    auto g = GpuDevice::open(BackendKind::Fake, std::uint64_t(256) << 20, nullptr, &instance);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->device.stage_limits(), (StageLimits{0, 8, 16}));
    const auto both = ShaderStage::Vertex | ShaderStage::Fragment;
    // Makes a layout with bindings 0 to count - 1, all seen by the same stages. Uint is the
    // default type because integer textures are the ones counted as images here.
    auto group = [&](std::uint32_t count, ShaderStage stage, TextureSampleType type = TextureSampleType::Uint) {
        std::vector<BindGroupLayoutEntry> entries;
        for (std::uint32_t b = 0; b < count; ++b) entries.push_back(BindGroupLayoutEntry::sampled_texture(b, stage, type));
        return g->device.create_bind_group_layout({"images", entries});
    };
    struct Case {
        const char* what;
        std::vector<BindGroupLayout> groups;
        const char* refusal;  // null: accepted
    };
    // The group layouts are created while this list is built, before any error scope is open, so a
    // refusal caught in the loop belongs to the pipeline layout. Five and three images just fit
    // the fragment limit of eight; five and four do not, although each group alone would.
    const std::vector<Case> cases = {
        {"one image seen by both stages", {group(1, both)},
         "Images visible to the vertex stage (1) exceed the driver's limit of 0."},
        {"float textures seen by the vertex stage", {group(4, both, TextureSampleType::FloatUnfilterable)}, nullptr},
        {"eight fragment images in two groups", {group(5, ShaderStage::Fragment), group(3, ShaderStage::Fragment)},
         nullptr},
        {"nine fragment images in two groups", {group(5, ShaderStage::Fragment), group(4, ShaderStage::Fragment)},
         "Images visible to the fragment stage (9) exceed the driver's limit of 8."},
    };
    for (const auto& c : cases) {
        g->device.push_error_scope(ErrorFilter::Validation);
        auto layout = g->device.create_pipeline_layout({"water optics", c.groups});
        auto err = settle(g->device.pop_error_scope());
        // A refused layout still yields a handle, but an invalid one; the reason travels
        // separately through the error scope.
        EXPECT_EQ(layout.is_valid(), c.refusal == nullptr) << c.what;
        if (c.refusal) {
            ASSERT_TRUE(err) << c.what;
            EXPECT_EQ(err->description, c.refusal) << c.what;
        } else {
            EXPECT_FALSE(err) << c.what << ": " << err->description;
        }
    }
}

TEST(WorkDone, CallbacksRunFromPollInOrderOnceTheirWorkFinished) {
    auto g = GpuDevice::open(BackendKind::Fake);
    std::vector<int> ran;
    // Submitted work now stays unfinished until release_submitted_work, which lets the test look
    // at the state between submission and completion.
    g->device.test_hooks().hold_submitted_work = true;
    auto enc = g->device.create_command_encoder("frame");
    g->queue.submit(enc.finish());
    // Both callbacks are registered after the submission, so both wait for it and must later run
    // in the order of registration.
    g->queue.on_submitted_work_done([&] { ran.push_back(1); });
    g->queue.on_submitted_work_done([&] { ran.push_back(2); });
    // A successful poll with the work still held must run neither callback.
    ASSERT_TRUE(g->device.poll());
    EXPECT_TRUE(ran.empty());
    g->device.release_submitted_work();
    EXPECT_TRUE(ran.empty());  // only poll runs them
    ASSERT_TRUE(g->device.poll());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Runs the same texture expectations on the fake and the GL backend, so the two must agree on how
// source bytes map to texels.
class TextureWrites : public ::testing::TestWithParam<BackendKind> {};

TEST_P(TextureWrites, SubRectanglesHonourTheRowPitchAndImageHeight) {
    auto g = GpuDevice::open(GetParam());
    ASSERT_TRUE(g);
    TextureDescriptor d;
    d.label = "field";
    d.size = {4, 3, 1};
    d.format = TextureFormat::R8Unorm;
    d.usage = TextureUsage::TextureBinding | TextureUsage::CopyDst;
    auto tex = g->device.create_texture(d);
    // A 2x2 rectangle at (1, 1) from rows 5 bytes apart (not a multiple of
    // four), after a 3-byte offset.
    std::vector<std::uint8_t> src = {0, 0, 0, 10, 11, 99, 99, 99, 20, 21};
    // The layout is offset 3, 5 bytes per row. The first row reads bytes 3 and 4 (10, 11), the
    // second starts at 3 + 5 = 8 (20, 21). The data ends right there, since the last row need not
    // be padded to the full pitch.
    g->queue.write_texture({tex, 0, {1, 1, 0}}, src, {3, 5, std::nullopt}, {2, 2, 1});
    auto texels = g->device.read_texture(tex);
    ASSERT_TRUE(texels);
    EXPECT_EQ(*texels, (std::vector<std::uint8_t>{0, 0, 0, 0,  //
                                                  0, 10, 11, 0,  //
                                                  0, 20, 21, 0}));

    // A 3-D texture: a 1x2x2 box at (1, 0, 1) from images three rows apart.
    d.label = "volume";
    // The descriptor is reused, so format and usage carry over from the flat texture; only label,
    // dimension and size change.
    d.dimension = TextureDimension::D3;
    d.size = {2, 2, 3};
    auto volume = g->device.create_texture(d);
    // The nines are padding that must not be read; one turning up in the volume would mean that a
    // stride was misapplied.
    std::vector<std::uint8_t> box = {1, 9, 2, 9, 9, 9, 3, 9, 4};
    // Rows are 2 bytes apart and images 2 * 3 = 6. The first image takes bytes 0 and 2 (values 1,
    // 2), the second bytes 6 and 8 (values 3, 4). They land in column 1 of slices 1 and 2.
    g->queue.write_texture({volume, 0, {1, 0, 1}}, box, {0, 2, 3}, {1, 2, 2});
    auto voxels = g->device.read_texture(volume);
    ASSERT_TRUE(voxels);
    EXPECT_EQ(*voxels, (std::vector<std::uint8_t>{0, 0, 0, 0,  //
                                                  0, 1, 0, 2,  //
                                                  0, 3, 0, 4}));
    EXPECT_TRUE(g->uncaptured.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, TextureWrites, ::testing::Values(BackendKind::Fake, BackendKind::Gl),
                         testing::backend_param_name);

TEST(QueueWrites, RefusedWritesAreValidationErrors) {
    auto g = GpuDevice::open(BackendKind::Fake);
    auto buf = g->device.create_buffer({"camera", 16, BufferUsage::Uniform | BufferUsage::CopyDst});
    auto vertex_only = g->device.create_buffer({"mesh", 16, BufferUsage::Vertex});
    TextureDescriptor d;
    d.label = "atlas";
    d.size = {4, 4, 1};
    d.format = TextureFormat::R8Unorm;
    d.usage = TextureUsage::TextureBinding | TextureUsage::CopyDst;
    auto tex = g->device.create_texture(d);
    std::vector<std::uint8_t> bytes(64, 1);
    // The write is kept as a closure so that it runs inside the error scope opened for its case,
    // not while the table is built.
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* description;
    };
    // Each case breaks one rule. The overrun ends at 8 + 12 = 20 of 16 bytes, the outside
    // rectangle reaches column 3 + 2 = 5 of 4, and the short data lacks one of the 3 * 4 + 4 = 16
    // bytes that four rows need.
    const std::vector<Case> cases = {
        {"overrun", [&] { g->queue.write_buffer(buf, 8, std::span(bytes).first(12)); },
         "Writing 12 bytes at 8 overruns the buffer's 16."},
        {"unaligned", [&] { g->queue.write_buffer(buf, 2, std::span(bytes).first(4)); },
         "Offset 2 and size 4 must be multiples of 4."},
        {"usage", [&] { g->queue.write_buffer(vertex_only, 0, std::span(bytes).first(4)); },
         "The buffer has no copy-destination usage."},
        {"outside", [&] { g->queue.write_texture({tex, 0, {3, 0, 0}}, bytes, {0, 4, {}}, {2, 1, 1}); },
         "The rectangle 2x1x1 at (3, 0, 0) is outside the texture."},
        {"short data", [&] { g->queue.write_texture({tex, 0, {}}, std::span(bytes).first(15), {0, 4, {}}, {4, 4, 1}); },
         "The copy needs 16 bytes, the data holds 15."},
        {"narrow rows", [&] { g->queue.write_texture({tex, 0, {}}, bytes, {0, 3, {}}, {4, 2, 1}); },
         "bytes_per_row 3 is below the row's 4 bytes."},
        {"pitch between texels",
         [&] {
             // This changes the shared descriptor when the case runs, so a case added after it
             // that uses the descriptor would see the new format.
             d.label = "words";
             d.format = TextureFormat::Rgba32Uint;
             auto words = g->device.create_texture(d);
             // A row is one 16-byte texel, so a pitch of 24 is wide enough, and the two rows need
             // 24 + 16 = 40 of the 64 bytes. Only the rule about whole texels is left to refuse
             // it.
             g->queue.write_texture({words, 0, {}}, bytes, {0, 24, {}}, {1, 2, 1});
         },
         "bytes_per_row 24 is not a multiple of the texel size 16."},
    };
    for (const auto& c : cases) {
        g->device.push_error_scope(ErrorFilter::Validation);
        c.write();
        auto err = settle(g->device.pop_error_scope());
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->description, c.description) << c.what;
    }
    // The write that follows is aligned, in range and allowed by the usage, so the destroyed state
    // is the only possible ground for refusal.
    buf.destroy();
    g->device.push_error_scope(ErrorFilter::Validation);
    g->queue.write_buffer(buf, 0, std::span(bytes).first(4));
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->description, "The buffer is destroyed.");
}

// A pipeline and pass pieces for the encoding checks.
struct Scene {
    ShaderModule module;
    BindGroupLayout layout;
    PipelineLayout pipeline_layout;
    RenderPipeline pipeline;
    Texture target;
    Buffer vertices;

    // Objects are built in the order they depend on each other: module and group layout, then
    // pipeline layout, then pipeline. The target and vertex buffer are independent of these.
    explicit Scene(Device& device) {
        // One source serves both stages; each entry point sits behind an ENTRY_ guard that carries
        // the name the pipeline gives for that stage.
        module = device.create_shader_module({"shaders", "#ifdef ENTRY_vs_main\nvoid main(){}\n#endif\n"
                                                         "#ifdef ENTRY_fs_main\nvoid main(){}\n#endif\n"});
        layout = device.create_bind_group_layout({"camera layout", {BindGroupLayoutEntry::uniform(0, ShaderStage::Vertex)}});
        pipeline_layout = device.create_pipeline_layout({"world layout", {layout}});
        RenderPipelineDescriptor p;
        p.label = "world";
        p.layout = pipeline_layout;
        // One vertex is a single Float32x4, which fills the whole stride of 16 bytes.
        p.vertex = {module, "vs_main", {{16, VertexStepMode::Vertex, {{VertexFormat::Float32x4, 0, 0}}}}};
        p.fragment = FragmentState{module, "fs_main", {{TextureFormat::Rgba8UnormSrgb, std::nullopt, ColorWrite::All}}};
        pipeline = device.create_render_pipeline(p);
        TextureDescriptor t;
        t.label = "target";
        t.size = {4, 4, 1};
        t.format = TextureFormat::Rgba8UnormSrgb;
        t.usage = TextureUsage::RenderAttachment;
        target = device.create_texture(t);
        // Room for exactly three vertices of 16 bytes, enough for the three-vertex draws in the
        // tests.
        vertices = device.create_buffer({"vertices", 48, BufferUsage::Vertex});
    }
    RenderPassDescriptor pass() const {
        return {"scene", {{target.create_view(), LoadOp::Clear, {0, 0, 0, 1}, StoreOp::Store}}, std::nullopt};
    }
};

TEST(Encoding, MistakesAreReportedAtFinishAndTheBufferIsRefusedAtSubmit) {
    auto g = GpuDevice::open(BackendKind::Fake);
    Scene s(g->device);
    // If the pipeline were invalid, the cases below could fail for reasons other than the one they
    // name.
    ASSERT_TRUE(s.pipeline.is_valid());
    auto uniform = g->device.create_buffer({"camera", 256, BufferUsage::Uniform});
    auto group = g->device.create_bind_group({"camera group", s.layout, {BindGroupEntry::of(0, uniform)}});
    ASSERT_TRUE(group.is_valid());
    struct Case {
        const char* what;
        std::function<void(RenderPass&)> record;
        const char* description;
    };
    // Each draw case leaves out just one piece of state. In the scissor case, 2 + 4294967295 would
    // wrap to 1 in 32 bits and seem to fit the 4-pixel target, so the check must not add in 32
    // bits.
    const std::vector<Case> cases = {
        {"no pipeline", [&](RenderPass& p) { p.draw({0, 3}); }, "A draw without a pipeline."},
        {"no group", [&](RenderPass& p) {
             p.set_pipeline(s.pipeline);
             p.set_vertex_buffer(0, s.vertices);
             p.draw({0, 3});
         }, "A draw without bind group 0."},
        {"no vertices", [&](RenderPass& p) {
             p.set_pipeline(s.pipeline);
             p.set_bind_group(0, group);
             p.draw({0, 3});
         }, "A draw without vertex buffer 0."},
        {"no indices", [&](RenderPass& p) {
             p.set_pipeline(s.pipeline);
             p.set_bind_group(0, group);
             p.set_vertex_buffer(0, s.vertices);
             p.draw_indexed({0, 3}, -4);
         }, "An indexed draw without an index buffer."},
        {"scissor past the target", [&](RenderPass& p) { p.set_scissor_rect(2, 0, 0xFFFFFFFFu, 1); },
         "Scissor rectangle (2, 0, 4294967295, 1) exceeds the attachments."},
    };
    for (const auto& c : cases) {
        auto enc = g->device.create_command_encoder("frame");
        {
            // The inner block ends the pass by destroying it, which has to happen before the
            // encoder is finished.
            auto pass = enc.begin_render_pass(s.pass());
            c.record(pass);
        }
        // The scope opens only after recording. A mistake reported earlier would miss it and land
        // among the uncaptured errors, which must be empty at the end.
        g->device.push_error_scope(ErrorFilter::Validation);
        auto buffer = enc.finish();
        auto err = settle(g->device.pop_error_scope());
        ASSERT_TRUE(err) << c.what;
        // The source names the operation and the encoder's label, so a report can be traced to its
        // frame.
        EXPECT_EQ(err->source, "finish \"frame\"");
        EXPECT_EQ(err->description, c.description) << c.what;
        EXPECT_FALSE(buffer.is_valid());
        g->device.push_error_scope(ErrorFilter::Validation);
        // The invalid buffer from finish can still be handed to the queue; submitting it must
        // raise an error of its own.
        g->queue.submit(std::move(buffer));
        EXPECT_TRUE(settle(g->device.pop_error_scope())) << c.what;
    }

    // A correct pass whose vertex buffer is destroyed before submission.
    auto enc = g->device.create_command_encoder("frame");
    {
        auto pass = enc.begin_render_pass(s.pass());
        pass.set_pipeline(s.pipeline);
        pass.set_bind_group(0, group);
        pass.set_vertex_buffer(0, s.vertices);
        pass.draw({0, 3});
    }
    auto buffer = enc.finish();
    EXPECT_TRUE(buffer.is_valid());
    // The buffer was alive when encoding finished, so the command buffer is valid and the
    // destruction can only be noticed at submission. This comes last because the cases above need
    // the vertices.
    s.vertices.destroy();
    g->device.push_error_scope(ErrorFilter::Validation);
    g->queue.submit(std::move(buffer));
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->description, "Buffer \"vertices\" was destroyed before submission.");
    EXPECT_TRUE(g->uncaptured.empty());
}

TEST(Recording, QueueWritesAndSubmissionsInOrderWithTheirCommands) {
    auto g = GpuDevice::open(BackendKind::Fake);
    Scene s(g->device);
    auto camera = g->device.create_buffer({"camera", 256, BufferUsage::Uniform | BufferUsage::CopyDst});
    auto group = g->device.create_bind_group({"camera group", s.layout, {BindGroupEntry::of(0, camera)}});
    auto enc = g->device.create_command_encoder("Tovek frame");
    {
        auto pass = enc.begin_render_pass(s.pass());
        pass.set_pipeline(s.pipeline);
        pass.set_bind_group(0, group);
        // With no size given, the binding runs to the end of the buffer: 48 - 16 = 32 bytes, or
        // two vertices, which is what the draw uses.
        pass.set_vertex_buffer(0, s.vertices, 16);
        pass.draw({0, 2}, {1, 3});
    }
    const std::vector<std::uint8_t> block(16, 7);
    // The pass was recorded before this write, but the write reaches the queue first, so it must
    // come first in the recording.
    g->queue.write_buffer(camera, 0, block);
    g->queue.submit(enc.finish());
    const auto& events = g->device.fake_events();
    // Two events mean that creating buffers, groups and encoders leaves no trace; only what goes
    // through the queue is recorded.
    ASSERT_EQ(events.size(), 2u);
    const auto& write = std::get<fake::BufferWrite>(events[0]);
    EXPECT_EQ(write.label, "camera");
    EXPECT_EQ(write.bytes, block);
    const auto& sub = std::get<fake::Submission>(events[1]);
    EXPECT_EQ(sub.label, "Tovek frame");
    // One command for each recorded step: begin, pipeline, bind group, vertex buffer, draw, and
    // the end that came from closing the pass.
    ASSERT_EQ(sub.commands.size(), 6u);
    const auto& begin = std::get<cmd::BeginRenderPass>(sub.commands[0]);
    EXPECT_EQ(begin.descriptor().label, "scene");
    EXPECT_EQ(begin.descriptor().color_attachments[0].clear_value, (Color{0, 0, 0, 1}));
    EXPECT_EQ(std::get<cmd::SetPipeline>(sub.commands[1]).pipeline.label(), "world");
    EXPECT_EQ(std::get<cmd::SetBindGroup>(sub.commands[2]).group.label(), "camera group");
    const auto& vb = std::get<cmd::SetVertexBuffer>(sub.commands[3]);
    EXPECT_EQ(vb.offset, 16u);
    EXPECT_EQ(vb.size, 32u);
    const auto& draw = std::get<cmd::Draw>(sub.commands[4]);
    EXPECT_EQ(draw.vertices, (Range{0, 2}));
    EXPECT_EQ(draw.instances, (Range{1, 3}));
    EXPECT_TRUE(std::holds_alternative<cmd::EndRenderPass>(sub.commands[5]));
    // The fake applies the clear: opaque black in the sRGB target.
    auto texels = g->device.read_texture(s.target);
    ASSERT_TRUE(texels);
    // Black is zero in linear and in sRGB alike, and alpha 1 becomes 255, so the first texel needs
    // no conversion to be checked.
    EXPECT_EQ(std::vector<std::uint8_t>(texels->begin(), texels->begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

// A benchmark's device keeps no record and no buffer bytes, yet refuses
// the same writes: it must not hide a caller's fault it is meant to time.
TEST(Recording, WithoutTheRecordWritesAreStillValidatedAndNothingIsKept) {
    Instance instance(InstanceDescriptor{{BackendKind::Fake}, 64 << 20});
    // Set before the device is opened, so it applies to everything the device does in this test.
    instance.test_hooks().record_fake_contents = false;
    auto g = GpuDevice::open(BackendKind::Fake, 64 << 20, nullptr, &instance);
    ASSERT_TRUE(g);
    Scene s(g->device);
    auto camera = g->device.create_buffer({"camera", 256, BufferUsage::Uniform | BufferUsage::CopyDst});
    const std::vector<std::uint8_t> block(16, 7);
    g->queue.write_buffer(camera, 0, block);
    // The range ends at 248 + 16 = 264. No error scope is open, so the refusal goes to the
    // uncaptured list.
    g->queue.write_buffer(camera, 248, block);  // overruns the 256 bytes
    auto enc = g->device.create_command_encoder("Tovek frame");
    { auto pass = enc.begin_render_pass(s.pass()); }
    g->queue.submit(enc.finish());
    // Even the valid write and the submission leave no event.
    EXPECT_TRUE(g->device.fake_events().empty());
    ASSERT_EQ(g->uncaptured.size(), 1u);
    EXPECT_EQ(g->uncaptured[0].description, "Writing 16 bytes at 248 overruns the buffer's 256.");
    // Clears still reach the textures the tests read.
    auto texels = g->device.read_texture(s.target);
    ASSERT_TRUE(texels);
    EXPECT_EQ(std::vector<std::uint8_t>(texels->begin(), texels->begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(Surfaces, AcquisitionOutcomes) {
    Instance instance(InstanceDescriptor{{BackendKind::Fake}, 64 << 20});
    auto surface = instance.create_headless_surface(32, 16);
    ASSERT_TRUE(surface);
    // The device is opened on the test's own instance and with the surface at hand, so that the
    // hooks and the surface belong to the same setup.
    auto g = GpuDevice::open(BackendKind::Fake, 0, &*surface, &instance);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Validation);  // not configured

    auto config = surface->default_config(g->adapter, 32, 16);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->format, TextureFormat::Rgba8UnormSrgb);
    EXPECT_EQ(config->present_mode, PresentMode::AutoVsync);
    surface->configure(g->device, *config);
    auto frame = surface->get_current_texture();
    ASSERT_EQ(frame.status, AcquireStatus::Acquired);
    EXPECT_FALSE(frame.suboptimal);
    EXPECT_EQ(frame.texture.size(), (Extent3d{32, 16, 1}));
    surface->present();
    // Presenting is the only event here: configuring the surface and acquiring a frame are not
    // recorded.
    ASSERT_EQ(g->device.fake_events().size(), 1u);
    EXPECT_EQ(std::get<fake::Present>(g->device.fake_events()[0]).width, 32u);

    // The surface is now 40 wide but still configured for 32, so acquiring reports Outdated until
    // it is configured again with the new width.
    surface->set_headless_size(40, 16);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Outdated);
    config->width = 40;
    config->present_mode = PresentMode::AutoNoVsync;
    surface->configure(g->device, *config);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Acquired);
    surface->set_headless_hidden(true);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Occluded);
    // Undone so that the scripted outcomes and the final acquisition start from a visible surface.
    surface->set_headless_hidden(false);

    // Each acquisition takes the next scripted outcome. The flag in the second entry marks the
    // frame as suboptimal, yet it still carries a usable texture. Once the four are used up, the
    // last acquisition succeeds normally again.
    instance.test_hooks().acquire_outcomes = {{AcquireStatus::Timeout}, {AcquireStatus::Acquired, true},
                                              {AcquireStatus::Lost}, {AcquireStatus::Validation}};
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Timeout);
    auto sub = surface->get_current_texture();
    EXPECT_EQ(sub.status, AcquireStatus::Acquired);
    EXPECT_TRUE(sub.suboptimal);
    EXPECT_TRUE(sub.texture.is_valid());
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Lost);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Validation);
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Acquired);
}

TEST(Surfaces, ConfigurationErrorsGoToTheScopes) {
    Instance instance(InstanceDescriptor{{BackendKind::Fake}, 1 << 20});
    auto surface = instance.create_headless_surface(1024, 1024);
    auto g = GpuDevice::open(BackendKind::Fake, 0, &*surface, &instance);
    // Replaces the formats the surface offers, so the default format of a fresh configuration is
    // no longer among them.
    instance.test_hooks().surface_formats = std::vector<TextureFormat>{TextureFormat::Rgba8Unorm};
    EXPECT_EQ(surface->capabilities(g->adapter).formats, std::vector<TextureFormat>{TextureFormat::Rgba8Unorm});
    SurfaceConfiguration c;
    c.width = 1024;
    c.height = 1024;
    g->device.push_error_scope(ErrorFilter::Validation);
    surface->configure(g->device, c);  // Rgba8UnormSrgb is no longer offered
    auto err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->description, "Format Rgba8UnormSrgb is not offered by the surface.");

    // 4 MiB of frame texture in a 1 MiB budget.
    c.format = TextureFormat::Rgba8Unorm;
    // The scope now filters for memory errors: 1024 * 1024 pixels of 4 bytes exceed the budget,
    // which is not a validation mistake.
    g->device.push_error_scope(ErrorFilter::OutOfMemory);
    surface->configure(g->device, c);
    err = settle(g->device.pop_error_scope());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->type, ErrorFilter::OutOfMemory);
    // After the failed attempts the surface counts as not configured, so acquiring gives the same
    // status as before any configuration.
    EXPECT_EQ(surface->get_current_texture().status, AcquireStatus::Validation);
}

TEST(InstanceEnvironment, BackendsAndBudget) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        std::vector<BackendKind> backends;
        std::uint64_t budget;
        const char* error;
    };
    // With no variables set, the result is the GL backend and budget 0. Backends may be separated
    // by a bar or a comma and keep the order written. A typed budget of 0 is refused, although 0
    // is also what an unset budget yields.
    const std::vector<Case> cases = {
        {{}, {BackendKind::Gl}, 0, nullptr},
        {{{"TOVEK_GPU_BACKENDS", "fake"}}, {BackendKind::Fake}, 0, nullptr},
        {{{"TOVEK_GPU_BACKENDS", "gl|fake"}}, {BackendKind::Gl, BackendKind::Fake}, 0, nullptr},
        {{{"TOVEK_GPU_BACKENDS", "fake, gl"}}, {BackendKind::Fake, BackendKind::Gl}, 0, nullptr},
        {{{"TOVEK_GPU_MEMORY_BUDGET", "1048576"}}, {BackendKind::Gl}, 1048576, nullptr},
        {{{"TOVEK_GPU_BACKENDS", "vulkan"}}, {}, 0, "TOVEK_GPU_BACKENDS: unknown backend \"vulkan\" (known: gl, fake)"},
        {{{"TOVEK_GPU_MEMORY_BUDGET", "1M"}}, {}, 0, "TOVEK_GPU_MEMORY_BUDGET: \"1M\" is not a positive number of bytes"},
        {{{"TOVEK_GPU_MEMORY_BUDGET", "0"}}, {}, 0, "TOVEK_GPU_MEMORY_BUDGET: \"0\" is not a positive number of bytes"},
    };
    for (const auto& c : cases) {
        // Variables go into a fresh environment object for each case, so nothing leaks between
        // cases or from the process.
        os::FixedEnvironment env;
        for (const auto& [k, v] : c.vars) env.set(k, v);
        auto d = instance_descriptor_from(env);
        // When an error is expected only its text is compared; the backend and budget columns of
        // such a case are ignored.
        if (c.error) {
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(d);
        EXPECT_EQ(d->backends, c.backends);
        EXPECT_EQ(d->memory_budget, c.budget);
    }
    // A descriptor budget of 0 means that the instance picks one itself, so the resulting value
    // must be positive.
    EXPECT_GT(Instance(InstanceDescriptor{}).memory_budget(), 0u);  // a share of physical memory
}

}  // namespace
}  // namespace tovek::gpu
