// The front end in the whole application, driven by window events: past
// the first-run introduction, from Home to the direct-join form (the typed address), back to Home, to the
// server list, SCAN LAN finding the loopback game server, its row probed,
// then a join from the row whose session pins the server's key in the book. The interface the frame hands to the renderer is drawn by
// the interface pipeline's rules and written as pictures (test-output/ui/).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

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
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/settings_policy.hpp"
#include "frontend/browser/coordinator_directories.hpp"
#include "frontend/browser/game_connect.hpp"
#include "frontend/screens/front_draw.hpp"
#include "../ui/geometry_trace.hpp"
#include "support/hud_raster/hud_raster.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "support/coordinator/fixtures.hpp"
#include "support/coordinator/test_coordinator.hpp"
#include "support/join_pin.hpp"
#include "transport/address_text.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/session_record.hpp"
#include "ui/native_text.hpp"
#include "client/presentation/renderer_port.hpp"
#include "support/client/null_renderer.hpp"
#include "app_runner.hpp"
#include "net/replay_support.hpp"
#include "net/replay_writer.hpp"
#include "protocol/join_messages.hpp"
#include "protocol/team_messages.hpp"
#include "frontend/replay_file_work.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;
using window::KeyCode;

// Only loopback traffic leaves: a scan reaches the test server and nothing else.
class LoopbackLan final : public transport::LanPlatform {
public:
    core::Result<std::vector<transport::InterfaceAddress>> interfaces() override {
        return std::vector<transport::InterfaceAddress>{};
    }
    core::Result<transport::UdpSocket> bind(const transport::SocketAddress&) override {
        transport::SocketAddress any;
        any.ip = transport::IpAddress::v4(127, 0, 0, 1);
        return transport::UdpSocket::bind(any);
    }
    core::Result<std::size_t> send(transport::UdpSocket& socket, std::span<const std::uint8_t> bytes,
                                   const transport::SocketAddress& to) override {
        if (to.ip == transport::IpAddress::v4(127, 0, 0, 1)) return socket.send_to(bytes, to);
        return bytes.size();
    }
};

// Frames take one tick of the manual clock; the server steps with every
// frame; the interface of the latest frame is kept with its glyphs.
struct PictureRenderer final : tovek::test::NullRenderer {
    os::ManualClock* clock = nullptr;
    tovek::test::LoopbackServer* server = nullptr;
    testing::HudAtlas atlas;
    std::vector<draw2d::HudVertex> vertices;
    core::Result<RenderedFrame> render_frame(const FrameInputs&, draw2d::InterfaceGeometry& interface) override {
        atlas.upload(interface);
        vertices = interface.vertices;
        clock->advance(16'666'667ns);
        server->step(clock->now_monotonic());
        return RenderedFrame{true, {}, {}};
    }
};

// Runs the application and, after each idle step, the first step of the
// script whose turn it is; a step returns whether it is done.
class Driver final : public ScriptedApp {
public:
    Driver(App& app, std::vector<Step> steps) : ScriptedApp(app, std::move(steps), 6000) {}
    void key(KeyCode code, std::uint32_t modifiers = 0) {
        if (modifiers != 0) app_.window_event(*loop_, 1, window::ModifiersChanged{modifiers});
        window::KeyboardInput k;
        k.physical.code = code;
        if (code == KeyCode::KeyA) k.logical = "a";
        app_.window_event(*loop_, 1, k);
        k.state = window::ElementState::Released;
        app_.window_event(*loop_, 1, k);
        if (modifiers != 0) app_.window_event(*loop_, 1, window::ModifiersChanged{0});
    }
};

class FrontEndWindow : public ::testing::Test {
protected:
    void SetUp() override {
        profile_ = std::filesystem::temp_directory_path() / ("tovek-front-window-" + std::to_string(::getpid()));
        std::filesystem::remove_all(profile_);
        std::filesystem::create_directories(profile_);
    }
    void TearDown() override { std::filesystem::remove_all(profile_); }

    std::filesystem::path picture(const std::string& name) {
        const testing::HudImage image = testing::render_hud(renderer_->vertices, renderer_->atlas, 1280, 720, {0, 0, 0});
        const auto path = testing::write_png(image, "front_end_window_" + name);
        std::cout << "picture: " << path.string() << "\n";
        return path;
    }

