#pragma once
// The per-tick event a session's client mods get while playing: every team
// with its label, colour and score, the tick, and whether the match runs.

#include <cstdint>

#include "net/session/session_content.hpp"
#include "net/session/session_seams.hpp"
#include "protocol/objective_state.hpp"

namespace tovek::net {

// One team per team definition in content order; a team the objective
// state does not list scores 0. The colour packs red, green and blue as
// 0xRRGGBB.
ClientModEvent client_mod_event(const SessionContent& content, const protocol::ObjectiveState& objective,
                                std::uint64_t tick);

}  // namespace tovek::net
