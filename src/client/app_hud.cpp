// The in-game interface of a frame: the HUD from the session's record and
// the interface state, then the reconnect box while the link is stalled.

#include <algorithm>
#include <vector>

#include "client/app.hpp"
#include "client/hud_feed.hpp"
#include "client/map_feed.hpp"
#include "core/printed_form.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/hud.hpp"
#include "ui/menu_draw.hpp"
#include "ui/scoreboard.hpp"
#include "ui/map_diagnostics.hpp"
#include "ui/map_draw.hpp"
#include "sim/player_body.hpp"

namespace tovek::client {
namespace {

// Each frame one ui::HudInputs is gathered from the session record, the interface state and the
// settings, and ui::draw_hud is called once with it. The scoreboard, the map and the message feed
// go in as callbacks that draw into the same frame_.interface; they capture locals by reference,
// so they must not outlive that call. The map predicates build on each other, from available to
// visible to a window, and the map's input context rests on the same chain. Periodic diagnostics
// are printed while frames_this_second_ is zero, the value once_a_second resets it to.
bool match_screen(ui::Screen s) noexcept {
    return s == ui::Screen::Game || s == ui::Screen::Team || s == ui::Screen::Loadout || s == ui::Screen::Weapon;
}

// The caption of the first input of the first binding row of an action,
// "Unbound" without one.
std::string first_caption(const ui::Controls& controls, ui::ActionTag action) {
    // The first row for the action decides alone: if it has no inputs, the result is "Unbound"
    // even when a later row for the same action has one.
    for (const ui::Binding& b : controls.bindings) {
        if (b.action.tag != action) continue;
        return b.inputs.empty() ? std::string("Unbound") : controls.input_label(b.inputs.front());
    }
    return "Unbound";
}

}  // namespace

// What the map drew, on standard error: the records about once a second
// with the diagnostics on, the visibility record every frame while tracing
// navigation.
void App::print_map_lines(const ui::MapScene& scene, const ui::MapDrawResult& drawn) {
    const bool records = options_.diagnostics && frames_this_second_ == 0;
    if (!records && !options_.trace_navigation) return;
    const auto write = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) services_.errors->line(line);
    };
    if (records) {
        // The fraction is held to 0 to 1, so tick 1200 with 0.25 gives 1200.25, and with 1.3 gives
        // 1201.
        const double now = static_cast<double>(scene.tick) + std::clamp(static_cast<double>(scene.tick_fraction), 0.0, 1.0);
        write(ui::map_contact_lines(scene, drawn, now));
        write(ui::map_report_lines(scene, drawn));
        write(ui::map_signal_lines(scene, drawn));
        if (scene.full) {
            // The captions are matched by position and all are strings, so a changed order would
            // still compile and print the wrong key for an action.
            const ui::MapUiCaptions captions{first_caption(controls_, ui::ActionTag::MapReset),
                                             first_caption(controls_, ui::ActionTag::MapZoomIn),
                                             first_caption(controls_, ui::ActionTag::MapZoomOut),
                                             first_caption(controls_, ui::ActionTag::MapDrag),
                                             first_caption(controls_, ui::ActionTag::ToggleMap)};
            services_.errors->line(ui::map_ui_stats_line(scene, drawn, cursor_captured_, captions));
            write(ui::map_tooltip_lines(drawn));
        }
    }
    // The line reports the viewer's position, so a scene without a viewer gives none.
    if (options_.trace_navigation && scene.viewer) {
        const net::SessionRecord& r = session_.record();
        const world::Position eye = sim::player_eye(r.body);
        services_.errors->line("visibility_frame tick=" + std::to_string(ticks_) + " eye=" + world::to_string(eye) +
                               " position=" + world::to_string(scene.viewer->position) +
                               " body_height=" + core::fixed_decimals(r.body.crouched ? 1.8 : 2.7, 3) +
                               " enemies=" + std::to_string(drawn.counts.enemies) +
                               " anchors=" + std::to_string(drawn.counts.anchors) +
                               " objectives=" + std::to_string(drawn.counts.objectives));
    }
    if (records) {
        // This is the vertex list of the whole interface as it stands now, so the counts include
        // what was drawn before the map.
        const auto& v = frame_.interface.vertices;
        services_.errors->line(ui::map_stats_line(
            scene, drawn,
            {overview_.pending(), overview_.work(), overview_.pixels(), v.size(),
             ui::clipped_vertices(v, scene.width, scene.height)}));
    }
}

// An own view is enough by itself, while an observing one also needs a sample of the observed
// player. The idle step closes an open map once this turns false.
bool App::full_map_available() const {
    const net::SessionRecord& r = session_.record();
    const bool viewed = r.view == net::view_own || (r.view == net::view_observing && session_.latest_observed_state());
    return playing() && viewed && session_navigation(session_) != nullptr;
}

// The open flag is left alone here: a map hidden by another screen or by the held scoreboard comes
// back by itself when that ends.
bool App::full_map_visible() const {
    return full_map_available() && interface_.full_map_open && match_screen(interface_.screen) &&
           !scoreboard_input_held();
}

