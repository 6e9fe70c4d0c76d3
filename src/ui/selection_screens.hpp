#pragma once
// The team, loadout and weapon selection screens: which rows each offers and
// in which order, the current choice preselected and scrolled into view,
// what activating a row sends, and the pending states that lock the screens
// until the server answers.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/app_context.hpp"

namespace tovek::ui {

inline constexpr std::uint8_t kCategoryPrimary = 1;
inline constexpr std::uint8_t kCategoryGrenade = 3;

// The loadouts offered to the player's team, as declaration indices.
std::vector<std::size_t> offered_loadouts(const AppContext& app);
// The weapons the Weapon screen offers, in weapon-index order.
std::vector<std::uint8_t> weapon_choice_scan(const AppContext& app);
bool selection_option_allowed(const AppContext& app, std::size_t weapon);
std::uint64_t selection_menu_entry_count(const AppContext& app);
// The choices of a category (grenades for the menu's listing rule).
std::uint64_t count_selection_choices(const AppContext& app, std::uint8_t category);
// A weapon choosable as a primary without loadouts.
bool has_choosable_primary(const AppContext& app);

// The row of weapon `target` on the open Weapon screen; none when the
// screen does not offer it.
std::optional<std::uint64_t> selection_menu_model(const AppContext& app, std::uint8_t target);
std::optional<std::uint8_t> current_selection_choice(const AppContext& app);
std::uint64_t preselected_choice_row(const AppContext& app);

void open_loadout_menu(AppContext& app, std::uint8_t category);
// Whether the selection key of a category has anything to offer: weapons
// with the session's loadouts, else at least one choosable weapon.
bool selection_has_choices(const AppContext& app, std::uint8_t category);
// The selection keys: the Team screen at the own team's row; the menu of a
// category only when it has choices. Either keeps the selection in view.
void open_team_selection(AppContext& app, std::uint8_t own_team);
void open_selection_menu(AppContext& app, std::uint8_t category);
void choose_loadout(AppContext& app, std::uint16_t loadout, std::uint8_t primary);
void send_team_request(AppContext& app, const TeamRequest& request);
// Activation of row `row` on Team, Loadout or Weapon.
void activate_selection_row(AppContext& app, std::uint64_t row);
// The screen ignores activation and highlighting while a request waits.
bool selection_screen_locked(const AppContext& app);

inline constexpr std::string_view kWaitingForServer = "Waiting for server\u2026";
inline constexpr std::string_view kSelectionUnavailable = "Selection is unavailable.";
inline constexpr std::string_view kSelectionUnavailableNow = "Selection is unavailable right now.";

}  // namespace tovek::ui
