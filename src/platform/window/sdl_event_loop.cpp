/*
 * Runs the application on SDL's process-wide event queue, translating SDL events into the window
 * layer's own. build claims a process-wide flag and starts SDL video; run_app then repeats rounds
 * of dispatch, window notices, redraws, the idle step and a wait. The loop object is also the
 * ActiveLoop passed to the handlers, so exit, set_wait_until and create_window change state that
 * the running round reads. Windows are held weakly and looked up by SDL's id, so events for a
 * window already released are dropped. The last reported modifiers are kept, so that only changes
 * reach the application.
 */
#include "platform/window/sdl_event_loop.hpp"

#include <sys/prctl.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <map>

#include "platform/window/sdl_key_map.hpp"
#include "platform/window/sdl_window.hpp"

namespace tovek::window {
namespace {

using namespace std::chrono_literals;

// One loop at a time: SDL's event queue is process-wide.
std::atomic<bool> g_loop_alive{false};

// Events taken per iteration at most, so a flood cannot hold up the idle step.
constexpr int kMaxBatch = 4096;

// The KMOD masks cover the left and right key together, so either Shift gives the same bit; Ctrl
// with Shift gives 0x20 | 0x4 = 0x24. Lock keys are left out, so toggling Caps Lock is no modifier
// change.
std::uint32_t modifier_bits(SDL_Keymod mod) {
    std::uint32_t bits = 0;
    if ((mod & KMOD_SHIFT) != 0) bits |= kModShift;
    if ((mod & KMOD_CTRL) != 0) bits |= kModControl;
    if ((mod & KMOD_ALT) != 0) bits |= kModAlt;
    if ((mod & KMOD_GUI) != 0) bits |= kModSuper;
    return bits;
}

// The number is kept only for Other, so named buttons compare equal with `other` at 0, while
// button 8 becomes {Other, 8}.
MouseButton button_from_sdl(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return {MouseButton::Kind::Left, 0};
        case SDL_BUTTON_MIDDLE: return {MouseButton::Kind::Middle, 0};
        case SDL_BUTTON_RIGHT: return {MouseButton::Kind::Right, 0};
        case SDL_BUTTON_X1: return {MouseButton::Kind::Back, 0};
        case SDL_BUTTON_X2: return {MouseButton::Kind::Forward, 0};
        default: return {MouseButton::Kind::Other, b};
    }
}

// A character index of SDL's pre-edit cursor as a byte offset into text.
std::size_t byte_offset(const std::string& text, int chars) {
    std::size_t i = 0;
    // Each round steps over one lead byte and then its UTF-8 continuation bytes (10xxxxxx). In
    // "aéb", 2 characters give offset 3: one byte for "a", two for "é". A count past the end stops
    // at text.size(), and a negative one gives 0.
    for (int c = 0; c < chars && i < text.size(); ++c) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// The deadline is absolute, so starting again after a signal does not lengthen the sleep.
// clock_nanosleep returns its error code directly instead of setting errno, hence the comparison
// with its result.
void sleep_until(os::MonotonicTime t) {
    const auto ns = t.time_since_epoch().count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Peeks without removing anything, so the event is still queued for the next round's dispatch. The
// pump comes first because SDL_PeepEvents looks only at what has already been gathered into the
// queue.
bool event_waiting() {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

class SdlEventLoop final : public EventLoop, public ActiveLoop {
public:
    SdlEventLoop(std::shared_ptr<SdlVideo> video, MessageHook hook) : video_(std::move(video)), hook_(std::move(hook)) {}
    // Lets build() succeed again; until this runs, a second loop is refused.
    ~SdlEventLoop() override { g_loop_alive = false; }

    core::Status<> run_app(Application& app) override;
    void exit() override { exit_ = true; }
    bool exiting() const override { return exit_; }
    void set_wait_until(std::optional<os::MonotonicTime> instant) override { wait_until_ = instant; }
    core::Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override;

private:
    std::shared_ptr<SdlWindow> find(Uint32 sdl_id);
    bool redraw_pending();
    void wait();
    void dispatch(Application& app, const SDL_Event& e);
    void window_notice(Application& app, const SDL_WindowEvent& e);
    void check_modifiers(Application& app, WindowId id);
    void report_modifiers(Application& app, WindowId id, std::uint32_t bits);

    std::shared_ptr<SdlVideo> video_;
    MessageHook hook_;
    // Weak, so the loop does not keep a window open: the application and the renderer own it.
    // Expired entries are erased when find or redraw_pending comes across them.
    std::map<Uint32, std::weak_ptr<SdlWindow>> windows_;
    std::optional<os::MonotonicTime> wait_until_;
    bool exit_ = false;
    // The bits last reported to the application, which report_modifiers compares against.
    std::uint32_t modifiers_ = 0;
};

std::shared_ptr<SdlWindow> SdlEventLoop::find(Uint32 sdl_id) {
    const auto it = windows_.find(sdl_id);
    if (it == windows_.end()) return nullptr;
    auto w = it->second.lock();
    if (!w) windows_.erase(it);
    return w;
}

// Stops at the first window that wants a redraw; expired entries after it stay until a later pass.
// The request is only read here, and run_app takes it.
bool SdlEventLoop::redraw_pending() {
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (auto w = it->second.lock()) {
            if (w->redraw_requested()) return true;
            ++it;
        } else {
            it = windows_.erase(it);
        }
    }
    return false;
}

// Sleeps until the wake-up instant or the next event. SDL's own wait counts
// whole milliseconds and may overshoot by one, so it covers only the time up
// to 2 ms before the instant. The rest is one precise sleep: every extra
// wake-up near the instant is another chance for the scheduler to be late
// past it, and an event arriving in those last 2 ms is handled with the frame
// the loop is about to run anyway.
void SdlEventLoop::wait() {
    if (redraw_pending()) return;
    if (!wait_until_) {
        // With a null event SDL leaves what arrived in the queue, so the next round still
        // dispatches it. The timed wait below relies on the same.
        SDL_WaitEvent(nullptr);
        return;
    }
    const os::MonotonicTime deadline = *wait_until_;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        const auto left = deadline - now;
        if (left > 3ms) {
            // With 10 ms left this waits 8 ms. Since more than 3 ms are left, the truncated result
            // is at least 1, so the loop does not spin on zero timeouts. After a timeout the
            // remaining time is measured afresh.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left - 2ms).count();
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1) return;
            continue;
        }
        // Last look at the queue before a sleep that events cannot interrupt.
        if (event_waiting()) return;
        sleep_until(deadline);
        return;
    }
}

void SdlEventLoop::check_modifiers(Application& app, WindowId id) {
    report_modifiers(app, id, modifier_bits(SDL_GetModState()));
}

void SdlEventLoop::report_modifiers(Application& app, WindowId id, std::uint32_t bits) {
    if (bits == modifiers_) return;
    // Stored before the handler runs, so the state is already current if the handler leads back
    // here.
    modifiers_ = bits;
    app.window_event(*this, id, ModifiersChanged{bits});
}

void SdlEventLoop::window_notice(Application& app, const SDL_WindowEvent& e) {
    const auto w = find(e.windowID);
    if (!w) return;
    const WindowId id = w->id();
    // Several SDL notices can mean the same visibility, such as SHOWN followed by EXPOSED;
    // comparing with the window's stored state lets only real changes through.
    auto occlude = [&](bool o) {
        if (w->occluded == o) return;
        w->occluded = o;
        app.window_event(*this, id, Occluded{o});
    };
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // Asks the window instead of using the event's data, which SDL gives in window units,
            // not physical pixels.
            const Size s = w->inner_size();
            app.window_event(*this, id, Resized{s.width, s.height});
            break;
        }
        case SDL_WINDOWEVENT_MOVED: app.window_event(*this, id, Moved{e.data1, e.data2}); break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            app.window_event(*this, id, ScaleFactorChanged{w->scale_factor()});
            break;
        case SDL_WINDOWEVENT_CLOSE: app.window_event(*this, id, CloseRequested{}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            app.window_event(*this, id, Focused{true});
            // Modifiers may have been pressed or released while another window had the focus. No
            // key event tells of that, so SDL's current state is read, after the application knows
            // it has the focus.
            check_modifiers(app, id);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The hook's answer is ignored here: the application gets Focused{false} either way.
            // The modifiers are cleared without a ModifiersChanged, so the application has to take
            // the focus loss as their release.
            if (hook_) hook_(NativeMessage{NativeMessage::Kind::FocusLost, {}});
            // SDL forgets the held keys with the focus, and so does the App.
            modifiers_ = 0;
            app.window_event(*this, id, Focused{false});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            app.window_event(*this, id, Resized{0, 0});
            occlude(true);
            break;
        case SDL_WINDOWEVENT_HIDDEN: occlude(true); break;
        case SDL_WINDOWEVENT_RESTORED: {
            // MINIMIZED reported 0 x 0, so the real size is sent again, and before the window
            // counts as visible.
            const Size s = w->inner_size();
            app.window_event(*this, id, Resized{s.width, s.height});
            occlude(false);
            break;
        }
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED: occlude(false); break;
        case SDL_WINDOWEVENT_ENTER: app.window_event(*this, id, CursorEntered{}); break;
        case SDL_WINDOWEVENT_LEAVE: app.window_event(*this, id, CursorLeft{}); break;
        default: break;
    }
}

