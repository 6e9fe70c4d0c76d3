#pragma once
// Once-a-second diagnostics records about the own player and the placement
// preview, in the printed forms of the other diagnostics lines.

#include <cstdint>
#include <optional>
#include <string>

#include "client/view_angles.hpp"
#include "net/session/client_session.hpp"
#include "net/session/match_requests.hpp"

namespace tovek::client {

// "frame_stats fps=… ticks=… server_tick=… … cargo=…": the frame rate, the
// ticks run, the session tick, the viewed body, the aimed angles, the world
// revision, the session state and the own player's combat record.
std::string frame_stats_line(std::uint32_t fps, std::uint64_t ticks, const net::ClientSession& session,
                             LookAngles aimed);

// "building_stats cells=… valid=… dragging=…", exactly
// "building_stats cells=[] valid=false dragging=false" without a preview.
std::string building_stats_line(const std::optional<net::PlacementPlan>& preview);

}  // namespace tovek::client
