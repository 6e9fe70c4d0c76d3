// The in-game interface of a frame: the HUD from the session's record and
// the interface state, then the reconnect box while the link is stalled.

#include <algorithm>
#include <vector>

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/presentation_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/hud_feed.hpp"
#include "client/presentation/map_feed.hpp"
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
#include "net/session/session_record.hpp"
#include "client/presentation/presentation_frame.hpp"

namespace tovek::client {
namespace {

// The screens over which an open full map may still be seen. The minimap is stricter and asks for
// the Game screen alone.
bool match_screen(ui::Screen s) noexcept {
    return s == ui::Screen::Game || s == ui::Screen::Team || s == ui::Screen::Loadout || s == ui::Screen::Weapon;
}

// The caption of the first input of the first binding row of an action,
// "Unbound" without one.
std::string first_caption(const ui::Controls& controls, ui::ActionTag action) {
    for (const ui::Binding& b : controls.bindings) {
        // The first row of the action decides, even when it has no inputs. If that row is empty
        // and a later row of the same action holds a key, the caption is still "Unbound".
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
    // The once-a-second test is shared by the records at the start and the stats line at the end,
    // so both appear in the same frame. The navigation trace in between does not depend on it.
    const bool records = shell_->options().diagnostics && display_->first_frame_of_second();
    if (!records && !shell_->options().trace_navigation) return;
    const auto write = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) shell_->services().errors->line(line);
    };
    if (records) {
        write(ui::map_contact_lines(scene, drawn));
        write(ui::map_report_lines(scene, drawn));
        write(ui::map_signal_lines(scene, drawn));
        // The captions and the tooltip lines concern the full map only, so a minimap frame prints
        // neither.
        if (scene.full) {
            const ui::MapUiCaptions captions{first_caption(screens_->controls, ui::ActionTag::MapReset),
                                             first_caption(screens_->controls, ui::ActionTag::MapZoomIn),
                                             first_caption(screens_->controls, ui::ActionTag::MapZoomOut),
                                             first_caption(screens_->controls, ui::ActionTag::MapDrag),
                                             first_caption(screens_->controls, ui::ActionTag::ToggleMap)};
            shell_->services().errors->line(ui::map_ui_stats_line(scene, drawn, display_->cursor_captured(), captions));
            write(ui::map_tooltip_lines(drawn));
        }
    }
    if (shell_->options().trace_navigation) {
        const net::SessionRecord& r = sessions_->session.record();
        shell_->services().errors->line(
            ui::visibility_frame_line(scene, drawn, shell_->ticks(), sim::player_eye(r.body), r.body.crouched));
    }
    if (records) {
        // Counts the vertices the frame's interface holds at this point, so anything drawn before
        // the map is included. The list must be read after the map is drawn.
        const auto& v = display_->frame.interface.vertices;
        shell_->services().errors->line(ui::map_stats_line(
            scene, drawn,
            {screens_->overview.pending(), screens_->overview.work(), screens_->overview.pixels(), v.size(),
             ui::clipped_vertices(v, scene.width, scene.height)}));
    }
}

// Says whether a full map can be shown at all, apart from whether it is open. One's own view is
// enough by itself, observing also needs an observed state, and any other view has no map. The
// session must be playing and have navigation data.
bool App::full_map_available() const {
    const net::SessionRecord& r = sessions_->session.record();
    const bool viewed = r.view == net::view_own || (r.view == net::view_observing && sessions_->session.latest_observed_state());
    return playing() && viewed && session_navigation(sessions_->session) != nullptr;
}

// Adds the player's side to full_map_available: the map is open, the screen is one of the match,
// and the scoreboard is not held. Holding the scoreboard hides the map without closing it, so it
// returns on release.
bool App::full_map_visible() const {
    return full_map_available() && screens_->interface.full_map_open && match_screen(screens_->interface.screen) &&
           !scoreboard_input_held();
}

// The place of the full map on the surface, or nothing when it is hidden, the overview has no
// width or bounds, or there is no window. The scale comes from the same function as the HUD's, so
// pointer positions and drawing agree on it.
std::optional<ui::MapWindow> App::full_map_window() const {
    // These tests must precede the layout below, which dereferences the bounds and asks the window
    // for its size.
    if (!full_map_visible() || screens_->overview.width() == 0 || !screens_->overview.bounds() || !display_->has_window()) return std::nullopt;
    const window::Size size = display_->window().inner_size();
    const float s = ui::interface_scale(size.width, size.height);
    return ui::full_map_layout(static_cast<float>(size.width), static_cast<float>(size.height), s, *screens_->overview.bounds())
        .window;
}

// Hands the map's input what it needs to turn a pointer position into a map cell. A visible map
// implies known bounds, because full_map_window requires them, but bounds can be known while the
// map is hidden.
ui::MapInputContext App::map_input_context() const {
    ui::MapInputContext c;
    c.window = full_map_window();
    c.visible = c.window.has_value();
    c.bounds_known = screens_->overview.bounds().has_value();
    if (c.bounds_known) {
        // The bounds are captured by value, so the function keeps working on the bounds of this
        // moment even if the overview changes later. Without bounds it is left unset; check
        // bounds_known before calling it.
        c.cell_at = [bounds = *screens_->overview.bounds()](const ui::MapWindow& w, float x, float y) {
            return map_cell_at(bounds, w, x, y);
        };
    }
    return c;
}

// The minimap gives way to the full map and to a held scoreboard. Levels 0 to 2 show it and any
// higher level hides it. It also needs a viewer to place on the map, so with none it stays hidden
// even though navigation exists.
bool App::minimap_visible() const {
    return playing() && session_navigation(sessions_->session) != nullptr && screens_->interface.minimap_level <= 2 &&
           screens_->interface.screen == ui::Screen::Game && !scoreboard_input_held() && !full_map_visible() &&
           map_viewer(sessions_->session, present_->look.yaw, 0.0).has_value();
}

bool App::scoreboard_input_held() const {
    return screens_->controls.holds(ui::ActionTag::Scoreboard);
}

// Fills one set of inputs from the session, the presentation and the interface, and lets
// ui::draw_hud draw from it. The chat feed, the scoreboard and the map are passed as functions, so
// the HUD decides whether and when they are drawn. Returns whether the HUD drew the message feed,
// and false when there is no content.
bool App::draw_hud_and_reconnect_overlay(window::Size size) {
    const net::SessionRecord& r = sessions_->session.record();
    // Without installed content there is nothing for the HUD to show.
    if (!r.content) return false;
    // The functions below hold this context by reference, so it has to live until draw_hud has
    // returned.
    ui::AppContext ui = ui_context();
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const float s = ui::interface_scale(size.width, size.height);
    // Null until a presentation is installed; the map below then gets no control point links.
    const present::PlayerPresentation* player = present_->installed ? present_->installed->player() : nullptr;
    // Worked out once and used by the HUD, the scoreboard and the map, so that all three describe
    // the same content within a frame.
    const HudContent content = screens_->hud_feed->content_of(sessions_->session, player);

    ui::HudInputs in;
    in.width = w;
    in.height = h;
    in.now = presentation_now();
    in.playing = playing();
    // A session that is not playing has no view, whatever its record says. While playing, a view
    // that is neither one's own nor observing gives None as well, which marks the viewed player as
    // absent below.
    in.view = !in.playing                     ? ui::HudViewKind::None
              : r.view == net::view_own       ? ui::HudViewKind::OwnBody
              : r.view == net::view_observing ? ui::HudViewKind::Spectating
                                              : ui::HudViewKind::None;
    // The feed fills its part first. The assignments that follow write over anything it put in the
    // same fields, so moving this call down could change the result.
    screens_->hud_feed->fill(sessions_->session, content, in);
    in.viewed.present = in.view != ui::HudViewKind::None;
    // Starts from one's own player; the spectating case below replaces it with the observed
    // player's state.
    in.viewed.alive = r.own_player.alive;
    in.viewed.team = sessions_->session.viewed_team().value_or(0);
    if (in.view == ui::HudViewKind::Spectating) {
        const auto sample = sessions_->session.latest_observed_state();
        // While spectating, the viewed player is present only once a state has been observed.
        // Until then the alive flag keeps the value of one's own player, so it means nothing
        // without the present flag.
        in.viewed.present = sample.has_value();
        if (sample) {
            in.viewed.id = sample->id;
            in.viewed.alive = sample->alive;
        }
    }
    in.viewed.weapon = sessions_->session.viewed_weapon_index();
    // The viewed body: the observed player's while spectating.
    const sim::PlayerBody& body = sessions_->session.viewed_body();
    in.viewed.on_ground = body.grounded;
    in.viewed.crouched = body.crouched;
    in.viewed.sprinting = body.sprinting;
    in.viewed.velocity_x = body.velocity[0];
    in.viewed.velocity_z = body.velocity[2];
    in.viewed.body = body.position;
    // The weapon index may lie outside the bloom table, and then the bloom keeps its initial
    // value.
    if (in.viewed.weapon < present_->view_effects.bloom.size()) in.viewed.bloom = present_->view_effects.bloom[in.viewed.weapon].amount;
    in.world_revision = r.world_revision;
    in.loadouts = r.content->loadout_table;
    // Without a movement for the viewed player the walk speed is left as it was.
    if (const auto movement = sessions_->session.viewed_movement()) in.walk_speed = movement->walk_speed;
    // The cost is what is still to be placed.
    if (const auto preview = sessions_->session.placement_preview())
        in.preview = ui::HudPlacementPreview{preview->cells.size(), preview->valid};
    in.screen = screens_->interface.screen;
    in.help_open = screens_->interface.help_open;
    in.context_help = screens_->interface.context_help.has_value();
    in.cursor_captured = display_->cursor_captured();
    in.replay_playing = replay_playing();
    in.diagnostics_overlay = screens_->interface.diagnostics_overlay;
    in.fps = display_->fps();
    in.app_tick = shell_->ticks();
    in.block_colour = present_->build_colour();
    // Passes a pointer to the feed instead of a copy, so the messages must stay in place until the
    // HUD is drawn.
    in.combat_feed = &screens_->interface.messages.combat_feed;
    in.aimed_player = present_->aimed_player();
    in.death_message = present_->view_effects.subject_combat_line;
    in.counter_text = [&ui](const defs::hud::PlayerCounter& counter) {
        return ui::format_player_counter(ui, counter.label, counter.field);
    };
    in.notice = present_->view_effects.notice_text;
    in.notice_until = present_->view_effects.notice_deadline;
    in.fov_degrees = screens_->settings.fov;
    // The scope, the reticle, the spread and the damage indicators follow
    // the view as the frame shows it.
    in.aim_progress = interpolated_aim_progress();
    in.view_zoom = view_zoom();
    in.aimed_view_yaw = aimed_view_yaw();
    in.indicators = &present_->damage_indicators;
    in.scoreboard_held = ui::scoreboard_held(ui);
    in.layout_feed = [&ui](bool timer_shown, float timer_width) {
        const ui::ChatFeedLayout layout = ui::layout_chat_feed(ui, timer_shown, timer_width);
        return ui::HudFeedLayout{layout.combat_rows, layout.element_rows, layout.message_rows, layout.width,
                                 layout.bottom};
    };
    in.draw_message_feed = [&ui, this, s](float bottom, float width, std::uint64_t rows) {
        return ui::draw_message_feed(ui, display_->frame.interface, s, bottom, width, rows);
    };
    // The time between ticks at which this frame is drawn, shared by the scoreboard and the map.
    // The fraction is clamped so that the position never passes the next tick: tick 100 with a
    // fraction of 0.25 gives 100.25, and with 1.3 it gives 101.
    const double tick_position =
        static_cast<double>(sessions_->session.tick()) + std::clamp(static_cast<double>(render_tick_fraction()), 0.0, 1.0);
    in.draw_scoreboard = [&, tick_position] {
        ui::ScoreboardInputs board;
        board.width = w;
        board.height = h;
        board.s = s;
        screens_->hud_feed->fill_scoreboard(sessions_->session, content, tick_position, board);
        const ui::ScoreboardResult shown = ui::layout_scoreboard(display_->frame.interface, board, screens_->interface.scoreboard_page);
        // The page goes in as asked for and comes back as shown, so the stored page follows the
        // layout's answer. The page count is stored with it.
        screens_->interface.scoreboard_page = shown.page;
        screens_->interface.scoreboard_pages = shown.pages;
        if (shell_->options().diagnostics && display_->first_frame_of_second()) {
            for (const std::string& line : ui::scoreboard_diagnostic_lines(shown, board, display_->frame.interface.vertices))
                shell_->services().errors->line(line);
        }
    };
    in.full_map_shown = full_map_visible();
    // Must follow the line above, whose result it reads: the full map and the minimap are never
    // both shown in a frame.
    in.minimap_shown = !in.full_map_shown && minimap_visible();
    // Serves both maps, with the flag telling them apart. It draws nothing when the map feed
    // cannot fill the scene or the overview has no size or bounds. The feed takes only the
    // fraction of the tick, so the whole ticks are subtracted again: 100.25 at tick 100 gives
    // 0.25.
    in.draw_map = [&, tick_position](bool full) {
        ui::MapScene scene;
        scene.width = w;
        scene.height = h;
        scene.s = s;
        scene.full = full;
        const auto links = player ? std::span<const std::vector<std::uint16_t>>(player->control_point_links)
                                  : std::span<const std::vector<std::uint16_t>>();
        const defs::Presentation* merged = screens_->session_interface.presentation(sessions_->session);
        const auto signal_defs = merged ? std::span<const defs::SignalDef>(merged->signals)
                                        : std::span<const defs::SignalDef>();
        // The own arrow points where the camera looks, a watched recording's
        // view and the sight's sway included.
        if (!screens_->map_feed->fill(sessions_->session, content, signal_defs, links, aimed_view_yaw(),
                            tick_position - static_cast<double>(sessions_->session.tick()), scene))
            return;
        // Without an overview there is no map yet.
        if (screens_->overview.width() == 0 || !screens_->overview.bounds()) return;
        scene.overview = [this](const ui::MapWindow& window) { return overview_quad(screens_->overview, window); };
        scene.view = screens_->interface.map_view;
        scene.minimap_level = screens_->interface.minimap_level;
        // Without focus or with the pointer outside, the last pointer position is still passed,
        // but it must not count as hovering.
        scene.hover = display_->focused() && screens_->interface.pointer_inside;
        scene.pointer = screens_->interface.pointer;
        const ui::MapDrawResult& map = screens_->draw_map(display_->frame.interface, scene);
        // The diagnostic lines describe the result of the drawing, so they are skipped when no map
        // was drawn.
        if (map.drawn) print_map_lines(scene, map);
    };
    const ui::HudDrawn drawn = ui::draw_hud(display_->frame.interface, in);
    if (drawn.control_point && shell_->options().diagnostics && display_->first_frame_of_second())
        shell_->services().errors->line(drawn.control_point_line);

    // Drawn after the HUD so that the box lies on top of it. On any screen other than Game a
    // stalled link shows no box here.
    if (sessions_->session.link_stalled() && screens_->interface.screen == ui::Screen::Game)
        ui::draw_reconnect_overlay(display_->frame.interface, w, h, s);
    return drawn.message_feed;
}

}  // namespace tovek::client
