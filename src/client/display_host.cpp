/*
 * Keeps the present mode in step with the settings and the display's refresh rate, and counts and
 * times the frames presented.
 */
#include "client/display_host.hpp"

#include <cmath>

#include "core/numeric.hpp"

namespace tovek::client {

void DisplayHost::apply_present_mode(bool vsync_setting, bool fps_auto) {
    if (!renderer) return;
    // With the fps setting automatic and a refresh rate of 0 nothing limits the frames, so
    // vertical sync goes on even if the setting is off.
    const bool limited = !fps_auto || pacer.refresh_mhz != 0;
    const bool vsync = vsync_setting || !limited;
    if (vsync != renderer->present_mode_vsync()) renderer->set_present_mode_vsync(vsync);
}

void DisplayHost::check_display_refresh(Instant at, bool vsync_setting, bool fps_auto) {
    // Set before the window test, so the next check is scheduled even while there is no window.
    refresh_check_at = later_by(at, sim::Duration{1, 0});
    if (!window) return;
    const auto monitor = window->current_monitor();
    const std::uint32_t rate = monitor ? monitor->refresh_mhz : 0;
    if (pacer.set_refresh_rate(at, rate)) apply_present_mode(vsync_setting, fps_auto);
}

void DisplayHost::count_frame(bool presented, Instant start, Instant at) {
    if (!presented) {
        // Forgetting the last present keeps the gap around an unpresented frame out of the
        // interval timings.
        last_present_.reset();
        return;
    }
    frames_ = core::saturating_add<std::uint64_t>(frames_, 1);
    frames_this_second_ = core::saturating_add<std::uint32_t>(frames_this_second_, 1);
    redraw_wall_timing_.record(span_between(start, at));
    if (last_present_) present_interval_timing_.record(span_between(*last_present_, at));
    last_present_ = at;
}

void DisplayHost::close_second(double seconds) {
    // For example, 59 frames over 1.02 seconds give 57.8, shown as 58.
    const double rate = std::round(static_cast<double>(frames_this_second_) / seconds);
    fps_ = rate >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rate);
    frames_this_second_ = 0;
}

std::vector<std::string> DisplayHost::timing_lines() const {
    return {timing_summary_line(redraw_wall_timing_, "redraw_wall"),
            timing_summary_line(present_interval_timing_, "present_interval")};
}

}  // namespace tovek::client
