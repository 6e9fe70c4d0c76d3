// The chat log at 1920 × 1080 (s = 3) with 64 messages of 240 bytes, Latin
// and CJK text with two links each: rewrapping the log after one new
// message against measuring the log's bytes once (and the new message's
// alone), and a whole chat screen
// frame (layout, history and input line) against the 1 ms share of a frame,
// in the same run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "draw2d/interface_text.hpp"
#include "platform/os/clock.hpp"
#include "support/platform/fake_event_loop.hpp"
#include "ui/app_context.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"

namespace {

using namespace tovek;

constexpr float kScale = 3.0f;
constexpr float kWidth = 1920.0f;

// 240 bytes: a Latin or a CJK body with two links in it.
std::string message_text(int i) {
    const std::string link_a = "https://a.example/" + std::to_string(i);
    const std::string link_b = "https://b.example/x";
    std::string body;
    const std::string piece = i % 2 == 0 ? std::string("word and more ") : std::string("\u4e00\u4e8c\u4e09\u56db ");
    while (body.size() + piece.size() + link_a.size() + link_b.size() + 2 <= 240) body += piece;
    std::string text = link_a + " " + body + link_b;
    while (text.size() < 240) text += '.';
    return text.substr(0, 240);
}

ui::FeedMessage& push(ui::InterfaceMessages& messages, os::MonotonicTime now, int i) {
    ui::FeedMessage& m = messages.push_message(now, message_text(i), {0.93f, 0.94f, 0.93f, 1.0f}, ui::ChannelKey{});
    const std::size_t a = m.text.find("https://a.");
    const std::size_t b = m.text.find("https://b.");
    m.links = {{a, m.text.find(' ', a)}, {b, m.text.size()}};
    return m;
}

void BM_ChatRewrapAfterOneMessage(benchmark::State& state) {
    ui::InterfaceMessages messages;
    const os::MonotonicTime now{std::chrono::seconds(100)};
    for (int i = 0; i < 64; ++i) push(messages, now, i);
    ui::ChatLog log;
    log.rewrap(messages, kWidth - 16.0f * kScale, kScale);
    int next = 64;
    for (auto _ : state) {
        state.PauseTiming();
        push(messages, now, next++);
        state.ResumeTiming();
        log.rewrap(messages, kWidth - 16.0f * kScale, kScale);
        benchmark::DoNotOptimize(log.lines.data());
    }
    state.counters["lines"] = static_cast<double>(log.lines.size());
}
BENCHMARK(BM_ChatRewrapAfterOneMessage)->Unit(benchmark::kMicrosecond);

// One measure over the same 64 × 240 bytes.
void BM_MeasureSameBytes(benchmark::State& state) {
    std::string all;
    for (int i = 0; i < 64; ++i) all += message_text(i);
    for (auto _ : state) benchmark::DoNotOptimize(draw2d::measure_interface_text(all, kScale));
}
BENCHMARK(BM_MeasureSameBytes)->Unit(benchmark::kMicrosecond);

// One measure over the new message's 240 bytes alone.
void BM_MeasureOneMessage(benchmark::State& state) {
    const std::string text = message_text(64);
    for (auto _ : state) benchmark::DoNotOptimize(draw2d::measure_interface_text(text, kScale));
}
BENCHMARK(BM_MeasureOneMessage)->Unit(benchmark::kMicrosecond);

struct ChatScreen {
    ui::InterfaceState state;
    ui::Controls controls;
    settings::Settings settings = settings::Settings::built_in();
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    ui::SessionPort session;
    ui::FrontEndPort front_end;
    ui::CuePort cues;
    ui::ShellPort shell;
    ui::RendererPort renderer;
    window::FakeWindow window{window::WindowId{1}, window::WindowAttributes{}};
    draw2d::InterfaceGeometry geometry;

    ChatScreen() {
        window.set_size({1920, 1080});
        state.screen = ui::Screen::Chat;
        for (int i = 0; i < 64; ++i) push(state.messages, clock.now_monotonic(), i);
        state.edit.set_text("a line being typed with a https://c.example/ link");
    }
    ui::AppContext app() {
        return ui::AppContext{state, controls, settings, nullptr, &geometry, clock, {},
                              session, &window, front_end, cues, shell, renderer};
    }
};

void BM_ChatScreenFrame(benchmark::State& state) {
    ChatScreen screen;
    ui::AppContext app = screen.app();
    for (auto _ : state) {
        screen.geometry.begin_frame();
        // The frame's layout, then the history and the input line.
        ui::layout_chat_screen(app);
        ui::draw_chat_screen(app, screen.geometry, false);
        benchmark::DoNotOptimize(screen.geometry.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(screen.geometry.vertices.size());
}
BENCHMARK(BM_ChatScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
