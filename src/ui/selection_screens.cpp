/*
 * Works out which rows the Team, Loadout and Weapon screens have, which row is preselected, and
 * what request an activated row sends. The Weapon screen's rows come from weapon_choice_scan,
 * which is run afresh by the entry count, the preselection and the activation, so a row number
 * means the same weapon in all three while the state is unchanged. That scan reads primary_choice,
 * primary_loadout and weapon_category from the selection state, so these must be set before a row
 * is looked up. Sending a request sets pending fields there, and selection_screen_locked reads
 * them to refuse further activation.
 */
#include "ui/selection_screens.hpp"

#include <algorithm>

#include "defs/loadout_resolution.hpp"
#include "defs/presentation.hpp"
#include "defs/presentation_templates.hpp"
#include "defs/weapon.hpp"
#include "ui/app_screens.hpp"

namespace tovek::ui {

namespace {

using defs::LoadoutSlot;
using defs::WeaponMechanism;

// Weapon rows and choices are carried as 8-bit values, so only indices 0 to 255 can be offered;
// index 256 would wrap to 0 in the casts below.
constexpr std::size_t kReachableWeapons = 256;

// Null both without a presentation and without a selection block in it; choosable_primary takes
// null as no further rule to apply.
const defs::SelectionUi* selection_ui(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    return p != nullptr && p->ui.selection ? &*p->ui.selection : nullptr;
}

std::size_t weapon_count(const AppContext& app) {
    const net::SessionContent* content = app.session.content();
    return content == nullptr ? 0 : std::min(content->weapons(), kReachableWeapons);
}

// Null without content and for indices past the reachable ones, so callers test the result before
// reading the weapon.
const defs::WeaponDef* weapon(const AppContext& app, std::size_t index) {
    const net::SessionContent* content = app.session.content();
    return content == nullptr || index >= kReachableWeapons ? nullptr : content->weapon(index);
}

// A loadout without a team list is open to everyone, even a player with no team; one with a list
// needs a team that is on it. The binary search relies on the list being sorted in ascending
// order.
bool offered_to(const defs::ResolvedLoadout& loadout, std::optional<std::uint8_t> team) {
    if (!loadout.teams) return true;
    return team && std::binary_search(loadout.teams->begin(), loadout.teams->end(), std::uint16_t{*team});
}

// The first item with the weapon wins. The result points into the loadout passed in, so it must
// not outlive that loadout's items.
const defs::ResolvedLoadoutItem* item_of(const defs::ResolvedLoadout& loadout, std::size_t weapon) {
    for (const auto& item : loadout.items)
        if (item.weapon == weapon) return &item;
    return nullptr;
}

// A primary-slot weapon that may be chosen as the one primary without
// loadouts: not a utility, and of a mechanism the selection rule lists.
bool choosable_primary(const AppContext& app, const defs::WeaponDef& w) {
    if (w.loadout != LoadoutSlot::Primary || w.mechanism == WeaponMechanism::Utility) return false;
    const defs::SelectionUi* ui = selection_ui(app);
    return ui == nullptr || defs::weapon_choice_allows(*ui, w);
}

// Weapon i may be taken beside the current loadout's primary: it is the
// primary, or a carried item without the primary flag, of a loadout that is
// still offered to the player's team (a pending team change takes the old
// team's loadout away).
bool compatible_with_current(const AppContext& app, std::size_t i) {
    const auto current = app.session.current_loadout();
    const auto loadouts = app.session.loadouts();
    // The upper bound on i protects the 16-bit cast below: 65536 would turn into weapon 0. The
    // current loadout's index is checked against the present list before it is used.
    if (!current || current->loadout >= loadouts.size() || i > UINT16_MAX) return false;
    const defs::ResolvedLoadout& loadout = loadouts[current->loadout];
    if (!offered_to(loadout, app.session.team_index())) return false;
    return defs::loadout_allows_choice(loadout, static_cast<std::uint16_t>(i), current->primary);
}

// Clamps first, so that the scrolling follows the row that remains selected after the clamp.
void scroll_selection_into_view(AppContext& app) {
    clamp_menu_state(app);
    keep_selection_visible(app);
}

void set_hint(AppContext& app, std::string_view text) { app.state.hint_text = std::string(text); }

}  // namespace

std::vector<std::size_t> offered_loadouts(const AppContext& app) {
    std::vector<std::size_t> rows;
    const auto loadouts = app.session.loadouts();
    const auto team = app.session.team_index();
    for (std::size_t l = 0; l < loadouts.size(); ++l)
        if (offered_to(loadouts[l], team)) rows.push_back(l);
    return rows;
}

// Applies one of three rules. With primary_choice set, only the items flagged primary in
// primary_loadout pass; otherwise the category picks between primaries and grenades. Primaries
// then pass only in a session without loadouts, since with loadouts they are reached through the
// Loadout screen.
bool selection_option_allowed(const AppContext& app, std::size_t i) {
    const defs::WeaponDef* w = weapon(app, i);
    if (w == nullptr) return false;
    const SelectionState& sel = app.state.selection;
    const auto loadouts = app.session.loadouts();
    if (sel.primary_choice != 0) {
        if (sel.primary_loadout >= loadouts.size()) return false;
        const defs::ResolvedLoadoutItem* item = item_of(loadouts[sel.primary_loadout], i);
        return item != nullptr && item->primary != 0;
    }
    if (sel.weapon_category != kCategoryGrenade) return loadouts.empty() && choosable_primary(app, *w);
    if (w->loadout != LoadoutSlot::Throwable) return false;
    return loadouts.empty() || compatible_with_current(app, i);
}

std::vector<std::uint8_t> weapon_choice_scan(const AppContext& app) {
    std::vector<std::uint8_t> rows;
    const SelectionState& sel = app.state.selection;
    // The team check is made once here, not in selection_option_allowed, which on its own still
    // accepts primaries of a loadout the player's team is not offered. The screen then has no rows
    // at all.
    if (sel.primary_choice != 0) {
        const auto loadouts = app.session.loadouts();
        if (sel.primary_loadout >= loadouts.size() ||
            !offered_to(loadouts[sel.primary_loadout], app.session.team_index()))
            return rows;
    }
    const std::size_t n = weapon_count(app);
    // Rows follow weapon order and skip what is not allowed: if weapons 2, 5 and 9 pass, they
    // become rows 0, 1 and 2. The cast loses nothing because n is at most 256.
    for (std::size_t i = 0; i < n; ++i)
        if (selection_option_allowed(app, i)) rows.push_back(static_cast<std::uint8_t>(i));
    return rows;
}

std::uint64_t selection_menu_entry_count(const AppContext& app) { return weapon_choice_scan(app).size(); }

// Does not look at the session's loadouts, unlike count_selection_choices, which counts no
// primaries once there are any.
bool has_choosable_primary(const AppContext& app) {
    const std::size_t n = weapon_count(app);
    for (std::size_t i = 0; i < n; ++i)
        if (const defs::WeaponDef* w = weapon(app, i); w != nullptr && choosable_primary(app, *w)) return true;
    return false;
}

// Takes the category as an argument and leaves the selection state unread, so it can answer before
// a menu is opened. Its rules match selection_option_allowed with primary_choice at 0, and must be
// changed together with it.
std::uint64_t count_selection_choices(const AppContext& app, std::uint8_t category) {
    const std::size_t n = weapon_count(app);
    const bool loadouts = !app.session.loadouts().empty();
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const defs::WeaponDef* w = weapon(app, i);
        if (w == nullptr) continue;
        if (category == kCategoryGrenade) {
            if (w->loadout == LoadoutSlot::Throwable && (!loadouts || compatible_with_current(app, i))) ++count;
        } else if (!loadouts && choosable_primary(app, *w)) {
            ++count;
        }
    }
    return count;
}

