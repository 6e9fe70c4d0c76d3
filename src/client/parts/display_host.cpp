/*
 * Turns what the window reports into pacing decisions and measures the frames that reach the
 * screen. Resizes and occlusion set the flags behind showing(), which the pacer receives with each
 * query, and start the pacing over. attach must come before take_focus, request_redraw_when_due
 * and capture_cursor, which use the window without testing for one. count_frame gathers the
 * presented frames that close_second turns into a rate.
 */
#include "client/parts/display_host.hpp"

#include <cmath>

#include "client/presentation/renderer_port.hpp"
#include "core/numeric.hpp"

namespace tovek::client {

void DisplayHost::start_pacing(Instant at) noexcept {
    // A check time of `at` makes refresh_check_due true at once, so the rate need not wait out the
    // one-second spacing of later checks.
    refresh_check_at_ = at;
    pacer_.deadline = at;
}

void DisplayHost::restart_pacing(Instant at) noexcept {
    pacer_.deadline = at;
    // With the flag down next_wake heeds the deadline again. The refresh check keeps its own time.
    pacer_.redraw_due = false;
}

void DisplayHost::resized(window::Size size, Instant at) {
    // One zero side is enough to have no area: 1280 by 0 stops the drawing.
    has_area_ = size.width != 0 && size.height != 0;
    restart_pacing(at);
    // showing() reads the has_area_ set above, so the order matters. A resize that leaves the
    // window showing keeps its measurements.
    if (!showing()) frame.controller.reset_measurements();
    if (renderer) renderer->resize(size.width, size.height);
}

void DisplayHost::focus_changed(bool focused) {
    focused_ = focused;
    frame.controller.reset_measurements();
}

void DisplayHost::occlusion_changed(bool occluded, Instant at) {
    occluded_ = occluded;
    restart_pacing(at);
    frame.controller.reset_measurements();
}

DisplayHost::DisplayHost() = default;
DisplayHost::~DisplayHost() = default;

void DisplayHost::attach(std::shared_ptr<window::Window> window, std::unique_ptr<Renderer> made) {
    // Replacing the renderer first destroys an earlier one while the window it was made on is
    // still held here.
    renderer = std::move(made);
    window_ = std::move(window);
}

void DisplayHost::close() noexcept {
    renderer.reset();
    window_.reset();
}

void DisplayHost::allow_ime(bool allowed) {
    if (window_) window_->set_ime_allowed(allowed);
}

void DisplayHost::set_pointer_shape(window::CursorIcon icon) {
    if (window_) window_->set_cursor_icon(icon);
}

void DisplayHost::take_focus() {
    window_->focus_window();
    // The window's own answer is kept, since asking for the focus does not guarantee getting it.
    focused_ = window_->has_focus();
}

sim::Duration DisplayHost::time_until_frame(Instant at, sim::Duration interval, std::uint32_t fps, bool vsync) const noexcept {
    return pacer_.time_until_frame(at, last_present_, interval, fps, vsync, has_area_, occluded_);
}

void DisplayHost::request_redraw_when_due(Instant at, std::uint32_t fps, bool vsync) {
    if (pacer_.on_deadline(at, fps, vsync, has_area_, occluded_)) window_->request_redraw();
}

Instant DisplayHost::next_wake(Instant next_tick) const noexcept {
    // With a deadline in 5 ms and a tick in 16 ms the loop wakes after 5 ms. Once the redraw is
    // due the deadline is ignored, as a past one would keep waking the loop at once.
    if (!pacer_.redraw_due && showing() && pacer_.deadline < next_tick) return pacer_.deadline;
    return next_tick;
}

std::optional<std::string> DisplayHost::capture_cursor(bool capture) {
    bool captured = false;
    std::optional<std::string> failure;
    // Any earlier grab is dropped before the cursor is moved to the centre. Locking is tried first
    // and confining second, so the text returned is that of the confining attempt.
    if (capture) {
        (void)window_->set_cursor_grab(window::CursorGrab::None);
        const window::Size size = window_->inner_size();
        const auto centre = [](std::uint32_t side) {
            // A side of 1281 gives 640.5 and rounds to 641. The largest 32-bit side rounds to
            // 2147483648, one past the signed range, and is held at the limit.
            return core::saturating_cast<std::int32_t>(std::round(static_cast<double>(side) * 0.5));
        };
        (void)window_->set_cursor_position(centre(size.width), centre(size.height));
        if (window_->set_cursor_grab(window::CursorGrab::Locked)) {
            captured = true;
        } else if (auto confined = window_->set_cursor_grab(window::CursorGrab::Confined); confined) {
            captured = true;
        } else {
            failure = confined.error().text();
        }
    } else if (auto released = window_->set_cursor_grab(window::CursorGrab::None); !released) {
        failure = released.error().text();
    }
    // A refused release also ends here as not captured, so the cursor becomes visible even when a
    // failure is returned.
    cursor_captured_ = captured;
    window_->set_cursor_visible(!cursor_captured_);
    return failure;
}

void DisplayHost::apply_present_mode(bool vsync_setting, settings::Limit fps) {
    if (!renderer) return;
    const bool vsync = settings::vsync_in_effect(vsync_setting, fps, pacer_.refresh_mhz);
    if (vsync != renderer->present_mode_vsync()) renderer->set_present_mode_vsync(vsync);
}

void DisplayHost::check_display_refresh(Instant at, bool vsync_setting, settings::Limit fps) {
    // The next check is set before the window is tested, so a missing window does not make the
    // check due on every pass.
    refresh_check_at_ = later_by(at, sim::Duration{1, 0});
    if (!window_) return;
    const auto monitor = window_->current_monitor();
    const std::uint32_t rate = monitor ? monitor->refresh_mhz : 0;
    if (pacer_.set_refresh_rate(at, rate)) apply_present_mode(vsync_setting, fps);
}

void DisplayHost::count_frame(bool presented, Instant start, Instant at) {
    if (!presented) {
        // For presents at 0 and 48 ms with a failed frame between them, no 48 ms interval is
        // recorded.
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
    const double rate = std::round(static_cast<double>(frames_this_second_) / seconds);
    // Ninety frames over 1.5 seconds give 60. The clamp comes before the cast because converting a
    // double beyond the 32-bit range is undefined; `seconds` must be above zero.
    fps_ = rate >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rate);
    frames_this_second_ = 0;
}

void DisplayHost::print_timing(LineOutput& out) const {
    print_timing_summary(redraw_wall_timing_, "redraw_wall", out);
    print_timing_summary(present_interval_timing_, "present_interval", out);
}

}  // namespace tovek::client
