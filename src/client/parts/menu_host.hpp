#pragma once
// The front-end host: the server browser, the front end's screens, the
// release check, the replay menus with their file work, the client-mods
// screen and the map export, with the adapters through which each of them
// reaches the application.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/answer_channel.hpp"
#include "client/shell/release_check.hpp"
#include "client/shell/web_links.hpp"
#include "frontend/replay_file_work.hpp"

namespace tovek::frontend {
class ClientModsScreen;
class FrontEnd;
class MapExport;
class ReplayMenus;
class ServerBrowser;
}  // namespace tovek::frontend
namespace tovek::map {
class NativeMapEncoder;
}  // namespace tovek::map
namespace tovek::sim {
struct Duration;
}  // namespace tovek::sim
namespace tovek::ui {
class TextEditor;
}  // namespace tovek::ui
namespace tovek::window {
class ActiveLoop;
}  // namespace tovek::window

namespace tovek::client {

class App;
class ClientModsHostOfApp;
class FrontHost;
class ReplayHost;

class MenuHost final {
public:
    // The adapters reach the application through `app`; the front end edits
    // its fields through the interface's `edit`.
    MenuHost(frontend::ServerBrowser browser, ReleaseCheck release_check, ui::TextEditor& edit, App& app);
    ~MenuHost();

    // The menus reach the application's loop through `loop` while an event
    // or an idle step is handled (leaving the program needs it).
    void lend_loop(window::ActiveLoop* loop) noexcept;

    // The release check: polled each idle step; whether a newer release
    // was found.
    void poll_release_check() { release_check_.poll(); }
    bool update_available() const noexcept { return release_check_.update_available; }

    // A web link opening in the background (at most one: a new one drops
    // the older); its failure text once it answered.
    void keep_web_link(AnswerChannel<WebLinkAnswer>::Receiver job);
    bool web_link_pending() const noexcept;
    std::optional<std::string> collect_web_link_answer();

    // The browser's declaration stays with the handlers that list, probe
    // and join.
    std::unique_ptr<frontend::ServerBrowser> browser;
    std::unique_ptr<frontend::FrontEnd> front;
    frontend::ReplayFileWork replay_file_work;
    std::unique_ptr<frontend::ReplayMenus> replay_menus;
    std::unique_ptr<frontend::ClientModsScreen> mods_screen;

    // The map export: at most one runs, writing to its target.
    bool map_export_running() const noexcept { return map_export_ != nullptr; }
    // Encoding or writing is still under way.
    bool map_export_busy() const noexcept;
    std::optional<std::string> map_export_status() const;
    const std::string& map_export_target() const noexcept { return map_export_target_; }
    void start_map_export(map::NativeMapEncoder encoder, std::string target);
    // Advances the export within `share`; a finished one becomes the
    // pending export notice. A failure's text, for the log.
    std::optional<std::string> pump_map_export(sim::Duration share);
    // At the exit the export goes on, its encoding a tick's work per call,
    // until the file is written (without a notice): a failure's text, and
    // whether no export remains.
    struct ExportAtExit {
        std::optional<std::string> failure;
        bool finished = true;
    };
    ExportAtExit finish_map_export_at_exit();

    // The job results taken during a frame, until the frame hands them on.
    bool export_notice_waiting() const noexcept { return pending_export_.has_value(); }
    bool replay_notice_waiting() const noexcept { return pending_replay_.has_value(); }
    void set_replay_notice(std::string text) { pending_replay_ = std::move(text); }
    std::optional<std::string> take_export_notice() { return std::exchange(pending_export_, std::nullopt); }
    std::optional<std::string> take_replay_notice() { return std::exchange(pending_replay_, std::nullopt); }
    void drop_notices() noexcept {
        pending_export_.reset();
        pending_replay_.reset();
    }

private:
    // The adapters the screens are built on (the destructor releases the
    // screens first) and the release check.
    std::unique_ptr<FrontHost> front_host_;
    ReleaseCheck release_check_;
    std::unique_ptr<ReplayHost> replay_host_;
    std::unique_ptr<ClientModsHostOfApp> mods_host_;
    std::unique_ptr<frontend::MapExport> map_export_;
    std::string map_export_target_;  // the path the running export writes
    std::optional<std::string> pending_export_;
    std::optional<std::string> pending_replay_;
};

}  // namespace tovek::client