// Follows the same three modes as selection_option_allowed, so that the result is normally a
// weapon the open screen lists; preselected_choice_row copes when it is not.
std::optional<std::uint8_t> current_selection_choice(const AppContext& app) {
    const SelectionState& sel = app.state.selection;
    const auto loadouts = app.session.loadouts();
    const std::size_t n = weapon_count(app);
    if (sel.primary_choice != 0) {
        // A queued loadout outranks the current one, so reopening the menu shows the player's
        // latest pick.
        const auto choice = app.session.queued_loadout() ? app.session.queued_loadout() : app.session.current_loadout();
        // A pick from another loadout does not count: with loadout 0 held and the primaries of
        // loadout 2 open, there is no current choice and row 0 is preselected.
        if (!choice || choice->loadout != sel.primary_loadout || choice->loadout >= loadouts.size()) return std::nullopt;
        const defs::ResolvedLoadoutItem* item = item_of(loadouts[choice->loadout], choice->primary);
        if (item == nullptr || item->primary == 0) return std::nullopt;
        return choice->primary;
    }
    if (sel.weapon_category != kCategoryGrenade) {
        // The confirmed weapon while it may still be chosen, else the first
        // weapon that may.
        if (sel.weapon_confirmed != 0 && sel.confirmed_weapon < n) {
            if (const defs::WeaponDef* w = weapon(app, sel.confirmed_weapon); w != nullptr && choosable_primary(app, *w))
                return sel.confirmed_weapon;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (const defs::WeaponDef* w = weapon(app, i); w != nullptr && choosable_primary(app, *w))
                return static_cast<std::uint8_t>(i);
        return std::nullopt;
    }
    // Without loadouts the grenade the grenade key would take: a used-up
    // confirmed grenade gives way to one still in stock.
    if (loadouts.empty())
        return app.session.next_throwable(sel.grenade_confirmed != 0 ? std::optional<std::uint8_t>(sel.confirmed_grenade)
                                                                     : std::nullopt);
    // With loadouts, a confirmed grenade counts only while the current loadout still allows it. No
    // substitute is searched for, unlike for primaries above.
    if (sel.grenade_confirmed != 0 && sel.confirmed_grenade < n && compatible_with_current(app, sel.confirmed_grenade))
        return sel.confirmed_grenade;
    return std::nullopt;
}

// Inverse of indexing the scan: with weapons 2, 5 and 9 offered, target 5 gives row 1 and target 7
// gives none.
std::optional<std::uint64_t> selection_menu_model(const AppContext& app, std::uint8_t target) {
    const auto rows = weapon_choice_scan(app);
    const auto it = std::find(rows.begin(), rows.end(), target);
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - rows.begin());
}

