/*
 * Builds the menu screens on their adapters, lends those adapters the event loop and carries a map
 * export from start to result. Each adapter exists before its screen is built and outlives it.
 * While the program runs, pump_map_export is called until the export ends and leaves a notice for
 * the frame to take. At the exit finish_map_export_at_exit takes its place and reports the result
 * directly.
 */
#include "client/parts/menu_host.hpp"

#include <filesystem>

#include "client/parts/client_mods_host.hpp"
#include "client/frame/frame_state.hpp"
#include "client/parts/front_host.hpp"
#include "client/instant.hpp"
#include "client/parts/replay_host.hpp"
#include "frontend/browser/server_browser.hpp"
#include "frontend/map_export.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "frontend/replay_menus.hpp"
#include "frontend/screens/front_end.hpp"
#include "sim/duration.hpp"

namespace tovek::client {

MenuHost::MenuHost(frontend::ServerBrowser browser, ReleaseCheck release_check, ui::TextEditor& edit, App& app)
    : browser(std::make_unique<frontend::ServerBrowser>(std::move(browser))), release_check_(std::move(release_check)) {
    front_host_ = std::make_unique<FrontHost>(app);
    // `this->browser` is needed: the plain name is the constructor's parameter, already moved
    // from.
    front = std::make_unique<frontend::FrontEnd>(*this->browser, edit, *front_host_);
    replay_host_ = std::make_unique<ReplayHost>(app);
    replay_menus = std::make_unique<frontend::ReplayMenus>(*replay_host_);
    mods_host_ = std::make_unique<ClientModsHostOfApp>(app);
    mods_screen = std::make_unique<frontend::ClientModsScreen>(*mods_host_);
}

// Members are destroyed in reverse order of declaration, and the adapters are declared after the
// screens. Without these resets the adapters would go first and leave the screens with dangling
// references.
MenuHost::~MenuHost() {
    // The screens go before the adapters they were built on.
    mods_screen.reset();
    replay_menus.reset();
    front.reset();
}

void MenuHost::lend_loop(window::ActiveLoop* loop) noexcept {
    // Both adapters keep the bare pointer until the next call, so it has to be replaced before the
    // loop it points to ends.
    front_host_->loop = loop;
    replay_host_->loop = loop;
}

void MenuHost::keep_web_link(AnswerChannel<WebLinkAnswer>::Receiver job) { front_host_->web_link_job = std::move(job); }

bool MenuHost::web_link_pending() const noexcept { return front_host_->web_link_job.has_value(); }

std::optional<std::string> MenuHost::collect_web_link_answer() {
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // member, which takes no argument.
    return client::collect_web_link_answer(front_host_->web_link_job);
}

// An idle export can still exist, so map_export_running may be true while this is false.
bool MenuHost::map_export_busy() const noexcept { return map_export_ && !map_export_->idle(); }

std::optional<std::string> MenuHost::map_export_status() const {
    if (!map_export_) return std::nullopt;
    return map_export_->status_text();
}

void MenuHost::start_map_export(map::NativeMapEncoder encoder, std::string target) {
    map_export_target_ = std::move(target);
    // The path is built from the member because `target` has just been moved from. An export still
    // held is replaced.
    map_export_ = std::make_unique<frontend::MapExport>(std::move(encoder), std::filesystem::path(map_export_target_));
}

std::optional<std::string> MenuHost::pump_map_export(sim::Duration share) {
    if (!map_export_) return std::nullopt;
    const frontend::MapExportOutcome outcome = map_export_->pump(to_chrono(share));
    std::optional<std::string> failure;
    switch (outcome.kind) {
        case frontend::MapExportOutcome::Kind::Nothing:
            // Returning here keeps the export for the next call; the other two outcomes go on to
            // the reset below.
            return std::nullopt;
        case frontend::MapExportOutcome::Kind::Saved:
            pending_export_ = map_export_notice(std::nullopt);
            break;
        case frontend::MapExportOutcome::Kind::Failed:
            pending_export_ = map_export_notice(outcome.text);
            failure = outcome.text;
            break;
    }
    map_export_.reset();
    return failure;
}

MenuHost::ExportAtExit MenuHost::finish_map_export_at_exit() {
    ExportAtExit out;
    if (!map_export_) return out;
    // A map still being encoded is finished, a tick's work at each call, so
    // that a quit soon after "Save map" still saves it; the exit's own wait
    // limit bounds how long that may take.
    const auto outcome = map_export_->pump(to_chrono(sim::kTick));
    if (outcome.kind == frontend::MapExportOutcome::Kind::Failed) out.failure = outcome.text;
    // An export that is idle with nothing to report is dropped too, otherwise `finished` would
    // stay false and the exit would go on waiting for it.
    if (outcome.kind != frontend::MapExportOutcome::Kind::Nothing || map_export_->idle()) map_export_.reset();
    out.finished = map_export_ == nullptr;
    return out;
}

}  // namespace tovek::client
