// The player's recorded requests during playback, each through the session
// operation that made it live (in its offline form: nothing is sent). The
// server's answers to them are recorded as packets of their own, so a
// request the session cannot perform again leaves the replayed match as it
// was.

#include "net/session/client_session.hpp"

namespace tovek::net {

core::Status<> ClientSession::replay_request(const ReplayOperation& op) {
    auto& r = *r_;
    if (const auto* name = std::get_if<replay_op::PlayerName>(&op)) {
        // Decoding checked it as display text of at most 32 bytes.
        r.social.player_name = name->name;
    }
    return core::ok_unit;
}

}  // namespace tovek::net