// Row 0 stands for no choice, for a choice that is not offered and for a first-row match alike, so
// it does not prove that the list has a row.
std::uint64_t preselected_choice_row(const AppContext& app) {
    const auto choice = current_selection_choice(app);
    if (!choice) return 0;
    return selection_menu_model(app, *choice).value_or(0);
}

void open_loadout_menu(AppContext& app, std::uint8_t category) {
    app.state.selection.weapon_category = category;
    // Must be cleared before preselected_choice_row runs below; a leftover 1 would make the Weapon
    // screen list one loadout's primaries instead of the category.
    app.state.selection.primary_choice = 0;
    const auto loadouts = app.session.loadouts();
    if (category == kCategoryPrimary && app.session.content() != nullptr && !loadouts.empty()) {
        set_screen(app, Screen::Loadout);
        const auto target = app.session.queued_loadout() ? app.session.queued_loadout() : app.session.current_loadout();
        std::uint64_t row = 0;
        if (target) {
            // The selected row is a position among the offered loadouts, not a loadout index: with
            // 0, 2 and 3 offered, loadout 2 is row 1. A target that is no longer offered leaves
            // row 0.
            const auto offered = offered_loadouts(app);
            const auto it = std::find(offered.begin(), offered.end(), std::size_t{target->loadout});
            if (it != offered.end()) row = static_cast<std::uint64_t>(it - offered.begin());
        }
        app.state.menu_selection = row;
    } else {
        set_screen(app, Screen::Weapon);
        app.state.menu_selection = preselected_choice_row(app);
    }
    scroll_selection_into_view(app);
}

bool selection_has_choices(const AppContext& app, std::uint8_t category) {
    // Needed because count_selection_choices gives 0 for primaries as soon as the session has
    // loadouts.
    if (category == kCategoryPrimary && !app.session.loadouts().empty()) return true;
    return count_selection_choices(app, category) != 0;
}

void open_team_selection(AppContext& app, std::uint8_t own_team) {
    set_screen(app, Screen::Team);
    // The team index serves directly as the row, which matches how activate_selection_row reads
    // rows on this screen.
    app.state.menu_selection = own_team;
    keep_selection_visible(app);
}

void open_selection_menu(AppContext& app, std::uint8_t category) {
    if (selection_has_choices(app, category)) open_loadout_menu(app, category);
    keep_selection_visible(app);
}

void choose_loadout(AppContext& app, std::uint16_t loadout, std::uint8_t primary) {
    // The result has two levels: an error exits through the shell, while an empty success is a
    // refusal that only shows a hint and leaves the pending fields as they were.
    SelectionResult sent = app.session.choose_loadout(loadout, primary);
    if (!sent) {
        app.shell.exit_with_error(sent.error().text());
        return;
    }
    if (!*sent) {
        set_hint(app, kSelectionUnavailable);
        return;
    }
    // Only a request that is in flight locks the screens; one accepted without waiting leaves them
    // open.
    app.state.selection.loadout_request_pending = (*sent)->in_flight ? 1 : 0;
    app.state.selection.loadout_request = pack_loadout_request((*sent)->id, loadout, primary);
    set_hint(app, kWaitingForServer);
}