void SdlEventLoop::dispatch(Application& app, const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: window_notice(app, e.window); break;
        case SDL_QUIT:
            // A termination request (or a signal) closes like the window's button.
            for (auto& [sdl_id, weak] : windows_)
                if (auto w = weak.lock()) app.window_event(*this, w->id(), CloseRequested{});
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const auto w = find(e.key.windowID);
            if (!w) break;
            // A slow frame leaves several keys queued: each carries the
            // modifiers held at its own moment, which the App must know
            // before the key (Ctrl, A, Ctrl released is still Ctrl+A).
            // SDL's current state would be that after the whole queue.
            report_modifiers(app, w->id(), modifier_bits(static_cast<SDL_Keymod>(e.key.keysym.mod)));
            KeyboardInput k;
            k.physical.code = key_code_from_scancode(e.key.keysym.scancode);
            // The raw scan code is passed on only for keys without a KeyCode, so these can still
            // be told apart.
            if (!k.physical.code) k.physical.native = static_cast<std::uint32_t>(e.key.keysym.scancode);
            k.logical = key_text(e.key.keysym.sym);
            k.state = e.type == SDL_KEYDOWN ? ElementState::Pressed : ElementState::Released;
            k.repeat = e.key.repeat != 0;
            app.window_event(*this, w->id(), k);
            break;
        }
        case SDL_TEXTINPUT: {
            const auto w = find(e.text.windowID);
            if (!w) break;
            // Named, because the hook receives only a view of it; the string has to outlive that
            // call.
            const std::string text(e.text.text);
            if (hook_ && hook_(NativeMessage{NativeMessage::Kind::TextInput, text})) break;
            app.window_event(*this, w->id(), Ime{Ime::Kind::Commit, text, std::nullopt});
            break;
        }
        case SDL_TEXTEDITING: {
            const auto w = find(e.edit.windowID);
            if (!w) break;
            Ime ime{Ime::Kind::Preedit, std::string(e.edit.text), std::nullopt};
            // An empty pre-edit is still reported, without a cursor, so the application can clear
            // what it shows. For "éa" with start 1 and length 1 the cursor becomes the byte range
            // 2 to 3.
            if (!ime.text.empty()) {
                const std::size_t a = byte_offset(ime.text, e.edit.start);
                ime.cursor = std::make_pair(a, byte_offset(ime.text, e.edit.start + e.edit.length));
            }
            app.window_event(*this, w->id(), ime);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (const auto w = find(e.motion.windowID)) {
                // SDL gives the position in window units: x = 100 at scale 2.0 is reported as 200
                // physical pixels. The relative motion below stays unscaled.
                const double s = w->scale_factor();
                app.window_event(*this, w->id(), CursorMoved{e.motion.x * s, e.motion.y * s});
            }
            // Sent even when no window matches, since device input is not tied to one. Motion that
            // SDL synthesises from touch is left out, so touching the screen does not act as mouse
            // look.
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                app.device_event(*this, e.motion.which,
                                 MouseMotion{static_cast<double>(e.motion.xrel), static_cast<double>(e.motion.yrel)});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const auto w = find(e.button.windowID);
            if (!w) break;
            app.window_event(*this, w->id(),
                             MouseInput{button_from_sdl(e.button.button),
                                        e.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed : ElementState::Released});
            break;
        }
        case SDL_MOUSEWHEEL: {
            const auto w = find(e.wheel.windowID);
            if (!w) break;
            // A flipped direction means SDL's values have the opposite sign; negating them keeps
            // positive as up. The precise values keep the fractions of smooth wheels and
            // touchpads.
            const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            app.window_event(*this, w->id(),
                             MouseWheel{MouseWheel::Unit::Line, flip * e.wheel.preciseX, flip * e.wheel.preciseY});
            break;
        }
        case SDL_DROPFILE: {
            std::string path = e.drop.file != nullptr ? e.drop.file : "";
            // SDL hands the path over to the receiver, so it is freed even when the window is
            // gone, and only after the copy above.
            SDL_free(e.drop.file);
            const auto w = find(e.drop.windowID);
            if (w && !path.empty()) app.window_event(*this, w->id(), DroppedFile{std::move(path)});
            break;
        }
        case SDL_KEYMAPCHANGED: ++video_->layout_generation; break;
        default: break;
    }
}

