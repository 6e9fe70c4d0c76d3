/*
 * Counts ready players per team; slot 0 of the result is team `first`.
 */
#include "client/presentation/peer_states.hpp"

#include <algorithm>


namespace tovek::client {

std::vector<std::uint64_t> ready_players_per_team(std::span<const RosterEntry> roster, std::uint8_t first,
                                                  std::uint8_t team_count) {
    // With `team_count` at or below `first` the list is empty and no entry passes the range test.
    std::vector<std::uint64_t> counts(team_count > first ? team_count - first : 0, 0);
    for (const RosterEntry& e : roster)
        if (e.ready && e.team && *e.team >= first && *e.team < team_count) ++counts[*e.team - first];
    return counts;
}

}  // namespace tovek::client