    // The application over the fake loop: its browser keeps the test's
    // profile and finds the server by the loopback LAN, its renderer draws
    // pictures and answers the server's address.
    std::unique_ptr<App> make_app(const Settings& settings, tovek::test::LoopbackServer& server,
                                  CommandLine options = {}) {
        frontend::BrowserServices browser_services;
        browser_services.clock = &clock_;
        browser_services.lan = &lan_;
        browser_services.directories = directories_;
        if (lookup_) browser_services.lookup = lookup_;
        AppServices services;
        services.clock = &clock_;
        services.errors = &errors_;
        services.renderer_factory =
            [this, &server](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
            auto r = std::make_unique<PictureRenderer>();
            r->clock = &clock_;
            r->server = &server;
            renderer_ = r.get();
            return std::unique_ptr<Renderer>(std::move(r));
        };
        net::SessionEnvironment env;
        env.clock = &clock_;
        env.lines = &session_lines_;
        return std::make_unique<App>(
            AppParts{*ClientSession::offline(env), std::make_shared<NativeText>(), settings, std::move(options),
                     frontend::ServerBrowser::load(profile_, {}, browser_services), {}},
            services);
    }

    struct Lines final : net::LineSink {
        void write_line(std::string_view) override {}
    } session_lines_;
    std::filesystem::path profile_;
    os::ManualClock clock_{os::MonotonicTime{std::chrono::seconds(100)}, os::WallTime{std::chrono::seconds(1'700'000'000)}};
    window::FakeEventLoop loop_{&clock_};
    CapturedLines errors_;
    LoopbackLan lan_;
    frontend::DirectorySource directories_;  // none: no public lists
    frontend::AddressLookup lookup_;           // none: the system's resolver
    PictureRenderer* renderer_ = nullptr;
};

// The frame that looks up the player's identity on the first run already
// shows the introduction over Home, not the frame after it.
TEST_F(FrontEndWindow, TheFirstRunIntroductionShowsInTheFrameThatDecidesIt) {
    tovek::test::LoopbackServer server;
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    app->resumed(loop_);
    const auto drawn = app->update_frame();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(app->interface().help_open);
    EXPECT_NE(ui::testing::find_text(ui::testing::texts(app->frame_state().interface), "GOT IT"), nullptr);
}

TEST_F(FrontEndWindow, KeysTakeTheBrowserFromHomeThroughALanScanToAJoinedSession) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = fixture.served;
    const std::string key_hex = server.identity()->identity_key().to_hex();
    server.advertisement = "{\"version\":1,\"name\":\"Loop\",\"map\":\"harbour\",\"players\":3,\"capacity\":16,\"key\":\"" +
                           key_hex + "\"}";
    const std::string address = transport::format_socket_address(server.address());

    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    settings.name = "Ada";
    auto app = make_app(settings, server);
    App& a = *app;
    a.replay_menus().toggle_record_next_join();  // the player asks to record the next join
    ASSERT_TRUE(a.replay_menus().record_next_join());
    frontend::FrontEnd& front = a.front_end();
    Driver* driver = nullptr;
    std::uint64_t frames_at_join = 0;
    std::vector<std::string> seen;
    std::vector<Driver::Step> steps = {
        // Home: Tab shows the selection, ArrowDown moves it to "Direct join".
        [&] {
            if (a.frames() < 2) return false;
            // The first run shows the introduction over Home: Escape closes it.
            EXPECT_TRUE(a.interface().help_open);
            driver->key(KeyCode::Escape);
            EXPECT_FALSE(a.interface().help_open);
            driver->key(KeyCode::Tab);
            driver->key(KeyCode::ArrowDown);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Direct);
            EXPECT_EQ(front.focus.kind, frontend::FocusKind::Address);
            // The field holds the default address: select it all, type over it.
            driver->key(KeyCode::KeyA, ui::kModifierControl);
            driver->type(address);
            EXPECT_EQ(front.address_text, address);
            return true;
        },
        [&] {
            picture("direct");
            // ArrowUp leaves the field for BACK; Enter goes Home; the first
            // entry opens the server list.
            driver->key(KeyCode::ArrowUp);
            EXPECT_EQ(front.focus.kind, frontend::FocusKind::Back);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Home);
            driver->key(KeyCode::ArrowUp);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Servers);
            return true;
        },
        [&] {
            picture("servers_empty");
            // Search, FREE SLOTS, FAVORITES, then SCAN LAN (JOIN, FAVORITE
            // and FORGET wait for a row).
            driver->key(KeyCode::Tab);
            driver->key(KeyCode::Tab);
            driver->key(KeyCode::Tab);
            EXPECT_EQ(front.focus.kind, frontend::FocusKind::Button);
            EXPECT_EQ(front.focus.index, 3);
            driver->key(KeyCode::Enter);
            return true;
        },
        // The scan finds the server; its row is probed to its status.
        [&] {
            if (a.browser().rows().empty()) return false;
            const auto outcome = a.browser().row_outcome(a.browser().rows().front());
            return outcome && std::holds_alternative<settings::ProbeReply>(*outcome);
        },
        [&] {
            const std::string status = frontend::row_status_text(*a.browser().row_outcome(a.browser().rows().front()));
            EXPECT_EQ(status.rfind("harbour \u00b7 3/16 \u00b7 ", 0), 0u) << status;
            EXPECT_EQ(a.browser().rows().front(), address);
            return true;
        },
        [&] {
            picture("servers_lan");
            // Up to the list, select the row, join it.
            driver->key(KeyCode::ArrowUp);
            EXPECT_EQ(front.focus.kind, frontend::FocusKind::List);
            driver->key(KeyCode::ArrowDown);
            EXPECT_EQ(a.browser().selection, 0u);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
            frames_at_join = a.frames();
            return true;
        },
        [&] {
            if (a.frames() < frames_at_join + 2) return false;
            picture("joining");
            return true;
        },
        [&] {
            const std::string phase(net::session_phase_name(a.session().state()));
            if (seen.empty() || seen.back() != phase) seen.push_back(phase);
            return a.browser().identity_remembered();
        },
        [&] {
            // The server proved its key: the book pins it while the session
            // loads, and the front end stays up until the view is ready.
            picture("server_authenticated");
            EXPECT_TRUE(a.awaiting_session_view());
            EXPECT_NE(ui::testing::find_text(ui::testing::texts(a.frame_state().interface), "JOINING SERVER"),
                      nullptr);
            EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
            const auto entry = a.browser().book_entry(address);
            EXPECT_TRUE(entry && entry->key == key_hex);
            // The joined session carries the player's name to the server,
            // and the recording armed for it runs.
            EXPECT_EQ(a.session().record().social.player_name, "Ada");
            EXPECT_TRUE(a.session().record().recorder);
            EXPECT_EQ(a.replay_menus().message(), "Recording.");
            return true;
        },
    };
    Driver d(a, std::move(steps));
    driver = &d;
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    EXPECT_EQ(d.done_steps(), 9u) << "session " << net::session_phase_name(a.session().state()) << ", "
                                  << a.session().end_reason().value_or("") << ", "
                                  << front.front_status.value_or("") << ", awaiting " << a.awaiting_session_view()
                                  << ", phases " << ::testing::PrintToString(seen) << " frames " << a.frames();
    bool remembered = false;
    for (const auto& line : errors_.lines) remembered = remembered || line == "server authenticated ed25519:" + key_hex + " remembered=true";
    EXPECT_TRUE(remembered);
}

