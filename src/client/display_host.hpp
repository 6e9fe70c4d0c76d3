#pragma once
// The display host: the window and the renderer on it, the frame's state
// kept between redraws, frame pacing and the redraw timings, what the
// window last said of its focus, area and visibility, the cursor capture
// and the frame counters.

#include <cstdint>
#include <memory>
#include <optional>

#include "client/frame_pacer.hpp"
#include "client/frame_state.hpp"
#include "client/instant.hpp"
#include "client/renderer_port.hpp"
#include "client/timing_histogram.hpp"
#include "platform/window/window.hpp"

namespace tovek::client {

class DisplayHost final {
public:
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<window::Window> window;
    TimingHistogram redraw_wall_timing;
    TimingHistogram present_interval_timing;
    std::optional<Instant> last_present;
    FrameState frame;
    bool first_view_frame_presented = false;
    FramePacer pacer;
    bool window_occluded = false;
    bool window_has_area = true;
    bool window_focused = true;
    bool cursor_captured = false;
    std::uint64_t frames = 0;
    std::uint32_t frames_this_second = 0;
    std::uint32_t fps = 0;
    Instant refresh_check_at;
};

}  // namespace tovek::client
