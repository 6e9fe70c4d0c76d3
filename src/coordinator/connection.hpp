#pragma once
// One conversation with one coordinator: its address is resolved on the
// shared resolver, it is dialled with its key as the expected server
// identity, and decoded messages then come out of non-blocking polls one at
// a time. A connection never retries; its owner drops it after an error.

#include <memory>
#include <optional>
#include <string>

#include "assets/bounded_queue.hpp"
#include "coordinator/message.hpp"
#include "coordinator/resolver.hpp"
#include "coordinator/wire.hpp"
#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/dial.hpp"
#include "transport/identity.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::coordinator {

enum class AddressFamilyFilter : std::uint8_t { Any, V4Only, V6Only };

class CoordinatorConnection {
public:
    // Checks the endpoint (check_coordinator_key); a literal socket address
    // is used as it stands and never reaches the resolver.
    static core::Result<CoordinatorConnection> create(Endpoint endpoint,
                                                      std::shared_ptr<const transport::LocalIdentity> identity,
                                                      const os::Clock& clock = os::system_clock(),
                                                      crypto::RandomSource& random = crypto::system_random(),
                                                      CoordinatorResolver& resolver = CoordinatorResolver::process());

    CoordinatorConnection(CoordinatorConnection&&) noexcept = default;
    CoordinatorConnection& operator=(CoordinatorConnection&&) noexcept = default;

    // Sends one message once connected; before that it sends nothing and
    // succeeds. An encoding error is returned and nothing is sent.
    core::Status<> send(const Message& message);

    bool connected() const noexcept { return transport_.has_value(); }
    const std::optional<transport::SocketAddress>& peer_address() const noexcept { return peer_address_; }
    const Endpoint& endpoint() const noexcept { return endpoint_; }
    // Hands the connected transport to the caller (the connection is then
    // spent).
    std::optional<transport::TransportSocket> take_transport();

    // Applied to the lookup's answer: the families dialled, and whether
    // private addresses are kept.
    AddressFamilyFilter family = AddressFamilyFilter::Any;
    bool allow_private = true;

private:
    CoordinatorConnection() = default;
    friend core::Result<std::optional<Message>> poll_coordinator_connection(CoordinatorConnection& connection);

    std::optional<assets::QueueReceiver<ResolvedAddresses>> reply_;
    std::optional<LookupRequest> request_;
    std::optional<std::vector<transport::SocketAddress>> resolved_;
    os::MonotonicTime lookup_started_{};
    Endpoint endpoint_;
    std::optional<transport::DialState> dialer_;
    std::optional<transport::TransportSocket> transport_;
    os::MonotonicTime connect_deadline_{};
    std::optional<transport::SocketAddress> peer_address_;
    KeyJudgements judged_keys_;
    std::shared_ptr<const transport::LocalIdentity> identity_;
    const os::Clock* clock_ = nullptr;
    crypto::RandomSource* random_ = nullptr;
    CoordinatorResolver* resolver_ = nullptr;
};

// One step: resolution, dialling and at most 250 µs of receiving, as far as
// each goes. Nothing, one decoded message, or the error that ends the
// connection.
core::Result<std::optional<Message>> poll_coordinator_connection(CoordinatorConnection& connection);

}  // namespace tovek::coordinator
