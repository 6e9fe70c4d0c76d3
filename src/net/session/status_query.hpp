#pragma once
// Asks one game server for its status over a connection the caller opened,
// and measures the round trip: a request every 500 ms while established,
// answers only from the exact target carrying one of its own numbers, and
// a time-out after 5 s. Each call sends at most once and receives for at
// most 1 ms; a request goes out in the call that completes the handshake.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "protocol/status_messages.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

struct StatusReport {
    protocol::ServerStatus status;
    std::chrono::nanoseconds round_trip{0};
    transport::SocketAddress target;
    std::array<std::uint8_t, 32> identity_key{};
    std::array<std::uint8_t, 32> process_key{};
};

// Whether a received event can be the target's answer: a plain datagram
// with bytes from exactly the target's address. A connected socket already
// keeps others out; one that is not (a shared or rebound one) does not.
bool answers_from_target(const transport::PollEvent& event, const transport::SocketAddress& target) noexcept;

class StatusQuery {
public:
    // InvalidInput (no message) when the connection's peer is not the
    // target; the random source's failure as the transport reports it.
    static core::Result<StatusQuery> create(const transport::SocketAddress& target,
                                            transport::TransportSocket connection, os::MonotonicTime now,
                                            const os::Clock& clock = os::system_clock(),
                                            crypto::RandomSource& random = crypto::system_random());

    // Nothing yet, a report, or an error; after either every call returns
    // nothing and does nothing.
    std::optional<core::Result<StatusReport>> query_server_status(os::MonotonicTime now);

    const transport::SocketAddress& target() const noexcept { return target_; }
    transport::TransportSocket& connection() noexcept { return connection_; }

private:
    struct Sent {
        std::uint64_t number;
        os::MonotonicTime at;
    };
    StatusQuery(transport::TransportSocket connection, const transport::SocketAddress& target,
                os::MonotonicTime started, std::uint64_t counter, const os::Clock& clock);
    std::optional<core::Result<StatusReport>> finish(core::Result<StatusReport> result);
    // A request while established, at most one per 500 ms.
    core::Status<> send_when_due(os::MonotonicTime now);

    transport::TransportSocket connection_;
    std::vector<Sent> sent_;
    std::vector<std::uint8_t> send_buffer_;
    os::MonotonicTime started_;
    transport::SocketAddress target_;
    std::uint64_t counter_;
    bool done_ = false;
    const os::Clock* clock_;
};

}  // namespace tovek::net