// A Direct join to a name that does not resolve tells the player why, on
// the joining screen that remains.
TEST_F(FrontEndWindow, ADirectJoinToANameThatDoesNotResolveSaysWhy) {
    tovek::test::LoopbackServer server;
    lookup_ = [](std::string_view host, std::uint16_t) -> core::Result<std::vector<transport::SocketAddress>> {
        return core::fail(core::other_error("no such host: " + std::string(host)));
    };
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    App& a = *app;
    frontend::FrontEnd& front = a.front_end();
    Driver* driver = nullptr;
    std::vector<std::string> drawn;
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            driver->key(KeyCode::Escape);  // the first run's introduction
            driver->key(KeyCode::Tab);
            driver->key(KeyCode::ArrowDown);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Direct);
            driver->key(KeyCode::KeyA, ui::kModifierControl);
            driver->type("abc");
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
            return true;
        },
        [&] {
            // The lookup answers on its own thread: the manual clock must
            // not run past its deadline before it could.
            if (a.browser().join_lookup_pending()) std::this_thread::sleep_for(2ms);
            return !a.awaiting_session_view() && a.frames() > 4;
        },
        [&] {
            picture("unresolved_name");
            for (const auto& item : ui::testing::texts(a.frame_state().interface)) drawn.push_back(item.text);
            return true;
        },
    };
    Driver d(a, std::move(steps));
    driver = &d;
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    ASSERT_EQ(d.done_steps(), 3u);
    EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
    const auto shown = [&](const std::string& text) { return std::find(drawn.begin(), drawn.end(), text) != drawn.end(); };
    EXPECT_TRUE(shown("CONNECTION FAILED")) << ::testing::PrintToString(drawn);
    EXPECT_TRUE(shown("hostname has no usable IP address")) << ::testing::PrintToString(drawn);
    EXPECT_FALSE(shown("The connection ended before the game was ready.")) << ::testing::PrintToString(drawn);
    EXPECT_TRUE(shown("TRY AGAIN")) << ::testing::PrintToString(drawn);
}