std::optional<ui::MapWindow> App::full_map_window() const {
    // The overview tests match those in the draw_map callback, so input gets no map window before
    // there is a picture to draw. They also guard the dereference of the bounds below.
    if (!full_map_visible() || overview_.width() == 0 || !overview_.bounds() || !window_) return std::nullopt;
    const window::Size size = window_->inner_size();
    const float s = ui::interface_scale(size.width, size.height);
    return ui::full_map_layout(static_cast<float>(size.width), static_cast<float>(size.height), s, *overview_.bounds())
        .window;
}

// Visibility is derived from the window, so the two cannot disagree. cell_at stays empty while the
// bounds are unknown, so bounds_known has to be checked before calling it.
ui::MapInputContext App::map_input_context() const {
    ui::MapInputContext c;
    c.window = full_map_window();
    c.visible = c.window.has_value();
    c.bounds_known = overview_.bounds().has_value();
    if (c.bounds_known) {
        // The bounds are copied into the closure, which therefore does not depend on overview_
        // after this returns.
        c.cell_at = [bounds = *overview_.bounds()](const ui::MapWindow& w, float x, float y) {
            return map_cell_at(bounds, w, x, y);
        };
    }
    return c;
}

// Stricter than the full map about screens: only the game screen itself will do, not the team,
// loadout or weapon screens. Levels up to 2 show it and level 3 hides it.
bool App::minimap_visible() const {
    return playing() && session_navigation(session_) != nullptr && interface_.minimap_level <= 2 &&
           interface_.screen == ui::Screen::Game && !scoreboard_input_held() && !full_map_visible() &&
           map_viewer(session_, look_.yaw, 0.0).has_value();
}

bool App::scoreboard_input_held() const {
    return controls_.holds(ui::ActionTag::Scoreboard);
}

