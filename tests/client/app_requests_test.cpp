// The application's requests reach the game server: the program joins the
// loopback server's match, and keys and buttons pressed in its window go
// through the interface's dispatch to the session's operations and arrive
// at the server as its messages (a chat line, a shot, a reload); the
// session's content providers get connections to the configured
// coordinators; frames slower than a tick still save the map.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <iostream>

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
#include "net/session/installable_content.hpp"
#include "ui/app_context.hpp"
#include "ui/input_actions.hpp"
#include "ui/input_dispatch.hpp"
#include "ui/map_view.hpp"
#include "ui/settings_policy.hpp"
#include "defs/body.hpp"
#include "protocol/team_messages.hpp"
#include "ui/map_view.hpp"
#include "ui/interface_state.hpp"
#include "ui/menu_entries.hpp"
#include "net/content/provider_server.hpp"
#include "net/loopback/joining.hpp"
#include "support/platform/fake_audio.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "support/client/drawn_services.hpp"
#include "support/client/forwarding_renderer.hpp"
#include "support/client/null_renderer.hpp"
#include "support/client/prepared_join.hpp"
#include "support/client/ready_content.hpp"
#include "support/coordinator/fixtures.hpp"
#include "transport/address_text.hpp"
#include "transport/transport_socket.hpp"
#include "client/presentation/content_install.hpp"
#include "ui/native_text.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/frame/scene_renderer.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "render/application_atlas.hpp"
#include "render/frame.hpp"
#include "render/instance_batches.hpp"
#include "../render/startup_fixture.hpp"
#include "app_runner.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;
using window::KeyCode;

// What a frame was handed, shown to a test with the models installation
// gave the renderer.
using FrameWatch = std::function<void(const FrameInputs&, const render::ApplicationAtlas&)>;

// Frames take one tick of the manual clock (or what a test sets); the
// server answers between frames.
struct ServerSteppingRenderer final : tovek::test::NullRenderer {
    os::ManualClock* clock = nullptr;
    tovek::test::LoopbackServer* server = nullptr;
    std::chrono::nanoseconds frame_time = 16'666'667ns;
    FrameWatch on_frame;
    // Shared by the copies the renderer factory makes.
    std::shared_ptr<render::ApplicationAtlas> atlas = std::make_shared<render::ApplicationAtlas>();
    void replace_application_atlas(std::vector<render::ModelExtent> description,
                                   std::vector<mesh::ChunkMesh> pixels) override {
        *atlas = render::ApplicationAtlas{std::move(description), std::move(pixels)};
    }
    core::Result<RenderedFrame> render_frame(const FrameInputs& inputs, draw2d::InterfaceGeometry&) override {
        if (on_frame) on_frame(inputs, *atlas);
        clock->advance(frame_time);
        server->step(clock->now_monotonic());
        return RenderedFrame{true, {}, {}};
    }
};

// How the frames of a stepping session go: how long each takes, the
// client-mod actions its content binds to keys, what its content's
// preparation hands over (nothing to draw by default) and what a test
// watches in each frame.
struct Stepping {
    std::chrono::nanoseconds frame_time = 16'666'667ns;
    std::vector<ui::SessionModAction> actions{};
    PreparedContent content{};
    FrameWatch on_frame{};
};

// The App's services on the session world's clock: frames step the loopback
// server, and content is ready at once (nothing to draw, the session
// confirmed).
AppServices stepping_services(tovek::test::SessionWorld& world, tovek::test::LoopbackServer& server,
                              CapturedLines& errors, Stepping stepping = {}) {
    ServerSteppingRenderer renderer;
    renderer.clock = &world.clock;
    renderer.server = &server;
    renderer.frame_time = stepping.frame_time;
    renderer.on_frame = std::move(stepping.on_frame);
    AppServices services = tovek::test::services_drawn_by(world.clock, errors, renderer);
    PreparedContent content = std::move(stepping.content);
    content.session_actions = std::move(stepping.actions);
    services.prepare_content = tovek::test::content_ready_at_once(std::move(content));
    return services;
}

