#include "platform/gpu/detail.hpp"

namespace tovek::gpu::detail {

core::Result<std::shared_ptr<AdapterCore>> open_gl_adapter(const InstanceCore&, SurfaceCore*) {
    return core::fail(core::Error(core::ErrorKind::Unsupported, "The OpenGL backend is not available yet."));
}

core::Result<std::shared_ptr<SurfaceTarget>> open_gl_window_target(SDL_Window* window) {
    return open_plain_window_target(window);
}

}  // namespace tovek::gpu::detail