void App::draw_hud_and_reconnect_overlay(window::Size size) {
    const net::SessionRecord& r = session_.record();
    // Without installed content there is nothing for the HUD to show.
    if (!r.content) return;
    // The local ui does not get in the way of the namespace: lookup of a name before :: ignores
    // variables, so ui::interface_scale still resolves.
    ui::AppContext ui = ui_context();
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const float s = ui::interface_scale(size.width, size.height);
    // Null while there is no presentation; the control point links further down test for that.
    const present::PlayerPresentation* player = presentation_ ? presentation_->player() : nullptr;
    // Built once here and shared by the HUD, the scoreboard and the map of this frame.
    const HudContent content = hud_feed_.content_of(session_, player);

    ui::HudInputs in;
    in.width = w;
    in.height = h;
    in.now = presentation_now();
    in.playing = playing();
    in.view = !in.playing                     ? ui::HudViewKind::None
              : r.view == net::view_own       ? ui::HudViewKind::OwnBody
              : r.view == net::view_observing ? ui::HudViewKind::Spectating
                                              : ui::HudViewKind::None;
    // Runs before the viewed fields are set, so the assignments below have the last word on a
    // field that both write.
    hud_feed_.fill(session_, content, in);
    in.viewed.present = in.view != ui::HudViewKind::None;
    // The own player's state is the starting value; while spectating, a sample of the observed
    // player replaces it below. Without a sample, present turns false and alive keeps the own
    // player's value.
    in.viewed.alive = r.own_player.alive;
    in.viewed.team = session_.viewed_team().value_or(0);
    if (in.view == ui::HudViewKind::Spectating) {
        const auto sample = session_.latest_observed_state();
        in.viewed.present = sample.has_value();
        if (sample) {
            in.viewed.id = sample->id;
            in.viewed.alive = sample->alive;
        }
    }
    in.viewed.weapon = session_.viewed_weapon_index();
    // The viewed body: the observed player's while spectating.
    const sim::PlayerBody& body = session_.viewed_body();
    in.viewed.on_ground = body.grounded;
    in.viewed.crouched = body.crouched;
    in.viewed.sprinting = body.sprinting;
    in.viewed.velocity_x = body.velocity[0];
    in.viewed.velocity_z = body.velocity[2];
    in.viewed.body = body.position;
    // The index is checked against the table first; one at or past its end leaves the bloom at its
    // initial value.
    if (in.viewed.weapon < view_effects_.bloom.size()) in.viewed.bloom = view_effects_.bloom[in.viewed.weapon].amount;
    in.world_revision = r.world_revision;
    in.loadouts = r.content->loadout_table;
    if (const auto movement = session_.viewed_movement()) in.walk_speed = movement->walk_speed;
    // The HUD gets only the number of cells and whether the placement is valid, not the cells
    // themselves.
    if (r.placement_preview)
        in.preview = ui::HudPlacementPreview{r.placement_preview->cells.size(), r.placement_preview->valid};
    in.screen = interface_.screen;
    in.help_open = interface_.help_open;
    in.context_help = interface_.context_help.has_value();
    in.cursor_captured = cursor_captured_;
    in.replay_playing = replay_playing();
    in.diagnostics_overlay = interface_.diagnostics_overlay;
    in.fps = fps_;
    in.app_tick = ticks_;
    in.block_colour = build_colour_;
    // A pointer, not a copy: the feed belongs to interface_ and must stay unchanged in place until
    // draw_hud returns.
    in.combat_feed = &interface_.messages.combat_feed;
    in.aimed_player = aimed_player_;
    in.death_message = view_effects_.subject_combat_line;
    in.counter_text = [&ui](const defs::hud::PlayerCounter& counter) {
        return ui::format_player_counter(ui, counter.label, counter.field);
    };
    in.notice = view_effects_.notice_text;
    in.notice_until = view_effects_.notice_deadline;
    in.fov_degrees = settings_.fov;
    // The scope, the reticle, the spread and the damage indicators follow
    // the view as the frame shows it.
    in.aim_progress = interpolate_progress(motion_.aim_previous, motion_.aim_progress, render_tick_fraction());
    in.view_zoom = view_zoom();
    in.aimed_view_yaw = aimed_look().yaw;
    in.scoreboard_held = ui::scoreboard_held(ui);
    // The timer's width is worked out while the HUD is drawn, so the feed's layout is asked for
    // through a callback instead of being computed beforehand.
    in.layout_feed = [&ui](bool timer_shown, float timer_width) {
        const ui::ChatFeedLayout layout = ui::layout_chat_feed(ui, timer_shown, timer_width);
        return ui::HudFeedLayout{layout.combat_rows, layout.element_rows, layout.message_rows, layout.width,
                                 layout.bottom};
    };
    in.draw_message_feed = [&ui, this, s](float bottom, float width, std::uint64_t rows) {
        return ui::draw_message_feed(ui, frame_.interface, s, bottom, width, rows);
    };
    // Session time in ticks with the frame's share of the current one: tick 500 and fraction 0.4
    // give 500.4. The scoreboard and the map both use this value, so they show the same instant.
    const double tick_position =
        static_cast<double>(session_.tick()) + std::clamp(static_cast<double>(render_tick_fraction()), 0.0, 1.0);
    in.draw_scoreboard = [&, tick_position] {
        ui::ScoreboardInputs board;
        board.width = w;
        board.height = h;
        board.s = s;
        hud_feed_.fill_scoreboard(session_, content, tick_position, board);
        const ui::ScoreboardResult shown = ui::draw_scoreboard(frame_.interface, board, interface_.scoreboard_page);
        // The page actually shown is stored back, so the next frame starts from it even if the
        // board answered the request with another page.
        interface_.scoreboard_page = shown.page;
        interface_.scoreboard_pages = shown.pages;
        if (options_.diagnostics && frames_this_second_ == 0) {
            for (const std::string& line : ui::scoreboard_diagnostic_lines(shown, board, frame_.interface.vertices))
                services_.errors->line(line);
        }
    };
    in.full_map_shown = full_map_visible();
    // At most one of the two maps is flagged as shown, and the full map wins.
    in.minimap_shown = !in.full_map_shown && minimap_visible();
    in.draw_map = [&, tick_position](bool full) {
        ui::MapScene scene;
        scene.width = w;
        scene.height = h;
        scene.s = s;
        scene.full = full;
        // With no player presentation the span is empty rather than null. Otherwise it views the
        // player's own links, which must stay in place while the map is drawn.
        const auto links = player ? std::span<const std::vector<std::uint16_t>>(player->control_point_links)
                                  : std::span<const std::vector<std::uint16_t>>();
        const defs::Presentation* merged = session_interface_.presentation(session_);
        const auto signal_defs = merged ? std::span<const defs::SignalDef>(merged->signals)
                                        : std::span<const defs::SignalDef>();
        // The size and the full flag are set before this call, and the remaining scene fields
        // after it. Taking the whole tick off again leaves the clamped fraction, so 500.4 at tick
        // 500 passes 0.4. A false result means no map is drawn this frame.
        if (!map_feed_.fill(session_, content, signal_defs, links, look_.yaw,
                            tick_position - static_cast<double>(session_.tick()), scene))
            return;
        // Without an overview there is no map yet.
        if (overview_.width() == 0 || !overview_.bounds()) return;
        scene.overview = [this](const ui::MapWindow& window) { return overview_quad(overview_, window); };
        scene.view = interface_.map_view;
        scene.minimap_level = interface_.minimap_level;
        // The last pointer position is kept after the pointer leaves the window, so hovering
        // depends on the inside flag and the focus, not on the coordinates.
        scene.hover = window_focused_ && interface_.pointer_inside;
        scene.pointer = interface_.pointer;
        ui::draw_map(frame_.interface, scene, map_drawn_);
        // Lines are printed only for a map that was really drawn, since they report what
        // map_drawn_ holds.
        if (map_drawn_.drawn) print_map_lines(scene, map_drawn_);
    };
    const ui::HudDrawn drawn = ui::draw_hud(frame_.interface, in);
    if (drawn.control_point && options_.diagnostics && frames_this_second_ == 0)
        services_.errors->line(drawn.control_point_line);

    if (!session_.link_stalled() || interface_.screen != ui::Screen::Game) return;
    // Drawn after the HUD into the same list, so that the box lies over it.
    ui::draw_reconnect_overlay(frame_.interface, w, h, s);
}

}  // namespace tovek::client