// The server serves `fixture`'s match to the program's join.
void serve_match(tovek::test::LoopbackServer& server, const tovek::test::JoinFixture& fixture) {
    server.join_answer = {tovek::test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = fixture.served;
    server.match.emplace(fixture.match);
}

// The program's session joining `server` on the session world's clock.
core::Result<ClientSession> join_server(const tovek::test::LoopbackServer& server, tovek::test::SessionWorld& world) {
    net::JoinOptions join;
    join.destination = server.address();
    join.connect = true;
    join.identity = tovek::test::joining_identity();
    return ClientSession::join(std::move(join), world.env());
}

// The session as the program's own join makes it, over a connection it
// opened: the content's presentation is the application's to install.
core::Result<ClientSession> rejoin_server(const tovek::test::LoopbackServer& server, tovek::test::SessionWorld& world) {
    auto socket = transport::TransportSocket::connect(server.address(), tovek::test::joining_identity(), std::nullopt,
                                                      world.clock);
    if (!socket) return core::fail(socket.error());
    return ClientSession::rejoin(server.address(), std::nullopt, std::move(*socket), world.env());
}

// Runs the application and, after each idle step, the first step of the
// script whose turn it is; a step returns whether it is done.
class Script final : public ScriptedApp {
public:
    Script(App& app, std::vector<Step> steps) : ScriptedApp(app, std::move(steps), 4000) {}
    void about_to_wait(window::ActiveLoop& l) override {
        // A file being written at the exit is written on wall time, the
        // loop runs on the test's clock.
        if (app_.exiting()) std::this_thread::sleep_for(2ms);
        ScriptedApp::about_to_wait(l);
    }
};

struct Received {
    const tovek::test::LoopbackServer& server;
    std::vector<protocol::social::RequestKind> social() const {
        std::vector<protocol::social::RequestKind> out;
        for (const auto& m : server.received()) {
            const auto* s = std::get_if<protocol::Social>(&m);
            if (s == nullptr) continue;
            if (const auto* q = std::get_if<protocol::social::Request>(&s->body)) out.push_back(q->request);
        }
        return out;
    }
    template <class A>
    std::size_t actions() const {
        std::size_t n = 0;
        for (const auto& m : server.received()) {
            const auto* a = std::get_if<protocol::ActionRequest>(&m);
            n += a != nullptr && std::holds_alternative<A>(a->action) ? 1 : 0;
        }
        return n;
    }
};

std::vector<std::uint8_t> selected_tools(const tovek::test::LoopbackServer& server) {
    std::vector<std::uint8_t> out;
    for (const auto& m : server.received()) {
        const auto* a = std::get_if<protocol::ActionRequest>(&m);
        if (a == nullptr) continue;
        if (const auto* tool = std::get_if<protocol::action::SelectTool>(&a->action)) out.push_back(tool->slot);
    }
    return out;
}

template <class T>
bool contains(const std::vector<protocol::social::RequestKind>& requests, const T& wanted) {
    return std::any_of(requests.begin(), requests.end(), [&](const auto& r) {
        const auto* q = std::get_if<T>(&r);
        return q != nullptr && *q == wanted;
    });
}

TEST(AppRequests, AChatLineAndPressedToolActionsReachTheServer) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);
    const defs::WeaponDef* rifle = fixture.content.weapon(0);
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->primary, defs::WeaponAction::Fire);

    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    AppServices services = stepping_services(world, server, errors);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    const Received received{server};
    Script* script = nullptr;
    std::uint8_t magazine = 0;
    std::vector<Script::Step> steps = {
        // The match is joined through the session (the fixture declares no
        // selection screens): a team, then the rifle, brings the player to
        // life, and a living player views its own body.
        [&] { return app.session().state() == SessionState::Playing; },
        [&] { return app.session().send_social(protocol::social::SelectTeam{0}).first; },
        [&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; },
        [&] { return *app.session().choose_weapon(0); },
        [&] {
            return !r.expected_action && !r.pending_action && r.combat.health > 0 && r.view == 2 &&
                   !app.awaiting_session_view();
        },
        // The chat key, a typed line and Enter send the line on channel ALL.
        [&] {
            script->press(KeyCode::KeyT);
            EXPECT_EQ(app.interface().screen, ui::Screen::Chat);
            script->type("hello from the window");
            script->press(KeyCode::Enter);
            EXPECT_EQ(app.interface().screen, ui::Screen::Game);
            return true;
        },
        [&] { return contains(received.social(), protocol::social::Chat{0, "hello from the window"}); },
        [&] {
            magazine = r.combat.magazine.at(0);
            EXPECT_EQ(magazine, rifle->magazine);
            // The first click only takes the cursor; the next one fires.
            script->click();
            EXPECT_TRUE(app.cursor_captured());
            EXPECT_EQ(received.actions<protocol::action::Fire>(), 0u);
            script->click();
            return true;
        },
        [&] { return received.actions<protocol::action::Fire>() == 1 && !r.pending_action && r.combat.magazine.at(0) == magazine - 1; },
        [&] {
            script->press(KeyCode::KeyR);
            return true;
        },
        [&] { return received.actions<protocol::action::Reload>() == 1 && !r.pending_action && r.combat.magazine.at(0) == magazine; },
        // The tool keys pick from the weapon table (rifle, smg, shotgun,
        // block, spade as sidearm, grenade): the building key the block,
        // the last-tool key the rifle again, the sidearm key the spade, the
        // grenade key the grenade; each choice waits for the server.
        [&] {
            script->press(KeyCode::Digit2);
            return true;
        },
        [&] { return selected_tools(server) == std::vector<std::uint8_t>{3} && !r.pending_action && !r.expected_action; },
        [&] {
            script->press(KeyCode::KeyQ);
            return true;
        },
        [&] { return selected_tools(server) == std::vector<std::uint8_t>{3, 0} && !r.pending_action && !r.expected_action; },
        [&] {
            script->press(KeyCode::Digit5);
            return true;
        },
        [&] { return selected_tools(server) == std::vector<std::uint8_t>{3, 0, 4} && !r.pending_action && !r.expected_action; },
        [&] {
            script->press(KeyCode::Digit4);
            return true;
        },
        [&] { return selected_tools(server) == std::vector<std::uint8_t>{3, 0, 4, 5}; },
    };
    Script s(app, std::move(steps));
    script = &s;
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    EXPECT_EQ(s.done_steps(), 19u) << "session " << net::session_phase_name(app.session().state()) << ", "
                                  << app.session().end_reason().value_or("");
    if (s.done_steps() != 19u) {
        for (const auto& line : world.lines.lines) std::cerr << "session: " << line << "\n";
        for (const auto& line : errors.lines) std::cerr << "client: " << line << "\n";
    }
}

