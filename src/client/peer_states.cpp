/*
 * Counts ready players by team and walks the approved local mods, one file per call, checking each
 * against its grant. A file that fails yields an item with the reason and the walk goes on; an
 * empty result ends it.
 */
#include "client/peer_states.hpp"

#include <algorithm>

#include "defs/client_declaration.hpp"
#include "defs/identifiers.hpp"
#include "modhost/local_mods.hpp"

namespace tovek::client {

std::vector<std::uint64_t> ready_players_per_team(std::span<const RosterEntry> roster, std::uint8_t first,
                                                  std::uint8_t team_count) {
    std::vector<std::uint64_t> counts;
    // team_count is an exclusive end, not a length: first 1 and team_count 3 give two counts, for
    // teams 1 and 2.
    for (unsigned team = first; team < team_count; ++team) {
        std::uint64_t n = 0;
        for (const RosterEntry& e : roster) n += e.team && *e.team == team && e.ready;
        counts.push_back(n);
    }
    return counts;
}

std::optional<ApprovedFileItem> ApprovedLocalMods::next() {
    while (at_ < grants_.size() && !grants_[at_].local) ++at_;
    if (at_ >= grants_.size()) return std::nullopt;
    // The position advances before the file is read, so a failing file is not tried again.
    const settings::Grant& grant = grants_[at_++];
    ApprovedFileItem item{grant.hash, std::string{}};
    // The hash and the declaration come from the same bytes: the file is
    // read once.
    auto content = modhost::read_local_client_mod(grant);
    if (!content) {
        item.result = content.error().text();
        return item;
    }
    // Checked before parsing, so a declaration is read only from bytes that match the granted
    // hash.
    if (defs::sha256_identity(std::span<const std::uint8_t>(*content)) != grant.hash) {
        item.result = std::string(kModHashChanged);
        return item;
    }
    auto declaration = defs::read_client_declaration(*content);
    if (!declaration) {
        item.result = declaration.error().text();
        return item;
    }
    if (declaration->id != grant.id || declaration->contract != grant.contract) {
        item.result = std::string(kModIdentityChanged);
        return item;
    }
    item.result = ApprovedMod{std::move(*declaration), std::move(*content)};
    return item;
}

}  // namespace tovek::client