// A client-mod policy that fails its check fails the join it would join
// with: one "join failed" line (printed without --diagnostics), its reason
// for the player, and the offline session stays.
TEST_F(FrontEndWindow, AClientModPolicyThatFailsItsCheckFailsTheJoin) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = fixture.served;
    const std::string address = transport::format_socket_address(server.address());
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    settings.client_mods.selected = {"sha256:" + std::string(64, 'a')};  // switched on without a grant
    auto app = make_app(settings, server);
    App& a = *app;
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            EXPECT_TRUE(a.browser().begin_join(address, std::nullopt).ok());
            return true;
        },
        [&] { return a.status_message().has_value(); },
    };
    Driver d(a, std::move(steps));
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    ASSERT_EQ(d.done_steps(), 2u);
    EXPECT_NE(a.status_message()->find("selected client mod has no independent grant"), std::string::npos)
        << *a.status_message();
    EXPECT_EQ(std::count(errors_.lines.begin(), errors_.lines.end(), "join failed: " + *a.status_message()), 1);
    // The server's session never replaced the offline one (the loop's end
    // has since disconnected that one).
    EXPECT_FALSE(a.session().record().session.has_value());
    EXPECT_FALSE(a.browser().identity_remembered());
}

// A server key given on the command line goes with a later join only to the
// address it came with, whichever way the player types that address; each
// join request brings the game screen back.
TEST_F(FrontEndWindow, ACommandLineServerKeyFollowsItsAddressHoweverTyped) {
    tovek::test::LoopbackServer server;
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    CommandLine options;
    options.connect = "192.0.2.7:27777";
    const auto key = transport::IdentityKey::from_hex(
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    ASSERT_TRUE(key);
    options.server_key = key;
    const transport::IdentityKey stranger = tovek::test::seeded_identity(0x33)->identity_key();
    auto app = make_app(settings, server, options);
    App& a = *app;
    struct Case {
        std::string typed;
        std::string target;
        bool keyed;
    };
    const std::vector<Case> cases = {
        {"192.0.2.7", "192.0.2.7:27777", true},
        {"  192.0.2.7:+27777 ", "192.0.2.7:27777", true},
        {"192.0.2.8:27777", "192.0.2.8:27777", false},
        {"192.0.2.7:27778", "192.0.2.7:27778", false},
    };
    std::vector<Driver::Step> steps = {[&] { return a.frames() >= 2; }};
    for (const Case& c : cases) {
        steps.push_back([&] {
            a.interface().screen = ui::Screen::Settings;
            a.front_end().address_text = c.typed;
            a.front_end().join_requested = true;  // as the Join action leaves it
            return true;
        });
        steps.push_back([&] {
            if (a.browser().join_target().empty() && !a.status_message()) return false;
            EXPECT_EQ(a.status_message(), std::nullopt) << c.typed;
            EXPECT_EQ(a.browser().join_target(), c.target) << c.typed;
            EXPECT_TRUE(tovek::test::join_pinned_to(a.browser(), c.keyed ? key : std::nullopt, stranger))
                << c.typed;
            // The probe remembered a key for the target: forgetting it again
            // leaves the next join with the command line's key alone.
            EXPECT_TRUE(a.browser().forget(c.target).ok()) << c.typed;
            EXPECT_EQ(a.interface().screen, ui::Screen::Game) << c.typed;
            return true;
        });
    }
    Driver d(a, std::move(steps));
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    EXPECT_EQ(d.done_steps(), 1 + 2 * cases.size());
}


// The direct-join field holds the address as the join knows it: typed
// loosely, it reads canonically once the join starts, and whatever the field
// was changed to meanwhile, the end of the session puts that address back.
TEST_F(FrontEndWindow, TheDirectFieldShowsTheJoinsCanonicalAddressAndGetsItBackWhenTheSessionEnds) {
    tovek::test::LoopbackServer server;
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    App& a = *app;
    frontend::FrontEnd& front = a.front_end();
    Driver* driver = nullptr;
    const std::string canonical = "192.0.2.7:27777";
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            driver->key(KeyCode::Escape);  // the first run's introduction
            driver->key(KeyCode::Tab);
            driver->key(KeyCode::ArrowDown);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Direct);
            EXPECT_EQ(front.focus.kind, frontend::FocusKind::Address);
            driver->key(KeyCode::KeyA, ui::kModifierControl);
            driver->type("  192.0.2.7:+27777 ");
            driver->key(KeyCode::Enter);
            EXPECT_TRUE(front.join_requested);
            return true;
        },
        [&] {
            if (a.browser().join_target().empty() && !a.status_message()) return false;
            EXPECT_EQ(a.status_message(), std::nullopt);
            EXPECT_EQ(a.browser().join_target(), canonical);
            EXPECT_EQ(front.address_text, canonical);
            // Changed meanwhile (as a row selection would), then the session ends.
            front.address_text = "192.0.2.99";
            a.session().disconnect_with_message("gone");
            return true;
        },
        [&] {
            EXPECT_EQ(a.session().state(), SessionState::Disconnected);
            EXPECT_EQ(front.address_text, canonical);
            // Back on the Direct screen the field edits that address.
            front.show_screen(ui::FrontScreen::Direct);
            front.set_front_focus(frontend::FocusKind::Address);
            EXPECT_EQ(a.interface().edit.text, canonical);
            EXPECT_EQ(a.interface().edit.caret, canonical.size());
            return true;
        },
    };
    Driver d(a, std::move(steps));
    driver = &d;
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    EXPECT_EQ(d.done_steps(), 3u);
}