// The server's reply to the interface's team request ends that request
// (the Team screen unlocks), and a session notice line reaches standard
// error and the message feed inert, in the notice colour.
// The local match a player tries: after choosing the submachine gun, the
// building key holds the block and the sidearm key the spade, each request
// reaching the server and the held tool changing with its answer.
TEST(AppRequests, TheLocalMatchsToolKeysSelectTheBlockAndTheSpade) {
    namespace lm = tovek::test::local_match_content;
    const auto fixture = tovek::test::join_fixture({.local_match = true});
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);

    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    AppServices services = stepping_services(world, server, errors);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    Script* script = nullptr;
    const auto settled = [&](std::vector<std::uint8_t> sent, std::uint8_t held) {
        return selected_tools(server) == sent && !r.pending_action && !r.expected_action && r.combat.weapon == held;
    };
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        [&] { return app.session().send_social(protocol::social::SelectTeam{0}).first; },
        [&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; },
        [&] { return *app.session().choose_weapon(lm::kSmg); },
        [&] {
            return !r.expected_action && !r.pending_action && r.combat.health > 0 && r.view == 2 &&
                   !app.awaiting_session_view() && r.combat.weapon == lm::kSmg;
        },
        [&] {
            // The first click takes the cursor.
            script->click();
            EXPECT_TRUE(app.cursor_captured());
            script->press(KeyCode::Digit2);
            return true;
        },
        [&] { return settled({lm::kBlock}, lm::kBlock); },
        [&] {
            script->press(KeyCode::Digit1);
            return true;
        },
        [&] { return settled({lm::kBlock, lm::kSpade}, lm::kSpade); },
    };
    Script s(app, std::move(steps));
    script = &s;
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    EXPECT_EQ(s.done_steps(), 9u) << "sent " << ::testing::PrintToString(selected_tools(server)) << ", holding "
                                 << int(r.combat.weapon);
    if (s.done_steps() != 9u) {
        for (const auto& line : world.lines.lines) std::cerr << "session: " << line << "\n";
        for (const auto& line : errors.lines) std::cerr << "client: " << line << "\n";
    }
}

// The held tool as the frame draws it: how far it sits above the eye, or
// none when no tool is drawn.
std::optional<float> held_tool_height(const FrameInputs& in, const render::ApplicationAtlas& atlas) {
    if (in.models == nullptr) return std::nullopt;
    render::TintedBatches debris, scene, held;
    render::FrustumPlanes everything;
    everything.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    in.models->build_model_instances(render::ModelLists{debris, scene, held}, atlas, everything, in.view.eye);
    for (const auto& batch : held.batches) {
        // Translations are from the eye's cell.
        if (!batch.rows.empty()) return batch.rows.front().model.row_y[3] - in.view.eye.offset[1];
    }
    return std::nullopt;
}

