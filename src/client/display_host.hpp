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
    // The renderer presents with vertical sync when the settings ask for it,
    // or when no frame limit is in force (the fps setting automatic and the
    // display's refresh rate unknown).
    void apply_present_mode(bool vsync_setting, bool fps_auto);
    // Reads the window's refresh rate again (the next check a second after
    // `at`); a change restarts pacing and the present mode follows it.
    void check_display_refresh(Instant at, bool vsync_setting, bool fps_auto);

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
