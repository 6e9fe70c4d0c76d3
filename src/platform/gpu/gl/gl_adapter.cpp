// Opening the OpenGL backend: a context (the window's, or a surfaceless
// one), the adapter's description and limits from the driver.

#include <epoxy/gl.h>
#include <SDL.h>

#include <cstring>

#include "platform/gpu/detail.hpp"
#include "platform/gpu/gl/gl_backend.hpp"
#include "platform/gpu/gl/gl_context.hpp"

namespace tovek::gpu::detail {

namespace {

// A window surface's side: it owns the GL context the device draws with.
class GlWindowTarget final : public SurfaceTarget {
public:
    GlWindowTarget(SDL_Window* window, std::shared_ptr<gl::Context> context)
        : window_(window), context_(std::move(context)) {}
    // SDL gives this size in pixels, which on a high-density display can exceed the window's size
    // in screen units. Negative values become 0 before the unsigned cast.
    std::pair<std::uint32_t, std::uint32_t> drawable_size() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0))};
    }
    bool hidden() const override {
        return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
    }
    const std::shared_ptr<gl::Context>& context() const { return context_; }

private:
    SDL_Window* window_;
    std::shared_ptr<gl::Context> context_;
};

std::string gl_string(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    // glGetString returns null on an error, and a std::string must not be built from null.
    return s ? std::string(s) : std::string();
}

GLint gl_int(GLenum name) {
    // Stays 0 when the driver rejects the name, since a failed query leaves the variable
    // untouched.
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

}  // namespace

core::Result<std::shared_ptr<SurfaceTarget>> open_gl_window_target(SDL_Window* window) {
    TOVEK_TRY(auto context, gl::open_window_context(window));
    return std::shared_ptr<SurfaceTarget>(std::make_shared<GlWindowTarget>(window, std::move(context)));
}

core::Result<std::shared_ptr<AdapterCore>> open_gl_adapter(const InstanceCore& instance, SurfaceCore* surface) {
    std::shared_ptr<gl::Context> context;
    // The window's own context is used when there is one, so that what the device draws can be
    // presented there. No surface, or another kind of target, leads to the surfaceless context
    // below.
    if (surface) {
        if (auto* t = dynamic_cast<GlWindowTarget*>(surface->target.get())) context = t->context();
    }
    if (!context) {
        TOVEK_TRY(auto c, gl::open_surfaceless_context());
        context = std::move(c);
    }
    // The queries below ask whichever context is current on this thread, so this has to come
    // first.
    context->make_current();
    const GLint major = gl_int(GL_MAJOR_VERSION);
    const GLint minor = gl_int(GL_MINOR_VERSION);
    // Version 4.5 made the direct state access calls core, glCreateBuffers among them, and the
    // backend is written with those. 4.4 is refused; 4.5 and 4.6 pass.
    if (major < 4 || (major == 4 && minor < 5))
        return core::fail(core::Error(core::ErrorKind::Unsupported,
                                      "OpenGL 4.5 core is needed; the driver offers " + gl_string(GL_VERSION) + "."));
    auto a = std::make_shared<AdapterCore>();
    a->info.name = gl_string(GL_RENDERER);
    a->info.vendor = gl_string(GL_VENDOR);
    a->info.driver = gl_string(GL_VERSION);
    a->info.driver_info = "GLSL " + gl_string(GL_SHADING_LANGUAGE_VERSION);
    // Mesa's software rasterisers are told by their renderer names, as GL has no query for it.
    const bool software = a->info.name.find("llvmpipe") != std::string::npos ||
                          a->info.name.find("softpipe") != std::string::npos;
    a->info.device_type = software ? "Cpu" : "Other";
    a->info.backend = BackendKind::Gl;
    Limits l;
    l.max_texture_dimension_1d = std::uint32_t(gl_int(GL_MAX_TEXTURE_SIZE));
    l.max_texture_dimension_2d = std::uint32_t(gl_int(GL_MAX_TEXTURE_SIZE));
    l.max_texture_dimension_3d = std::uint32_t(gl_int(GL_MAX_3D_TEXTURE_SIZE));
    l.max_buffer_size = std::uint64_t(1) << 30;
    l.max_uniform_buffer_binding_size = std::uint64_t(gl_int(GL_MAX_UNIFORM_BLOCK_SIZE));
    l.max_vertex_attributes = std::min<std::uint32_t>(16, std::uint32_t(gl_int(GL_MAX_VERTEX_ATTRIBS)));
    l.max_vertex_buffer_array_stride = std::uint32_t(gl_int(GL_MAX_VERTEX_ATTRIB_STRIDE));
    l.max_color_attachments = std::min<std::uint32_t>(8, std::uint32_t(gl_int(GL_MAX_COLOR_ATTACHMENTS)));
    a->limits = l;
    const auto image_units = std::uint32_t(gl_int(GL_MAX_IMAGE_UNITS));
    // Each image a shader reads needs a unit, so a stage can use no more than the smaller of the
    // two limits.
    a->stage_limits.max_vertex_images = std::min(image_units, std::uint32_t(gl_int(GL_MAX_VERTEX_IMAGE_UNIFORMS)));
    a->stage_limits.max_fragment_images = std::min(image_units, std::uint32_t(gl_int(GL_MAX_FRAGMENT_IMAGE_UNIFORMS)));
    // GL counts components and a location holds four: 128 outputs and 64 inputs give 64 / 4 = 16
    // variables. The backend holds linked vertex stages to this number.
    a->stage_limits.max_inter_stage_variables = std::uint32_t(
        std::min(gl_int(GL_MAX_VERTEX_OUTPUT_COMPONENTS), gl_int(GL_MAX_FRAGMENT_INPUT_COMPONENTS)) / 4);
    a->hooks = instance.hooks;
    a->budget = instance.descriptor.memory_budget;
    // The captured share keeps the context alive for as long as a backend may still be made from
    // this adapter.
    a->make_backend = [context]() -> core::Result<std::unique_ptr<Backend>> { return gl::make_backend(context); };
    return a;
}

}  // namespace tovek::gpu::detail
