#pragma once
// What a frame's interface reads of the match: the own player's combat
// values, the objectives in the terms the HUD and the scoreboard speak, the
// roster, the replicated player list and the client mods' panel lines. Each
// view reads what the session already received; none copies it or changes
// the session, so a frame may call them as often as it likes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

// The own player's combat values (health, ammunition, timers, loadout,
// jetpack) once the session has content; none before.
const sim::CombatState* own_combat(const ClientSession& session) noexcept;

// The objectives of the last objective state taken. The state's optional
// detail is the lifecycle stage whose deadline runs and the ticks left of
// it; a focus team while play is stopped is the team that won the round,
// and the countdown then runs towards the next round.
struct MatchObjectives {
    std::optional<std::uint16_t> stage;  // a phase deadline runs while set
    std::uint32_t stage_remaining_ticks = 0;
    std::optional<std::uint8_t> round_winner;  // the round is decided while set
    std::uint16_t next_round_ticks = 0;
    // In control-point definition order.
    std::span<const protocol::CaptureMarker> control_points;
    std::span<const protocol::TeamObjective> teams;
};
std::optional<MatchObjectives> match_objectives(const ClientSession& session) noexcept;
// Whether team i's marker (its flag) lies somewhere on the map.
bool team_marker_present(const ClientSession& session, std::size_t team) noexcept;

// The roster the server sent last; empty before the first.
std::span<const protocol::social::RosterEntry> roster_entries(const ClientSession& session) noexcept;
std::string_view roster_title(const ClientSession& session) noexcept;
// The player name of an id in the roster, if listed.
std::optional<std::string_view> roster_name(const ClientSession& session, std::uint64_t id) noexcept;

// The players of the last replicated state, and the session tick it came in.
std::span<const protocol::ReplicatedPlayer> replicated_players(const ClientSession& session) noexcept;
// One life-state sighting per player, from the replicated states and the
// navigation updates, with the local tick each was recorded at.
std::span<const NavigationSighting> player_sightings(const ClientSession& session) noexcept;

// The lines the client mods wrote in their last event, in plan order.
std::span<const ClientPanelLine> client_panel_lines(const ClientSession& session) noexcept;

}  // namespace tovek::net
