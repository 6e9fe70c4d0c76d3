// The window side of a surface that needs no GL context of its own (the
// fake backend on a real window): size and visibility come from SDL.

#include <SDL.h>

#include "platform/gpu/detail.hpp"

namespace tovek::gpu::detail {

namespace {
class PlainWindowTarget final : public SurfaceTarget {
public:
    explicit PlainWindowTarget(SDL_Window* w) : window_(w) {}
    std::pair<std::uint32_t, std::uint32_t> drawable_size() const override {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        return {std::uint32_t(std::max(w, 0)), std::uint32_t(std::max(h, 0))};
    }
    bool hidden() const override {
        return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
    }

private:
    SDL_Window* window_;
};
}  // namespace

core::Result<std::shared_ptr<SurfaceTarget>> open_plain_window_target(SDL_Window* window) {
    return std::shared_ptr<SurfaceTarget>(std::make_shared<PlainWindowTarget>(window));
}

}  // namespace tovek::gpu::detail
