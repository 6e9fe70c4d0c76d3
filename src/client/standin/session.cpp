/*
 * Creates the idle session, whose tick reports success without reading its input.
 */
#include "client/standin/session.hpp"

namespace tovek::client {

core::Result<ClientSession> ClientSession::join_offline() { return ClientSession{}; }

core::Status<> ClientSession::tick_client(const sim::TickInput&, Instant) { return core::ok_unit; }

// A second call changes nothing, since Disconnected is not among the live states.
void ClientSession::disconnect(std::string_view) {
    if (state_ == SessionState::Connecting || state_ == SessionState::Loading || state_ == SessionState::Playing) {
        state_ = SessionState::Disconnected;
    }
}

}  // namespace tovek::client
