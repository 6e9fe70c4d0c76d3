/*
 * Copies an X11 window's contents into a byte vector through Xlib, with SDL supplying the display
 * and window handles; a window on another subsystem gives an empty vector.
 */
#include "window_pixels.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovek::gpu::testing {

std::vector<std::uint8_t> window_pixels(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL compares this version before it fills the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Waits until the server has handled the requests already sent on this connection, so that the
    // image includes them.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), AllPlanes,
                              ZPixmap);
    if (!image) return {};
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.insert(out.end(), {std::uint8_t((p & image->red_mask) >> 16), std::uint8_t((p & image->green_mask) >> 8),
                                   std::uint8_t(p & image->blue_mask), 255});
        }
    XDestroyImage(image);
    return out;
}

}  // namespace tovek::gpu::testing
