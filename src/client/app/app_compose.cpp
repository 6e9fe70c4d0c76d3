// The frame's 2-D interface: which layers it shows, then each drawn into
// the frame's interface geometry in order — the help panel alone while it
// is open; otherwise the HUD or the front end, then the menu panel or the
// chat screen.

#include <algorithm>

#include "client/app/app.hpp"
#include "client/parts/display_host.hpp"
#include "client/parts/menu_host.hpp"
#include "client/parts/screen_host.hpp"
#include "client/parts/session_host.hpp"
#include "client/parts/shell_host.hpp"
#include "client/presentation/map_feed.hpp"
#include "client/frame/help_overlay.hpp"
#include "client/frame/interface_painter.hpp"
#include "ui/app_screens.hpp"
#include "ui/chat_screen.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_draw.hpp"
#include "frontend/replay_menus.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {
namespace {

ShownScreen shown_screen(ui::Screen screen) {
    switch (screen) {
        case ui::Screen::Game: return ShownScreen::Game;
        case ui::Screen::Help: return ShownScreen::Help;
        case ui::Screen::Chat: return ShownScreen::Chat;
        case ui::Screen::Team:
        case ui::Screen::Loadout:
        case ui::Screen::Weapon: return ShownScreen::PlayMenu;
        default: return ShownScreen::OtherMenu;
    }
}

HelpPanelLayout panel_layout(const ui::HelpLayout& layout) {
    HelpPanelLayout panel;
    panel.rows.reserve(layout.rows.size());
    for (const ui::HelpDisplayRow& row : layout.rows) panel.rows.emplace_back(row.key, row.description);
    panel.panel = {layout.x, layout.y, layout.width, layout.height};
    panel.close_button = layout.close;
    panel.capacity = layout.visible_rows;
    panel.key_column = layout.key_column;
    return panel;
}

}  // namespace

void App::draw_help_panel(window::Size size) {
    ui::AppContext context = ui_context();
    ui::InterfaceState& st = screens_->interface;
    const ui::HelpLayout layout = ui::help_layout(context);
    const float s = ui::ui_scale(context);
    HelpOverlayView view;
    view.scale = s;
    view.close_focused = st.close_focused;
    view.pointer_inside = st.pointer_inside;
    view.pointer = st.pointer;
    std::uint64_t unused_scroll = 0;
    std::uint64_t& scroll = st.context_help ? st.context_help->scroll : unused_scroll;
    if (st.context_help) {
        view.context_title = st.context_help->title;
    } else {
        view.hint_lines = ui::wrap_help_text(help_hint_text(screens_->controls.describe_action(ui::ActionTag::Help)),
                                             layout.width / s - 32.0f);
    }
    GeometryPainter painter(display_->frame.interface);
    const HelpPanelLayout panel = panel_layout(layout);
    draw_help_overlay(painter, {static_cast<float>(size.width), static_cast<float>(size.height)}, panel, view, scroll);
    if (shell_->options().diagnostics && display_->first_frame_of_second()) shell_->services().errors->line(help_ui_stats_line(panel, view, scroll));
}

void App::compose_interface(window::Size size) {
    const ViewContext& context = display_->frame.view_context;
    const bool drawn = size.width != 0 && size.height != 0 && display_->has_window();
    // The first-run introduction is decided before the layers are chosen,
    // so the frame that decides it already shows it.
    if (drawn) {
        ui::AppContext ui = ui_context();
        ui::consider_introduction(ui);
    }
    CompositionInputs in;
    in.help_shown = screens_->interface.overlay_open();
    in.screen = shown_screen(screens_->interface.screen);
    in.view_prepared = context.view_prepared;
    // A prepared view of nobody (joined, no team yet) shows the match too:
    // its overview with the HUD and the menus over it. The front end's
    // joining screen would otherwise cover the running match and call it
    // disconnected.
    in.context_is_current_subject = context.subject == current_view_subject();
    in.viewed_body_ok = sessions_->session.viewed_body_check();
    in.replay_seek_pending = menus_->replay_menus->seeking();
    in.playing_with_subject = playing() && context.subject.kind != ViewKind::None;
    in.scoreboard_held = scoreboard_input_held();
    in.full_map_shown = screens_->interface.full_map_open && session_navigation(sessions_->session) != nullptr;
    in.spectating_without_viewed_player = playing() && sessions_->session.record().view == net::view_observing &&
                                          !sessions_->session.viewed_player_session();
    const InterfaceLayers& layers = screens_->choose_layers(in);
    if (!drawn) return;

    ui::AppContext ui = ui_context();
    // The chat history is laid out once, before anything draws it: the
    // HUD's feed and the chat screen then share this frame's rows, lines
    // and scroll.
    if (screens_->interface.screen == ui::Screen::Chat) ui::layout_chat_screen(ui);
    if (layers.help_overlay) {
        draw_help_panel(size);
        return;
    }
    if (layers.front_end) draw_front_end_layer();
    const bool feed_drawn = layers.hud && draw_hud_and_reconnect_overlay(size);
    if (layers.menu) ui::draw_menu(ui, display_->frame.interface);
    if (layers.chat_input) ui::draw_chat_screen(ui, display_->frame.interface, feed_drawn);
}

}  // namespace tovek::client
