// The real client against a hostile server: the application joined over UDP
// on 127.0.0.1 to the hostile loopback server, which plays one shape (see
// tests/net/loopback/hostile/hostile_shapes.cpp) at its small size and at its
// cap. After the join the server switches to the shape's states; each step
// is one tick of the manual clock: the server's step, outside what is timed,
// then the client's idle step (its session, pump, handlers and the App's
// tick) and its frame on the recording backend, each timed by the thread's
// CPU clock. The application's clock is the manual one plus that CPU time,
// so a deadline inside a frame passes as on a player's machine. A few states are measured, so a shape that is pathological
// still ends in seconds.
//
// Per run: the worst tick and the worst frame, the cost per element (worst
// tick plus worst frame over the elements), what decoding the shape's
// largest message costs per element, resyncs per lost event, and the heap
// the client took for the shape's states (malloc's statistics, from the end
// of the join, less what the server's steps took) against what the loading
// ledger charged over the same steps. The
// cap's run adds the ratio of its per-element cost to the small size's.
// Select shapes with --benchmark_filter=<shape name>; TOVEK_BENCH_TRACE=1
// prints the join's progress.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "../client/bench_app.hpp"
#include "work_clock.hpp"
#include "assets/manifest/manifest_admission.hpp"
#include "client/presentation/presentation_frame.hpp"
#include "client/presentation/presentation_preparation.hpp"
#include "frontend/browser/server_browser.hpp"
#include "net/loopback/hostile/hostile_server.hpp"
#include "net/session/session_fixture.hpp"
#include "net/session/log_line.hpp"
#include "net/session/session_record.hpp"
#include "protocol/codec.hpp"
#include "transport/address_text.hpp"
#include "ui/interface_state.hpp"
#include "ui/native_text.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {
namespace {

namespace hostile = test::hostile;

std::uint64_t heap_bytes() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::uint64_t charged_bytes() { return world::loading_ledger().state().reserved; }

bool tracing() { return std::getenv("TOVEK_BENCH_TRACE") != nullptr; }

// The join fixture every shape starts from: the map's rain, the six weapons
// and the smoke grenade, the match's feed events, the shape's teams, and
// the content the shape asks for at this size (built for that run alone).
const test::JoinFixture& fixture(const hostile::Shape& shape, std::size_t n) {
    static std::map<std::tuple<std::size_t, bool, bool, std::string, std::size_t>, test::JoinFixture> made;
    const bool own = shape.content != nullptr;
    const std::tuple key{shape.teams, shape.launcher, shape.model_at_face_cap,
                         own ? std::string(shape.name) : std::string(), own ? n : std::size_t{0}};
    auto found = made.find(key);
    if (found == made.end()) {
        test::FixtureVariant variant;
        variant.rain_and_smoke = true;
        variant.teams = shape.teams;
        variant.launcher = shape.launcher;
        variant.model_at_face_cap = shape.model_at_face_cap;
        if (own) shape.content(variant, n);
        found = made.emplace(key, test::join_fixture(variant)).first;
    }
    return found->second;
}

// Counts the frames that reached the renderer.
struct CountingRenderer final : tovek::test::ForwardingRenderer {
    using tovek::test::ForwardingRenderer::ForwardingRenderer;
    std::uint64_t calls = 0;
    std::uint64_t presented = 0;
    // Frames that carried the presentation's models, and the most model
    // rows (debris, scene, held) one frame's pass wrote.
    std::uint64_t with_models = 0;
    // Frames whose model pass wrote any row: the scene was visible.
    std::uint64_t scene_frames = 0;
    std::array<std::size_t, 3> most_rows{};
    core::Result<RenderedFrame> render_frame(const FrameInputs& in, draw2d::InterfaceGeometry& interface) override {
        auto frame = inner_->render_frame(in, interface);
        ++calls;
        if (frame && frame->presented) ++presented;
        if (const auto* models = dynamic_cast<const PresentationFrameModels*>(in.models)) {
            ++with_models;
            if (models->rows()[0] + models->rows()[1] + models->rows()[2] > 0) ++scene_frames;
            for (std::size_t i = 0; i < 3; ++i) most_rows[i] = std::max(most_rows[i], models->rows()[i]);
        }
        return frame;
    }
};

// Steps a join may take: a content of 30,000 artifacts arrives in about
// ten thousand.
constexpr int kJoinStepsMost = 40'000;

// The hostile server and the application joined to it with the program's
// own `--connect`. The server and the session's network pump run on the
// manual clock; the application's frame, ticks and renderer on that clock
// plus the stepping thread's work (see work_clock.hpp), so their budgets
// meet the time their work takes. The pump stays on the manual clock so
// that every step drains what the server's step sent: on the work clock a
// state of thousands of parts overflows the socket's buffer behind a pump
// that reads for its budget alone, and no state at a cap is ever whole.
struct HostileClient {
    test::SessionWorld world;
    bench::WorkClock clock{world.clock};
    hostile::HostileServer server;
    window::FakeEventLoop loop{&world.clock};
    CapturedLines errors;
    bench::QuietLines asset_lines;
    std::filesystem::path profile;
    CountingRenderer* renderer = nullptr;
    std::optional<App> app;
    // The heap the server's steps took (net of what they gave back).
    std::int64_t server_heap = 0;

