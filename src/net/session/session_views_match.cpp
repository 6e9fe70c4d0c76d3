/*
 * Answers the interface's questions about the match straight from the session record and the
 * social state, with a pointer, a span or a small value. Where the source is absent the answer is
 * null, none, false or empty. What is returned refers into the session's storage, so it is read
 * within the frame and not kept while the session moves on.
 */
#include "net/session/session_views_match.hpp"

#include <algorithm>

namespace tovek::net {

const sim::CombatState* own_combat(const ClientSession& session) noexcept {
    const SessionRecord& r = session.record();
    return r.content ? &r.combat : nullptr;
}

std::optional<MatchObjectives> match_objectives(const ClientSession& session) noexcept {
    const SessionRecord& r = session.record();
    if (!r.objective_state) return std::nullopt;
    const protocol::ObjectiveRecord& o = r.objective_state->record;
    MatchObjectives v;
    if (o.detail) {
        v.stage = o.detail->a;
        v.stage_remaining_ticks = o.detail->b;
    }
    // While play runs the winner stays none and the countdown 0, so a focus team during a round is
    // not shown as its winner.
    if (!o.running) {
        v.round_winner = o.focus_team;
        v.next_round_ticks = o.countdown;
    }
    v.control_points = o.markers;
    v.teams = o.teams;
    return v;
}

bool team_marker_present(const ClientSession& session, std::size_t team) noexcept {
    const SessionRecord& r = session.record();
    // A team index beyond the flags reads as not present.
    return r.objective_state && team < r.objective_state->flag_present.size() && r.objective_state->flag_present[team];
}

std::span<const protocol::social::RosterEntry> roster_entries(const ClientSession& session) noexcept {
    const auto& roster = session.social().roster;
    if (!roster) return {};
    return roster->entries;
}

std::string_view roster_title(const ClientSession& session) noexcept {
    const auto& roster = session.social().roster;
    return roster ? std::string_view(roster->title) : std::string_view();
}

std::optional<std::string_view> roster_name(const ClientSession& session, std::uint64_t id) noexcept {
    const auto entries = roster_entries(session);
    // The first entry wins if an id is listed twice.
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
    if (it == entries.end()) return std::nullopt;
    return std::string_view(it->name);
}

std::span<const protocol::ReplicatedPlayer> replicated_players(const ClientSession& session) noexcept {
    return session.record().latest.players;
}

std::span<const NavigationSighting> player_sightings(const ClientSession& session) noexcept {
    return session.record().navigation.tracker.sightings();
}

std::span<const ClientPanelLine> client_panel_lines(const ClientSession& session) noexcept {
    return session.record().panel_lines;
}

}  // namespace tovek::net
