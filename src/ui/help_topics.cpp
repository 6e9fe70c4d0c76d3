/*
 * Decides which help topics apply to the current session, names them, and runs the two help
 * overlays: the context overlay in `app.state.context_help` and the introduction behind
 * `app.state.help_open`. The topic list carries a `present` flag per entry, and the filtered list
 * is built from it. Opening an overlay releases the cursor and remembers whether it was captured,
 * so that closing can take it back. Layout is recomputed from the window size on each call instead
 * of being stored, and scrolling and the close button's hover test both work from that same
 * layout.
 */
#include "ui/help_topics.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"
#include "defs/presentation.hpp"
#include "defs/utf8.hpp"
#include "draw2d/interface_text.hpp"
#include "ui/app_screens.hpp"
#include "ui/selection_screens.hpp"

namespace tovek::ui {

namespace {

// A spectator counts only while a player is being viewed; a spectator with nobody to watch has no
// role, so the map and scoreboard topics are absent.
bool has_role(const AppContext& app) {
    const Participation part = app.session.participation();
    return part == Participation::OnTeam || (part == Participation::Spectating && app.session.player_viewed());
}

bool declares_selection(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    return p != nullptr && p->ui.selection.has_value();
}

// Packs the screen into the topic's byte argument; `help_topic_caption` casts it back, which is
// valid only while `kind` is `Screen`.
HelpTopic screen_topic(Screen screen, bool present) { return {HelpContext::Screen, static_cast<std::uint8_t>(screen), present}; }

// The first white-space character's byte offset in `text` at or after
// `from`, and the offset after it.
bool is_space_at(std::string_view text, std::size_t at, std::size_t& size) {
    // `size` is set whatever the answer, so a caller can also step past a character that is not
    // white space. Bytes that do not decode count as text.
    const auto d = defs::utf8::decode(text, at);
    size = d.size;
    return d.valid && defs::utf8::is_white_space(d.cp);
}

std::size_t skip_white_space(std::string_view text, std::size_t at) {
    std::size_t size = 0;
    while (at < text.size() && is_space_at(text, at, size)) at += size;
    return at;
}

}  // namespace

// Gives one entry per slot in a fixed order, `kHelpTopicCount` in all, and marks the inapplicable
// ones absent instead of leaving them out. A new `push_back` here needs that constant changed with
// it.
std::vector<HelpTopic> help_topics(const AppContext& app) {
    const bool playing = app.playing();
    // A viewed replay turns off play, chat, team and loadout help, but `role` does not depend on
    // it, so the map and scoreboard topics can stay present in a replay.
    const bool play = playing && !app.session.replay_viewed();
    const bool role = playing && has_role(app);
    const bool team = play && declares_selection(app);
    const bool loadouts = !app.session.loadouts().empty();
    const bool choice = team && app.session.participation() == Participation::OnTeam &&
                        (loadouts || has_choosable_primary(app));
    std::vector<HelpTopic> topics;
    topics.push_back({HelpContext::Play, 0, play});
    topics.push_back({HelpContext::Map, 0, role && app.session.declares_navigation()});
    topics.push_back(screen_topic(Screen::Chat, play));
    topics.push_back({HelpContext::Scoreboard, 0, role});
    topics.push_back(screen_topic(Screen::Team, team));
    // Loadout and weapon selection share a slot: with loadouts declared the topic is the loadout
    // screen, otherwise the weapon screen.
    topics.push_back(screen_topic(loadouts ? Screen::Loadout : Screen::Weapon, choice));
    topics.push_back(playing ? screen_topic(Screen::Menu, true)
                             : HelpTopic{HelpContext::FrontEnd, static_cast<std::uint8_t>(FrontScreen::Home), true});
    topics.push_back({HelpContext::FrontEnd, static_cast<std::uint8_t>(FrontScreen::Servers), !playing});
    topics.push_back({HelpContext::FrontEnd, static_cast<std::uint8_t>(FrontScreen::Direct), !playing});
    topics.push_back(screen_topic(Screen::Settings, true));
    topics.push_back(screen_topic(Screen::Controls, true));
    topics.push_back(screen_topic(Screen::ClientMods, true));
    topics.push_back(screen_topic(Screen::Replays, true));
    return topics;
}

std::vector<HelpTopic> present_help_topics(const AppContext& app) {
    std::vector<HelpTopic> present;
    for (const HelpTopic& t : help_topics(app))
        if (t.present) present.push_back(t);
    return present;
}

// `argument` is read as a `Screen` or a `FrontScreen` depending on `kind`, and ignored for the
// other kinds. Enumerators without a caption of their own fall back to "Menus".
std::string help_topic_caption(const AppContext& app, const HelpTopic& topic) {
    switch (topic.kind) {
        case HelpContext::Screen:
            switch (static_cast<Screen>(topic.argument)) {
                case Screen::Settings: return "Settings";
                case Screen::Controls: return "Key bindings";
                case Screen::ClientMods: return "Client mods";
                case Screen::Replays:
                case Screen::ReplaySave:
                case Screen::ReplayOpen: return "Replays";
                case Screen::RecordingConfirm: return "Unsaved recording";
                case Screen::Team: return "Team selection";
                case Screen::Loadout: return "Loadout selection";
                case Screen::Weapon:
                    // One screen serves several choices, so the caption follows the selection
                    // state; a pending primary choice wins over the grenade category.
                    if (app.state.selection.primary_choice != 0) return "Primary selection";
                    if (app.state.selection.weapon_category == kCategoryGrenade) return "Grenade selection";
                    return "Weapon selection";
                case Screen::Chat: return "Chat";
                default: return "Menus";
            }
        case HelpContext::FrontEnd:
            switch (static_cast<FrontScreen>(topic.argument)) {
                case FrontScreen::Servers: return "Server list";
                case FrontScreen::Direct: return "Direct join";
                case FrontScreen::Joining: return "Connecting";
                default: return "Menus";
            }
        case HelpContext::Play:
            if (app.playing() && app.session.participation() == Participation::Spectating) return "Spectating";
            if (app.playing() && app.session.participation() == Participation::OnTeam) return "Playing";
            return "Joining a team";
        case HelpContext::Map: return "Map";
        case HelpContext::Scoreboard: return "Scoreboard";
    }
    return {};
}

void open_help_overlay(AppContext& app, HelpContext context, std::uint8_t argument) {
    HelpOverlay overlay = chat_help_rows(app, context, argument);
    overlay.scroll = 0;
    // Must be read before the capture is released at the end of this function, or closing the
    // overlay would never restore it.
    overlay.recapture = app.shell.cursor_captured();
    app.state.context_help = std::move(overlay);
    app.state.close_focused = true;
    // Ends drags and presses already under way, so they do not carry on beneath the overlay.
    app.state.map_view.dragging = false;
    app.state.chat.dragging_input = false;
    app.state.chat.press = ChatPress{};
    app.shell.update_cursor_capture(false, false);
}

void close_introduction(AppContext& app) {
    app.state.help_open = false;
    // The exchange empties the pending key while taking it, so a second call neither inserts nor
    // saves again. With no key pending the settings are not written.
    if (const auto key = std::exchange(app.state.help_seen_pending, std::nullopt)) {
        app.settings.help_seen.insert(*key);
        save_settings_reporting(app);
    }
}

// With a context overlay open this closes it and stops there. Otherwise it picks the overlay
// matching what the player is looking at, testing the most specific view first.
void toggle_help(AppContext& app) {
    if (app.state.help_open) close_introduction(app);
    if (app.state.context_help) {
        const bool recapture = app.state.context_help->recapture;
        app.state.context_help.reset();
        // The cursor is taken back only if the overlay took it away and the game still wants it:
        // the window may have lost focus, or the screen or session changed, while the help was
        // open.
        if (recapture && app.shell.window_focused() && app.state.screen == Screen::Game && app.playing())
            app.shell.update_cursor_capture(true, false);
        return;
    }
    const Screen screen = app.state.screen;
    const bool game_side = screen == Screen::Game || screen == Screen::Team || screen == Screen::Loadout ||
                           screen == Screen::Weapon;
    const bool role = app.playing() && has_role(app);
    // The scoreboard is tested before the full map, the same precedence the HUD uses when both are
    // asked for.
    if (role && game_side && scoreboard_held(app)) {
        open_help_overlay(app, HelpContext::Scoreboard, 0);
    } else if (role && game_side && app.session.declares_navigation() && app.state.full_map_open) {
        open_help_overlay(app, HelpContext::Map, 0);
    } else if (screen == Screen::Game && app.session.replay_viewed()) {
        // Tested ahead of `playing()`, which can also hold during a replay; the other order would
        // show play help there.
        open_help_overlay(app, HelpContext::Screen, static_cast<std::uint8_t>(Screen::Replays));
    } else if (screen == Screen::Game && app.playing()) {
        open_help_overlay(app, HelpContext::Play, 0);
    } else if (screen == Screen::Game) {
        open_help_overlay(app, HelpContext::FrontEnd, static_cast<std::uint8_t>(app.front_end.front_screen()));
    } else {
        open_help_overlay(app, HelpContext::Screen, static_cast<std::uint8_t>(screen));
    }
}

void consider_introduction(AppContext& app) {
    if (app.state.introduction_considered) return;
    if (app.state.screen != Screen::Game || app.session.state() != SessionState::Idle) return;
    // Set before the identity is read, so a failed read shows its hint once and is not retried on
    // each frame.
    app.state.introduction_considered = true;
    auto identity = app.front_end.player_identity();
    if (!identity) {
        app.state.hint_text = "Could not load player identity: " + identity.error().text();
        return;
    }
    if (app.settings.help_seen.contains(*identity)) return;
    app.state.help_open = true;
    // GOT IT starts focused, so Enter or Space closes the hint at once.
    app.state.close_focused = true;
    // Only noted here; `close_introduction` moves it into the settings. Ending the run with the
    // introduction still open leaves the player unrecorded.
    app.state.help_seen_pending = *identity;
}

// Breaks text greedily into lines no wider than `width`, measured at scale 1. If "open the m" is
// what fits of "open the map", the last white space is at offset 8, so the line is "open the" and
// the next starts at offset 9 with "map". A word too long for a line is split where the fit ends.
std::vector<std::string> wrap_help_text(std::string_view text, float width) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        std::string_view line = draw2d::fit_interface_text(rest, width, 1.0f);
        if (line.size() < rest.size()) {
            // Cut at the last white space inside the fitted prefix.
            std::optional<std::size_t> cut;
            std::size_t size = 0;
            // The step is at least one byte, so a decoded size of zero cannot stall the loop.
            for (std::size_t i = 0; i < line.size(); i += std::max<std::size_t>(size, 1))
                if (is_space_at(line, i, size)) cut = i;
            if (cut) {
                if (*cut == 0) break;
                line = line.substr(0, *cut);
            }
            // When not even one character fits, `pos` could not advance and the loop would never
            // end, so the rest is dropped.
            if (line.empty()) break;
        }
        lines.emplace_back(line);
        pos = skip_white_space(text, pos + line.size());
    }
    // Callers get at least one line, so a row with an empty key and description still takes up a
    // row.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// Text is wrapped in unscaled units, because `wrap_help_text` measures at scale 1, and the results
