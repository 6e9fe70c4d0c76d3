// The whole program in this process, on the display that xvfb-run gives the
// window-labelled copy of these tests; without a display they skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>

#include <functional>

#include "client/app/app.hpp"
#include "client/app/app_parts.hpp"
#include "client/parts/app_services.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "ui/app_context.hpp"
#include "ui/chat_input.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/settings_policy.hpp"
#include "client/app/run.hpp"
#include "client/frame/scene_renderer.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/temp_folder.hpp"
#include "platform/window/sdl_event_loop.hpp"
#include "ui/native_text.hpp"
#include "app_runner.hpp"
#include "frontend/screens/front_end.hpp"

namespace tovek::client {
namespace {

// The whole program run with the settings at `settings`, on a graphics
// instance that refuses to make a device, its printed lines kept.
core::Status<> run_with_refused_device(const std::filesystem::path& settings, CapturedLines& out,
                                       CapturedLines& err) {
    ::setenv("TOVEK_SETTINGS", settings.c_str(), 1);
    RunServices services;
    services.out = &out;
    services.err = &err;
    services.renderer_factory = [](const std::shared_ptr<window::Window>& window) {
        return create_presentation_surface(window, [](gpu::Instance& instance) {
            instance.test_hooks().request_device_failure = "no device for this test";
        });
    };
    const std::string_view args[] = {"--run-for", "5"};
    auto result = run(args, services);
    ::unsetenv("TOVEK_SETTINGS");
    return result;
}

TEST(WindowedRun, ARefusedGraphicsDeviceEndsAfterTheSummaryAndLeavesAFaultRecord) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    // A folder of this run's own: another run of these tests on the machine
    // (a second build tree, a CI run alongside) must not remove it.
    const os::testing::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    const auto settings = dir / "profile" / "settings.json";  // the folder does not exist yet

    CapturedLines out, err;
    const auto result = run_with_refused_device(settings, out, err);

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text(), "no device for this test");
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].rfind("client stopped: frames=0 ticks=0 ", 0), 0u);
    std::ifstream file(dir / "profile" / "last-graphics-fault.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\nkind=request-device\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\nphase=startup\n"), std::string::npos);
}

// A settings file that cannot be read is reported once, and the run goes on
// with the built-in settings.
TEST(WindowedRun, ABadSettingsFileIsReportedOnce) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    // A folder of this run's own: another run of these tests on the machine
    // (a second build tree, a CI run alongside) must not remove it.
    const os::testing::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    const auto settings = dir / "settings.json";
    std::ofstream(settings) << "{ not settings";

    CapturedLines out, err;
    (void)run_with_refused_device(settings, out, err);
    EXPECT_EQ(std::count_if(err.lines.begin(), err.lines.end(),
                            [](const std::string& l) { return l.rfind("local settings ignored: ", 0) == 0; }),
              1);
}

}  // namespace
}  // namespace tovek::client

namespace tovek::client {
namespace {

// Drives the application on the real window: once it draws, SDL events are
// pushed into its queue as a player's keyboard would make them.
class KeyScript final : public AppRunner {
public:
    KeyScript(App& app, std::vector<std::function<void()>> steps) : AppRunner(app), steps_(std::move(steps)) {}

private:
    bool after_idle() override {
        // One step per presented frame, so each step's events are handled
        // (and drawn) before the next.
        if (app_.frames() < 2 || app_.frames() == last_frames_) return false;
        last_frames_ = app_.frames();
        if (next_ == steps_.size()) return true;
        steps_[next_++]();
        return false;
    }

    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    std::uint64_t last_frames_ = 0;
};

std::uint32_t client_window_id() {
    for (std::uint32_t id = 1; id < 64; ++id)
        if (SDL_GetWindowFromID(id) != nullptr) return id;
    return 0;
}

void push_window_event(std::uint8_t kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = client_window_id();
    e.window.event = kind;
    SDL_PushEvent(&e);
}

// `mod`: the modifiers held at this key's moment, as SDL stamps its events.
void push_key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = client_window_id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// A chord as a slow frame leaves it queued: the modifier pressed, the key
// pressed, the modifier released before the key is.
void push_chord(SDL_Scancode modifier, Uint16 mod, SDL_Scancode key) {
    push_key(modifier, true, mod);
    push_key(key, true, mod);
    push_key(modifier, false);
    push_key(key, false);
}

// Text an input method or a key made.
void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = client_window_id();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

// A key typed as SDL reports it: the press, the text it made, the release.
void push_typed(SDL_Scancode code, const char* text) {
    push_key(code, true);
    if (text != nullptr) push_text(text);
    push_key(code, false);
}

TEST(WindowedRun, KeysTypedIntoTheWindowSaveThePlayerName) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    // A folder of this run's own: another run of these tests on the machine
    // (a second build tree, a CI run alongside) must not remove it.
    const os::testing::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    ui::SettingsStore store(dir / "settings.json");

    auto loop = window::EventLoopBuilder().build();
    ASSERT_TRUE(loop.ok()) << loop.error().text();
    auto session = ClientSession::offline();
    ASSERT_TRUE(session.ok());
    CapturedLines err;
    AppServices services;
    services.clock = &os::system_clock();
    services.renderer_factory = default_run_services().renderer_factory;
    services.errors = &err;
    services.settings_store = &store;
    Settings settings = Settings::built_in();
    settings.name = "Player";
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);

