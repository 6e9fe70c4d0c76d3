#pragma once
// OpenGL contexts the backend draws with: an EGL context on Mesa's
// surfaceless platform (no display server) for headless use, or an SDL
// context on a window. Either sets the layer's conventions once, when first
// made current: upper-left origin with depth 0..1 (reversed depth and
// WebGPU's orientation), sRGB encoding on sRGB attachments.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/result.hpp"

struct SDL_Window;

namespace tovek::gpu::gl {

class Context {
public:
    virtual ~Context() = default;
    // Makes this context current on the calling thread (a no-op when it is).
    void make_current();
    // The window behind the context, none for a headless one.
    virtual SDL_Window* window() const { return nullptr; }

protected:
    virtual void bind() = 0;
    void forget_if_current();

private:
    bool conventions_set_ = false;
};

core::Result<std::shared_ptr<Context>> open_surfaceless_context();
core::Result<std::shared_ptr<Context>> open_window_context(SDL_Window* window);

}  // namespace tovek::gpu::gl
