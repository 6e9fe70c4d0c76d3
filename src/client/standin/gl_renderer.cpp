/*
 * Clears the window to one colour and swaps it, through an OpenGL context that the renderer owns.
 * The factory creates the context on the SDL window and passes on the window's inner size;
 * render_frame then draws nothing while either side is zero.
 */
#include "client/standin/gl_renderer.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/window/sdl_event_loop.hpp"

namespace tovek::client {
namespace {

class ClearingRenderer final : public Renderer {
public:
    ClearingRenderer(std::shared_ptr<window::Window> window, SDL_Window* handle, SDL_GLContext context)
        : window_(std::move(window)), handle_(handle), context_(context) {}
    // Runs before window_ is released, so the context goes while this object still holds the
    // window.
    ~ClearingRenderer() override { SDL_GL_DeleteContext(context_); }

    std::optional<std::string> frame_error() const override { return std::nullopt; }
    std::uint8_t fault_kind() const override { return 0; }
    void resize(std::uint32_t width, std::uint32_t height) override {
        width_ = width;
        height_ = height;
    }
    bool present_mode_vsync() const override { return vsync_; }
    void set_present_mode_vsync(bool vsync) override {
        vsync_ = vsync;
        // The swap interval applies to the current context, so this one is made current first.
        SDL_GL_MakeCurrent(handle_, context_);
        SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    }
    void rebuild_camera_group() override {}
    void clear_application_atlas() override {}
    std::optional<std::string> prepare_idle(const world::World&, std::uint64_t, sim::Duration) override {
        return std::nullopt;
    }
    core::Result<bool> render_frame() override {
        // False tells the caller that no frame was presented, which is not an error.
        if (width_ == 0 || height_ == 0) return false;
        SDL_GL_MakeCurrent(handle_, context_);
        int w = 0, h = 0;
        // The drawable is measured in pixels and can be larger than the window size on
        // high-density displays, so the viewport does not use width_ and height_.
        SDL_GL_GetDrawableSize(handle_, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.02f, 0.03f, 0.05f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(handle_);
        return true;
    }

private:
    std::shared_ptr<window::Window> window_;
    SDL_Window* handle_;
    SDL_GLContext context_;
    bool vsync_ = true;
    std::uint32_t width_ = 1;
    std::uint32_t height_ = 1;
};

}  // namespace

core::Result<std::unique_ptr<Renderer>> create_presentation_surface(const std::shared_ptr<window::Window>& window) {
    SDL_Window* handle = window::sdl_window_handle(*window);
    if (handle == nullptr) return core::fail(core::other_error("the window has no graphics surface"));
    SDL_GLContext context = SDL_GL_CreateContext(handle);
    if (context == nullptr) return core::fail(core::other_error(std::string("OpenGL context: ") + SDL_GetError()));
    const window::Size size = window->inner_size();
    auto renderer = std::make_unique<ClearingRenderer>(window, handle, context);
    renderer->resize(size.width, size.height);
    return std::unique_ptr<Renderer>(std::move(renderer));
}

}  // namespace tovek::client
