#include "net/session/client_mod_event.hpp"

namespace tovek::net {

ClientModEvent client_mod_event(const SessionContent& content, const protocol::ObjectiveState& objective,
                                std::uint64_t tick) {
    ClientModEvent event;
    event.tick = tick;
    event.phase = objective.record.running ? 1 : 0;
    std::size_t index = 0;
    for (const auto& d : content.definitions) {
        const auto* team = defs::payload_if<defs::TeamDef>(d);
        if (team == nullptr) continue;
        const std::uint32_t colour = std::uint32_t{team->color[0]} << 16 | std::uint32_t{team->color[1]} << 8 |
                                     std::uint32_t{team->color[2]};
        const std::uint16_t score = index < objective.record.teams.size() ? objective.record.teams[index].score : 0;
        event.teams.push_back(ClientModTeam{team->label, colour, score});
        ++index;
    }
    return event;
}

core::Result<std::unique_ptr<ClientModHost>> ClientModPolicy::load(ResolvedContent&) {
    return core::fail(core::other_error("client mods are not supported by this session"));
}

}  // namespace tovek::net