// The tool key asks the server for another tool; until it answers, the
// tool in hand is lowered out of the way, the rifle still held.
TEST(AppRequests, TheHeldToolLowersWhileTheSwitchTheToolKeyAskedForAwaitsTheServer) {
    auto content = tovek::test::prepared_join_content();
    ASSERT_TRUE(content && content->presentation && content->presentation->player());
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);

    auto session = rejoin_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    std::vector<std::optional<float>> heights;
    Stepping stepping;
    stepping.content = std::move(*content);
    stepping.on_frame = [&](const FrameInputs& in, const render::ApplicationAtlas& atlas) {
        heights.push_back(held_tool_height(in, atlas));
    };
    AppServices services = stepping_services(world, server, errors, std::move(stepping));
    audio_layer::FakeAudio audio;
    services.audio_host = audio.host();
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    Script* script = nullptr;
    std::size_t mark = 0;
    std::optional<float> rest;
    bool switch_waits = false;
    std::uint8_t held = 255;
    const auto frames_since_mark = [&] { return heights.size() - mark; };
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        // The player takes the first team and then the rifle on the
        // selection screens, and comes to life in its own view.
        [&] {
            if (app.interface().screen != ui::Screen::Team) return false;
            script->press(KeyCode::Enter);
            return true;
        },
        [&] {
            if (app.interface().screen == ui::Screen::Weapon) script->press(KeyCode::Enter);
            if (r.expected_action || r.pending_action || r.combat.health == 0 || r.view != 2 ||
                app.awaiting_session_view() || app.interface().screen != ui::Screen::Game) {
                return false;
            }
            script->click();  // takes the cursor
            mark = heights.size();
            return true;
        },
        // A second in hand: the rifle is drawn up and at rest.
        [&] {
            if (frames_since_mark() < 60) return false;
            rest = heights.back();
            return true;
        },
        // The server hears the switch to the block but says nothing.
        [&] {
            server.silent = true;
            script->press(KeyCode::Digit2);
            mark = heights.size();
            return true;
        },
        [&] {
            if (frames_since_mark() < 6) return false;
            const auto* sent = r.pending_action ? std::get_if<protocol::ActionRequest>(&*r.pending_action) : nullptr;
            switch_waits = sent != nullptr && sent->action == protocol::Action(protocol::action::SelectTool{3});
            held = r.combat.weapon;
            return true;
        },
    };
    Script s(app, std::move(steps));
    script = &s;
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 6u);
    ASSERT_TRUE(rest.has_value()) << "no tool drawn in hand";
    EXPECT_TRUE(switch_waits);
    EXPECT_EQ(held, 0);
    ASSERT_TRUE(heights.back().has_value());
    // Lowered fully: 0.65 of the dip, which moves the tool 1.2 of its
    // field-of-view ratio down.
    EXPECT_LT(*heights.back(), *rest - 0.5f) << "rest " << *rest << ", pending " << *heights.back();
}

// The held tool as the frame draws it: the length its model's x axis is
// drawn with and how far to the right of the middle its origin appears (in
// the screen's half height), or none when no tool is drawn.
struct DrawnTool {
    float width = 0.0f;
    float across = 0.0f;
};
std::optional<DrawnTool> drawn_tool(const FrameInputs& in, const render::ApplicationAtlas& atlas) {
    if (in.models == nullptr) return std::nullopt;
    render::TintedBatches debris, scene, held;
    render::FrustumPlanes everything;
    everything.fill(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    in.models->build_model_instances(render::ModelLists{debris, scene, held}, atlas, everything, in.view.eye);
    for (const auto& batch : held.batches) {
        if (batch.rows.empty()) continue;
        const auto& m = batch.rows.front().model;
        const glm::vec3 x_axis{m.row_x[0], m.row_y[0], m.row_z[0]};
        // Translations are from the eye's cell.
        const glm::vec3 from_eye = glm::vec3{m.row_x[3], m.row_y[3], m.row_z[3]} -
                                   glm::vec3{in.view.eye.offset[0], in.view.eye.offset[1], in.view.eye.offset[2]};
        const glm::vec3 forward{std::sin(in.view.yaw) * std::cos(in.view.pitch), std::sin(in.view.pitch),
                                std::cos(in.view.yaw) * std::cos(in.view.pitch)};
        const glm::vec3 right = glm::normalize(glm::vec3{forward.z, 0.0f, -forward.x});
        const float h = std::tan(in.view.fov_degrees * 0.017453292f * 0.5f);
        return DrawnTool{glm::length(x_axis), glm::dot(from_eye, right) / (glm::dot(from_eye, forward) * h)};
    }
    return std::nullopt;
}

// A rifle whose view gives its own field of view is drawn as that field of
// view shows it, not as the camera's would: narrower and nearer the middle
// under a camera that sees less than it does.
TEST(AppRequests, TheHeldToolIsDrawnAtTheFieldOfViewItsViewGivesIt) {
    tovek::test::FixtureVariant variant;
    variant.rifle_view_fov = 90.0f;
    const auto fixture = tovek::test::join_fixture(variant);
    auto content = tovek::test::prepared_join_content(fixture);
    ASSERT_TRUE(content && content->presentation && content->presentation->player());
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);

    auto session = rejoin_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    std::vector<std::optional<DrawnTool>> drawn;
    std::vector<float> fovs;
    Stepping stepping;
    stepping.content = std::move(*content);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    stepping.on_frame = [&](const FrameInputs& in, const render::ApplicationAtlas& atlas) {
        drawn.push_back(drawn_tool(in, atlas));
        fovs.push_back(in.view.fov_degrees);
    };
    AppServices services = stepping_services(world, server, errors, std::move(stepping));
    audio_layer::FakeAudio audio;
    services.audio_host = audio.host();
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    Script* script = nullptr;
    std::size_t mark = 0;
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        [&] {
            if (app.interface().screen != ui::Screen::Team) return false;
            script->press(KeyCode::Enter);
            return true;
        },
        [&] {
            if (app.interface().screen == ui::Screen::Weapon) script->press(KeyCode::Enter);
            if (r.expected_action || r.pending_action || r.combat.health == 0 || r.view != 2 ||
                app.awaiting_session_view() || app.interface().screen != ui::Screen::Game) {
                return false;
            }
            script->click();
            mark = drawn.size();
            return true;
        },
        // A second with the rifle in hand, not aimed.
        [&] { return drawn.size() - mark >= 60; },
    };
    Script s(app, std::move(steps));
    script = &s;
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 4u);
    ASSERT_EQ(r.combat.weapon, 0);
    ASSERT_TRUE(drawn.back().has_value()) << "no tool drawn in hand";
    ASSERT_EQ(fovs.back(), 75.0f);
    // The camera's 75 degrees against the rifle's 90: the tool is drawn
    // tan(37.5) / tan(45) as wide (its view's scale is 1), and its origin
    // (0.28 to the right, 0.82 ahead) where a 90-degree view puts it.
    const double ratio = std::tan(37.5 * M_PI / 180.0) / std::tan(45.0 * M_PI / 180.0);
    EXPECT_NEAR(drawn.back()->width, ratio, 1e-4);
    EXPECT_NEAR(drawn.back()->across, 0.28 / (0.82 * std::tan(45.0 * M_PI / 180.0)), 1e-3);
}

