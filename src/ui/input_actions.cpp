/*
 * Carries out one triggered input action against the host and the interface state. An action first
 * passes a replay gate, then a switch for interface actions that need no living body, and last a
 * switch for actions of the player's own body. Fire actions look up the held weapon's primary or
 * secondary action and turn it into a request on the host's sink. Tool selection checks the
 * loadout, records the choice in the interface state and then asks the host to switch. Failed
 * requests end in the host's exit_with_error, while actions that don't apply are dropped silently.
 */
#include "ui/input_actions.hpp"

#include <algorithm>

namespace tovek::ui {
namespace {

using A = ActionTag;
using W = defs::WeaponAction;

bool is_replay_key(A a) noexcept { return a >= A::ReplayPause && a <= A::ReplayFaster; }

// Actions that still act while a replay is viewed: Scoreboard … Menu,
// Diagnostics and Help.
bool acts_during_replay(A a) noexcept {
    return (a >= A::Scoreboard && a <= A::Menu) || a == A::Diagnostics || a == A::Help;
}

// Looser than map_allowed: an observed player counts here even while the session id is unknown.
bool viewing_player(const InputActionHost& host) { return host.view_subject() != ViewSubject::None; }

// The map actions need a viewed player (an observed one only while the
// session knows its id) and a navigation definition.
bool map_allowed(const InputActionHost& host) {
    const ViewSubject v = host.view_subject();
    const bool viewed = v == ViewSubject::OwnBody || (v == ViewSubject::Observed && host.session_id_known());
    return host.playing() && viewed && host.declares_navigation();
}

// Success does nothing. On an error the host is told to exit with its text, so a failed status is
// not a way to report a mere refusal.
void fatal_on_error(InputActionHost& host, const core::Status<>& status) {
    if (!status) host.exit_with_error(status.error().text());
}

}  // namespace

// A result without the raised mark means that nothing was sent, which is no error. An error comes
// only from a sink call that failed.
core::Result<RaisedRequest> raise_tool_request(ToolRequestSink& sink, defs::WeaponAction action,
                                               const RequestAngles& a, bool sprint_active, bool reload_held) {
    RaisedRequest out;
    // Detonate is handled ahead of the sprint test, so it works while sprinting, when every other
    // action is dropped.
    if (action == W::Detonate) {
        TOVEK_TRY_STATUS(sink.request_detonate());
        out.raised = true;
        return out;
    }
    if (sprint_active) return out;
    const float yaw = a.aimed_yaw, pitch = a.aimed_pitch;
    switch (action) {
        case W::None: return out;
        case W::Fire: {
            // Fire takes the interpolated angles, unlike the other aimed requests, which take the
            // aimed ones. The sink's answer is kept apart from the raised mark: a shot that was
            // not queued still counts as raised, with fire_queued false.
            auto queued = sink.request_fire(a.interpolated_yaw, a.interpolated_pitch);
            if (!queued) return core::fail(std::move(queued).error());
            out.fire_queued = *queued;
            break;
        }
        case W::Prime: TOVEK_TRY_STATUS(sink.request_prime(yaw, pitch)); break;
        case W::Remove: TOVEK_TRY_STATUS(sink.request_block_edit(false, yaw, pitch)); break;
        case W::Place: TOVEK_TRY_STATUS(sink.request_block_edit(true, yaw, pitch)); break;
        case W::PlaceLine: sink.request_place_line(yaw, pitch); break;
        case W::UseAlly: TOVEK_TRY_STATUS(sink.request_use(false, yaw, pitch)); break;
        case W::UseSelf: TOVEK_TRY_STATUS(sink.request_use(true, yaw, pitch)); break;
        case W::PlaceStencil: sink.request_place_stencil(yaw, pitch); break;
        case W::Repair:
            // Repair gives way while reload is held and reports nothing raised.
            if (reload_held) return out;
            TOVEK_TRY_STATUS(sink.request_repair(yaw, pitch));
            break;
        // Unreachable because of the early return above; the case keeps the switch complete over
        // the actions.
        case W::Detonate: break;
    }
    out.raised = true;
    return out;
}

// For queued true, tick 120 and 35 microseconds the line reads "tool_request kind=fire queued=true
// tick=120 elapsed_us=35".
std::string tool_request_line(bool queued, std::uint64_t tick, std::uint64_t elapsed_us) {
    return std::string("tool_request kind=fire queued=") + (queued ? "true" : "false") + " tick=" + std::to_string(tick) +
           " elapsed_us=" + std::to_string(elapsed_us);
}

namespace {

core::Result<RaisedRequest> request_held_tool_action(InputActionHost& host, bool secondary) {
    const auto weapons = host.weapons();
    const std::uint8_t held = host.held_weapon();
    // Without content, or with a held index past the weapon list, the input is ignored and no
    // error is raised. The test must precede the indexing below.
    if (!host.has_content() || held >= weapons.size()) return RaisedRequest{};
    const defs::WeaponDef& w = weapons[held];
    return raise_tool_request(host.tool_requests(), secondary ? w.secondary : w.primary, host.angles(),
                              host.sprint_active(), host.reload_held());
}

}  // namespace

core::Result<RaisedRequest> request_tool_fire(InputActionHost& host) { return request_held_tool_action(host, false); }

core::Result<RaisedRequest> request_tool_secondary(InputActionHost& host) {
    return request_held_tool_action(host, true);
}

bool loadout_allows_tool(std::span<const defs::ResolvedLoadout> loadouts, const std::optional<CurrentLoadout>& current,
                         std::uint16_t weapon) noexcept {
    // No current loadout, or an index past the list, allows no tool. Callers therefore test for an
    // empty loadout list first, since that case means no restriction.
    if (!current || current->loadout >= loadouts.size()) return false;
    return defs::loadout_allows_choice(loadouts[current->loadout], weapon, current->primary);
}

void select_tool(InputActionHost& host, ActionState& ui, std::uint8_t i) {
    const auto weapons = host.weapons();
    if (!host.has_content() || i >= weapons.size()) return;
    const auto loadouts = host.loadouts();
    if (!loadouts.empty() && !loadout_allows_tool(loadouts, host.current_loadout(), i)) return;
    const std::uint8_t held = host.held_weapon();
    // Selecting the tool already held leaves last_tool alone; otherwise LastTool would lead back
    // to the same tool.
    if (i != held) ui.state.last_tool = held;
    const defs::WeaponDef& w = weapons[i];
    const defs::SelectionUi* sel = host.selection_ui();
    // Absent selection settings or an empty choice list offer every mechanism; a filled list
    // offers only those it names.
    const bool offered = !sel || sel->weapon_choices.empty() ||
                         std::find(sel->weapon_choices.begin(), sel->weapon_choices.end(), w.mechanism) !=
                             sel->weapon_choices.end();
    // Only a selectable primary weapon that is offered and is not a utility becomes the confirmed
    // weapon. Other tools can still be held, but leave that choice as it was.
    if (w.loadout_selectable && w.loadout == defs::LoadoutSlot::Primary && w.mechanism != defs::WeaponMechanism::Utility &&
        offered) {
        ui.state.selection.weapon_confirmed = 1;
        ui.state.selection.confirmed_weapon = i;
    }
    if (w.loadout == defs::LoadoutSlot::Throwable) {
        ui.state.selection.grenade_confirmed = 1;
        ui.state.selection.confirmed_grenade = i;
    }
    fatal_on_error(host, host.select_tool(i));
}

std::optional<std::uint8_t> find_loadout_sidearm(std::span<const defs::WeaponDef> weapons,
                                                 std::span<const defs::ResolvedLoadout> loadouts,
                                                 const std::optional<CurrentLoadout>& current) {
    // The cap at 256 keeps each index within the eight-bit result. The lowest allowed index wins.
    const std::size_t n = std::min<std::size_t>(weapons.size(), 256);
    for (std::size_t d = 0; d < n; ++d) {
        if (weapons[d].loadout != defs::LoadoutSlot::Sidearm) continue;
        if (loadouts.empty() || loadout_allows_tool(loadouts, current, static_cast<std::uint16_t>(d)))
            return static_cast<std::uint8_t>(d);
    }
    return std::nullopt;
}

bool throwable_needs_stock(const defs::WeaponDef& w) noexcept {
    if (w.loadout != defs::LoadoutSlot::Throwable) return false;
    const bool a = w.mechanism != defs::WeaponMechanism::Projectile || w.launcher.has_value();
    const bool remote_charge =
        w.surface_charge && std::holds_alternative<defs::RemoteActivation>(w.surface_charge->activation);
    // With a supply the answer is true. Without one, a throwable that is launched, is no
    // projectile or is a remote charge needs stock only if it has a recon part. A plain thrown
    // projectile needs stock even without a supply.
    if ((a && !w.supply) || (!a && remote_charge && !w.supply)) return w.recon.has_value();
    return true;
}

void run_input_action(InputActionHost& host, ActionState& ui, InputAction action) {
    const A a = action.tag;
    InterfaceState& st = ui.state;
    // Gate.
    if (is_replay_key(a)) {
        // The scoreboard blocks replay keys only while it is held and a player is viewed.
        const bool scoreboard = host.scoreboard_held() && viewing_player(host);
        if (!host.replay_viewed() || !host.playing() || st.screen != Screen::Game || st.full_map_open || scoreboard ||
            st.help_open || st.context_help.has_value() || host.replay_file_busy())
            return;
        // At the end of the replay only stepping backward still acts; pause and the speed keys are
        // dropped too.
        if (host.replay_at_end() && a != A::ReplayBackward) return;
    } else if (host.replay_viewed() && !acts_during_replay(a)) {
        return;
    }
    // Interface actions.
    switch (a) {
        case A::OpenTeamSelection:
            if (host.playing() && host.has_content() && host.selection_ui()) host.open_team_selection();
            return;
        case A::OpenWeaponSelection:
        case A::OpenGrenadeSelection:
            if (host.playing() && host.has_content() && host.selection_ui() &&
                host.view_subject() == ViewSubject::OwnBody)
                host.open_loadout_menu(a == A::OpenWeaponSelection ? 1 : 3);
            return;
        case A::ReplayPause:
        case A::ReplayStep:
        case A::ReplayBackward:
        case A::ReplayForward:
            host.replay_control(a);
            return;
        case A::ReplaySlower:
            // An absent speed index compares unequal to 0, so the request still goes through; only
            // the lowest index stops it. ReplayFaster does the same at index 2.
            if (host.replay_speed_index() != std::optional<std::uint8_t>(0)) host.replay_control(a);
            return;
        case A::ReplayFaster:
            if (host.replay_speed_index() != std::optional<std::uint8_t>(2)) host.replay_control(a);
            return;
        case A::Diagnostics: host.toggle_diagnostics(); return;
        case A::Scoreboard:
            // The press only returns to the first page.
            if (host.playing() && viewing_player(host)) st.scoreboard_page = 0;
            return;
        case A::ToggleMap:
            if (map_allowed(host)) host.set_full_map_open(!st.full_map_open);
            return;
        case A::MapZoom:
            if (map_allowed(host) && host.viewed_present()) st.minimap_level = next_minimap_level(st.minimap_level);
            return;
        case A::OpenChat:
        case A::OpenTeamChat: host.open_chat(a == A::OpenTeamChat); return;
        case A::Menu: host.set_screen(Screen::Menu); return;
        case A::PrimaryFire:
        case A::SecondaryFire:
            // While another player is observed, fire switches the observed player, with true
            // passed for the secondary action. It returns even when the cursor is free, so it
            // never reaches the tool code.
            if (host.view_subject() == ViewSubject::Observed) {
                if (host.cursor_captured() && host.playing())
                    fatal_on_error(host, host.switch_observed(a == A::SecondaryFire));
                return;
            }
            break;
        default: break;
    }
    // Own-body actions.
    if (!host.cursor_captured() || !host.own_alive() || !host.playing() || host.view_subject() != ViewSubject::OwnBody)
        return;
    // From here on the player's own body is alive and viewed, the session is playing and the
    // cursor is captured.
    switch (a) {
        case A::PrimaryFire:
        case A::SecondaryFire: {
            auto raised = a == A::SecondaryFire ? request_tool_secondary(host) : request_tool_fire(host);
            if (!raised) {
                host.exit_with_error(raised.error().text());
            } else if (raised->fire_queued) {
                // Traced whenever the sink gave an answer, including a false one. Actions other
                // than Fire leave it unset.
                host.trace_fire(*raised->fire_queued);
            }
            return;
        }
        case A::Reload:
            if (!host.sprint_active()) fatal_on_error(host, host.request_reload());
            return;
        case A::SelectSpade:
        case A::SelectBlock:
        case A::SelectGrenade:
        case A::PreviousTool:
        case A::NextTool:
        case A::SelectWeapon:
        case A::SelectUtility:
            // When the host finds no tool for the action, nothing changes.
            if (const auto w = host.tool_for(a, ui.state.selection)) select_tool(host, ui, *w);
            return;
        case A::SelectSidearm:
            if (!host.has_content()) return;
            if (const auto w = find_loadout_sidearm(host.weapons(), host.loadouts(), host.current_loadout()))
                select_tool(host, ui, *w);
            return;
        case A::LastTool: {
            if (!host.has_content()) return;
            const std::uint8_t w = st.last_tool;
            // With held tool 2 and last tool 5, this selects 5 and select_tool stores 2, so the
            // next press goes back to 2. With loadouts declared, the raw index is passed on and
            // select_tool rejects it if the loadout forbids it.
            select_tool(host, ui, host.loadouts().empty() ? host.last_tool_without_loadouts(w, ui.state.selection) : w);
            return;
        }
        case A::ColorLeft:
        case A::ColorRight:
        case A::ColorUp:
        case A::ColorDown:
        case A::SampleColor: host.apply_colour_action(a); return;
        case A::Point: {
            const RequestAngles angles = host.angles();
            // A refused point returns its text, which becomes the hint instead of ending the
            // program.
            if (!host.replay_viewed())
                if (auto refusal = host.request_point(action.mod_index, angles.aimed_yaw, angles.aimed_pitch))
                    st.hint_text = std::move(*refusal);
            return;
        }
        // Whatever has no case here, such as Mod or the movement actions, has no effect in this
        // function.
        default: return;
    }
}

}  // namespace tovek::ui
