#pragma once
// The display host: the window and the renderer on it, the frame's state
// kept between redraws, frame pacing and the redraw timings, what the
// window last said of its focus, area and visibility, the cursor capture
// and the frame counters.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // A submitted frame: a presented one is counted and timed (its redraw
    // from `start` to `at`, the interval since the last presented one);
    // one not presented breaks the chain of present intervals.
    void count_frame(bool presented, Instant start, Instant at);
    // The second ends: the frame rate of the frames presented over
    // `seconds`; the count starts over.
    void close_second(double seconds);
    std::uint64_t frames() const noexcept { return frames_; }
    // No frame presented yet in this second: the frame that prints the
    // once-a-second diagnostics.
    bool first_frame_of_second() const noexcept { return frames_this_second_ == 0; }
    std::uint32_t fps() const noexcept { return fps_; }
    const std::optional<Instant>& last_present() const noexcept { return last_present_; }
    // The exit's timing summaries.
    std::vector<std::string> timing_lines() const;

    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<window::Window> window;
    FrameState frame;
    bool first_view_frame_presented = false;
    FramePacer pacer;
    bool window_occluded = false;
    bool window_has_area = true;
    bool window_focused = true;
    bool cursor_captured = false;
    Instant refresh_check_at;

private:
    TimingHistogram redraw_wall_timing_;
    TimingHistogram present_interval_timing_;
    std::optional<Instant> last_present_;
    std::uint64_t frames_ = 0;
    std::uint32_t frames_this_second_ = 0;
    std::uint32_t fps_ = 0;
};

}  // namespace tovek::client