// A replay save that finishes while a join is under way, the server then
// refusing the join: the Joining screen tells why the join ended, not that
// the replay was saved.
TEST_F(FrontEndWindow, AJoinsFailureLineKeepsItsReasonWhenASaveFinishesMeanwhile) {
    tovek::test::LoopbackServer server;  // silent to the join until told
    const std::string address = transport::format_socket_address(server.address());
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    App& a = *app;
    frontend::FrontEnd& front = a.front_end();
    const auto path = std::filesystem::temp_directory_path() /
                      ("tovek-join-save-" + std::to_string(::getpid()) + ".treplay");
    std::filesystem::remove(path);
    auto recording = net::test::sample_session().build(world::loading_ledger());
    Driver* driver = nullptr;
    std::vector<std::string> drawn;
    std::optional<std::string> reason;
    std::uint64_t frames_at_end = 0;
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            driver->key(KeyCode::Escape);  // the first run's introduction
            a.front_end().show_screen(ui::FrontScreen::Direct);
            front.set_front_focus(frontend::FocusKind::Address);
            driver->key(KeyCode::KeyA, ui::kModifierControl);
            driver->type(address);
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
            return true;
        },
        [&] {
            // The join has reached the server, which does not answer yet:
            // a save begins now and finishes on the writer's thread.
            if (a.session().state() != SessionState::Connecting || server.count<protocol::JoinRequest>() == 0) {
                return false;
            }
            a.replay_file_work().begin_save(1, path.string(),
                                            net::prepare_replay_write(recording, world::loading_ledger()).value());
            return true;
        },
        [&] {
            // The manual clock waits for the writer.
            if (a.status_message() != std::optional<std::string>("Replay saved.")) {
                std::this_thread::sleep_for(1ms);
                return false;
            }
            EXPECT_TRUE(a.awaiting_session_view());
            EXPECT_EQ(a.session().state(), SessionState::Connecting);
            std::uint64_t token = 0;
            for (const auto& m : server.received()) {
                if (const auto* join = std::get_if<protocol::JoinRequest>(&m)) token = join->join_token;
            }
            server.send(protocol::JoinRefused{token, 1});
            frames_at_end = a.frames();
            return true;
        },
        [&] {
            // A frame drawn after the refusal ended the session.
            if (a.awaiting_session_view() || a.frames() < frames_at_end + 2) return false;
            reason = a.session().end_reason();
            picture("join_failed_after_save");
            for (const auto& item : ui::testing::texts(a.frame_state().interface)) drawn.push_back(item.text);
            return true;
        },
    };
    Driver d(a, std::move(steps));
    driver = &d;
    loop_.set_iteration_limit(200'000);
    ASSERT_TRUE(loop_.run_app(d));
    std::filesystem::remove(path);
    ASSERT_EQ(d.done_steps(), 4u) << net::session_phase_name(a.session().state());
    ASSERT_TRUE(reason.has_value());
    const auto shown = [&](const std::string& text) { return std::find(drawn.begin(), drawn.end(), text) != drawn.end(); };
    EXPECT_TRUE(shown("CONNECTION FAILED")) << ::testing::PrintToString(drawn);
    EXPECT_TRUE(shown(*reason)) << *reason << " in " << ::testing::PrintToString(drawn);
    EXPECT_FALSE(shown("Replay saved.")) << ::testing::PrintToString(drawn);
}

