/*
 * Runs an application's handlers against scripted events, recording what it asks of its windows.
 * The test queues batches, and run_app hands them over one per iteration: pending Ime notices
 * first, then the batch, then redraws, then about_to_wait. Window calls made by the handlers
 * change plain fields and a text log, and a redraw request or an Ime change comes back to the
 * application as an event from the loop. When an iteration leaves nothing to do, the manual clock
 * jumps to the requested wake-up time, so no real time is spent sleeping.
 */
#include "support/platform/fake_event_loop.hpp"

namespace tovek::window {
namespace {

const char* grab_name(CursorGrab mode) {
    switch (mode) {
        case CursorGrab::None: return "None";
        case CursorGrab::Confined: return "Confined";
        case CursorGrab::Locked: return "Locked";
    }
    return "?";
}

const char* icon_name(CursorIcon icon) {
    switch (icon) {
        case CursorIcon::Default: return "Default";
        case CursorIcon::Pointer: return "Pointer";
        case CursorIcon::Text: return "Text";
    }
    return "?";
}

}  // namespace

// The parameter has been moved from by the time size and fullscreen are set, so they read the
// member, which must stay declared before them. Without a requested size the window is 800x600.
FakeWindow::FakeWindow(WindowId id, WindowAttributes attributes)
    : id_(id), attributes_(std::move(attributes)),
      size_(attributes_.inner_size.value_or(Size{800, 600})), fullscreen_(attributes_.fullscreen) {}

void FakeWindow::request_redraw() {
    calls_.push_back("request_redraw");
    redraw_requested_ = true;
}

void FakeWindow::request_inner_size(Size size) {
    calls_.push_back("request_inner_size " + std::to_string(size.width) + "x" + std::to_string(size.height));
    size_ = size;
}

void FakeWindow::set_fullscreen(bool on) {
    calls_.push_back(on ? "set_fullscreen true" : "set_fullscreen false");
    fullscreen_ = on;
}

core::Status<> FakeWindow::set_cursor_grab(CursorGrab mode) {
    // Logged before the failure check, so refused attempts also show up in calls().
    calls_.push_back(std::string("set_cursor_grab ") + grab_name(mode));
    if (const auto it = grab_failures_.find(mode); it != grab_failures_.end())
        return core::fail(core::other_error(it->second));
    grab_ = mode;
    return core::ok_unit;
}

core::Status<> FakeWindow::set_cursor_position(std::int32_t x, std::int32_t y) {
    calls_.push_back("set_cursor_position " + std::to_string(x) + " " + std::to_string(y));
    if (position_failure_) return core::fail(core::other_error(*position_failure_));
    cursor_position_ = {x, y};
    return core::ok_unit;
}

void FakeWindow::set_cursor_visible(bool visible) {
    calls_.push_back(visible ? "set_cursor_visible true" : "set_cursor_visible false");
    cursor_visible_ = visible;
}

void FakeWindow::set_cursor_icon(CursorIcon icon) {
    calls_.push_back(std::string("set_cursor_icon ") + icon_name(icon));
    cursor_icon_ = icon;
}

void FakeWindow::set_ime_allowed(bool allowed) {
    calls_.push_back(allowed ? "set_ime_allowed true" : "set_ime_allowed false");
    // Compared before the flag is updated, so only a real change queues a notice. The flag starts
    // as true: a first call with true queues nothing, and one with false queues Disabled.
    if (allowed != ime_allowed_)
        notices_.push_back(Ime{allowed ? Ime::Kind::Enabled : Ime::Kind::Disabled, {}, std::nullopt});
    ime_allowed_ = allowed;
}

void FakeWindow::set_ime_cursor_area(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    calls_.push_back("set_ime_cursor_area " + std::to_string(x) + " " + std::to_string(y) + " " +
                     std::to_string(width) + " " + std::to_string(height));
}

void FakeWindow::focus_window() {
    calls_.push_back("focus_window");
    // Only the flag changes; no focus event is queued, so a test that needs one pushes it.
    if (focus_grants_) focused_ = true;
}

core::Result<std::string> FakeWindow::clipboard_text() {
    calls_.push_back("clipboard_text");
    // One failure text serves both reading and writing, and it stays in force for later calls.
    if (clipboard_failure_) return core::fail(core::other_error(*clipboard_failure_));
    return clipboard_;
}

core::Status<> FakeWindow::set_clipboard_text(std::string_view text) {
    calls_.push_back("set_clipboard_text");
    if (clipboard_failure_) return core::fail(core::other_error(*clipboard_failure_));
    clipboard_ = std::string(text);
    return core::ok_unit;
}

void FakeWindow::set_layout(std::map<KeyCode, std::string> labels) {
    labels_ = std::move(labels);
    // Counts up even when the labels are the same as before: the first call turns identity 1 into
    // 2.
    ++layout_;
}

std::optional<std::string> FakeWindow::key_label(KeyCode code) const {
    if (const auto it = labels_.find(code); it != labels_.end()) return it->second;
    return std::nullopt;
}

bool FakeWindow::take_redraw_request() {
    const bool was = redraw_requested_;
    redraw_requested_ = false;
    return was;
}

// Swapping empties the list before the caller delivers anything, so a handler that toggles Ime
// adds to the new list and not to the one being walked.
std::vector<WindowEvent> FakeWindow::take_notices() {
    std::vector<WindowEvent> out;
    out.swap(notices_);
    return out;
}

// Relies on batches_ never being empty: it starts with one empty batch, and run_app puts one back
// after taking the last.
void FakeEventLoop::push(WindowEvent event, std::optional<WindowId> window) {
    batches_.back().push_back(Scripted{std::move(event), window, 0});
}

void FakeEventLoop::push(DeviceEvent event, DeviceId device) {
    batches_.back().push_back(Scripted{std::move(event), std::nullopt, device});
}

void FakeEventLoop::end_batch() { batches_.emplace_back(); }

void FakeEventLoop::exit() {
    ++exit_calls_;
    exit_requested_ = true;
}

// Each call is recorded, including those that clear the time with nullopt.
void FakeEventLoop::set_wait_until(std::optional<os::MonotonicTime> instant) {
    wait_until_ = instant;
    wait_untils_.push_back(instant);
}

core::Result<std::shared_ptr<Window>> FakeEventLoop::create_window(const WindowAttributes& attributes) {
    if (creation_failure_) return core::fail(core::other_error(*creation_failure_));
    // Windows are never removed from the list, so size plus one gives unique ids: 1, then 2, and
    // so on.
    auto w = std::make_shared<FakeWindow>(static_cast<WindowId>(windows_.size() + 1), attributes);
    windows_.push_back(w);
    return std::shared_ptr<Window>(w);
}

void FakeEventLoop::deliver(Application& app, const Scripted& s) {
    if (const auto* we = std::get_if<WindowEvent>(&s.event)) {
        // The target is chosen at delivery, so an event may be queued before its window exists.
        // With no window yet the id is 1, the one the first window will get.
        const WindowId id = s.window.value_or(windows_.empty() ? 1 : windows_.front()->id());
        app.window_event(*this, id, *we);
    } else {
        app.device_event(*this, s.device, std::get<DeviceEvent>(s.event));
    }
}

core::Status<> FakeEventLoop::run_app(Application& app) {
    app.resumed(*this);
    while (!exit_requested_) {
        // The count carries over between calls of run_app. With a limit of 3, the fourth iteration
        // fails before it delivers anything.
        if (++iterations_ > iteration_limit_)
            return core::fail(core::other_error("fake event loop: iteration limit reached"));
        // Taken out of the queue before delivery, so events pushed by a handler wait for a later
        // iteration and do not alter the batch being walked.
        std::vector<Scripted> batch = std::move(batches_.front());
        batches_.pop_front();
        if (batches_.empty()) batches_.emplace_back();
        for (const auto& w : windows_)
            for (WindowEvent& notice : w->take_notices()) app.window_event(*this, w->id(), notice);
        for (const Scripted& s : batch) deliver(app, s);
        for (const auto& w : windows_)
            if (w->take_redraw_request()) app.window_event(*this, w->id(), RedrawRequested{});
        app.about_to_wait(*this);
        // Leaves before the idle check, which would otherwise report an error when the application
        // exits with nothing more scripted. An exit() during the batch still lets the rest of the
        // iteration run.
        if (exit_requested_) break;

        // Waiting: scripted events or a redraw wake the loop at once;
        // otherwise only its timer does.
        const bool scripted = batches_.size() > 1 || !batches_.front().empty();
        bool redraw_pending = false;
        for (const auto& w : windows_) redraw_pending = redraw_pending || w->redraw_requested();
        if (scripted || redraw_pending) continue;
        if (!wait_until_ || clock_ == nullptr)
            return core::fail(core::other_error("fake event loop: nothing scripted and no wake-up time"));
        const os::MonotonicTime now = clock_->now_monotonic();
        // A clock at 10 with a wake-up at 25 advances by 15. A time already reached moves nothing,
        // and as it stays set, an application that never renews it keeps iterating up to the
        // limit.
        if (*wait_until_ > now) clock_->advance(*wait_until_ - now);
    }
    return core::ok_unit;
}

}  // namespace tovek::window
