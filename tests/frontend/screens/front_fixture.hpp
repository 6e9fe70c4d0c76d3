#pragma once
// A front end over a real browser in a fresh profile and a host that
// records what the front end asks of the application.

#include <vector>

#include "../browser/browser_fixture.hpp"
#include "frontend/screens/front_end.hpp"

namespace tovek::frontend::test {

struct RecordingHost final : FrontEndHost {
    explicit RecordingHost(const os::ManualClock& clock) : clock(clock) {}
    bool awaiting_session_view() const override { return awaiting; }
    bool replay_playback() const override { return replay; }
    bool update_available() const override { return update; }
    std::array<float, 2> surface_size() const override { return size; }
    ui::Screen menu_screen() const override { return menu; }
    void set_menu_screen(ui::Screen s) override { menu = s; }
    void allow_ime(bool allowed) override { ime = allowed; }
    void set_pointer_shape(window::CursorIcon icon) override { shape = icon; }
    std::optional<std::string> replace_with_offline_session() override {
        ++offline_sessions;
        if (!offline_failure) awaiting = false;  // the join state went with the old session
        return offline_failure;
    }
    void stop_replay() override { ++replay_stops; }
    void left_joining_screen() override { ++left_joining; }
    void quit() override { ++quits; }
    std::optional<std::string> open_download_page() override {
        ++download_pages;
        return download_refusal;
    }
    void show_menu_notice(std::string text) override { notice = std::move(text); }
    std::string_view menu_notice() const override { return notice; }
    os::MonotonicTime now() const override { return clock.now_monotonic(); }

    const os::ManualClock& clock;
    bool awaiting = false;
    bool replay = false;
    bool update = false;
    std::array<float, 2> size{640, 360};
    ui::Screen menu = ui::Screen::Game;
    bool ime = false;
    window::CursorIcon shape = window::CursorIcon::Default;
    std::optional<std::string> offline_failure;
    std::optional<std::string> download_refusal;  // open_download_page's answer
    std::string notice;
    int offline_sessions = 0, replay_stops = 0, quits = 0, download_pages = 0, left_joining = 0;
};

class FrontTest : public BrowserTest {
protected:
    // A browser whose book holds these servers, under a front end.
    void start(const std::vector<std::pair<std::string, settings::Entry>>& servers = {}) {
        settings::Book book;
        for (const auto& [address, entry] : servers) book.servers[address] = entry;
        ASSERT_TRUE(write_book(book, book_path()).ok());
        browser_.emplace(load());
        front_.emplace(*browser_, editor_, host_);
    }
    void key(KeyCode code, bool shift = false, bool control = false, bool repeat = false) {
        PointerFacts facts;
        facts.shift = shift;
        facts.control = control;
        front_->handle_key(code, repeat, facts);
    }
    // Text committed by the input method: the interface puts it into the
    // shared editor and hands the edit to the front end.
    void type(std::string_view text) {
        editor_.insert_text(text, ui::TextEditor::kNoLimit);
        front_->apply_front_text_edit();
    }
    void click(float x, float y) {
        PointerFacts facts;
        facts.position = {x, y};
        facts.inside = true;
        front_->handle_click(facts);
    }
    // The centre of a rectangle.
    void click(const Rect& r) { click(r[0] + r[2] / 2, r[1] + r[3] / 2); }
    FrontEnd& front() { return *front_; }
    ServerBrowser& browser() { return *browser_; }

    RecordingHost host_{clock_};
    ui::TextEditor editor_;
    std::optional<ServerBrowser> browser_;
    std::optional<FrontEnd> front_;
};

inline settings::Entry saved(std::string name, bool favorite = false, std::uint64_t joined = 0) {
    return settings::Entry{std::nullopt, favorite, joined, std::move(name)};
}

}  // namespace tovek::frontend::test
