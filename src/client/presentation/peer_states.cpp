#include "client/presentation/peer_states.hpp"

#include <algorithm>


namespace tovek::client {

std::vector<std::uint64_t> ready_players_per_team(std::span<const RosterEntry> roster, std::uint8_t first,
                                                  std::uint8_t team_count) {
    std::vector<std::uint64_t> counts;
    for (unsigned team = first; team < team_count; ++team) {
        std::uint64_t n = 0;
        for (const RosterEntry& e : roster) n += e.team && *e.team == team && e.ready;
        counts.push_back(n);
    }
    return counts;
}

}  // namespace tovek::client