// A join fails, and a replay opened from the Joining screen that shows why
// (as a dropped file or the command line opens one) fails while it opens:
// the screen then tells why the replay failed, not why the join did.
TEST_F(FrontEndWindow, AFailedReplaySaysWhyItFailedNotWhyAnEarlierJoinDid) {
    tovek::test::LoopbackServer server;
    lookup_ = [](std::string_view host, std::uint16_t) -> core::Result<std::vector<transport::SocketAddress>> {
        return core::fail(core::other_error("no such host: " + std::string(host)));
    };
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    App& a = *app;
    frontend::FrontEnd& front = a.front_end();
    // A recording whose bootstrap never reaches a playable scene.
    net::test::RecordingBuilder never;
    never.event(net::replay_op::PlayerName{"Player"}, 0).event(net::replay_op::Pump{}, 10);
    auto recording = never.build(world::loading_ledger());
    std::const_pointer_cast<net::ReplayRecording>(recording)->complete = true;
    Driver* driver = nullptr;
    std::vector<std::string> joined, replayed;
    std::optional<std::uint64_t> failed_at;
    const auto drawn = [&](std::vector<std::string>& into) {
        for (const auto& item : ui::testing::texts(a.frame_state().interface)) into.push_back(item.text);
    };
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            driver->key(KeyCode::Escape);  // the first run's introduction
            a.front_end().show_screen(ui::FrontScreen::Direct);
            front.set_front_focus(frontend::FocusKind::Address);
            driver->key(KeyCode::KeyA, ui::kModifierControl);
            driver->type("abc");
            driver->key(KeyCode::Enter);
            EXPECT_EQ(front.screen, ui::FrontScreen::Joining);
            return true;
        },
        [&] {
            // The lookup answers on its own thread.
            if (a.browser().join_lookup_pending()) std::this_thread::sleep_for(2ms);
            if (a.awaiting_session_view()) return false;
            if (!failed_at) failed_at = a.frames();
            if (a.frames() == *failed_at) return false;  // a frame drawn since
            drawn(joined);
            failed_at.reset();
            a.play_recording(recording);
            EXPECT_TRUE(a.session().record().replay_playing);
            return true;
        },
        [&] {
            if (a.session().state() != net::SessionPhase::Disconnected || a.awaiting_session_view()) return false;
            if (!failed_at) failed_at = a.frames();
            return a.frames() > *failed_at;
        },
        [&] {
            picture("replay_failed_after_join");
            drawn(replayed);
            return true;
        },
    };
    Driver d(a, std::move(steps));
    driver = &d;
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    ASSERT_EQ(d.done_steps(), 4u);
    const auto has = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(has(joined, "CONNECTION FAILED")) << ::testing::PrintToString(joined);
    EXPECT_TRUE(has(joined, "hostname has no usable IP address")) << ::testing::PrintToString(joined);
    EXPECT_TRUE(has(replayed, "REPLAY FAILED")) << ::testing::PrintToString(replayed);
    EXPECT_TRUE(has(replayed, "recording ended before a playable scene")) << ::testing::PrintToString(replayed);
    EXPECT_FALSE(has(replayed, "hostname has no usable IP address")) << ::testing::PrintToString(replayed);
}

// A server listed by a coordinator whose listed address does not answer:
// the player types that address on the Direct screen, before ever opening
// the server list, with the server's key from the command line. The join
// switches the public lists on, and once the coordinator's directory
// arrives the join goes on through the coordinator and the session loads.
TEST_F(FrontEndWindow, APinnedJoinFromTheDirectScreenGoesThroughTheCoordinatorOnceItsDirectoryArrives) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = fixture.served;
    const transport::IdentityKey key = server.identity()->identity_key();
    // The listing carries the server's instance, which only its status tells.
    std::optional<coordinator::InstanceKey> instance;
    {
        auto direct = frontend::probe_server_status({server.address()}, tovek::test::seeded_identity(0x22), key,
                                                    std::nullopt, {}, false, clock_);
        ASSERT_TRUE(direct.ok());
        for (int i = 0; i < 20'000 && !instance; ++i) {
            server.step(clock_.now_monotonic());
            if (auto polled = frontend::connect_game_server(*direct)) {
                ASSERT_TRUE(polled->ok()) << polled->error().text();
                instance = (*polled)->status.process_key;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(instance.has_value());
    }
    tovek::test::TestCoordinator coordinator;
    coordinator::Listing listing = tovek::test::valid_listing(1, "127.0.0.1:1");
    {
        // Listed where nothing answers.
        auto closed = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
        listing.address = closed.local_address().value();
    }
    listing.key = key.to_hex();
    listing.instance = *instance;
    coordinator.listings = {{listing.key, listing}};
    coordinator.servers[key.bytes()] = server.address();  // where the coordinator's paths lead
    const std::string listed = transport::format_socket_address(listing.address);

    directories_ = frontend::coordinator_directory_source(clock_);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    settings.coordinators = {coordinator.endpoint()};
    CommandLine options;
    options.connect = listed;
    options.server_key = key;
    auto app = make_app(settings, server, options);
    App& a = *app;
    bool lists_while_joining = false;
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            EXPECT_FALSE(a.browser().public_lists().enabled);
            a.front_end().show_screen(ui::FrontScreen::Direct);
            a.front_end().address_text = listed;
            a.front_end().join_requested = true;  // as the Join action leaves it
            return true;
        },
        [&] {
            coordinator.step(clock_.now_monotonic());
            if (a.front_end().screen == ui::FrontScreen::Joining && a.browser().public_lists().enabled) {
                lists_while_joining = true;
            }
            const SessionState s = a.session().state();
            return s == SessionState::Loading || s == SessionState::Playing;
        },
    };
    Driver d(a, std::move(steps));
    loop_.set_iteration_limit(40'000);
    ASSERT_TRUE(loop_.run_app(d));
    ASSERT_EQ(d.done_steps(), 2u) << "session " << net::session_phase_name(a.session().state()) << ", "
                                  << a.session().end_reason().value_or("") << ", status "
                                  << a.status_message().value_or("");
    EXPECT_TRUE(lists_while_joining);
    // The join stayed pinned to the command line's key, which the book now
    // holds for the typed address.
    EXPECT_TRUE(tovek::test::join_pinned_to(a.browser(), key, tovek::test::seeded_identity(0x33)->identity_key()));
    EXPECT_EQ(frontend::read_server_book(profile_).value().servers.at(listed).key, key.to_hex());
    // The coordinator was asked for a path to the server.
    EXPECT_GE(coordinator.count_of(9), 1u);
}

