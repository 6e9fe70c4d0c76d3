/*
 * Races connection attempts to one host's addresses: start_dial fills a queue, and the caller then
 * steps dial_server until it returns something other than DialPending. A step opens at most one
 * attempt, advances the running handshakes, then looks for a winner. Failures are kept in
 * last_error_ and surface once queue and attempts are both empty, except a PermissionDenied from a
 * handshake, which is returned at once.
 */
#include "transport/dial.hpp"

#include "transport/errors.hpp"

namespace tovek::transport {

core::Result<DialState> start_dial(std::vector<SocketAddress> addresses, std::shared_ptr<const LocalIdentity> identity,
                                   std::optional<IdentityKey> pinned, const os::Clock& clock,
                                   crypto::RandomSource& random) {
    if (addresses.empty() || addresses.size() > max_dial_addresses)
        return core::fail(transport_error(TransportError::ResolvedAddressesUnusable));
    for (const SocketAddress& address : addresses) TOVEK_TRY_STATUS(require_unicast_address(address));
    return DialState(std::deque<SocketAddress>(addresses.begin(), addresses.end()), std::move(identity),
                     std::move(pinned), clock, random);
}

void DialState::abandon() noexcept {
    finished_ = true;
    attempts_.clear();
    queue_.clear();
}

DialOutcome dial_server(DialState& dial) {
    if (dial.finished_) return DialPending{};
    const auto now = dial.clock_->now_monotonic();
    if (now >= dial.next_attempt_ && !dial.queue_.empty()) {
        const SocketAddress address = dial.queue_.front();
        dial.queue_.pop_front();
        // Counted from now, not from the missed deadline, so late steps cause no burst: a step at
        // 600 ms puts the next attempt at 850 ms.
        dial.next_attempt_ = now + dial_attempt_spacing;
        auto socket = TransportSocket::connect(address, dial.identity_, dial.pinned_, *dial.clock_, *dial.random_);
        if (socket.ok()) dial.attempts_.emplace_back(address, std::move(socket).value());
        else dial.last_error_ = std::move(socket).error();
    }

    // The index moves on only past a kept attempt, because erase shifts the next one into slot i.
    for (std::size_t i = 0; i < dial.attempts_.size();) {
        auto advanced = dial.attempts_[i].second.advance_handshake();
        if (advanced.ok()) {
            ++i;
            continue;
        }
        core::Error error = std::move(advanced).error();
        if (error.kind() == core::ErrorKind::PermissionDenied) {
            dial.abandon();
            return error;
        }
        dial.last_error_ = std::move(error);
        dial.attempts_.erase(dial.attempts_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Attempts stand in the order they were opened, so of two established in one step the earlier
    // wins.
    for (std::size_t i = 0; i < dial.attempts_.size(); ++i) {
        if (!dial.attempts_[i].second.is_established()) continue;
        // The socket must be moved out before abandon() clears the vector that holds it.
        Dialled winner{dial.attempts_[i].first, std::move(dial.attempts_[i].second)};
        dial.abandon();
        return winner;
    }

    if (!dial.queue_.empty() || !dial.attempts_.empty()) return DialPending{};
    dial.finished_ = true;
    if (dial.last_error_) return std::move(*dial.last_error_);
    return transport_error(TransportError::NoReachableAddress);
}

}  // namespace tovek::transport
