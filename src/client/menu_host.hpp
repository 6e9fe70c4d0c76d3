#pragma once
// The front-end host: the server browser, the front end's screens, the
// release check, the replay menus with their file work, the client-mods
// screen and the map export, with the adapters through which each of them
// reaches the application.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/client_mods_host.hpp"
#include "client/front_host.hpp"
#include "client/release_check.hpp"
#include "client/replay_host.hpp"
#include "frontend/browser/server_browser.hpp"
#include "frontend/map_export.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "frontend/replay_file_work.hpp"
#include "frontend/replay_menus.hpp"
#include "frontend/screens/front_end.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

class App;

class MenuHost final {
public:
    // The adapters reach the application through `app`; the front end edits
    // its fields through the interface's `edit`.
    MenuHost(frontend::ServerBrowser browser, ReleaseCheck release_check, ui::TextEditor& edit, App& app);
    ~MenuHost();

    frontend::ServerBrowser browser;
    // The direct-join address the front end keeps.
    std::string direct_join;
    std::unique_ptr<FrontHost> front_host;
    std::unique_ptr<frontend::FrontEnd> front;
    ReleaseCheck release_check;
    frontend::ReplayFileWork replay_file_work;
    std::unique_ptr<ReplayHost> replay_host;
    std::unique_ptr<frontend::ReplayMenus> replay_menus;
    // The client-mods screen (built before it, released after it: its host).
    std::unique_ptr<ClientModsHostOfApp> mods_host;
    std::unique_ptr<frontend::ClientModsScreen> mods_screen;

    // The map export: at most one runs, writing to its target.
    bool map_export_running() const noexcept { return map_export_.has_value(); }
    // Encoding or writing is still under way.
    bool map_export_busy() const noexcept { return map_export_ && !map_export_->idle(); }
    std::optional<std::string> map_export_status() const;
    const std::string& map_export_target() const noexcept { return map_export_target_; }
    void start_map_export(map::NativeMapEncoder encoder, std::string target);
    // Advances the export within `share`; a finished one becomes the
    // pending export notice. A failure's text, for the log.
    std::optional<std::string> pump_map_export(sim::Duration share);
    // At the exit an export already encoded is finished and one still
    // encoding is dropped (without a notice): a failure's text, and whether
    // no export remains.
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
    std::optional<frontend::MapExport> map_export_;
    std::string map_export_target_;  // the path the running export writes
    std::optional<std::string> pending_export_;
    std::optional<std::string> pending_replay_;
};

}  // namespace tovek::client