// A directory subscription that never completes; the test counts the ones
// started and the ones dropped.
struct SubscriptionCounts {
    int started = 0;
    int dropped = 0;
};
class CountedSubscription final : public frontend::DirectorySubscription {
public:
    explicit CountedSubscription(SubscriptionCounts& counts) : counts_(counts) { ++counts_.started; }
    ~CountedSubscription() override { ++counts_.dropped; }
    core::Result<bool> poll(frontend::Directory&) override { return false; }
    bool ready() const override { return false; }
    os::MonotonicTime progress_at() const override { return {}; }

private:
    SubscriptionCounts& counts_;
};

// The public lists run while the player looks at the server list, while a
// join is under way and while the coordinator settings are open; a menu
// over the list or a match switches them off (the running subscription is
// dropped), and every status probe stops whenever the list is not live.
TEST_F(FrontEndWindow, PublicListsAndProbesFollowWhatThePlayerSees) {
    tovek::test::LoopbackServer server;
    SubscriptionCounts counts;
    directories_ = [&](const settings::Endpoint&, std::uint64_t)
        -> core::Result<std::unique_ptr<frontend::DirectorySubscription>> {
        return std::unique_ptr<frontend::DirectorySubscription>(std::make_unique<CountedSubscription>(counts));
    };
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    settings.coordinators = {{"192.0.2.50:27778", std::string(64, 'a')}};
    // A saved server gives the list a row to probe.
    settings::Book book;
    book.servers[transport::format_socket_address(server.address())] = settings::Entry{std::nullopt, false, 0, "Saved"};
    ASSERT_TRUE(frontend::write_book(book, profile_ / "servers.json").ok());
    auto app = make_app(settings, server);
    App& a = *app;
    a.resumed(loop_);
    const auto step = [&] {
        a.about_to_wait(loop_);
        a.about_to_wait(loop_);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool enabled;
        bool probing;
    };
    const std::vector<Case> cases = {
        {"home", [] {}, false, false},
        {"servers", [&] { a.front_end().show_screen(ui::FrontScreen::Servers); }, true, true},
        {"a menu over the servers", [&] { a.interface().screen = ui::Screen::Settings; }, false, false},
        {"back to the servers", [&] { a.interface().screen = ui::Screen::Game; }, true, true},
        {"the coordinators screen", [&] { a.interface().screen = ui::Screen::Coordinators; }, true, false},
        {"a coordinator's key", [&] { a.interface().screen = ui::Screen::CoordinatorKey; }, true, false},
        {"the servers again", [&] { a.interface().screen = ui::Screen::Game; }, true, true},
        {"joining", [&] { a.front_end().enter_joining_screen(); }, true, false},
        {"the match", [&] { a.session().record().state = net::SessionPhase::Playing; }, false, false},
        {"the servers during the match", [&] { a.front_end().screen = ui::FrontScreen::Servers; }, false, false},
    };
    bool was_enabled = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubscriptionCounts before = counts;
        c.arrange();
        step();
        EXPECT_EQ(a.browser().public_lists().enabled, c.enabled);
        EXPECT_EQ(!a.browser().status().wanted.empty(), c.probing);
        if (!c.probing) {
            EXPECT_TRUE(a.browser().status().probes.empty());
            EXPECT_TRUE(a.browser().status().queue.empty());
        }
        if (c.enabled) {
            EXPECT_EQ(counts.started - counts.dropped, 1);  // one coordinator, subscribed
        } else {
            EXPECT_EQ(counts.started, counts.dropped);
        }
        if (was_enabled != c.enabled) {
            EXPECT_EQ(counts.dropped - before.dropped, was_enabled ? 1 : 0);
        } else {
            EXPECT_EQ(counts.started, before.started);  // nothing restarts while the value holds
        }
        was_enabled = c.enabled;
    }
}