void send_team_request(AppContext& app, const TeamRequest& request) {
    SelectionState& sel = app.state.selection;
    // State 2 means no team request is waiting. It is changed only after a successful send, so a
    // refused one can be tried again.
    if (sel.team_request_state != 2) return;
    const auto id = app.session.send_social(request);
    if (!id) {
        set_hint(app, kSelectionUnavailableNow);
        return;
    }
    sel.team_request_id = *id;
    const bool on_team = app.playing() && app.session.participation() == Participation::OnTeam;
    // Both values lock the Team screen. 0 is kept for a player already on a team in a running
    // match with no team choice pending; everyone else gets 1.
    sel.team_request_state = app.state.team_choice_pending || !on_team ? 1 : 0;
    // Drops any wait for a weapon or loadout answer. Those screens then no longer count as locked,
    // but activate_selection_row still sends nothing from them until the team state is back at 2.
    sel.weapon_request_pending = 0;
    sel.loadout_request_pending = 0;
    set_hint(app, kWaitingForServer);
}

bool selection_screen_locked(const AppContext& app) {
    const SelectionState& sel = app.state.selection;
    switch (app.state.screen) {
        case Screen::Team: return sel.team_request_state != 2;
        case Screen::Loadout: return sel.loadout_request_pending != 0;
        // The Weapon screen also waits on loadout requests because a loadout's primary is picked
        // there and sent through choose_loadout.
        case Screen::Weapon: return sel.weapon_request_pending != 0 || sel.loadout_request_pending != 0;
        default: return false;
    }
}

void activate_selection_row(AppContext& app, std::uint64_t row) {
    SelectionState& sel = app.state.selection;
    const Screen screen = app.state.screen;
    if (selection_screen_locked(app)) return;
    if (screen == Screen::Team) {
        const net::SessionContent* content = app.session.content();
        // Team rows come first and the row after them spectates: with two teams, rows 0 and 1 join
        // and row 2 spectates. Without content every row is sent as a team choice.
        if (content == nullptr || row < content->teams())
            send_team_request(app, TeamRequest{TeamRequest::Kind::Choose, row});
        else
            send_team_request(app, TeamRequest{TeamRequest::Kind::Spectate, 0});
        return;
    }
    // The lock above looks only at the open screen's own fields, so a waiting team request or a
    // selection still in flight in the session has to be tested here as well.
    if (sel.team_request_state != 2 || app.session.selection_request_in_flight()) return;
    if (screen == Screen::Loadout) {
        // The list is rebuilt on activation, and it may have become shorter than the highlighted
        // row, so the row is checked before use.
        const auto offered = offered_loadouts(app);
        if (row >= offered.size()) return;
        const std::size_t l = offered[row];
        const defs::ResolvedLoadout& loadout = app.session.loadouts()[l];
        const auto first = std::find_if(loadout.items.begin(), loadout.items.end(),
                                        [](const auto& item) { return item.primary != 0; });
        // Nothing is sent for a loadout without a primary item, or when its first primary has an
        // index too large for the 8-bit request.
        if (first == loadout.items.end() || first->weapon >= kReachableWeapons) return;
        const bool several = std::any_of(std::next(first), loadout.items.end(),
                                         [](const auto& item) { return item.primary != 0; });
        // A loadout with a single primary is requested at once. With several, the Weapon screen
        // opens to pick one, and all three selection fields are set before the preselection reads
        // them.
        if (several) {
            sel.primary_choice = 1;
            sel.primary_loadout = static_cast<std::uint16_t>(l);
            sel.weapon_category = kCategoryPrimary;
            set_screen(app, Screen::Weapon);
            app.state.menu_selection = preselected_choice_row(app);
            scroll_selection_into_view(app);
            return;
        }
        choose_loadout(app, static_cast<std::uint16_t>(l), static_cast<std::uint8_t>(first->weapon));
        return;
    }
    if (screen != Screen::Weapon) return;
    const auto offered = weapon_choice_scan(app);
    if (row >= offered.size()) return;
    const std::uint8_t w = offered[row];
    if (sel.primary_choice != 0) {
        choose_loadout(app, sel.primary_loadout, w);
        return;
    }
    // With loadouts, only grenades can get this far, because the scan lists no primaries unless
    // primary_choice is set; they go out as a tool selection. Without loadouts, primaries and
    // grenades alike use choose_weapon.
    SelectionResult sent = app.session.loadouts().empty() ? app.session.choose_weapon(w) : app.session.select_tool(w);
    if (!sent) {
        app.shell.exit_with_error(sent.error().text());
        return;
    }
    if (!*sent) {
        set_hint(app, kSelectionUnavailable);
        return;
    }
    sel.weapon_request_pending = (*sent)->in_flight ? 1 : 0;
    sel.weapon_request_id = (*sent)->id;
    sel.weapon_request_weapon = w;
    set_hint(app, kWaitingForServer);
}

}  // namespace tovek::ui
