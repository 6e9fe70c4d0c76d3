#pragma once
// The application as the replay menus see it: the session and its
// replacement, the replay file jobs, the interface, the view's presented
// flag, the fixed-tick clock, the mixer and the profile folder.

#include "frontend/replay_menus.hpp"
#include "platform/window/event_loop.hpp"

namespace tovek::client {

class App;

class ReplayHost final : public frontend::ReplayMenusHost {
public:
    explicit ReplayHost(App& app) : app_(app) {}

    net::ClientSession& session() override;
    frontend::ReplayFileWork& file_work() override;
    ui::AppContext interface() override;
    void install_session(net::ClientSession session, std::string reason) override;
    void reset_session_view() override;
    std::optional<std::string> apply_client_mod_policy(net::ClientSession& session) override;
    void clear_join_state() override;
    void restart_tick_clock() override;
    float tick_clock_fraction() const override;
    bool view_presented() const override;
    void clear_presented_view() override;
    void sync_view_subject() override;
    void clear_skipped_view_state() override;
    void show_joining() override;
    void show_front_home() override;
    void mixer_set_active(bool active) override;
    void mixer_stop_all_voices() override;
    void mixer_playback_speed(float speed) override;
    std::optional<std::filesystem::path> profile_dir() const override;
    std::uint64_t unix_seconds() const override;
    os::MonotonicTime now() const override;
    void begin_exit() override;
    bool exiting() const override;
    void error_line(std::string_view line) override;

    // The loop of the event or idle step being handled (leaving the program
    // needs it).
    window::ActiveLoop* loop = nullptr;

private:
    App& app_;
};

}  // namespace tovek::client
