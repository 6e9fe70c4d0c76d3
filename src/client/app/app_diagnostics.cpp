// The idle step's once-a-second diagnostics lines: what the client knows of
// its connection, ticks, replay, smoke, effects, viewed body, match,
// weather, interface, client mods, roster, aim, display and renderer, one
// record per line in a fixed order.

#include <cmath>

#include "client/app/app.hpp"
#include "client/parts/audio_host.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/diagnostics/diagnostics_lines.hpp"
#include "client/diagnostics/jetpack_stats.hpp"
#include "audio/ambience.hpp"
#include "client/presentation/peer_states.hpp"
#include "client/diagnostics/renderer_lines.hpp"
#include "client/diagnostics/second_lines.hpp"
#include "client/parts/session_client_mods.hpp"
#include "core/printed_form.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/player_body.hpp"
#include "transport/address_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/menu_panel.hpp"
#include "world/world_water_query.hpp"
#include "frontend/replay_menus.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/presentation/weather_feed.hpp"

namespace tovek::client {
namespace {

// The selection state's mark for no team request outstanding.
constexpr std::uint8_t kNoTeamRequest = 2;

// Gathers one replay line from two sources: the playback record holds clock, end and pending seek
// or step, while the menus hold speed, rewind and the paused fraction. lag_fraction is the tick
// driver's own fraction and serves only as a fallback for alpha.
ReplayStats replay_stats_of(const ClientSession& session, frontend::ReplayMenus& menus, Instant now,
                            float lag_fraction) {
    const net::PlaybackState& p = session.record().playback;
    ReplayStats r;
    r.tick = session.tick();
    // An ended session plays nothing more: its clock stands where it was.
    const bool running = !p.paused && session.state() != SessionState::Disconnected;
    // Before a clock exists, the position stored in the record is reported instead.
    r.position = p.clock ? p.clock->position(now, running) : p.position;
    r.total = p.end;
    r.speed = menus.speed().value_or(net::replay_speed_normal);
    r.paused = p.paused;
    r.step_pending = p.step_requested;
    r.skip_pending = p.seek_target.has_value();
    r.rewind_pending = menus.rewind_pending();
    r.behind = p.behind;
    // Paused short of the end, the view holds the fraction the pause left.
    if (p.paused && !menus.complete()) {
        // With no fraction kept by the menus, 1.0 is reported.
        r.alpha = menus.replay_fraction().value_or(1.0f);
    } else {
        // Also taken when a replay is paused at its end, since the branch above requires that it
        // is not complete.
        r.alpha = session.replay_tick_fraction(now).value_or(lag_fraction);
    }
    return r;
}

// The loading step a Loading session is in, named after what it waits for.
std::string_view loading_phase(const net::SessionRecord& r) {
    // The first match wins, so the order matters: a session with complete but uninstalled content
    // reports "installation" even if a world load is also present.
    if (r.content_load) return "content";
    if (r.complete_content && !r.content_installed) return "installation";
    if (r.catch_up) return "catch_up";
    if (r.world_load) return "world";
    return "waiting";
}

}  // namespace


// Weapon, support and sway describe the viewed body, which need not be the own player; the reload
// count comes from the session record's combat state.
WeaponStats App::weapon_stats() const {
    const net::SessionRecord& r = sessions_->session.record();
    const sim::PlayerBody& body = sessions_->session.viewed_body();
    const defs::WeaponDef* weapon = sessions_->session.weapon_def(sessions_->session.viewed_weapon_index());
    WeaponStats w;
    w.aim = present_->motion.aim_progress;
    w.support = view_aim_probe();
    // No sway value is printed as a zero pair.
    w.sway = sight_sway().value_or(std::pair<float, float>{});
    // Without a firearm nothing sways: the sight counts as settled.
    w.settled = weapon && weapon->firearm ? sway_settled(body.steady_time, weapon->firearm->sway.recovery_seconds)
                                          : 1.0f;
    w.reload_ticks = r.combat.reload_ticks;
    return w;
}

WaterStats App::water_stats() const {
    const net::SessionRecord& r = sessions_->session.record();
    const sim::PlayerBody& body = sessions_->session.viewed_body();
    WaterStats w;
    w.swimming = body.swimming;
    w.air = r.combat.fraction;
    // Without a world, the submerged flag and the water level keep the struct's defaults, while
    // swimming and air are still reported.
    if (r.world) {
        w.submerged = sim::eye_under_water(body, *r.world);
        const float fraction = world::submerged_fraction(*r.world, body.position);
        // Scales the fraction to whole level steps and cuts off the remainder: a fraction of 0.5
        // gives half of kWaterLevelSteps.
        w.level_q8 = static_cast<std::uint32_t>(fraction * static_cast<float>(world::kWaterLevelSteps));
    }
    return w;
}

// Counts ready players per team and the team requests not yet answered. The roster is first
// reduced to pairs of team and ready flag, the form ready_players_per_team takes.
std::string App::roster_stats() const {
    const net::SessionRecord& r = sessions_->session.record();
    const auto entries = net::roster_entries(sessions_->session);
    std::vector<RosterEntry> roster;
    roster.reserve(entries.size());
    for (const auto& e : entries) {
        // Team values from TEAM_STATE_SPECTATOR upwards are not playing teams and become nullopt,
        // so such a player is not put down under a team number.
        roster.push_back({e.team < protocol::TEAM_STATE_SPECTATOR ? std::optional(e.team) : std::nullopt, e.ready});
    }
    // The teams of the current match; no list without content.
    const std::size_t teams = r.content ? r.content->teams() : 0;
    // Clamped before the narrowing cast, which would otherwise wrap: 300 teams would turn into 44.
    const auto ready = ready_players_per_team(roster, 0, static_cast<std::uint8_t>(std::min<std::size_t>(teams, 255)));
    // The request in flight is held apart from the queue, so both are counted: one team request in
    // flight and two queued give 3.
    std::size_t pending = r.social.in_flight && net::is_team_request(r.social.in_flight->entry.request) ? 1 : 0;
    for (const auto& q : r.social.queue) pending += net::is_team_request(q.request) ? 1 : 0;
    return roster_stats_line(entries.size(), ready, pending);
}

std::string App::voxel_stats() const {
    const net::SessionRecord& r = sessions_->session.record();
    std::optional<std::uint32_t> wear;
    if (present_->aimed_block() && r.world) {
        // Keeps what lies above the low 26 bits, clear of the three colour bytes that SampleColor
        // reads from the same value. A value of 0x0C000000 gives a wear of 3. Wear stays empty
        // when no block is aimed at, the world is absent or the cell yields no voxel.
        if (const auto voxel = r.world->voxel_at(*present_->aimed_block())) wear = voxel->value >> 26;
    }
    return voxel_stats_line(present_->aimed_block(), wear);
}

// Returns a line only for the screens listed in the switch; on any other screen,
// print_second_lines leaves the line out. A new menu screen has to be added to the cases to be
// reported.
std::optional<std::string> App::menu_stats() {
    using ui::Screen;
    switch (screens_->interface.screen) {
        case Screen::Menu:
        case Screen::Settings:
        case Screen::Controls:
        case Screen::ClientMods:
        case Screen::Coordinators:
        case Screen::Coordinator:
        case Screen::CoordinatorAddress:
        case Screen::CoordinatorKey:
        case Screen::Team:
        case Screen::Loadout:
        case Screen::Weapon:
        case Screen::Name: break;
        default: return std::nullopt;
    }
    const ui::AppContext context = ui_context();
    const ui::MenuPanelLayout layout = ui::menu_panel_layout(context);
    const float s = ui::ui_scale(context);
    MenuStats m;
    m.screen = ui::screen_name(screens_->interface.screen);
    m.panel = layout.panel;
    // The rectangle of row 0 and the scaled pitch below describe the rows without listing each: at
    // a scale of 2, the step is twice kMenuRowPitch.
    m.first_row = ui::menu_row_rect(layout, s, 0);
    m.row_step = ui::kMenuRowPitch * s;
    m.rows = layout.visible_rows;
    m.scroll = screens_->interface.menu_scroll;
    m.entries = ui::menu_row_count(context);
    return menu_stats_line(m);
}

// Describes the interface as it stands now, mixing screen state with the session's and the
// presentation's. Unlike menu_stats, it gives a line on every screen.
std::string App::ui_stats() {
    const ui::AppContext context = ui_context();
    const net::SessionRecord& r = sessions_->session.record();
    const ui::InterfaceState& s = screens_->interface;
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
    u.crouched = sessions_->session.viewed_body().crouched;
    const std::size_t held = r.own_player.held_tool;
    // The held tool is a number from the session and may lie past the magazine list: with three
    // entries, tool 3 reports 0 rounds instead of reading out of bounds.
    u.rounds = held < r.combat.magazine.size() ? r.combat.magazine[held] : 0;
    if (const auto objectives = net::match_objectives(sessions_->session)) u.round_ticks = objectives->next_round_ticks;
    // The objective state carries no end of the match.
    u.match_over = false;
    u.map = s.map_view.zoom;
    u.aim = present_->motion.aim_progress;
    u.color = present_->build_colour();
    u.notice = present_->view_effects.notice_text;
    u.map_open = s.full_map_open;
    // Any state other than the mark counts as pending, zero included; the weapon field below works
    // the other way, with zero meaning none.
    u.team_pending = s.selection.team_request_state != kNoTeamRequest;
    u.weapon_pending = s.selection.weapon_request_pending != 0;
    u.focused = display_->focused();
    // Caret and anchor at the same place mean an empty selection.
    u.text_selected = s.edit.caret != s.edit.anchor;
    u.history_selected = s.chat.selection.has_value();
    return ui_stats_line(u);
}

// Writes the lines one after another to the shell's error output. Most stats functions fill a
// struct or return finished text, and this method decides the order and which lines are left out:
// replay, loading, objective, weather, menu, browser, display and renderer lines appear only when
// their state exists.
void App::print_second_lines() {
    LineOutput& err = *shell_->services().errors;
    const auto route = sessions_->session.transport_route();
    const auto ping = sessions_->session.round_trip();
    // Absent values print as None and present ones as Some(...). The ping is divided down to whole
    // milliseconds and cut off, so a count of 12,900,000 prints as 12.
    err.line("network_stats " + net::format_network_stats(sessions_->session.network_stats()) +
             " address=" + transport::format_socket_address(sessions_->session.destination()) +
             " relay=" + (route ? "Some(" + transport::format_socket_address(*route) + ")" : std::string("None")) +
             " web_direct=None ping_ms=" +
             (ping ? "Some(" + std::to_string(ping->count() / 1'000'000) + ")" : std::string("None")));
    err.line(sim::simulation_stats_line(shell_->tick_driver().clock()));
    const net::SessionRecord& r = sessions_->session.record();
    if (menus_->replay_menus->replay()) {
        err.line(replay_stats_line(replay_stats_of(sessions_->session, *menus_->replay_menus, now(), shell_->tick_driver().lag_fraction())));
    }
    // Zeros without a renderer; its own lines are left out then.
    const render::RendererStatistics rendered = display_->renderer ? display_->renderer->statistics() : render::RendererStatistics{};
    err.line(smoke_stats_line(r.latest.smoke.size(), rendered.smoke));
    // Attachment requests wait in the effects' event queue and are counted
    // with it; they keep no storage of their own.
    err.line(particle_stats_line(particle_stats_of(*present_->effects, 0)));
    err.line(weapon_stats_line(weapon_stats()));
    err.line(water_stats_line(water_stats()));
    err.line(frame_stats_line(display_->fps(), shell_->ticks(), sessions_->session, aimed_view_angles()));
    // Phase and progress have meaning only during Loading, so the line is missing in other states.
    if (sessions_->session.state() == net::SessionPhase::Loading) {
        const auto progress = sessions_->session.loading_progress();
        err.line(loading_stats_line(loading_phase(r), progress.done, progress.total));
    }
    if (r.objective_state) err.line(objective_stats_line(*r.objective_state));
    err.line(jetpack_stats_line(jetpack_stats_of(
        sessions_->session, PeerView{display_->view_presented(), playing(), sessions_->session.own_player_id()},
        shell_->tick_driver().lag_fraction())));
    err.line(building_stats_line(r.placement_preview));
    audio::print_ambient_stats(audio_->mixer(), [&err](std::string_view line) { err.line(line); });
    // Without a frame sample, both the weather and the daylight line are skipped; daylight further
    // needs its flag in the sample.
    if (const sim::WeatherSample* sample = present_->weather->frame_sample()) {
        const render::WeatherVisuals& visuals = present_->weather->visuals();
        const float flash = visuals.lightning_flash(shell_->tick_driver().lag_fraction());
        err.line(weather_stats_line(r.weather, sessions_->session.tick(), *sample, visuals, flash));
        if (sample->daylight_present) err.line(daylight_stats_line(sample->daylight));
    }
    // The visuals keep the last playing frame's tornadoes; only a playing
    // session shows them.
    if (playing()) {
        for (const sim::TornadoSample& t : present_->weather->visuals().tornadoes) err.line(tornado_stats_line(t, r.latest.debris));
    }
    err.line(ui_stats());
    err.line(client_mod_stats_line(running_client_mods(r.mod_host.get()), r.panel_lines.size()));
    if (auto menu = menu_stats()) err.line(*menu);
    err.line(help_stats_line(screens_->interface.help_open, screens_->interface.context_help.has_value()));
    err.line(roster_stats());
    // The server browser and front end are reported only outside a match. All fields are read from
    // the live menu objects, so the line shows the selection, scroll and filter of this moment.
    if (!playing()) {
        BrowserStats b;
        b.layout = menus_->front->layout();
        b.entries = menus_->browser->rows().size();
        b.selected = menus_->browser->selection;
        b.scroll = menus_->browser->scroll;
        b.resolving = menus_->browser->join_lookup_pending();
        b.scanning = menus_->browser->lan_scan_open();
        b.remembered = menus_->browser->identity_remembered();
        b.page = menus_->front->screen;
        b.focus = menus_->front->focus;
        b.status_counts = menus_->browser->probe_state_counts();
        b.search = menus_->browser->filter.search;
        b.free_only = menus_->browser->filter.free_slots_only;
        b.favorites_only = menus_->browser->filter.favorites_only;
        err.line(browser_stats_line(b));
    }
    err.line(voxel_stats());
    // The window check must come first, since window() is called right after it. A renderer is
    // required as well, although these values come from the window, the settings and the display.
    if (display_->has_window() && display_->renderer) {
        const window::Window& window = display_->window();
        const window::Size size = window.inner_size();
        DisplayStats d;
        d.borderless = window.fullscreen();
        d.size = {size.width, size.height};
        // The windowed size comes from the settings, while size above is the window's current
        // inner size; in fullscreen the two can differ.
        d.windowed = {screens_->settings.width, screens_->settings.height};
        // No current monitor leaves the field at its default.
        if (const auto monitor = window.current_monitor()) d.monitor = {monitor->size.width, monitor->size.height};
        d.scale = window.scale_factor();
        d.refresh_millihertz = display_->refresh_millihertz();
        d.fps_limit = settings::serialize_fps_limit(screens_->settings.fps);
        d.vsync = screens_->settings.vsync;
        d.period = display_->frame_period(screens_->settings.fps.frames_per_second);
        err.line(display_stats_line(d));
    }
    if (display_->renderer) {
        // Reuses the statistics taken before the smoke line, so both outputs describe the same
        // snapshot. The vertex count and quality are added because they belong to the display's
        // frame, not to the renderer's statistics.
        RendererLineInputs inputs;
        inputs.interface_vertices = display_->frame.interface.vertices.size();
        inputs.quality = display_->frame.controller.quality;
        for (const std::string& line : renderer_stats_lines(rendered, inputs)) err.line(line);
    }
}

}  // namespace tovek::client
