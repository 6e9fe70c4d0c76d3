// The sky entry points on llvmpipe: the camera block written from the C++
// struct reaches the shader at the offsets the shader reads.

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include "platform/gpu/gpu_fixture.hpp"
#include "platform/gpu/png_writer.hpp"
#include "render/camera_uniform.hpp"
#include "render/shader_sources.hpp"

namespace tovek::render {
namespace {

using namespace tovek::gpu;
using gpu::testing::GpuDevice;

// Renders the sky into a small target from a camera with known values, reads the pixels back and
// compares each one with the same blend worked out on the CPU.
TEST(SkyShaderGl, ZenithColourFlashAndTintComeFromTheCameraBlock) {
    auto g = GpuDevice::open(BackendKind::Gl);
    ASSERT_TRUE(g);
    constexpr std::uint32_t side = 8;
    auto module = g->device.create_shader_module({"Tovek shaders", kSceneModuleSource});
    auto layout = g->device.create_bind_group_layout(
        {"camera layout", {BindGroupLayoutEntry::uniform(0, ShaderStage::Vertex | ShaderStage::Fragment)}});
    RenderPipelineDescriptor d;
    d.label = "sky gradient";
    d.layout = g->device.create_pipeline_layout({"sky", {layout}});
    d.vertex = {module, "vs_sky", {}};
    d.fragment = FragmentState{module, "fs_sky", {{TextureFormat::Rgba8Unorm, std::nullopt, ColorWrite::All}}};
    // The scope catches validation errors from pipeline creation, so a bad shader or layout stops
    // the test here with its message.
    g->device.push_error_scope(ErrorFilter::Validation);
    auto pipeline = g->device.create_render_pipeline(d);
    auto err = gpu::testing::settle(g->device.pop_error_scope());
    ASSERT_FALSE(err) << err->debug_text();

    // Looking straight up: every ray is the zenith, so the gradient gives the
    // sky colour; a half flash pulls it half-way to (0.8, 0.86, 0.94), and
    // the tint halves green.
    CameraUniform camera;
    camera.forward = {0, 1, 0, 0};
    // The fog colour is far darker than the sky colour, so a pixel that took the horizon end of
    // the gradient would miss the expected value clearly.
    camera.fog = {0.05f, 0.05f, 0.05f, 100.0f};
    camera.sky = {0.6f, 0.7f, 0.8f, 1.0f};
    camera.weather = {1.0f, 0.0f, 0.5f, 0.0f};
    camera.water_tint = {1.0f, 0.5f, 1.0f, 1.0f};
    // Uniform lets the bind group use the buffer and CopyDst lets write_buffer fill it; the
    // camera's bytes must fit in this size.
    auto buffer = g->device.create_buffer({"camera", 464, BufferUsage::Uniform | BufferUsage::CopyDst});
    g->queue.write_buffer(buffer, 0, camera.bytes());
    auto group = g->device.create_bind_group({"camera group", layout, {BindGroupEntry::of(0, buffer)}});

    TextureDescriptor td;
    td.label = "sky target";
    td.size = {side, side, 1};
    td.format = TextureFormat::Rgba8Unorm;
    td.usage = TextureUsage::RenderAttachment;
    auto color = g->device.create_texture(td);
    auto enc = g->device.create_command_encoder("sky");
    {
        // The pass lives in its own block so that it is gone before the encoder is finished.
        auto pass = enc.begin_render_pass({"sky", {{color.create_view(), LoadOp::Clear, {0, 0, 0, 1}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_bind_group(0, group);
        // No vertex buffer is bound, so vs_sky has to make its three positions itself, and they
        // must cover the whole target: an uncovered pixel keeps the black clear colour and fails
        // below.
        pass.draw({0, 3});
    }
    g->queue.submit(enc.finish());
    ASSERT_TRUE(g->device.poll(true));
    auto image = g->device.read_texture(color);
    ASSERT_TRUE(image) << image.error().text();
    std::cout << "sky: " << gpu::testing::write_png("render_sky", side, side, *image).string() << "\n";

    // Gives 0.7, 0.39 and 0.87, or about 178.5, 99.5 and 221.9 in bytes; the tolerance of one step
    // absorbs the rounding to 8 bits.
    const float want[3] = {(0.6f + 0.8f) / 2 * 1.0f, (0.7f + 0.86f) / 2 * 0.5f, (0.8f + 0.94f) / 2 * 1.0f};
    for (std::uint32_t i = 0; i < side * side; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR((*image)[4 * i + c], want[c] * 255.0f, 1.0f) << "pixel " << i << " channel " << c;
        }
        EXPECT_EQ((*image)[4 * i + 3], 255);
    }
    // Errors raised outside the scope above, such as during the draw or the readback, would show
    // up here.
    EXPECT_TRUE(g->uncaptured.empty()) << (g->uncaptured.empty() ? "" : g->uncaptured[0].debug_text());
}

}  // namespace
}  // namespace tovek::render
