#pragma once
// The once-a-second jetpack record: the own jetpack as the server last
// confirmed it and as the client predicts it on top, and the jetpack each
// player holds as the others see it (the own player's replicated record,
// every other visible player at the render time, the observed player),
// as one JSON object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/presentation/peer_states.hpp"
#include "protocol/player_body_wire.hpp"
#include "sim/jetpack.hpp"
#include "ui/status_format.hpp"

namespace tovek::net {
class ClientSession;
}  // namespace tovek::net
namespace tovek::client {

// A combat state's held jetpack; none: no jetpack.
ui::JetpackStatus jetpack_status(const std::optional<sim::JetpackState>& state);
// A player's jetpack link: the jetpack's weapon and whether it burns; none:
// no jetpack.
ui::ToolStatus tool_status(std::uint64_t player, const std::optional<protocol::PlayerLink>& link);

// Each value is a JSON text; none is written as null.
struct JetpackStats {
    std::optional<std::string> owner;
    std::optional<std::string> confirmed;
    std::optional<std::string> predicted;
    std::vector<std::string> visible;
    std::optional<std::string> observer;
};
// The session's values: the own player's record in the last replicated
// state, the confirmed and the predicted held jetpack, every other player
// of the snapshot window whom `view` lists and who holds a jetpack, and the
// observed player at `fraction` of the tick while spectating.
JetpackStats jetpack_stats_of(const net::ClientSession& session, const PeerView& view, float fraction);

// "jetpack_stats {…}": one compact JSON object, its keys in sorted order
// as the JSON writer keeps objects.
std::string jetpack_stats_line(const JetpackStats& stats);

}  // namespace tovek::client