// are scaled afterwards. In a window 1280 wide at scale 1 the panel is 592, `u` is 213, keys wrap
// at 201 and descriptions at 347.
HelpLayout help_overlay_layout(float width, float height, float scale, const std::vector<HelpRow>& rows,
                               bool introduction) {
    HelpLayout layout;
    const float s = scale;
    layout.width = std::min(592.0f * s, width - 32.0f * s);
    const float t = layout.width / s;
    const float u = std::floor(0.36f * t);
    for (const HelpRow& row : rows) {
        const auto keys = wrap_help_text(row.key, u - 12.0f);
        const auto descriptions = wrap_help_text(row.description, t - u - 32.0f);
        // The column with fewer wrapped lines is padded with empty strings, so scrolling counts
        // display lines and not topics' rows.
        const std::size_t n = std::max(keys.size(), descriptions.size());
        for (std::size_t i = 0; i < n; ++i)
            layout.rows.push_back({i < keys.size() ? keys[i] : std::string(),
                                   i < descriptions.size() ? descriptions[i] : std::string()});
    }
    // A height of 720 at scale 1 gives 584 / 22, so 26 rows. The panel is then 26 * 22 + 104 = 676
    // high, and any full panel leaves at least 32 units of the window free.
    const float fit = std::floor((height / s - 136.0f) / 22.0f);
    // The sign is tested before the cast, since converting a negative float to an unsigned type is
    // undefined. One row stays visible however low the window is.
    layout.visible_rows = std::max<std::uint64_t>(1, fit > 0.0f ? static_cast<std::uint64_t>(fit) : 0);
    const std::uint64_t shown = std::min<std::uint64_t>(layout.visible_rows, layout.rows.size());
    layout.height = introduction ? 180.0f * s : (static_cast<float>(shown) * 22.0f + 104.0f) * s;
    layout.x = (width - layout.width) / 2.0f;
    layout.y = (height - layout.height) / 2.0f;
    layout.close = {layout.x + layout.width - 112.0f * s, layout.y + layout.height - 40.0f * s, 96.0f * s, 28.0f * s};
    layout.key_column = u * s;
    return layout;
}