TEST(AppRequests, TheServersReplyEndsTheInterfacesTeamRequestAndNoticesReachTheFeed) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);
    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    AppServices services = stepping_services(world, server, errors);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    const std::string notice = "Client mod m disabled: \x1b[2J";
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        [&] {
            // As the Team screen sends it: the request and its id kept.
            const auto [queued, id] = app.session().send_social(protocol::social::SelectTeam{0});
            if (!queued) return false;
            app.interface().selection.team_request_state = 1;
            app.interface().selection.team_request_id = id;
            r.mod_lines.push_back(notice);
            return true;
        },
        [&] { return app.interface().selection.team_request_state == 2 && r.combat.team == 0; },
    };
    Script s(app, std::move(steps));
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 3u) << net::session_phase_name(app.session().state());
    const std::string shown = "Client mod m disabled: \\u{1b}[2J";
    EXPECT_NE(std::find(errors.lines.begin(), errors.lines.end(), shown), errors.lines.end());
    const auto& entries = app.interface().messages.messages.entries();
    const auto line = std::find_if(entries.begin(), entries.end(), [&](const auto& m) { return m.text == shown; });
    ASSERT_NE(line, entries.end());
    EXPECT_EQ(line->colour, (ui::Rgba{1.0f, 0.76f, 0.27f, 1.0f}));
    EXPECT_TRUE(r.mod_lines.empty());
}

// A new social epoch starts the session's request numbers over at 1: the
// team request of the new epoch is answered under a number the last epoch
// already used, and its reply still ends the interface's team request.
TEST(AppRequests, ATeamReplyOfANewSocialEpochEndsTheInterfacesTeamRequest) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);
    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    AppServices services = stepping_services(world, server, errors);
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    std::vector<std::uint32_t> ids;
    const auto choose_team = [&] {
        // As the Team screen sends it: the request and its id kept.
        const auto [queued, id] = app.session().send_social(protocol::social::SelectTeam{0});
        if (!queued) return false;
        ids.push_back(id);
        app.interface().selection.team_request_state = 1;
        app.interface().selection.team_request_id = id;
        return true;
    };
    const auto answered = [&] { return app.interface().selection.team_request_state == 2; };
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        choose_team,
        answered,
        [&] {
            // The server's next description opens a new social epoch: the
            // session's social state starts over with the rename queued.
            r.epoch += 1;
            r.social = net::admitted_social(r.social.player_name);
            return true;
        },
        choose_team,
        answered,
    };
    Script s(app, std::move(steps));
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    EXPECT_EQ(s.done_steps(), 6u) << net::session_phase_name(app.session().state()) << " "
                                  << app.session().end_reason().value_or("");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], ids[1]);
}

