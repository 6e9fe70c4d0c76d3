// The idle step's once-a-second diagnostics lines: what the client knows of
// its connection, ticks, viewed body, interface, roster, aim and display,
// one record per line in a fixed order.

#include <cmath>

#include "client/app.hpp"
#include "client/diagnostics_lines.hpp"
#include "client/peer_states.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/player_body.hpp"
#include "transport/address_text.hpp"
#include "ui/app_screens.hpp"
#include "world/world_water_query.hpp"

namespace tovek::client {
namespace {

// The selection state's mark for no team request outstanding.
constexpr std::uint8_t kNoTeamRequest = 2;

}  // namespace

std::optional<std::pair<float, float>> App::sight_sway() const {
    const net::SessionRecord& r = session_.record();
    if (!playing() || r.view != net::view_own || r.own_player.spawn_counter == 0) return std::nullopt;
    const defs::WeaponDef* weapon = session_.weapon_def(r.own_player.held_tool);
    const float rest = view_aim_probe(r.world ? &*r.world : nullptr, r.body, weapon, look_, motion_.aim_progress);
    return sight_sway_offsets(motion_.aim_progress, &r.body, weapon, rest);
}

WeaponStats App::weapon_stats() const {
    const net::SessionRecord& r = session_.record();
    const sim::PlayerBody& body = session_.viewed_body();
    const defs::WeaponDef* weapon = session_.weapon_def(session_.viewed_weapon_index());
    WeaponStats w;
    w.aim = motion_.aim_progress;
    w.support = view_aim_probe(r.world ? &*r.world : nullptr, body, weapon, look_, motion_.aim_progress);
    w.sway = sight_sway().value_or(std::pair<float, float>{});
    // Without a firearm nothing sways: the sight counts as settled.
    w.settled = weapon && weapon->firearm ? sway_settled(body.steady_time, weapon->firearm->sway.recovery_seconds)
                                          : 1.0f;
    w.reload_ticks = r.combat.reload_ticks;
    return w;
}

WaterStats App::water_stats() const {
    const net::SessionRecord& r = session_.record();
    const sim::PlayerBody& body = session_.viewed_body();
    WaterStats w;
    w.swimming = body.swimming;
    w.air = r.combat.fraction;
    if (r.world) {
        w.submerged = sim::eye_under_water(body, *r.world);
        const float fraction = world::submerged_fraction(*r.world, body.position);
        w.level_q8 = static_cast<std::uint32_t>(fraction * static_cast<float>(world::kWaterLevelSteps));
    }
    return w;
}

std::string App::roster_stats() const {
    const net::SessionRecord& r = session_.record();
    const auto entries = net::roster_entries(session_);
    std::vector<RosterEntry> roster;
    roster.reserve(entries.size());
    for (const auto& e : entries) {
        roster.push_back({e.team < protocol::TEAM_STATE_SPECTATOR ? std::optional(e.team) : std::nullopt, e.ready});
    }
    // The teams of the current match; no list without content.
    const std::size_t teams = r.content ? r.content->teams() : 0;
    const auto ready = ready_players_per_team(roster, 0, static_cast<std::uint8_t>(std::min<std::size_t>(teams, 255)));
    std::size_t pending = r.social.in_flight && net::is_team_request(r.social.in_flight->entry.request) ? 1 : 0;
    for (const auto& q : r.social.queue) pending += net::is_team_request(q.request) ? 1 : 0;
    return roster_stats_line(entries.size(), ready, pending);
}

std::string App::voxel_stats() const {
    const net::SessionRecord& r = session_.record();
    std::optional<std::uint32_t> wear;
    if (aimed_block_ && r.world) {
        if (const auto voxel = r.world->voxel_at(*aimed_block_)) wear = voxel->value >> 26;
    }
    return voxel_stats_line(aimed_block_, wear);
}

std::string App::ui_stats() {
    const ui::AppContext context = ui_context();
    const net::SessionRecord& r = session_.record();
    const ui::InterfaceState& s = interface_;
    UiStats u;
    u.screen = ui::screen_name(s.screen);
    u.selected = s.menu_selection;
    u.entries = ui::menu_row_count(context);
    u.editor_bytes = s.edit.text.size();
    u.binding = s.binding_capture;
    u.scoreboard = ui::scoreboard_held(context);
    u.full_map = full_map_visible();
    u.minimap = minimap_visible();
    u.map_zoom = s.minimap_level;
    u.crouched = session_.viewed_body().crouched;
    const std::size_t held = r.own_player.held_tool;
    u.rounds = held < r.combat.magazine.size() ? r.combat.magazine[held] : 0;
    if (const auto objectives = net::match_objectives(session_)) u.round_ticks = objectives->next_round_ticks;
    // The objective state carries no end of the match.
    u.match_over = false;
    u.map = s.map_view.zoom;
    u.aim = motion_.aim_progress;
    u.color = build_colour_;
    u.notice = view_effects_.notice_text;
    u.map_open = s.full_map_open;
    u.team_pending = s.selection.team_request_state != kNoTeamRequest;
    u.weapon_pending = s.selection.weapon_request_pending != 0;
    u.focused = window_focused_;
    u.text_selected = s.edit.caret != s.edit.anchor;
    u.history_selected = s.chat.selection.has_value();
    return ui_stats_line(u);
}

void App::print_second_lines() {
    LineOutput& err = *services_.errors;
    const auto route = session_.transport_route();
    const auto ping = session_.round_trip();
    err.line("network_stats " + net::format_network_stats(session_.network_stats()) +
             " address=" + transport::format_socket_address(session_.destination()) +
             " relay=" + (route ? "Some(" + transport::format_socket_address(*route) + ")" : std::string("None")) +
             " web_direct=None ping_ms=" +
             (ping ? "Some(" + std::to_string(ping->count() / 1'000'000) + ")" : std::string("None")));
    err.line(sim::simulation_stats_line(ticks_driver_.clock()));
    err.line(weapon_stats_line(weapon_stats()));
    err.line(water_stats_line(water_stats()));
    err.line(frame_stats_line(fps_, ticks_, session_, aimed_look()));
    err.line(building_stats_line(session_.record().placement_preview));
    err.line(ui_stats());
    err.line(roster_stats());
    err.line(voxel_stats());
    if (window_ && renderer_) {
        const window::Size size = window_->inner_size();
        const auto monitor = window_->current_monitor();
        const auto period = pacer_.frame_period(settings_.fps.frames_per_second);
        err.line(std::string("display_stats mode=") + (window_->fullscreen() ? "borderless" : "windowed") +
                 " size=" + std::to_string(size.width) + "x" + std::to_string(size.height) + " windowed=" +
                 std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + " monitor=" +
                 (monitor ? std::to_string(monitor->size.width) + "x" + std::to_string(monitor->size.height)
                          : std::string("0x0")) +
                 " scale=" + fixed_decimals(window_->scale_factor(), 2) + " refresh_millihertz=" +
                 std::to_string(pacer_.refresh_mhz) + " fps_limit=" +
                 settings::serialize_fps_limit(settings_.fps) +
                 " vsync=" + (settings_.vsync ? "true" : "false") + " target_micros=" +
                 (period ? core::u128_to_string(period->total_nanos() / 1000) : std::string("0")));
    }
}

}  // namespace tovek::client
