// The window surface on a real (virtual) display: run through `xvfb-run -a`
// by the gpu_window test; skipped where there is no display.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "gpu_fixture.hpp"
#include "platform/os/file_io.hpp"
#include "png_writer.hpp"
#include "window_pixels.hpp"

namespace tovek::gpu::gl_window_test {
namespace {

// Eight packed floats give a stride of 32 bytes, with the colour starting at byte 16. The
// attribute offsets 0 and 16 in the pipeline rely on this order.
struct Vertex {
    float x, y, z, w;
    float r, g, b, a;
};

class GlWindow : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, but googletest still calls
    // TearDown, which therefore has to cope with a half-built fixture.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("tovek gpu test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // Teardown runs against the order of creation: the device holder goes first, then the
        // surface made from the window, then the instance, and the window itself last.
        g.reset();
        surface = Surface();
        instance = Instance();
        if (window) SDL_DestroyWindow(window);
        // Tests DISPLAY again so that a skipped run, which never started the video subsystem, does
        // not try to stop it.
        if (std::getenv("DISPLAY")) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SDL_Window* window = nullptr;
    Instance instance;
    Surface surface;
    std::unique_ptr<testing::GpuDevice> g;
};

// Waits for the window to report the size, pumping its events.
bool wait_for_size(SDL_Window* window, int w, int h) {
    // Window sizes change asynchronously under X, so this polls up to 200 times with 10 ms pauses,
    // about two seconds, before giving up.
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        if (dw == w && dh == h) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(GlWindow, RedTopHalfShowsAtTheWindowTopAndResizeAndHidingAreReported) {
    instance = Instance(InstanceDescriptor{{BackendKind::Gl}, std::uint64_t(256) << 20});
    auto s = instance.create_surface(window);
    ASSERT_TRUE(s) << s.error().text();
    surface = *s;
    // The surface came from this instance, so the device is opened on the same one. The budget of
    // 0 is ignored, since open() uses it only when it builds its own instance.
    g = testing::GpuDevice::open(BackendKind::Gl, 0, &surface, &instance);
    ASSERT_TRUE(g);
    ASSERT_TRUE(wait_for_size(window, 64, 48));
    auto config = surface.default_config(g->adapter, 64, 48);
    ASSERT_TRUE(config);
    surface.configure(g->device, *config);
    auto frame = surface.get_current_texture();
    ASSERT_EQ(frame.status, AcquireStatus::Acquired);

    auto text = os::read_file_capped(TOVEK_SOURCE_DIR "/tests/platform/gpu/conformance.glsl", 1 << 20);
    ASSERT_TRUE(text);
    auto module = g->device.create_shader_module({"window shaders", *text});
    RenderPipelineDescriptor p;
    p.label = "colored";
    p.layout = g->device.create_pipeline_layout({"none", {}});
    p.vertex = {module, "vs_colored",
                {{sizeof(Vertex), VertexStepMode::Vertex,
                  {{VertexFormat::Float32x4, 0, 0}, {VertexFormat::Float32x4, 16, 1}}}}};
    // The colour target takes its format from the surface configuration, so the pipeline matches
    // the frame it draws into.
    p.fragment = FragmentState{module, "fs_colored", {{config->format, std::nullopt, ColorWrite::All}}};
    auto pipeline = g->device.create_render_pipeline(p);
    // Two red triangles span x from -1 to 1 and y from 0 to 1, the upper half of clip space. The
    // blue clear stays visible below them.
    const std::vector<Vertex> top = {{-1, 0, 0, 1, 1, 0, 0, 1}, {1, 0, 0, 1, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 0, 1},
                                     {-1, 0, 0, 1, 1, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 0, 1}, {-1, 1, 0, 1, 1, 0, 0, 1}};
    auto vertices = g->device.create_buffer_init(
        "top half", {reinterpret_cast<const std::uint8_t*>(top.data()), top.size() * sizeof(Vertex)},
        BufferUsage::Vertex);
    auto enc = g->device.create_command_encoder("frame");
    {
        auto pass = enc.begin_render_pass({"frame", {{frame.texture.create_view(), LoadOp::Clear, {0, 0, 1, 1}}}, {}});
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, vertices);
        pass.draw({0, 6});
    }
    g->queue.submit(enc.finish());
    surface.present();
    EXPECT_TRUE(g->uncaptured.empty());

    // What the window shows, read back from the X server.
    std::vector<std::uint8_t> top_first = testing::window_pixels(window);
    // 64 * 48 * 4 is 12288 bytes. The assertion is fatal because the lookups below index the
    // buffer without a bounds check.
    ASSERT_EQ(top_first.size(), 64u * 48 * 4);
    std::cout << "picture: " << testing::write_png("window_red_top", 64, 48, top_first).string() << "\n";
    auto at = [&](int x, int y) {
        const auto* p = top_first.data() + (y * 64 + x) * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Rows 2 and 45 lie far from the colour boundary at row 24, and a vertically flipped picture
    // would swap the two results.
    EXPECT_EQ(at(32, 2), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(32, 45), (std::array<int, 3>{0, 0, 255}));

    SDL_SetWindowSize(window, 80, 48);
    ASSERT_TRUE(wait_for_size(window, 80, 48));
    // The surface is still configured 64 wide while the window is now 80, and it must report that
    // until configure() runs with the new width.
    EXPECT_EQ(surface.get_current_texture().status, AcquireStatus::Outdated);
    config->width = 80;
    surface.configure(g->device, *config);
    EXPECT_EQ(surface.get_current_texture().status, AcquireStatus::Acquired);
    surface.present();

    SDL_HideWindow(window);
    EXPECT_EQ(surface.get_current_texture().status, AcquireStatus::Occluded);
}

}  // namespace
}  // namespace tovek::gpu::gl_window_test