    const std::vector<std::function<void()>> steps = {
        [&] {
            // Settings, its first row (the player name) selected.
            app.interface().help_open = false;
            app.interface().screen = ui::Screen::Settings;
            app.interface().menu_selection = 0;
            app.interface().selection_shown = true;
            push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
            push_typed(SDL_SCANCODE_RETURN, nullptr);
        },
        [&] {
            EXPECT_EQ(app.interface().screen, ui::Screen::Name);
            EXPECT_EQ(app.interface().edit.text, "Player");
            for (int i = 0; i < 6; ++i) push_typed(SDL_SCANCODE_BACKSPACE, nullptr);
            push_typed(SDL_SCANCODE_LSHIFT, nullptr);
            push_typed(SDL_SCANCODE_T, "T");
            push_typed(SDL_SCANCODE_O, "o");
            push_typed(SDL_SCANCODE_V, "v");
            push_typed(SDL_SCANCODE_E, "e");
            push_typed(SDL_SCANCODE_K, "k");
        },
        [&] {
            EXPECT_EQ(app.interface().edit.text, "Tovek");
            push_typed(SDL_SCANCODE_RETURN, nullptr);
        },
        [&] {
            EXPECT_EQ(app.interface().screen, ui::Screen::Settings);
            EXPECT_GT(app.frame_state().interface.vertices.size(), 0u);  // the Settings panel is drawn
        },
    };
    KeyScript script(app, steps);
    ASSERT_TRUE((*loop)->run_app(script).ok());
    EXPECT_FALSE(app.fatal_error().has_value()) << app.fatal_error().value_or("");

    const Settings saved = store.load_settings([](std::string_view line) { ADD_FAILURE() << line; });
    EXPECT_EQ(saved.name, "Tovek");
}

// The App built for a chord test: the built-in settings, the first-run
// hint already seen.
struct ChordRun {
    std::unique_ptr<window::EventLoop> loop;
    CapturedLines err;
    std::unique_ptr<App> app;

    ChordRun() {
        auto built = window::EventLoopBuilder().build();
        EXPECT_TRUE(built.ok()) << built.error().text();
        if (!built.ok()) return;
        loop = std::move(built).value();
        AppServices services;
        services.clock = &os::system_clock();
        services.renderer_factory = default_run_services().renderer_factory;
        services.errors = &err;
        Settings settings = Settings::built_in();
        settings.fullscreen = false;
        app = std::make_unique<App>(
            AppParts{*ClientSession::offline(), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}},
            services);
    }
    void run(std::vector<std::function<void()>> steps) {
        KeyScript script(*app, std::move(steps));
        ASSERT_TRUE(loop->run_app(script).ok());
        EXPECT_FALSE(app->fatal_error().has_value()) << app->fatal_error().value_or("");
    }
};

// Ctrl+A queued in one batch with the Ctrl release before the A's selects
// the Direct-join field's text, and what is typed next replaces it.
TEST(WindowedRun, CtrlAQueuedWithItsReleaseSelectsTheDirectJoinField) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ChordRun r;
    ASSERT_TRUE(r.app);
    App& app = *r.app;
    const std::string old_text = "old.example.org:27777";
    r.run({
        [&] {
            app.interface().help_open = false;
            frontend::FrontEnd& front = app.front_end();
            front.address_text = old_text;
            front.show_screen(ui::FrontScreen::Direct);
            front.set_front_focus(frontend::FocusKind::Address);
            ASSERT_EQ(app.interface().edit.text, old_text);
            push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
            push_chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_A);
        },
        [&] {
            const ui::TextEditor& edit = app.interface().edit;
            EXPECT_EQ(edit.text, old_text);
            EXPECT_EQ(edit.selection_start(), 0u);
            EXPECT_EQ(edit.selection_end(), old_text.size());
            push_text("127.0.0.1");
        },
        [&] { EXPECT_EQ(app.interface().edit.text, "127.0.0.1"); },
    });
}

// Shift+Tab queued the same way moves the Home selection backwards.
TEST(WindowedRun, ShiftTabQueuedWithItsReleaseMovesBackwards) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ChordRun r;
    ASSERT_TRUE(r.app);
    App& app = *r.app;
    r.run({
        [&] {
            app.interface().help_open = false;
            frontend::FrontEnd& front = app.front_end();
            front.show_screen(ui::FrontScreen::Home);
            front.focus_shown = true;
            front.home_selection = 2;
            push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
            push_chord(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_TAB);
        },
        [&] { EXPECT_EQ(app.front_end().home_selection, 1u); },
    });
}

// Ctrl+Enter queued the same way in chat is the channel switch: the
// half-typed line stays, unsent. (Offline the only channel is the one to
// all, so the switch comes back to it.)
TEST(WindowedRun, CtrlEnterQueuedWithItsReleaseKeepsTheChatLineUnsent) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ChordRun r;
    ASSERT_TRUE(r.app);
    App& app = *r.app;
    r.run({
        [&] {
            // The chat open on the channel to all, its field focused.
            app.interface().help_open = false;
            app.interface().screen = ui::Screen::Chat;
            app.interface().chat_channel = 0;
            app.interface().selection_shown = true;
            push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
            push_text("hello");
            push_chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_RETURN);
        },
        [&] {
            EXPECT_EQ(app.interface().screen, ui::Screen::Chat);
            EXPECT_EQ(app.interface().edit.text, "hello");
            EXPECT_EQ(app.interface().chat_channel, 0);
            // A plain Enter would have tried to send the line, which the
            // offline session cannot: its refusal would be the hint.
            EXPECT_NE(app.interface().hint_text, ui::kMessageQueueBusy);
        },
    });
}

}  // namespace
}  // namespace tovek::client
