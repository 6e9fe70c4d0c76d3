// The in-game interface of a frame: the HUD from the session's record and
// the interface state, then the reconnect box while the link is stalled.

#include <algorithm>
#include <vector>

#include "client/app.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/hud.hpp"
#include "ui/menu_draw.hpp"

namespace tovek::client {
namespace {

constexpr std::uint8_t kViewObserved = 1;
constexpr std::uint8_t kViewOwn = 2;

template <class T>
std::vector<T> definitions_of(const net::SessionRecord& r) {
    std::vector<T> out;
    if (!r.content) return out;
    for (const auto& d : r.content->definitions)
        if (const T* p = defs::payload_if<T>(d)) out.push_back(*p);
    return out;
}

}  // namespace

void App::draw_hud_and_reconnect_overlay(window::Size size) {
    const net::SessionRecord& r = session_.record();
    // Without installed content there is nothing for the HUD to show.
    if (!r.content) return;
    ui::AppContext ui = ui_context();
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const float s = ui::interface_scale(size.width, size.height);
    const std::vector<defs::WeaponDef> weapons = definitions_of<defs::WeaponDef>(r);
    const std::vector<defs::TeamDef> teams = definitions_of<defs::TeamDef>(r);

    ui::HudInputs in;
    in.width = w;
    in.height = h;
    in.now = now();
    in.playing = playing();
    in.view = !in.playing              ? ui::HudViewKind::None
              : r.view == kViewOwn      ? ui::HudViewKind::OwnBody
              : r.view == kViewObserved ? ui::HudViewKind::Spectating
                                        : ui::HudViewKind::None;
    in.own.held = r.own_player.held_tool;
    in.own.reload_ticks = r.own_player.reload_ticks;
    in.own.life = r.own_player.spawn_counter;
    in.own.team = session_.viewed_team().value_or(0);
    in.viewed.present = in.view != ui::HudViewKind::None;
    in.viewed.alive = r.own_player.alive;
    in.viewed.team = in.own.team;
    in.viewed.weapon = session_.viewed_weapon_index();
    in.viewed.on_ground = r.body.grounded;
    in.viewed.crouched = r.body.crouched;
    in.viewed.velocity_x = r.body.velocity[0];
    in.viewed.velocity_z = r.body.velocity[2];
    in.viewed.body = r.body.position;
    in.world_revision = r.world_revision;
    in.weapons = weapons;
    in.teams = teams;
    in.screen = interface_.screen;
    in.help_open = interface_.help_open;
    in.context_help = interface_.context_help.has_value();
    in.cursor_captured = cursor_captured_;
    in.replay_playing = replay_playing();
    in.fps = fps_;
    in.app_tick = ticks_;
    in.block_colour = build_colour_;
    in.combat_feed = &interface_.messages.combat_feed;
    in.notice = notice_;
    in.notice_until = notice_until_;
    in.fov_degrees = settings_.fov;
    in.scoreboard_held = ui::scoreboard_held(ui);
    in.layout_feed = [&ui](bool timer_shown, float timer_width) {
        const ui::ChatFeedLayout layout = ui::layout_chat_feed(ui, timer_shown, timer_width);
        return ui::HudFeedLayout{layout.combat_rows, layout.element_rows, layout.message_rows, layout.width,
                                 layout.bottom};
    };
    in.draw_message_feed = [&ui, this, s](float bottom, float width, std::uint64_t rows) {
        return ui::draw_message_feed(ui, frame_.interface, s, bottom, width, rows);
    };
    (void)ui::draw_hud(frame_.interface, in);

    if (!session_.link_stalled() || interface_.screen != ui::Screen::Game) return;
    ui::draw_reconnect_overlay(frame_.interface, w, h, s);
}

}  // namespace tovek::client