// While a joined session names its content, the idle step dials each
// configured coordinator once and hands the established connection to the
// session's content providers, which fetch the session's artifacts over it
// (the session's "content verified" line counts them); a coordinator that
// proves another key gives them nothing, and the game server serves all.
// Installation closes what the providers hold, and nothing is dialled again.
TEST(AppRequests, TheSessionsContentProvidersGetAConnectionToEachConfiguredCoordinator) {
    for (const bool right_key : {true, false}) {
        SCOPED_TRACE(right_key ? "the coordinator's key" : "another key");
        const auto& fixture = tovek::test::join_fixture();
        tovek::test::SessionWorld world;
        tovek::test::LoopbackServer server;
        serve_match(server, fixture);
        // A coordinator that serves content once connected.
        tovek::test::ProviderServer coordinator(0x61);
        for (const auto& [hash, bytes] : fixture.required) coordinator.objects[hash] = bytes;
        auto session = join_server(server, world);
        ASSERT_TRUE(session) << session.error().text();

        window::FakeEventLoop loop(&world.clock);
        CapturedLines errors;
        AppServices services = stepping_services(world, server, errors);
        Settings settings = Settings::built_in();
        settings.fullscreen = false;
        settings.coordinators = {{transport::format_socket_address(coordinator.address()), coordinator.key_hex()}};
        if (!right_key) settings.coordinators[0].key = tovek::test::key_hex(0x5A);
        App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
        const net::SessionRecord& r = app.session().record();
        const auto providers = [&] { return r.content_providers ? r.content_providers->provider_count() : 0; };
        int after = 0;
        std::size_t providers_at_end = 0;
        int dials_at_end = 0;
        std::vector<Script::Step> steps = {
            [&] {
                coordinator.step(world.clock.now_monotonic());
                return app.session().state() == SessionState::Playing && r.content_identity;
            },
            // Many idle steps later nothing was dialled again.
            [&] {
                coordinator.step(world.clock.now_monotonic());
                if (++after < 120) return false;
                providers_at_end = providers();
                dials_at_end = coordinator.dials();
                return true;
            },
        };
        Script s(app, std::move(steps));
        loop.set_iteration_limit(20'000);
        ASSERT_TRUE(loop.run_app(s));
        ASSERT_EQ(s.done_steps(), 2u) << net::session_phase_name(app.session().state()) << ", providers "
                                      << providers();
        EXPECT_EQ(dials_at_end, 1);
        EXPECT_EQ(providers_at_end, 0u);
        std::vector<std::string> verified;
        for (const std::string& line : world.lines.lines) {
            if (line.starts_with("content verified: ")) verified.push_back(line);
        }
        ASSERT_EQ(verified.size(), 1u);
        if (right_key) {
            EXPECT_GT(coordinator.artifact_requests, 0);
            EXPECT_EQ(verified[0].find(" provider_objects=0 "), std::string::npos) << verified[0];
        } else {
            EXPECT_EQ(coordinator.artifact_requests, 0);
            EXPECT_TRUE(verified[0].ends_with(" provider_objects=0 provider_bytes=0")) << verified[0];
        }
    }
}

// A client-mod action aimed at a point, pressed while the full map is open
// with the pointer over the map, reaches the server as a team signal whose
// target is the world cell under the pointer and the place within it.
TEST(AppRequests, APointActionOnTheFullMapSendsTheCellUnderThePointer) {
    const auto& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);
    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();
    // The client draws this session itself, as every join from the browser
    // does: its content is prepared by the App, which binds the mod actions.
    session->record().native_presentation = true;

    window::FakeEventLoop loop(&world.clock);
    audio_layer::FakeAudio audio;
    CapturedLines errors;
    AppServices services =
        stepping_services(world, server, errors, {.actions = {ui::SessionModAction{"example.marks", "mark", "MARK", true}}});
    services.audio_host = audio.host();
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    Script* script = nullptr;
    const auto signals = [&] {
        std::vector<protocol::TeamSignal> out;
        for (const auto& m : server.received())
            if (const auto* signal = std::get_if<protocol::TeamSignal>(&m)) out.push_back(*signal);
        return out;
    };
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        [&] {
            // The content declares navigation, and its module the action
            // aimed at a point (the first action: index 0).
            defs::Navigation navigation;
            navigation.id = "navigation.default";
            navigation.hold_ticks = 60;
            navigation.fade_ticks = 120;
            r.content->definitions.emplace_back(navigation);
            if (r.content->composition && !r.content->composition->mods.empty()) {
                auto composition = std::make_shared<defs::ClientComposition>(*r.content->composition);
                composition->mods.front().enabled = true;
                composition->mods.front().metadata.presentation.actions.insert(
                    composition->mods.front().metadata.presentation.actions.begin(),
                    defs::ActionDef{"mark", "MARK", defs::ActionTarget::Point});
                r.content->composition = composition;
            } else {
                r.content->point_actions |= 1u;
            }
            return app.session().send_social(protocol::social::SelectTeam{0}).first;
        },
        [&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; },
        [&] { return *app.session().choose_weapon(0); },
        [&] {
            return !r.expected_action && !r.pending_action && r.combat.health > 0 && r.view == 2 &&
                   !app.awaiting_session_view();
        },
        [&] {
            script->press(KeyCode::KeyM);
            return true;
        },
        [&] { return app.interface().full_map_open; },
        [&] {
            // Over the middle of cell (20, 40) of the 64-cell world.
            const window::Size size = loop.window()->inner_size();
            const auto w = static_cast<float>(size.width);
            const auto h = static_cast<float>(size.height);
            const ui::MapWindow map =
                ui::full_map_layout(w, h, ui::interface_scale(size.width, size.height), r.world->bounds).window;
            script->point_at((map.screen_x_of_cell(20) + map.screen_x_of_cell(21)) / 2.0,
                             (map.screen_y_of_cell(40) + map.screen_y_of_cell(41)) / 2.0);
            script->press(KeyCode::KeyG);
            return true;
        },
        [&] { return !signals().empty(); },
    };
    Script s(app, std::move(steps));
    script = &s;
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 9u) << "hint: " << app.interface().hint_text;
    const auto sent = signals();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, 0);
    const auto* point = std::get_if<protocol::signal_target::MapPoint>(&sent[0].target);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->cell_x, 20);
    EXPECT_EQ(point->cell_z, 40);
    EXPECT_NEAR(point->fraction_x, 0.5f, 0.05f);
    EXPECT_NEAR(point->fraction_z, 0.5f, 0.05f);
}

