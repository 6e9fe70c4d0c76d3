/*
 * Creates OpenGL 4.5 core contexts, with or without a window, and tracks which one is current on
 * each thread. Opening tries a robust context first and a plain one second, wraps the handle in a
 * shared object that destroys it, and makes it current before returning it. From then on callers
 * switch through make_current, which skips the platform call when the thread's record already
 * names that context. The platform calls differ by subclass, while the record and the one-time GL
 * state are handled in the base class.
 */
#include "platform/gpu/gl/gl_context.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <SDL.h>

#include <cstdlib>

namespace tovek::gpu::gl {

namespace {

// Per thread, because EGL and SDL also bind a context to one thread. It knows just the switches
// made through make_current, so a direct eglMakeCurrent or SDL_GL_MakeCurrent elsewhere would
// leave it stale.
thread_local Context* current_context = nullptr;

// The surfaceless display is process-wide: EGL gives one per platform, and
// terminating it would end every context made on it. Initialised once and
// kept.
core::Result<EGLDisplay> surfaceless_display() {
    // The outcome of the first attempt is kept either way: after a failure later calls return the
    // same message without asking EGL again.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY) failure = "EGL has no surfaceless platform.";
        else if (!eglInitialize(display, &major, &minor)) failure = "EGL's surfaceless display did not initialise.";
        // Drops a display that was obtained but did not initialise, so the one test below covers
        // both kinds of failure.
        if (!failure.empty()) display = EGL_NO_DISPLAY;
    }
    if (display == EGL_NO_DISPLAY) return core::fail(core::other_error(failure));
    return display;
}

class SurfacelessContext final : public Context {
public:
    SurfacelessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~SurfacelessContext() override {
        // Must run in the destructor: a later Context allocated at the same address would
        // otherwise match the stale pointer, and its make_current would skip the bind.
        forget_if_current();
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

protected:
    void bind() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }

private:
    // Shared by every surfaceless context, so the destructor destroys its context but leaves the
    // display initialised.
    EGLDisplay display_;
    EGLContext context_;
};

// Owns the GL context but borrows the window. The destructor still passes the window to SDL, so
// the window must outlive this object.
class WindowContext final : public Context {
public:
    WindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~WindowContext() override {
        forget_if_current();
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    SDL_Window* window() const override { return window_; }

protected:
    void bind() override { SDL_GL_MakeCurrent(window_, context_); }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

void Context::make_current() {
    if (current_context == this) return;
    bind();
    current_context = this;
    // GL state belongs to the context and survives switching away and back, so once per context is
    // enough. It has to follow bind(), since GL calls act on whichever context is current.
    if (!conventions_set_) {
        conventions_set_ = true;
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glEnable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_SCISSOR_TEST);
        // Dithering is on by default in GL and could alter the colour values that are written.
        glDisable(GL_DITHER);
    }
}

void Context::forget_if_current() {
    if (current_context == this) current_context = nullptr;
}

core::Result<std::shared_ptr<Context>> open_surfaceless_context() {
    TOVEK_TRY(EGLDisplay display, surfaceless_display());
    // EGL's default API is OpenGL ES, and the binding is per thread. Without this call
    // eglCreateContext would read the attributes below as a request for an ES context.
    if (!eglBindAPI(EGL_OPENGL_API)) return core::fail(core::other_error("EGL cannot bind OpenGL."));
    // A robust context loses itself on a GPU reset and says so, which the
    // device reports as lost; a driver without robustness gets a plain one.
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION,
                             4,
                             EGL_CONTEXT_MINOR_VERSION,
                             5,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_DEBUG,
                             EGL_TRUE,
                             EGL_CONTEXT_OPENGL_ROBUST_ACCESS,
                             EGL_TRUE,
                             EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                             EGL_LOSE_CONTEXT_ON_RESET,
                             EGL_NONE};
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 EGL_TRUE,
                                 EGL_NONE};
    // No config is named because the context is never bound to an EGL surface; drawing goes to
    // framebuffer objects.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, robust);
    if (context == EGL_NO_CONTEXT) context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return core::fail(core::other_error("EGL refused an OpenGL 4.5 core context (error 0x" +
                                            [] {
                                                // eglGetError reports the latest EGL call, so this
                                                // is the code of the second, plain attempt.
                                                // EGL_BAD_MATCH, for example, prints as 0x3009.
                                                char b[16];
                                                std::snprintf(b, sizeof b, "%04x", unsigned(eglGetError()));
                                                return std::string(b);
                                            }() +
                                            ")."));
    auto c = std::make_shared<SurfacelessContext>(display, context);
    c->make_current();
    return std::shared_ptr<Context>(std::move(c));
}

core::Result<std::shared_ptr<Context>> open_window_context(SDL_Window* window) {
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return core::fail(core::invalid_input("The window was not made for OpenGL."));
    // SDL keeps these attributes globally and reads them when a context is created, so they must
    // be set before SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // Robust, as the surfaceless context: a GPU reset loses the context and
    // is reported, instead of leaving it undefined.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG | SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        // Version and profile stay set from above, so just the two robustness settings change.
        // Setting the flags replaces the whole value, which is why the debug flag is named again.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        context = SDL_GL_CreateContext(window);
    }
    if (!context)
        return core::fail(core::other_error(std::string("No OpenGL 4.5 core context for the window: ") +
                                            SDL_GetError()));
    auto c = std::make_shared<WindowContext>(window, context);
    c->make_current();
    return std::shared_ptr<Context>(std::move(c));
}

}  // namespace tovek::gpu::gl