// A directory subscription that has delivered its first list.
class AnsweredSubscription final : public frontend::DirectorySubscription {
public:
    core::Result<bool> poll(frontend::Directory&) override { return false; }
    bool ready() const override { return true; }
    os::MonotonicTime progress_at() const override { return {}; }
};

// The server directories screen shows each coordinator's check as the
// public lists run it: one that answered, one that cannot be reached, one
// still waiting for its first list.
TEST_F(FrontEndWindow, TheServerDirectoriesScreenShowsEachCoordinatorsCheck) {
    tovek::test::LoopbackServer server;
    SubscriptionCounts counts;
    directories_ = [&](const settings::Endpoint& endpoint, std::uint64_t)
        -> core::Result<std::unique_ptr<frontend::DirectorySubscription>> {
        if (endpoint.address == "192.0.2.51:27778")
            return std::unique_ptr<frontend::DirectorySubscription>(std::make_unique<AnsweredSubscription>());
        if (endpoint.address == "192.0.2.52:27778")
            return core::fail(core::Error(core::ErrorKind::Other, "no answer"));
        return std::unique_ptr<frontend::DirectorySubscription>(std::make_unique<CountedSubscription>(counts));
    };
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    settings.coordinators = {{"192.0.2.51:27778", std::string(64, 'a')},
                             {"192.0.2.52:27778", std::string(64, 'b')},
                             {"192.0.2.53:27778", std::string(64, 'c')}};
    auto app = make_app(settings, server);
    App& a = *app;
    a.resumed(loop_);
    a.interface().screen = ui::Screen::Coordinators;
    // One subscription starts per step.
    for (int i = 0; i < 4; ++i) a.about_to_wait(loop_);
    ASSERT_TRUE(a.update_frame());
    const auto drawn = ui::testing::texts(a.frame_state().interface);
    std::vector<std::string> statuses;
    for (const char* status : {"Online", "No response", "Checking\u2026", "Not checked"})
        if (ui::testing::find_text(drawn, status) != nullptr) statuses.push_back(status);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Online", "No response", "Checking\u2026"}));
}

// A server that proves its key and then refuses the join is not pinned in
// the book.
TEST_F(FrontEndWindow, AServerThatRefusesTheJoinIsNotPinned) {
    tovek::test::LoopbackServer server;
    server.join_answer = {tovek::test::JoinAnswer::Kind::Refuse, 1, {}};
    const std::string address = transport::format_socket_address(server.address());
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    auto app = make_app(settings, server);
    App& a = *app;
    std::vector<std::string> phases;
    std::vector<Driver::Step> steps = {
        [&] {
            if (a.frames() < 2) return false;
            EXPECT_TRUE(a.browser().begin_join(address, std::nullopt).ok());
            return true;
        },
        [&] {
            const std::string phase(net::session_phase_name(a.session().state()));
            if (phases.empty() || phases.back() != phase) phases.push_back(phase);
            return std::find(phases.begin(), phases.end(), "Connecting") != phases.end() &&
                   a.session().state() == SessionState::Disconnected;
        },
    };
    Driver d(a, std::move(steps));
    loop_.set_iteration_limit(20'000);
    ASSERT_TRUE(loop_.run_app(d));
    ASSERT_EQ(d.done_steps(), 2u) << ::testing::PrintToString(phases);
    EXPECT_FALSE(a.browser().identity_remembered());
    EXPECT_EQ(a.browser().remembered_key(address), std::nullopt);
    const auto entry = a.browser().book_entry(address);
    EXPECT_TRUE(!entry || !entry->key) << *entry->key;
    for (const auto& line : errors_.lines) EXPECT_EQ(line.rfind("server authenticated", 0), std::string::npos) << line;
}

}  // namespace
}  // namespace tovek::client