// The joined match drawn by frames of 100 ms, six ticks each, as a slow
// machine draws it: every frame is already late for its tick.
struct SlowFrames {
    const tovek::test::JoinFixture& fixture = tovek::test::join_fixture();
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    window::FakeEventLoop loop{&world.clock};
    CapturedLines errors;
    std::unique_ptr<App> app;
    std::filesystem::path profile;
    std::string saved_profile;

    SlowFrames() {
        // The proposed map file lands in the profile's "maps" folder.
        profile = std::filesystem::temp_directory_path() / ("slow_frames_" + std::to_string(::getpid()));
        std::filesystem::remove_all(profile);
        if (const char* p = std::getenv("TOVEK_PROFILE")) saved_profile = p;
        ::setenv("TOVEK_PROFILE", profile.c_str(), 1);
        serve_match(server, fixture);
        auto session = join_server(server, world);
        EXPECT_TRUE(session) << session.error().text();
        AppServices services = stepping_services(world, server, errors, {.frame_time = 100ms});
        Settings settings = Settings::built_in();
        settings.fullscreen = false;
        app = std::make_unique<App>(
            AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    }
    ~SlowFrames() {
        if (saved_profile.empty()) {
            ::unsetenv("TOVEK_PROFILE");
        } else {
            ::setenv("TOVEK_PROFILE", saved_profile.c_str(), 1);
        }
        std::filesystem::remove_all(profile);
    }
    std::vector<std::string> saved_maps() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(profile / "maps", ec))
            if (e.path().extension() == ".tmap") out.push_back(e.path().filename().string());
        return out;
    }
    // The player joins a team, takes the rifle, opens the menu, picks
    // "Save map" and accepts the proposed file.
    std::vector<Script::Step> save_map(Script*& script) {
        net::SessionRecord& r = app->session().record();
        return {
            [&] { return app->session().state() == SessionState::Playing; },
            [&] { return app->session().send_social(protocol::social::SelectTeam{0}).first; },
            [&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; },
            [&] { return *app->session().choose_weapon(0); },
            [&] { return r.combat.health > 0 && !app->awaiting_session_view(); },
            [&] {
                script->press(KeyCode::Escape);
                return app->interface().screen == ui::Screen::Menu;
            },
            [&] {
                const auto listed = ui::listed_menu_entries(app->ui_context());
                const auto at = app->interface().menu_selection;
                if (at < listed.size() && listed[at] == ui::MenuEntry::SaveMap) return true;
                script->press(KeyCode::ArrowDown);
                return false;
            },
            [&] {
                script->press(KeyCode::Enter);
                return app->interface().screen == ui::Screen::MapExport;
            },
            [&, opened = true]() mutable {
                if (opened) {
                    // The screen opens on the proposed file in the profile's
                    // maps folder, with the notice of what is left out.
                    opened = false;
                    const std::string& path = app->interface().edit.text;
                    EXPECT_EQ(app->interface().hint_text, "Players and scores are not saved.");
                    EXPECT_EQ(path.rfind((profile / "maps" / "tovek-").string(), 0), 0u) << path;
                    EXPECT_TRUE(path.ends_with(".tmap")) << path;
                }
                script->press(KeyCode::Enter);
                return app->interface().hint_text == "Preparing map\u2026";
            },
        };
    }
};