HelpLayout help_layout(const AppContext& app) {
    const window::Size size = app.window != nullptr ? app.window->inner_size() : window::Size{};
    // A lasting empty list lets `rows` bind by reference in both cases without copying the
    // overlay's rows.
    static const std::vector<HelpRow> kNone;
    const auto& rows = app.state.context_help ? app.state.context_help->rows : kNone;
    return help_overlay_layout(static_cast<float>(size.width), static_cast<float>(size.height), ui_scale(app), rows,
                               !app.state.context_help && app.state.help_open);
}

std::uint64_t help_max_scroll(const AppContext& app) {
    if (!app.state.context_help) return 0;
    const HelpLayout layout = help_layout(app);
    const std::uint64_t visible = std::max<std::uint64_t>(layout.visible_rows, 1);
    // With 30 display rows and 26 visible the answer is 4; the comparison keeps the unsigned
    // subtraction from wrapping when everything fits.
    return layout.rows.size() > visible ? layout.rows.size() - visible : 0;
}

void scroll_help(AppContext& app, bool up, bool page) {
    if (!app.state.context_help) return;
    const HelpLayout layout = help_layout(app);
    const std::uint64_t max = help_max_scroll(app);
    std::uint64_t& scroll = app.state.context_help->scroll;
    // A resize can shrink the range after the last scroll. Without this clamp the first steps up
    // would only work off the excess and seem to do nothing.
    scroll = std::min(scroll, max);
    const std::uint64_t step = page ? layout.visible_rows : 1;
    // Neither direction can wrap: up stops at 0 and down saturates before it is held to `max`.
    // With `max` 4, a page of 26 from row 2 lands on 0 or 4.
    scroll = up ? (scroll > step ? scroll - step : 0) : std::min(core::saturating_add(scroll, step), max);
}

void update_help_cursor(AppContext& app) {
    if (app.window == nullptr || !app.state.overlay_open()) return;
    const HelpLayout layout = help_layout(app);
    const auto& [px, py] = app.state.pointer;
    const auto& c = layout.close;
    // The right and bottom edges are exclusive, and a pointer outside the window never counts as
    // over the button.
    const bool over = app.state.pointer_inside && px >= c[0] && px < c[0] + c[2] && py >= c[1] && py < c[1] + c[3];
    app.window->set_cursor_icon(over ? window::CursorIcon::Pointer : window::CursorIcon::Default);
}

}  // namespace tovek::ui
