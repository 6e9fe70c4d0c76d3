// The idle step's once-a-second diagnostics lines: what the client knows of
// its connection, ticks, replay, smoke, effects, viewed body, match,
// weather, interface, client mods, roster, aim, display and renderer, one
// record per line in a fixed order.

#include <cmath>

#include "client/app.hpp"
#include "client/diagnostics_lines.hpp"
#include "client/jetpack_stats.hpp"
#include "audio/ambience.hpp"
#include "client/peer_states.hpp"
#include "client/renderer_lines.hpp"
#include "client/second_lines.hpp"
#include "client/session_client_mods.hpp"
#include "core/printed_form.hpp"
#include "net/session/session_views_match.hpp"
#include "sim/player_body.hpp"
#include "transport/address_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/menu_panel.hpp"
#include "world/world_water_query.hpp"

namespace tovek::client {
namespace {

// The selection state's mark for no team request outstanding.
constexpr std::uint8_t kNoTeamRequest = 2;

// Gathers the replay line's values from two places: the session's playback record for position,
// end and pending steps, and the menus for the speed, the rewind and the fraction held during a
// pause.
ReplayStats replay_stats_of(const ClientSession& session, frontend::ReplayMenus& menus, Instant now,
                            float lag_fraction) {
    const net::PlaybackState& p = session.record().playback;
    ReplayStats r;
    r.tick = session.tick();
    // With a clock, the position is worked out for this moment and the clock is told whether
    // playback runs. Without one, the stored position stands.
    r.position = p.clock ? p.clock->position(now, !p.paused) : p.position;
    r.total = p.end;
    r.speed = menus.speed().value_or(net::replay_speed_normal);
    r.paused = p.paused;
    r.step_pending = p.step_requested;
    r.skip_pending = p.seek_target.has_value();
    r.rewind_pending = menus.rewind_pending();
    // Paused short of the end, the view holds the fraction the pause left.
    if (p.paused && !menus.complete()) {
        // A pause for which the menus hold no fraction is shown as 1.0.
        r.alpha = menus.replay_fraction().value_or(1.0f);
    } else {
        // Also taken by a replay paused at its end. Without a fraction from the session, the tick
        // driver's lag fraction, passed in by the caller, is used.
        r.alpha = session.replay_tick_fraction(now).value_or(lag_fraction);
    }
    return r;
}

// The loading step a Loading session is in, named after what it waits for.
std::string_view loading_phase(const net::SessionRecord& r) {
    // The first match wins, so the order decides the name when several steps are open: with
    // content_load and world_load both set, the phase reads "content".
    if (r.content_load) return "content";
    if (r.complete_content && !r.content_installed) return "installation";
    if (r.catch_up) return "catch_up";
    if (r.world_load) return "world";
    return "waiting";
}

}  // namespace

// Only the player's own view can sway, and only after a spawn, which a nonzero spawn counter
// shows. Everything else gives nullopt, so that callers can tell no sway from a sway of zero. The
// weapon may be null and is passed on as such.
std::optional<std::pair<float, float>> App::sight_sway() const {
    const net::SessionRecord& r = session_.record();
    if (!playing() || r.view != net::view_own || r.own_player.spawn_counter == 0) return std::nullopt;
    const defs::WeaponDef* weapon = session_.weapon_def(r.own_player.held_tool);
    const float rest =
        view_aim_probe(r.world ? &*r.world : nullptr, r.body, weapon, interpolated_view(), motion_.aim_progress);
    return sight_sway_offsets(motion_.aim_progress, &r.body, weapon, rest);
}

// Body and weapon are those of the viewed player, while sway exists only for the player's own
// view. When another player is watched, sway is therefore a pair of zeros, though support is still
// worked out from that player's body.
WeaponStats App::weapon_stats() const {
    const net::SessionRecord& r = session_.record();
    const sim::PlayerBody& body = session_.viewed_body();
    const defs::WeaponDef* weapon = session_.weapon_def(session_.viewed_weapon_index());
    WeaponStats w;
    w.aim = motion_.aim_progress;
    w.support = view_aim_probe(r.world ? &*r.world : nullptr, body, weapon, interpolated_view(), motion_.aim_progress);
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
    // Being submerged and the water level need the world. Until there is one, both keep the
    // defaults of WaterStats.
    if (r.world) {
        w.submerged = sim::eye_under_water(body, *r.world);
        const float fraction = world::submerged_fraction(*r.world, body.position);
        // The cast cuts off the remainder: if there were 256 steps, a fraction of 0.3 would give
        // 76.8 and be reported as 76.
        w.level_q8 = static_cast<std::uint32_t>(fraction * static_cast<float>(world::kWaterLevelSteps));
    }
    return w;
}

// Joins the roster, the ready players per team and the team requests still waiting into one line.
std::string App::roster_stats() const {
    const net::SessionRecord& r = session_.record();
    const auto entries = net::roster_entries(session_);
    std::vector<RosterEntry> roster;
    roster.reserve(entries.size());
    for (const auto& e : entries) {
        // Team numbers from TEAM_STATE_SPECTATOR upwards are not playing teams and become nullopt.
        // Such players still count in the roster's size, which is taken from the entries.
        roster.push_back({e.team < protocol::TEAM_STATE_SPECTATOR ? std::optional(e.team) : std::nullopt, e.ready});
    }
    // The teams of the current match; no list without content.
    const std::size_t teams = r.content ? r.content->teams() : 0;
    // Limited to 255 before the narrowing cast, since 256 would otherwise wrap to 0 teams.
    const auto ready = ready_players_per_team(roster, 0, static_cast<std::uint8_t>(std::min<std::size_t>(teams, 255)));
    // The request in flight is held apart from the queue, so it has to be counted separately.
    // Other kinds of social request are left out of both counts.
    std::size_t pending = r.social.in_flight && net::is_team_request(r.social.in_flight->entry.request) ? 1 : 0;
    for (const auto& q : r.social.queue) pending += net::is_team_request(q.request) ? 1 : 0;
    return roster_stats_line(entries.size(), ready, pending);
}

std::string App::voxel_stats() const {
    const net::SessionRecord& r = session_.record();
    std::optional<std::uint32_t> wear;
    if (aimed_block_ && r.world) {
        // The shift drops the low 26 bits and leaves the wear: 0x0C000000 gives 3. An aimed
        // position without a voxel leaves the wear unset, which stays distinct from a wear of 0.
        if (const auto voxel = r.world->voxel_at(*aimed_block_)) wear = voxel->value >> 26;
    }
    return voxel_stats_line(aimed_block_, wear);
}

// Gives a line only for the screens listed, and nullopt for the rest, in which case the caller
// prints nothing. A new screen built on the menu panel gets no line until it is added to the list.
std::optional<std::string> App::menu_stats() {
    using ui::Screen;
    switch (interface_.screen) {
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
    m.screen = ui::screen_name(interface_.screen);
    m.panel = layout.panel;
    m.first_row = ui::menu_row_rect(layout, s, 0);
    // Scaled like the panel itself: a pitch of 20 at a scale of 1.5 gives a step of 30.
    m.row_step = ui::kMenuRowPitch * s;
    m.rows = layout.visible_rows;
    m.scroll = interface_.menu_scroll;
    m.entries = ui::menu_row_count(context);
    return menu_stats_line(m);
}

// Collects the state of the interface together with the few session values shown with it:
// crouching of the viewed body, rounds in the held tool and the time to the next round.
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
    // The held tool's number is used as an index into the magazines, so it is checked first. With
    // four entries, tool 4 lies outside and shows 0 rounds.
    u.rounds = held < r.combat.magazine.size() ? r.combat.magazine[held] : 0;
    // Without match objectives, round_ticks keeps its default.
    if (const auto objectives = net::match_objectives(session_)) u.round_ticks = objectives->next_round_ticks;
    // The objective state carries no end of the match.
    u.match_over = false;
    u.map = s.map_view.zoom;
    u.aim = motion_.aim_progress;
    u.color = build_colour_;
    u.notice = view_effects_.notice_text;
    u.map_open = s.full_map_open;
    // Any state other than the mark for no request counts as pending, so further request states
    // need no change here.
    u.team_pending = s.selection.team_request_state != kNoTeamRequest;
    u.weapon_pending = s.selection.weapon_request_pending != 0;
    u.focused = window_focused_;
    // The caret and the anchor stand at the two ends of a selection. When they are equal, no text
    // is selected.
    u.text_selected = s.edit.caret != s.edit.anchor;
    u.history_selected = s.chat.selection.has_value();
    return ui_stats_line(u);
}

// Prints the whole block to the error output. Several lines depend on the session's state or on a
// renderer being present, so the order is fixed but a line's position is not; a reader should find
// a record by its leading name.
void App::print_second_lines() {
    LineOutput& err = *services_.errors;
    const auto route = session_.transport_route();
    const auto ping = session_.round_trip();
    // Optional values are printed as Some(...) or None, and web_direct is written as a fixed None.
    // The round trip is cut to whole milliseconds, so a count of 1,999,999 prints as 1.
    err.line("network_stats " + net::format_network_stats(session_.network_stats()) +
             " address=" + transport::format_socket_address(session_.destination()) +
             " relay=" + (route ? "Some(" + transport::format_socket_address(*route) + ")" : std::string("None")) +
             " web_direct=None ping_ms=" +
             (ping ? "Some(" + std::to_string(ping->count() / 1'000'000) + ")" : std::string("None")));
    err.line(sim::simulation_stats_line(ticks_driver_.clock()));
    const net::SessionRecord& r = session_.record();
    // Printed whenever the menus report a replay, whether it is running or paused.
    if (replay_menus_->replay()) {
        err.line(replay_stats_line(replay_stats_of(session_, *replay_menus_, now(), ticks_driver_.lag_fraction())));
    }
    // Zeros without a renderer; its own lines are left out then.
    const render::RendererStatistics rendered = renderer_ ? renderer_->statistics() : render::RendererStatistics{};
    err.line(smoke_stats_line(r.latest.smoke.size(), rendered.smoke));
    // Attachment requests wait in the effects' event queue and are counted
    // with it; they keep no storage of their own.
    err.line(particle_stats_line(particle_stats_of(effects_, 0)));
    err.line(weapon_stats_line(weapon_stats()));
    err.line(water_stats_line(water_stats()));
    err.line(frame_stats_line(fps_, ticks_, session_, aimed_look()));
    // The phase and the progress are meaningful only while the session loads, so the line
    // disappears once it has finished.
    if (session_.state() == net::SessionPhase::Loading) {
        const auto progress = session_.loading_progress();
        err.line(loading_stats_line(loading_phase(r), progress.done, progress.total));
    }
    if (r.objective_state) err.line(objective_stats_line(*r.objective_state));
    err.line(jetpack_stats_line(jetpack_stats_of(
        session_, PeerView{first_view_frame_presented_, playing(), session_.own_player_id()},
        ticks_driver_.lag_fraction())));
    err.line(building_stats_line(r.placement_preview));
    err.line(audio::ambient_stats_line(*mixer_));
    // A null sample means there is no weather to report for the frame, and the daylight line is
    // skipped with it, since daylight is a part of the sample.
    if (const sim::WeatherSample* sample = weather_.frame_sample()) {
        const render::WeatherVisuals& visuals = weather_.visuals();
        const float flash = visuals.lightning_flash(ticks_driver_.lag_fraction());
        err.line(weather_stats_line(r.weather, session_.tick(), *sample, visuals, flash));
        if (sample->daylight_present) err.line(daylight_stats_line(sample->daylight));
    }
    // The visuals keep the last playing frame's tornadoes; only a playing
    // session shows them.
    if (playing()) {
        for (const sim::TornadoSample& t : weather_.visuals().tornadoes) err.line(tornado_stats_line(t, r.latest.debris));
    }
    err.line(ui_stats());
    err.line(client_mod_stats_line(running_client_mods(r.mod_host.get()), r.panel_lines.size()));
    if (auto menu = menu_stats()) err.line(*menu);
    err.line(help_stats_line(interface_.help_open, interface_.context_help.has_value()));
    err.line(roster_stats());
    // The server browser and the front end are reported only outside play.
    if (!playing()) {
        BrowserStats b;
        b.layout = front_->layout();
        b.entries = browser_.rows().size();
        b.selected = browser_.selection;
        b.scroll = browser_.scroll;
        b.resolving = browser_.join_lookup_pending();
        b.scanning = browser_.lan_scan_open();
        b.remembered = browser_.identity_remembered();
        b.page = front_->screen;
        b.focus = front_->focus;
        b.status_counts = browser_.probe_state_counts();
        b.search = browser_.filter.search;
        b.free_only = browser_.filter.free_slots_only;
        b.favorites_only = browser_.filter.favorites_only;
        err.line(browser_stats_line(b));
    }
    err.line(voxel_stats());
    // The size= field is the window's present size, while windowed= comes from the settings, so
    // the two can differ, for example in borderless mode. Without a known monitor, 0x0 is printed.
    if (window_ && renderer_) {
        const window::Size size = window_->inner_size();
        const auto monitor = window_->current_monitor();
        const auto period = pacer_.frame_period(settings_.fps.frames_per_second);
        // The target is the frame period cut to whole microseconds: 16,666,667 ns prints as 16666.
        // When the pacer gives no period, 0 is printed.
        err.line(std::string("display_stats mode=") + (window_->fullscreen() ? "borderless" : "windowed") +
                 " size=" + std::to_string(size.width) + "x" + std::to_string(size.height) + " windowed=" +
                 std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + " monitor=" +
                 (monitor ? std::to_string(monitor->size.width) + "x" + std::to_string(monitor->size.height)
                          : std::string("0x0")) +
                 " scale=" + core::fixed_decimals(window_->scale_factor(), 2) + " refresh_millihertz=" +
                 std::to_string(pacer_.refresh_mhz) + " fps_limit=" +
                 settings::serialize_fps_limit(settings_.fps) +
                 " vsync=" + (settings_.vsync ? "true" : "false") + " target_micros=" +
                 (period ? core::u128_to_string(period->total_nanos() / 1000) : std::string("0")));
    }
    // Uses the statistics read once further up, so these lines agree with the smoke line of the
    // same block. The window is not needed here, hence the separate test.
    if (renderer_) {
        RendererLineInputs inputs;
        inputs.interface_vertices = frame_.interface.vertices.size();
        inputs.quality = frame_.controller.quality;
        for (const std::string& line : renderer_stats_lines(rendered, inputs)) err.line(line);
    }
}

}  // namespace tovek::client