core::Status<> SdlEventLoop::run_app(Application& app) {
    // The kernel may defer a sleeping thread's wake-up by its timer slack
    // (50 us by default); frames are paced to well below a millisecond, so
    // the loop's thread asks for none while it runs.
    const int old_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ::prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    // A destructor restores the old slack however run_app is left, including by an exception from
    // a handler. A failed query gives -1, which is not written back.
    struct RestoreSlack {
        int value;
        ~RestoreSlack() {
            if (value > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(value), 0, 0, 0);
        }
    } restore{old_slack};
    exit_ = false;
    // If the application calls exit() here, no round runs at all.
    app.resumed(*this);
    while (!exit_) {
        SDL_PumpEvents();
        SDL_Event e;
        // Events beyond the batch stay queued and make the next wait return at once.
        for (int n = 0; n < kMaxBatch && SDL_PollEvent(&e) == 1; ++n) dispatch(app, e);
        // Strong references keep these windows alive while handlers run, and the separate list
        // lets a handler create a window without disturbing the iteration. A window created after
        // this point has its turn in the next round.
        std::vector<std::shared_ptr<SdlWindow>> live;
        for (auto& [sdl_id, weak] : windows_)
            if (auto w = weak.lock()) live.push_back(std::move(w));
        for (const auto& w : live)
            for (const WindowEvent& notice : w->take_notices()) app.window_event(*this, w->id(), notice);
        for (const auto& w : live)
            if (w->take_redraw_request()) app.window_event(*this, w->id(), RedrawRequested{});
        // Dropped before the idle step, so that a window the application releases there is
        // destroyed at once and not held through the wait.
        live.clear();
        app.about_to_wait(*this);
        // An exit() during the idle step must not sleep first, as without a wake-up instant the
        // wait could last indefinitely.
        if (!exit_) wait();
    }
    return core::ok_unit;
}