// A frame slower than a tick leaves no time over for its jobs, yet each
// frame still moves the map export on: the map is saved while playing.
TEST(SlowFrames, AMapSavedFromTheMenuIsWritten) {
    SlowFrames m;
    Script* script = nullptr;
    std::vector<Script::Step> steps = m.save_map(script);
    steps.push_back([&] { return m.app->interface().hint_text == "Map saved."; });
    Script s(*m.app, std::move(steps));
    script = &s;
    m.loop.set_iteration_limit(20'000);
    ASSERT_TRUE(m.loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 10u) << "hint: " << m.app->interface().hint_text;
    EXPECT_EQ(m.saved_maps().size(), 1u);
}

// Quitting while the map is still being encoded finishes it before the
// window closes: the file is there once the program has ended.
TEST(SlowFrames, AQuitWhileTheMapIsEncodedStillSavesIt) {
    SlowFrames m;
    Script* script = nullptr;
    std::vector<Script::Step> steps = m.save_map(script);
    Script s(*m.app, std::move(steps));
    script = &s;
    m.loop.set_iteration_limit(20'000);
    ASSERT_TRUE(m.loop.run_app(s));  // the last step done, the script quits
    ASSERT_EQ(s.done_steps(), 9u) << "hint: " << m.app->interface().hint_text;
    EXPECT_EQ(m.saved_maps().size(), 1u);
    for (const auto& line : m.errors.lines) EXPECT_EQ(line.find("map export"), std::string::npos) << line;
}

// The application's renderer, drawing on llvmpipe, whose frames take
// 100 ms of the manual clock; the server answers between frames.
struct SlowDrawing final : tovek::test::ForwardingRenderer {
    using ForwardingRenderer::ForwardingRenderer;
    os::ManualClock* clock = nullptr;
    tovek::test::LoopbackServer* server = nullptr;
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry& g) override {
        auto out = inner_->render_frame(in, g);
        clock->advance(100ms);
        server->step(clock->now_monotonic());
        return out;
    }
};

// The local match with water in the harbour, drawn by frames of 100 ms:
// the water in sight is prepared on the frames' minimum work time and the
// view becomes ready.
TEST(SlowFrames, AViewWithWaterInSightBecomesReady) {
    const tovek::test::JoinFixture fixture = tovek::test::join_fixture({.local_match = true, .harbour_water = true});
    tovek::test::SessionWorld world;
    tovek::test::LoopbackServer server;
    serve_match(server, fixture);
    auto session = join_server(server, world);
    ASSERT_TRUE(session) << session.error().text();

    window::FakeEventLoop loop(&world.clock);
    CapturedLines errors;
    // Drawn by the application's renderer, slowed down, instead.
    AppServices services = stepping_services(world, server, errors);
    services.renderer_factory = [&](const std::shared_ptr<window::Window>&) -> core::Result<std::unique_ptr<Renderer>> {
        auto started = render::testing::start(gpu::BackendKind::Gl, 320, 180);
        if (!started.renderer) return core::fail(core::other_error(started.error));
        auto r = std::make_unique<SlowDrawing>(scene_renderer_over(nullptr, std::move(started.renderer)));
        r->clock = &world.clock;
        r->server = &server;
        return std::unique_ptr<Renderer>(std::move(r));
    };
    Settings settings = Settings::built_in();
    settings.fullscreen = false;
    App app(AppParts{std::move(*session), std::make_shared<NativeText>(), settings, CommandLine{}, {}, {}}, services);
    net::SessionRecord& r = app.session().record();
    // The view is given 600 frames (a minute of the slow frames).
    int frames = 0;
    std::vector<Script::Step> steps = {
        [&] { return app.session().state() == SessionState::Playing; },
        [&] { return app.session().send_social(protocol::social::SelectTeam{0}).first; },
        [&] { return !r.social.in_flight && r.social.queue.empty() && r.combat.team == 0; },
        [&] { return *app.session().choose_weapon(0); },
        [&] { return r.combat.health > 0 && r.view == 2; },
        [&] {
            const ViewContext& v = app.frame_state().view_context;
            return ++frames > 600 ||
                   (v.subject.kind == ViewKind::OwnPlayer && v.view_prepared && !app.awaiting_session_view());
        },
    };
    Script s(app, std::move(steps));
    loop.set_iteration_limit(20'000);
    ASSERT_TRUE(loop.run_app(s));
    ASSERT_EQ(s.done_steps(), 6u) << net::session_phase_name(app.session().state());
    EXPECT_LE(frames, 600) << "the view was not ready after 600 frames";
}

}  // namespace
}  // namespace tovek::client

