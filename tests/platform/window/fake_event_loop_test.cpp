/*
 * Runs scripted loops against a RecordingApp and compares the resulting order of handler calls
 * with a list of strings. Events queued with push and closed with end_batch are delivered inside
 * run_app, which goes on until a handler calls exit or the loop itself reports an error. The
 * window test leaves run_app out: it calls create_window directly, scripts failures through the
 * fake window and reads back the calls it recorded.
 */
#include "support/platform/fake_event_loop.hpp"

#include <gtest/gtest.h>

#include "recording_app.hpp"

namespace tovek::window {
namespace {

using namespace std::chrono_literals;
using test::RecordingApp;

TEST(FakeEventLoop, IteratesBatchThenRedrawThenIdleStep) {
    FakeEventLoop loop;
    RecordingApp app;
    std::shared_ptr<Window> window;
    // Filled in during resumed, which runs before the queued events are delivered, so the later
    // hooks can dereference window.
    app.on_resumed = [&](ActiveLoop& l) { window = l.create_window({}).value(); };
    int idle = 0;
    app.on_window_event = [&](ActiveLoop&, const WindowEvent& e) {
        if (std::holds_alternative<Focused>(e)) window->request_redraw();
    };
    app.on_about_to_wait = [&](ActiveLoop& l) {
        // A redraw asked for in the idle step comes before any further waiting.
        if (++idle == 1) window->request_redraw();
        // The first idle step asked for a redraw, so the second one is reached only after that
        // redraw has been logged.
        if (idle == 2) l.exit();
    };
    loop.push(Focused{false});
    loop.push(MouseMotion{3, -4});
    loop.end_batch();
    ASSERT_TRUE(loop.run_app(app).ok());
    // Losing focus asks for a redraw, yet the redraw is logged after the motion: it waits for the
    // end of the batch. The second redraw comes from the first idle step.
    const std::vector<std::string> want = {"resumed", "unfocused",     "motion 3 -4", "redraw",
                                           "about_to_wait", "redraw", "about_to_wait"};
    EXPECT_EQ(app.log, want);
    EXPECT_EQ(loop.exit_calls(), 1u);
}

TEST(FakeEventLoop, SleepsOnTheManualClockUntilTheWakeUpTime) {
    os::ManualClock clock;
    FakeEventLoop loop(&clock);
    RecordingApp app;
    std::vector<os::MonotonicTime> seen;
    app.on_about_to_wait = [&](ActiveLoop& l) {
        seen.push_back(clock.now_monotonic());
        // The third idle step exits without setting a wake-up time, which is why three steps leave
        // only two entries in wait_untils.
        if (seen.size() == 3) return l.exit();
        l.set_wait_until(clock.now_monotonic() + 5ms);
    };
    ASSERT_TRUE(loop.run_app(app).ok());
    ASSERT_EQ(seen.size(), 3u);
    // Nothing in the test moves the clock, so the loop must advance it to the wake-up time itself.
    // That makes exact equality possible here.
    EXPECT_EQ(seen[1] - seen[0], 5ms);
    EXPECT_EQ(seen[2] - seen[1], 5ms);
    EXPECT_EQ(loop.wait_untils().size(), 2u);
}

TEST(FakeEventLoop, IdleWithoutWakeUpTimeIsAnError) {
    FakeEventLoop loop;
    RecordingApp app;
    // With no hooks and no events there is nothing left to wake the loop, and run_app has to
    // return instead of waiting forever.
    const auto r = loop.run_app(app);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(app.log, (std::vector<std::string>{"resumed", "about_to_wait"}));
}

TEST(FakeWindow, AnswersAsScriptedAndRecordsCalls) {
    FakeEventLoop loop;
    loop.fail_window_creation("no display here");
    const auto failed = loop.create_window({});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "no display here");

    FakeEventLoop ok_loop;
    WindowAttributes a;
    a.title = "T";
    a.inner_size = Size{801, 601};
    auto w = ok_loop.create_window(a).value();
    // The test scripts and inspects through fake, and acts through w; both reach the same window.
    auto& fake = *ok_loop.window();
    EXPECT_EQ(w->inner_size(), (Size{801, 601}));
    fake.fail_grab(CursorGrab::Locked, "relative mode unsupported");
    const auto locked = w->set_cursor_grab(CursorGrab::Locked);
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error().text(), "relative mode unsupported");
    EXPECT_TRUE(w->set_cursor_grab(CursorGrab::Confined).ok());
    EXPECT_EQ(fake.grab(), CursorGrab::Confined);
    w->set_cursor_visible(false);
    w->set_ime_allowed(false);
    // The refused Locked grab is in the list too: calls are recorded whether or not they succeed.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"set_cursor_grab Locked", "set_cursor_grab Confined",
                                                      "set_cursor_visible false", "set_ime_allowed false"}));
    // Switching the input method off is reported back as an event.
    const auto notices = fake.take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(std::get<Ime>(notices[0]).kind, Ime::Kind::Disabled);

    const auto layout = w->keyboard_layout();
    // Only KeyA gets a caption, so Slash must answer nullopt, and the layout value must differ
    // from the one taken before.
    fake.set_layout({{keys::KeyA, "q"}});
    EXPECT_NE(w->keyboard_layout(), layout);
    EXPECT_EQ(w->key_label(keys::KeyA), "q");
    EXPECT_EQ(w->key_label(keys::Slash), std::nullopt);
}

}  // namespace
}  // namespace tovek::window