core::Result<std::shared_ptr<Window>> SdlEventLoop::create_window(const WindowAttributes& a) {
    // These have to precede SDL_CreateWindow, which picks the window's pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (a.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const Size size = a.inner_size.value_or(Size{1280, 720});
    SDL_Window* sdl = SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       static_cast<int>(size.width), static_cast<int>(size.height), flags);
    if (sdl == nullptr) return core::fail(core::other_error(std::string("cannot create the window: ") + SDL_GetError()));
    auto w = std::make_shared<SdlWindow>(video_, sdl);

    // Sizes are asked in physical pixels; SDL counts in its window units.
    const double scale = w->scale_factor();
    // The scale is known only once the window exists, so an explicitly requested size is applied
    // again in physical pixels. The 1280 x 720 default is left in SDL's units.
    if (scale != 1.0 && a.inner_size) w->request_inner_size(*a.inner_size);
    if (a.min_inner_size)
        SDL_SetWindowMinimumSize(sdl, static_cast<int>(std::ceil(a.min_inner_size->width / scale)),
                                 static_cast<int>(std::ceil(a.min_inner_size->height / scale)));
    // An icon of any other size is skipped, and the window is created without it.
    if (a.icon_rgba.size() == static_cast<std::size_t>(kIconSide) * kIconSide * 4) {
        // SDL wants a writable pointer and the surface borrows these pixels, so the copy must
        // outlive the surface. SDL_SetWindowIcon keeps its own copy, so both can go afterwards.
        std::vector<std::uint8_t> pixels = a.icon_rgba;
        if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSide, kIconSide, 32,
                                                                   kIconSide * 4, SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(sdl, icon);
            SDL_FreeSurface(icon);
        }
    }
    windows_[SDL_GetWindowID(sdl)] = w;
    return std::shared_ptr<Window>(w);
}

}  // namespace

core::Result<std::unique_ptr<EventLoop>> EventLoopBuilder::build() {
    bool expected = false;
    // Test and claim are one atomic step, so of two threads building at once only one succeeds.
    if (!g_loop_alive.compare_exchange_strong(expected, true))
        return core::fail(core::other_error("an event loop exists already"));
    // Without this SDL queues SDL_QUIT after the last window closes, which dispatch would turn
    // into further close requests. Leaving the loop is up to the application's exit().
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No loop object exists yet whose destructor would release the claim, so a failed start
        // does it here and build() can be tried again.
        g_loop_alive = false;
        return core::fail(core::other_error(std::string("cannot start the window system: ") + SDL_GetError()));
    }
    return std::unique_ptr<EventLoop>(new SdlEventLoop(std::make_shared<SdlVideo>(), std::move(hook_)));
}

SDL_Window* sdl_window_handle(const Window& window) noexcept {
    const auto* w = dynamic_cast<const SdlWindow*>(&window);
    return w != nullptr ? w->handle() : nullptr;
}

}  // namespace tovek::window