    HostileClient(const hostile::Shape& shape, std::size_t n) : server(shape, n, fixture(shape, n)) {
        profile = std::filesystem::temp_directory_path() /
                  ("tovek-hostile-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(profile);
        frontend::BrowserServices browser_services;
        browser_services.clock = &clock;
        browser_services.lines = [](std::string_view) {};
        AppServices services;
        services.clock = &clock;
        services.errors = &errors;
        services.renderer_factory = [this](const std::shared_ptr<window::Window>& window)
            -> core::Result<std::unique_ptr<Renderer>> {
            auto inner = bench::recording_renderer(window, clock);
            if (!inner) return core::fail(inner.error());
            auto r = std::make_unique<CountingRenderer>(std::move(*inner));
            renderer = r.get();
            return std::unique_ptr<Renderer>(std::move(r));
        };
        services.prepare_content = presentation_preparation_factory(clock, world::loading_ledger(), asset_lines);
        Settings settings = Settings::built_in();
        settings.fullscreen = false;
        CommandLine options;
        options.connect = transport::format_socket_address(server.address());
        options.connect_given = true;
        app.emplace(AppParts{*ClientSession::offline(world.env()), std::make_shared<NativeText>(), settings,
                             std::move(options), frontend::ServerBrowser::load(profile, {}, browser_services), {}},
                    services);
        app->resumed(loop);
    }
    ~HostileClient() {
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
    HostileClient(const HostileClient&) = delete;
    HostileClient& operator=(const HostileClient&) = delete;

    // One tick of the clock: the server's step, then the client's idle step
    // and frame; their thread CPU times. What the in-process server's step
    // leaves on the heap is counted apart, so the client's heap can be told
    // from it.
    std::pair<std::int64_t, std::int64_t> step() {
        world.clock.advance(net::client_tick_duration);
        const auto heap_at = static_cast<std::int64_t>(heap_bytes());
        server.step(world.clock.now_monotonic());
        server_heap += static_cast<std::int64_t>(heap_bytes()) - heap_at;
        const auto a = bench::thread_cpu_ns();
        app->about_to_wait(loop);
        const auto b = bench::thread_cpu_ns();
        benchmark::DoNotOptimize(app->update_frame());
        const auto c = bench::thread_cpu_ns();
        return {b - a, c - b};
    }

    void press(window::KeyCode code) {
        window::KeyboardInput k;
        k.physical.code = code;
        app->window_event(loop, 1, k);
        k.state = window::ElementState::Released;
        app->window_event(loop, 1, k);
    }

    // Takes the first team and the first weapon, as a player's keys do on
    // the screens a join opens, until the game view shows.
    std::optional<std::string> to_game_view() {
        for (int i = 0; i < 300 && app->interface().screen != ui::Screen::Game; ++i) {
            const auto screen = app->interface().screen;
            if (i % 10 == 0) press(screen == ui::Screen::Menu ? window::KeyCode::Escape : window::KeyCode::Enter);
            step();
            if (tracing() && i % 10 == 0) {
                std::fprintf(stderr, "choosing: screen %s\n", std::string(ui::screen_name(app->interface().screen)).c_str());
            }
        }
        if (app->interface().screen == ui::Screen::Game) return in_view();
        return "the game view never showed (screen " + std::string(ui::screen_name(app->interface().screen)) + ")";
    }

    // Until the frame draws the scene around the own player: the view of
    // the new subject presented and its terrain covered, so the
    // presentation's models are built (they are not while the scene is not
    // visible).
    std::optional<std::string> in_view() {
        for (int i = 0; i < 600; ++i) {
            const std::uint64_t before = renderer != nullptr ? renderer->scene_frames : 0;
            step();
            if (!app->awaiting_session_view() && renderer != nullptr && renderer->scene_frames > before) {
                return std::nullopt;
            }
        }
        return "the scene around the player was never drawn";
    }

    // Until the session plays with its world installed (the Team screen
    // open, as on every join).
    std::optional<std::string> join() {
        for (int i = 0; i < kJoinStepsMost; ++i) {
            step();
            if (tracing() && i % 100 == 0) {
                std::fprintf(stderr, "step %d: %s screen %s\n", i,
                             std::string(net::session_phase_name(app->session().state())).c_str(),
                             std::string(ui::screen_name(app->interface().screen)).c_str());
            }
            if (app->session().state() == net::SessionPhase::Disconnected) {
                return "disconnected: " + app->session().end_reason().value_or("");
            }
            if (app->session().state() == net::SessionPhase::Playing && !app->awaiting_session_view()) {
                return std::nullopt;
            }
        }
        return "never playing";
    }
};

// Grenades on the ground, rolling (not resting on a face they stuck to).
std::size_t rolling_on_the_ground(const net::SessionRecord& record) {
    std::size_t n = 0;
    for (const auto& [id, track] : record.entities.grenades.tracks) {
        if (track.current.grounded && !track.current.record.anchor) ++n;
    }
    return n;
}

// The most heap and charge held while it lives, sampled from a thread of its
// own: a refused join gives back what it took within one step, so only the
// peak tells what it held.
class PeakSampler {
public:
    PeakSampler() : thread_([this] { run(); }) {}
    ~PeakSampler() {
        stop_ = true;
        thread_.join();
    }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    std::uint64_t heap() const { return heap_; }
    std::uint64_t charged() const { return charged_; }

private:
    void run() {
        while (!stop_) {
            heap_ = std::max<std::uint64_t>(heap_, heap_bytes());
            charged_ = std::max<std::uint64_t>(charged_, charged_bytes());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> heap_{0};
    std::atomic<std::uint64_t> charged_{0};
    std::thread thread_;
};

// What the shape's small run measured, for the cap's ratio.
std::map<std::string, double>& small_costs() {
    static std::map<std::string, double> costs;
    return costs;
}

// Hostile states measured after the join; an event shape runs on for the
// resyncs to settle.
constexpr std::uint32_t kStatesMeasured = 3;
constexpr int kStepsAfterStates = 4;
constexpr int kStepsMost = 60;
constexpr int kEventSteps = 900;
// A shape still pathological stops after the step that passes this much
// CPU time: its worst tick is already measured.
constexpr std::int64_t kMeasuredCpuMost = 5'000'000'000;

// Records the per-element cost, and on the cap's run its ratio to the
// small size's.
void count_per_element(benchmark::State& state, const hostile::Shape& shape, bool at_cap, double per_element) {
    state.counters["per_element_us"] = per_element / 1e3;
    if (at_cap) {
        const auto small = small_costs().find(std::string(shape.name));
        if (small != small_costs().end() && small->second > 0) state.counters["cap_over_small"] = per_element / small->second;
    } else {
        small_costs()[std::string(shape.name)] = per_element;
    }
}

// Content the client must refuse: the join itself is measured, from the
// first step to the disconnection, with the heap and charge at their peaks.
void run_refused(benchmark::State& state, const hostile::Shape& shape, bool at_cap, std::size_t n,
                 const std::string& refusal) {
    HostileClient client(shape, n);
    const std::uint64_t heap_before = heap_bytes();
    const std::uint64_t charged_before = charged_bytes();
    std::int64_t worst_tick = 0;
    std::int64_t worst_frame = 0;
    int steps = 0;
    std::optional<PeakSampler> peaks;
    peaks.emplace();
    for (; steps < kJoinStepsMost && client.app->session().state() != net::SessionPhase::Disconnected; ++steps) {
        const auto [tick, frame] = client.step();
        worst_tick = std::max(worst_tick, tick);
        worst_frame = std::max(worst_frame, frame);
    }
    const std::uint64_t heap_peak = peaks->heap();
    const std::uint64_t charged_peak = peaks->charged();
    peaks.reset();
    const std::string reason = client.app->session().end_reason().value_or("");
    if (client.app->session().state() != net::SessionPhase::Disconnected) {
        state.SkipWithError("the refused join never ended");
        return;
    }
    std::fprintf(stderr, "%s n=%zu: disconnected: %s (the content's check: %s)\n", std::string(shape.name).c_str(), n,
                 reason.c_str(), refusal.c_str());
    state.counters["n"] = static_cast<double>(n);
    state.counters["manifest_MB"] = static_cast<double>(fixture(shape, n).manifest.size()) / 1e6;
    state.counters["steps"] = steps;
    // The client ends the join with the content's own refusal.
    state.counters["refused_as_checked"] = reason.find(refusal) != std::string::npos ? 1.0 : 0.0;
    state.counters["worst_tick_ms"] = static_cast<double>(worst_tick) / 1e6;
    state.counters["worst_frame_ms"] = static_cast<double>(worst_frame) / 1e6;
    count_per_element(state, shape, at_cap, static_cast<double>(worst_tick + worst_frame) / static_cast<double>(n));
    state.counters["heap_taken_MB"] = (static_cast<double>(heap_peak) - static_cast<double>(heap_before)) / 1e6;
    state.counters["charged_MB"] = (static_cast<double>(charged_peak) - static_cast<double>(charged_before)) / 1e6;
    // Reading the manifest into its record (its budgets and its parse,
    // charged as the client charges it), the floor any client pays for it;
    // the join's client is gone, so its charge is free again.
    const auto& manifest = fixture(shape, n).manifest;
    const auto d0 = bench::thread_cpu_ns();
    auto read = assets::admit_json_document(manifest, assets::kManifestByteBudget);
    const auto decode_ns = bench::thread_cpu_ns() - d0;
    if (!read.ok()) {
        state.SkipWithError(("the manifest could not be read: " + read.error()).c_str());
        return;
    }
    state.counters["decode_per_element_us"] = static_cast<double>(decode_ns) / static_cast<double>(n) / 1e3;
}

void run_shape(benchmark::State& state, const hostile::Shape& shape, bool at_cap) {
    const std::size_t n = at_cap ? shape.cap : shape.small;
    for (auto _ : state) {
        // The served content is the server's, built before what is measured.
        if (const auto& refusal = fixture(shape, n).refusal) {
            run_refused(state, shape, at_cap, n, *refusal);
            continue;
        }
        HostileClient client(shape, n);
        auto failed = client.join();
        if (!failed && !shape.team_screen) failed = client.to_game_view();
        if (failed) {
            for (const auto& line : client.errors.lines) std::fprintf(stderr, "client: %s\n", line.c_str());
            state.SkipWithError(failed->c_str());
            return;
        }
        // The heap and the charge from here on: the server, the renderer's
        // textures and the join's content are already made, and what the
        // server's own steps take is left out, so what remains is the
        // client's for the shape's states.
        const std::uint64_t heap_before = heap_bytes();
        const std::uint64_t charged_before = charged_bytes();
        client.server_heap = 0;
        client.server.hostile = true;
        const std::uint64_t frames_before = client.app->frames();
        const std::uint64_t presented_before = client.renderer != nullptr ? client.renderer->presented : 0;
        const std::uint64_t ticks_before = client.app->ticks();
        std::int64_t worst_tick = 0;
        std::int64_t worst_frame = 0;
        std::uint64_t charged_peak = charged_bytes();
        std::size_t rolling_most = 0;
        const int steps_most = shape.events_lost ? kEventSteps : kStepsMost;
        int after = 0;
        int steps = 0;
        std::int64_t measured = 0;
        for (; steps < steps_most && measured < kMeasuredCpuMost; ++steps) {
            const auto [tick, frame] = client.step();
            worst_tick = std::max(worst_tick, tick);
            worst_frame = std::max(worst_frame, frame);
            measured += tick + frame;
            charged_peak = std::max(charged_peak, charged_bytes());
            rolling_most = std::max(rolling_most, rolling_on_the_ground(client.app->session().record()));
            if (client.app->session().state() == net::SessionPhase::Disconnected) break;
            if (!shape.events_lost && client.server.states_sent() > kStatesMeasured && ++after >= kStepsAfterStates) {
                break;
            }
        }
        const std::uint64_t heap_after = heap_bytes();
        if (client.app->session().state() == net::SessionPhase::Disconnected) {
            std::fprintf(stderr, "%s n=%zu: disconnected: %s\n", std::string(shape.name).c_str(), n,
                         client.app->session().end_reason().value_or("").c_str());
        }
        // Decoding the largest message, the floor any client pays for it.
        const auto& largest = client.server.largest_message();
        if (largest.empty()) {
            state.SkipWithError("the shape's messages could not be encoded");
            return;
        }
        const auto d0 = bench::thread_cpu_ns();
        benchmark::DoNotOptimize(protocol::decode_message(largest, protocol::BULK_LIMIT));
        const auto decode_ns = bench::thread_cpu_ns() - d0;

        const double elements = static_cast<double>(n);
        const double per_element = static_cast<double>(worst_tick + worst_frame) / elements;
        state.counters["n"] = elements;
        state.counters["steps"] = steps;
        state.counters["ticks"] = static_cast<double>(client.app->ticks() - ticks_before);
        state.counters["frames"] = static_cast<double>(client.app->frames() - frames_before);
        state.counters["presented"] =
            client.renderer != nullptr ? static_cast<double>(client.renderer->presented - presented_before) : 0.0;
        if (client.renderer != nullptr) {
            state.counters["frames_with_models"] = static_cast<double>(client.renderer->with_models);
            state.counters["scene_rows"] = static_cast<double>(client.renderer->most_rows[1]);
            state.counters["held_rows"] = static_cast<double>(client.renderer->most_rows[2]);
        }
        if (tracing()) {
            std::fprintf(stderr, "%s n=%zu: screen %s\n", std::string(shape.name).c_str(), n,
                         std::string(ui::screen_name(client.app->interface().screen)).c_str());
        }
        state.counters["states"] = client.server.states_sent();
        state.counters["worst_tick_ms"] = static_cast<double>(worst_tick) / 1e6;
        state.counters["worst_frame_ms"] = static_cast<double>(worst_frame) / 1e6;
        count_per_element(state, shape, at_cap, per_element);
        state.counters["decode_per_element_us"] = static_cast<double>(decode_ns) / elements / 1e3;
        state.counters["message_kB"] = static_cast<double>(largest.size()) / 1e3;
        // What the client holds at the end: the shape's states did arrive.
        state.counters["players_held"] = static_cast<double>(client.app->session().record().latest.players.size());
        state.counters["tornadoes_held"] = static_cast<double>(client.app->session().record().latest.tornadoes.size());
        state.counters["debris_held"] = static_cast<double>(client.app->session().record().latest.debris.size());
        const auto& objective = client.app->session().record().objective_state;
        state.counters["targets_held"] = objective ? static_cast<double>(objective->record.targets.size()) : 0.0;
        // Projectiles that reached the ground and roll on it (the frame
        // lowers each onto its model's least height).
        state.counters["rolling"] = static_cast<double>(rolling_most);
        if (shape.events_lost) {
            const auto lost = client.server.events_lost();
            state.counters["events"] = static_cast<double>(client.server.events_sent());
            state.counters["resyncs_per_lost"] =
                lost > 0 ? static_cast<double>(client.server.resyncs()) / static_cast<double>(lost) : 0.0;
        }
        state.counters["heap_taken_MB"] = (static_cast<double>(heap_after) - static_cast<double>(heap_before) -
                                           static_cast<double>(client.server_heap)) / 1e6;
        state.counters["charged_MB"] =
            (static_cast<double>(charged_peak) - static_cast<double>(charged_before)) / 1e6;
    }
}

// Every shape, the small size first: its cost per element is the cap's
// measure.
const bool registered = [] {
    for (const auto& shape : hostile::shapes()) {
        for (const bool at_cap : {false, true}) {
            const std::string name = std::string(shape.name) + (at_cap ? "/cap" : "/small");
            benchmark::RegisterBenchmark(name.c_str(), [&shape, at_cap](benchmark::State& s) { run_shape(s, shape, at_cap); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
}  // namespace tovek::client
