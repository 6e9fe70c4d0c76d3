/*
 * Builds the event for client mods by pairing team definitions with objective scores by index, and
 * gives the policy a load that refuses whatever content it is handed.
 */
#include "net/session/client_mod_event.hpp"

namespace tovek::net {

ClientModEvent client_mod_event(const SessionContent& content, const protocol::ObjectiveState& objective,
                                std::uint64_t tick) {
    ClientModEvent event;
    event.tick = tick;
    event.phase = objective.record.running ? 1 : 0;
    const std::size_t teams = content.teams();
    event.teams.reserve(teams);
    for (std::size_t index = 0; index < teams; ++index) {
        const defs::TeamDef* team = content.nth<defs::TeamDef>(index);
        // Each channel is widened to 32 bits before its shift; 18, 52, 86 packs to 0x123456.
        const std::uint32_t colour = std::uint32_t{team->color[0]} << 16 | std::uint32_t{team->color[1]} << 8 |
                                     std::uint32_t{team->color[2]};
        // The bounds check lets the objective list be shorter than the content's.
        const std::uint16_t score = index < objective.record.teams.size() ? objective.record.teams[index].score : 0;
        event.teams.push_back(ClientModTeam{team->label, colour, score});
    }
    return event;
}

core::Result<std::unique_ptr<ClientModHost>> ClientModPolicy::load(ResolvedContent&) {
    return core::fail(core::other_error("client mods are not supported by this session"));
}

}  // namespace tovek::net
