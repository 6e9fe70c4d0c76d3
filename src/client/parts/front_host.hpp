#pragma once
// The application as the front end sees it: the session's state, the menu
// screen, the window's input method and pointer shape, the offline session
// a cancelled join leaves, leaving the program and the download page.

#include <optional>
#include <string>

#include "client/answer_channel.hpp"
#include "client/shell/web_links.hpp"
#include "frontend/screens/front_end.hpp"
#include "platform/window/event_loop.hpp"

namespace tovek::client {

class App;

class FrontHost final : public frontend::FrontEndHost {
public:
    explicit FrontHost(App& app) : app_(app) {}

    bool awaiting_session_view() const override;
    bool session_view_pending() const override;
    bool playing() const override;
    bool replay_playback() const override;
    bool update_available() const override;
    bool overlay_open() const override;
    std::array<float, 2> surface_size() const override;
    ui::Screen menu_screen() const override;
    void set_menu_screen(ui::Screen screen) override;
    void allow_ime(bool allowed) override;
    void set_pointer_shape(window::CursorIcon icon) override;
    std::optional<std::string> replace_with_offline_session() override;
    void reset_session_view() override;
    void stop_replay() override;
    void left_joining_screen() override;
    void quit() override;
    std::optional<std::string> open_download_page() override;
    void show_menu_notice(std::string text) override;
    std::string_view menu_notice() const override;
    bool replay_open_allowed() const override;
    void open_replay_file(std::string path) override;
    void open_client_mod_file(std::string path) override;
    os::MonotonicTime now() const override;
    bool text_entry_key(window::KeyCode key, bool repeat) override;

    // The loop of the event being handled (leaving the program needs it).
    window::ActiveLoop* loop = nullptr;
    std::optional<AnswerChannel<WebLinkAnswer>::Receiver> web_link_job;

private:
    App& app_;
};

}  // namespace tovek::client
