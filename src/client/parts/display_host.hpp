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

#include "client/frame/frame_pacer.hpp"
#include "client/frame/frame_state.hpp"
#include "client/instant.hpp"
#include "client/diagnostics/timing_histogram.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

class LineOutput;
class Renderer;

class DisplayHost final {
public:
    // The renderer's declaration stays with the files that draw.
    DisplayHost();
    ~DisplayHost();

    // The renderer presents with vertical sync as `settings::vsync_in_effect`
    // decides for the settings and the display's current refresh rate.
    void apply_present_mode(bool vsync_setting, settings::Limit fps);
    // Reads the window's refresh rate again (the next check a second after
    // `at`); a change restarts pacing and the present mode follows it.
    void check_display_refresh(Instant at, bool vsync_setting, settings::Limit fps);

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
    void print_timing(LineOutput& out) const;

    // The run's first pacing deadline and refresh check, both at `at`.
    void start_pacing(Instant at) noexcept;
    // The pacing starts over: the next frame is due at `at`, none asked for.
    void restart_pacing(Instant at) noexcept;
    bool refresh_check_due(Instant at) const noexcept { return at >= refresh_check_at_; }
    std::uint32_t refresh_millihertz() const noexcept { return pacer_.refresh_mhz; }

    // What the window says of itself. A new area or visibility starts the
    // pacing over at `at`; frames not drawn, and a change of focus, are no
    // measure of the frame rate.
    void resized(window::Size size, Instant at);
    void focus_changed(bool focused);
    void occlusion_changed(bool occluded, Instant at);
    // Takes the focus for the window just made.
    void take_focus();
    bool focused() const noexcept { return focused_; }
    // The window has an area and is not hidden: frames are drawn.
    bool showing() const noexcept { return has_area_ && !occluded_; }

    // Pacing: the frame period and measuring interval for an fps setting,
    // the time left for optional work before the next frame, a redraw
    // requested once its deadline comes, and the next wake-up no later than
    // `next_tick` or a frame deadline that is not yet asked for.
    std::optional<sim::Duration> frame_period(std::uint32_t fps) const noexcept { return pacer_.frame_period(fps); }
    std::optional<sim::Duration> target_interval(std::uint32_t fps, bool vsync) const noexcept {
        return pacer_.target_interval(fps, vsync);
    }
    sim::Duration time_until_frame(Instant at, sim::Duration interval, std::uint32_t fps, bool vsync) const noexcept;
    void request_redraw_when_due(Instant at, std::uint32_t fps, bool vsync);
    void after_redraw(Instant at, bool presented) noexcept { pacer_.after_redraw(at, presented); }
    Instant next_wake(Instant next_tick) const noexcept;

    // Takes (capture) or releases the cursor, hiding it while taken; the
    // failure text of a refused grab.
    std::optional<std::string> capture_cursor(bool capture);
    bool cursor_captured() const noexcept { return cursor_captured_; }

    // The session's view reached the screen (its audio plays from then on);
    // a new subject, a new session or a view not playing starts over.
    bool view_presented() const noexcept { return view_presented_; }
    void note_view_presented() noexcept { view_presented_ = true; }
    void forget_presented_view() noexcept { view_presented_ = false; }

    // The window and the renderer made on it; at the exit the renderer
    // (and with it the device) goes first, then the window closes.
    void attach(std::shared_ptr<window::Window> window, std::unique_ptr<Renderer> renderer);
    void close() noexcept;
    bool has_window() const noexcept { return window_ != nullptr; }
    // What the window says of itself (only while there is one).
    const window::Window& window() const noexcept { return *window_; }
    // The window the interface works on (full screen, clipboard); none
    // until it exists.
    window::Window* interface_window() noexcept { return window_.get(); }
    // Typed text and the pointer's shape, while there is a window.
    void allow_ime(bool allowed);
    void set_pointer_shape(window::CursorIcon icon);

    std::unique_ptr<Renderer> renderer;
    FrameState frame;

private:
    std::shared_ptr<window::Window> window_;
    FramePacer pacer_;
    bool view_presented_ = false;
    bool occluded_ = false;
    bool has_area_ = true;
    bool focused_ = true;
    bool cursor_captured_ = false;
    Instant refresh_check_at_;
    TimingHistogram redraw_wall_timing_;
    TimingHistogram present_interval_timing_;
    std::optional<Instant> last_present_;
    std::uint64_t frames_ = 0;
    std::uint32_t frames_this_second_ = 0;
    std::uint32_t fps_ = 0;
};

}  // namespace tovek::client
