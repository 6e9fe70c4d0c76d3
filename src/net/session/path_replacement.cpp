// A freshly connected path to the same server, offered by session recovery:
// accepted only for the same server identity and process, then probed and
// adopted by the pump.

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

core::Result<bool> ClientSession::offer_replacement_path(transport::TransportSocket connection) {
    auto& r = *r_;
    const bool may_check = !r.path_check || (!r.path_check->candidate && link_stalled());
    if (!may_check || !r.session || !loading_or_playing(r.state)) return false;
    const auto peer = connection.peer_address();
    if (!peer) return core::fail(core::invalid_input("path is not a client connection"));
    if (!r.connection) return false;
    const auto identity = r.connection->peer_key(r.destination);
    const auto process = r.connection->peer_second_key(r.destination);
    if (!identity || !process) return false;
    if (connection.peer_key(*peer) != identity || connection.peer_second_key(*peer) != process) {
        return core::fail(core::Error(core::ErrorKind::PermissionDenied,
                                      "replacement path has a different server identity or instance"));
    }
    if (r.path_generation >= UINT64_MAX - 1) return false;
    const std::uint64_t g = r.path_generation;
    r.path_generation = g + 2;
    PathCheck check;
    check.candidate.emplace(std::move(connection));
    check.probe = g + 1;
    check.opened_at = r.clock_now;
    check.next_probe_at = r.clock_now;
    r.path_check.emplace(std::move(check));
    return true;
}

}  // namespace tovek::net
