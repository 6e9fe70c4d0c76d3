// The interface's requests reach the session: chat lines, names, team,
// loadout, weapon and tool choices from the menus, and the pressed actions'
// tool requests. Each session operation makes its own checks; a request it
// refuses sends nothing and is shown as refused, a sending error is
// returned to the interface, which ends the client with it.

#include "client/app/interface_host.hpp"
#include "client/parts/session_host.hpp"
#include "net/session/match_rules.hpp"

namespace tovek::client {
namespace {

namespace soc = protocol::social;

core::Status<> as_status(const core::Result<bool>& sent) {
    if (!sent) return core::fail(sent.error());
    return core::ok_unit;
}

// A choice the session took is pending until the server answers it; its
// request id is the reference the next requests build on.
ui::SelectionResult selection_result(const ClientSession& session, const core::Result<bool>& sent) {
    if (!sent) return core::fail(sent.error());
    if (!*sent) return std::optional<ui::RequestSent>{};
    return std::optional<ui::RequestSent>{
        ui::RequestSent{session.record().expected_action.has_value(), session.action_reference()[1]}};
}

}  // namespace

// --- the menus' and text entry's requests ---

std::optional<ui::LoadoutChoice> App::Ports::current_loadout() const {
    const auto& loadout = app_.sessions_->session.record().combat.loadout;
    if (!loadout) return std::nullopt;
    return ui::LoadoutChoice{loadout->index, loadout->item};
}

std::optional<ui::LoadoutChoice> App::Ports::queued_loadout() const {
    const auto& next = app_.sessions_->session.record().combat.next_loadout;
    if (!next) return std::nullopt;
    return ui::LoadoutChoice{next->index, next->item};
}

bool App::Ports::selection_request_in_flight() const { return app_.sessions_->session.record().expected_action.has_value(); }

std::span<const defs::ResolvedLoadout> App::Ports::loadouts() const {
    const auto& content = app_.sessions_->session.record().content;
    if (!content) return {};
    return content->loadout_table;
}

std::vector<std::string> App::Ports::profile_names(defs::ArgumentKind kind) const {
    const auto& content = app_.sessions_->session.record().content;
    std::vector<std::string> names;
    if (!content || !content->weather) return names;
    const defs::Weather& weather = content->weather->weather();
    const auto add = [&names](const auto& profiles) {
        names.reserve(profiles.size());
        for (const auto& [name, profile] : profiles) names.push_back(name);
    };
    switch (kind) {
        case defs::ArgumentKind::WeatherProfile: add(weather.profiles); break;
        case defs::ArgumentKind::TornadoProfile: add(weather.tornadoes); break;
        case defs::ArgumentKind::CoastalProfile: add(weather.coastal); break;
        case defs::ArgumentKind::Text:
        case defs::ArgumentKind::Player: break;
    }
    return names;
}

bool App::Ports::send_chat(std::uint8_t channel, std::string_view text) {
    return app_.sessions_->session.send_chat(channel, text);
}

// The team screen's rows as the wire's team requests: a team (the own one
// again while playing on it is "keep team"), and the spectator row or the
// menu's "leave team", which both make the player a spectator.
std::optional<std::uint32_t> App::Ports::send_social(const ui::TeamRequest& request) {
    const net::SessionRecord& r = app_.sessions_->session.record();
    soc::RequestKind kind;
    switch (request.kind) {
        case ui::TeamRequest::Kind::Choose: {
            if (request.team > 253) return std::nullopt;  // no such team on the wire
            const auto team = static_cast<std::uint8_t>(request.team);
            const bool on_it = r.view == net::view_own && r.combat.team == team && !r.combat.next_team;
            kind = on_it ? soc::RequestKind{soc::KeepTeam{}} : soc::RequestKind{soc::SelectTeam{team}};
            break;
        }
        case ui::TeamRequest::Kind::Spectate:
        case ui::TeamRequest::Kind::Leave: kind = soc::Spectate{}; break;
    }
    const auto [queued, sequence] = app_.sessions_->session.send_social(kind);
    if (!queued) return std::nullopt;
    return sequence;
}

ui::SelectionResult App::Ports::choose_loadout(std::uint16_t loadout, std::uint8_t primary) {
    return selection_result(app_.sessions_->session, app_.sessions_->session.choose_loadout(loadout, primary));
}

ui::SelectionResult App::Ports::choose_weapon(std::uint8_t weapon) {
    return selection_result(app_.sessions_->session, app_.sessions_->session.choose_weapon(weapon));
}

ui::SelectionResult App::Ports::select_tool(std::uint8_t weapon) {
    return selection_result(app_.sessions_->session, app_.sessions_->session.select_tool(weapon));
}

void App::Ports::set_player_name(std::string_view name) { app_.sessions_->session.set_player_name(name); }

// --- the pressed actions' requests ---

std::optional<ui::CurrentLoadout> App::InputHost::current_loadout() const {
    const auto current = app_.ports_->current_loadout();
    if (!current) return std::nullopt;
    return ui::CurrentLoadout{current->loadout, current->primary};
}

core::Status<> App::InputHost::request_reload() { return as_status(app_.sessions_->session.request_reload()); }

core::Status<> App::InputHost::select_tool(std::uint8_t weapon) { return as_status(app_.sessions_->session.select_tool(weapon)); }

core::Status<> App::InputHost::switch_observed(bool previous) {
    app_.sessions_->session.send_social(soc::CycleObserved{previous});
    return core::ok_unit;
}

std::optional<std::string> App::InputHost::request_point(std::uint8_t mod_index, float yaw, float pitch) {
    return app_.sessions_->session.request_point_action(mod_index, protocol::signal_target::Direction{yaw, pitch});
}

std::optional<std::string> App::InputHost::request_map_point(std::uint8_t mod_index, const ui::MapCell& cell) {
    return app_.sessions_->session.request_point_action(
        mod_index, protocol::signal_target::MapPoint{cell.x, cell.z, cell.offset_x, cell.offset_z});
}

core::Result<bool> App::InputHost::request_fire(float yaw, float pitch) { return app_.sessions_->session.request_fire(yaw, pitch); }

core::Status<> App::InputHost::request_prime(float yaw, float pitch) {
    return as_status(app_.sessions_->session.request_prime(yaw, pitch));
}

core::Status<> App::InputHost::request_block_edit(bool place, float yaw, float pitch) {
    return as_status(app_.sessions_->session.request_block_edit(place, yaw, pitch));
}

void App::InputHost::request_place_line(float yaw, float pitch) { app_.sessions_->session.request_place_line(yaw, pitch); }

void App::InputHost::request_place_stencil(float yaw, float pitch) { app_.sessions_->session.request_place_stencil(yaw, pitch); }

core::Status<> App::InputHost::request_use(bool self, float yaw, float pitch) {
    return as_status(app_.sessions_->session.request_use(self, yaw, pitch));
}

core::Status<> App::InputHost::request_detonate() { return as_status(app_.sessions_->session.request_detonate()); }

core::Status<> App::InputHost::request_repair(float yaw, float pitch) {
    return as_status(app_.sessions_->session.request_repair(yaw, pitch));
}

}  // namespace tovek::client
