#pragma once
// A scripted stand-in for the SDL window layer, for tests that drive the
// application's handlers without a display. Tests queue batches of events,
// set what the window answers (grab results, focus, size, monitor, layout)
// and read back what the application asked of it.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/window/event_loop.hpp"

namespace tovek::window {

class FakeWindow final : public Window {
public:
    FakeWindow(WindowId id, WindowAttributes attributes);

    // --- Window ---
    WindowId id() const override { return id_; }
    void request_redraw() override;
    Size inner_size() const override { return size_; }
    void request_inner_size(Size size) override;
    double scale_factor() const override { return scale_; }
    bool fullscreen() const override { return fullscreen_; }
    void set_fullscreen(bool on) override;
    core::Status<> set_cursor_grab(CursorGrab mode) override;
    core::Status<> set_cursor_position(std::int32_t x, std::int32_t y) override;
    void set_cursor_visible(bool visible) override;
    void set_cursor_icon(CursorIcon icon) override;
    void set_ime_allowed(bool allowed) override;
    void set_ime_cursor_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;
    void focus_window() override;
    bool has_focus() const override { return focused_; }
    std::optional<MonitorInfo> current_monitor() const override { return monitor_; }
    core::Result<std::string> clipboard_text() override;
    core::Status<> set_clipboard_text(std::string_view text) override;
    std::uint64_t keyboard_layout() const override { return layout_; }
    std::optional<std::string> key_label(KeyCode code) const override;

    // --- set by tests ---
    void set_size(Size size) { size_ = size; }
    void set_scale(double scale) { scale_ = scale; }
    void set_focused(bool focused) { focused_ = focused; }
    // Whether focus_window() gives the window focus (default true).
    void set_focus_request_grants(bool grants) { focus_grants_ = grants; }
    void set_monitor(std::optional<MonitorInfo> monitor) { monitor_ = monitor; }
    // A mode that fails answers this text (and the grab stays as it was).
    void fail_grab(CursorGrab mode, std::string text) { grab_failures_[mode] = std::move(text); }
    void fail_cursor_position(std::string text) { position_failure_ = std::move(text); }
    void fail_clipboard(std::string text) { clipboard_failure_ = std::move(text); }
    // A new layout: a new identity and these key captions.
    void set_layout(std::map<KeyCode, std::string> labels);

    // --- read by tests ---
    const WindowAttributes& attributes() const { return attributes_; }
    CursorGrab grab() const { return grab_; }
    bool cursor_visible() const { return cursor_visible_; }
    CursorIcon cursor_icon() const { return cursor_icon_; }
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position() const { return cursor_position_; }
    bool ime_allowed() const { return ime_allowed_; }
    bool redraw_requested() const { return redraw_requested_; }
    // Every operation the application performed, in order, one line each
    // ("set_cursor_grab Locked", "request_redraw", ...).
    const std::vector<std::string>& calls() const { return calls_; }

    // The loop takes the redraw request when it delivers it.
    bool take_redraw_request();
    // Ime Enabled/Disabled notices waiting for the next batch.
    std::vector<WindowEvent> take_notices();

private:
    WindowId id_;
    WindowAttributes attributes_;
    Size size_;
    double scale_ = 1.0;
    bool fullscreen_ = false;
    bool focused_ = true;
    bool focus_grants_ = true;
    std::optional<MonitorInfo> monitor_;
    std::map<CursorGrab, std::string> grab_failures_;
    std::optional<std::string> position_failure_;
    std::optional<std::string> clipboard_failure_;
    std::string clipboard_;
    std::uint64_t layout_ = 1;
    std::map<KeyCode, std::string> labels_;
    CursorGrab grab_ = CursorGrab::None;
    bool cursor_visible_ = true;
    CursorIcon cursor_icon_ = CursorIcon::Default;
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_position_;
    bool ime_allowed_ = true;
    bool redraw_requested_ = false;
    std::vector<WindowEvent> notices_;
    std::vector<std::string> calls_;
};

class FakeEventLoop final : public EventLoop, public ActiveLoop {
public:
    // With a clock, an iteration that finds nothing scripted moves the clock
    // to the instant set by set_wait_until, as the real loop would sleep.
    explicit FakeEventLoop(os::ManualClock* clock = nullptr) : clock_(clock) {}

    // --- script ---
    // Events queued here form one batch; end_batch() starts the next one.
    // Window events go to the window created first (or to `window`).
    void push(WindowEvent event, std::optional<WindowId> window = std::nullopt);
    void push(DeviceEvent event, DeviceId device = 1);
    void end_batch();
    void fail_window_creation(std::string text) { creation_failure_ = std::move(text); }
    // run_app gives up (with an error) after this many iterations.
    void set_iteration_limit(std::uint64_t limit) { iteration_limit_ = limit; }

    // --- EventLoop ---
    // Calls resumed, then iterates: one scripted batch, the redraws, then
    // about_to_wait. Ends successfully at exit(); fails when nothing is
    // scripted and nothing would wake the loop, or at the iteration limit.
    core::Status<> run_app(Application& app) override;

    // --- ActiveLoop ---
    void exit() override;
    bool exiting() const override { return exit_requested_; }
    void set_wait_until(std::optional<os::MonotonicTime> instant) override;
    core::Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override;

    // --- read by tests ---
    std::shared_ptr<FakeWindow> window() const { return windows_.empty() ? nullptr : windows_.front(); }
    const std::vector<std::optional<os::MonotonicTime>>& wait_untils() const { return wait_untils_; }
    std::uint64_t iterations() const { return iterations_; }
    std::uint32_t exit_calls() const { return exit_calls_; }

private:
    struct Scripted {
        std::variant<WindowEvent, DeviceEvent> event;
        std::optional<WindowId> window;
        DeviceId device = 0;
    };
    void deliver(Application& app, const Scripted& s);

    os::ManualClock* clock_;
    std::deque<std::vector<Scripted>> batches_{1};
    std::vector<std::shared_ptr<FakeWindow>> windows_;
    std::optional<std::string> creation_failure_;
    std::optional<os::MonotonicTime> wait_until_;
    std::vector<std::optional<os::MonotonicTime>> wait_untils_;
    bool exit_requested_ = false;
    std::uint32_t exit_calls_ = 0;
    std::uint64_t iterations_ = 0;
    std::uint64_t iteration_limit_ = 100'000;
};

}  // namespace tovek::window
