#pragma once
// Gathering a server's route hints: the server answers a RouteQuery with one
// RouteHints part per hint, numbered within a total; the collector keeps the
// parts, asks again for the missing ones and ends with the list in order.
// A collection holds at most 585 slots and 4096 counted bytes, whatever the
// server sends.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "protocol/status_messages.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

inline constexpr std::uint64_t route_hint_cost_limit = 4096;

// Counted size of one hint: IPv4 7, IPv6 19, a directory its URL plus 35.
std::uint64_t route_hint_cost(const protocol::RouteHint& hint) noexcept;

class RouteHintCollector {
public:
    // Opens a new collection; the hints of the last one stay.
    void open(std::uint64_t nonce, os::MonotonicTime now);
    void close() noexcept;
    bool is_open() const noexcept { return slots_.has_value(); }

    void accept_part(std::uint64_t nonce, std::uint16_t index, std::uint16_t total,
                     const std::optional<protocol::RouteHint>& hint);
    // A reply of the route-hints kind that the codec refused: a bad part,
    // which closes the collection (the hints stay). `nonce` is the reply's
    // when it is long enough to carry one; a reply naming another
    // collection is ignored as any of its parts would be.
    void refuse_part(std::optional<std::uint64_t> nonce) noexcept;
    // A datagram from the queried server that the codec refused: a bad part
    // when its header names the route-hints kind, else nothing.
    void refuse_reply(std::span<const std::uint8_t> bytes) noexcept;
    // The request due now, if any (at most one per 500 ms until a part
    // arrives); marks it sent.
    std::optional<protocol::RouteQuery> next_request(os::MonotonicTime now);

    const std::vector<protocol::RouteHint>& hints() const noexcept { return hints_; }
    std::vector<protocol::RouteHint> take_hints() noexcept;
    os::MonotonicTime opened_at() const noexcept { return opened_at_; }
    std::uint64_t nonce() const noexcept { return nonce_; }
    std::uint64_t cost() const noexcept { return cost_; }

private:
    std::vector<protocol::RouteHint> hints_;
    std::optional<std::vector<std::optional<protocol::RouteHint>>> slots_;
    os::MonotonicTime opened_at_{};
    std::optional<os::MonotonicTime> last_request_;
    std::uint64_t nonce_ = 0;
    std::uint64_t cost_ = 0;
    std::optional<std::uint16_t> total_;
};

// A self-contained route-hint query over a client connection, polled until
// it yields the hints or an error; the connection is given back after.
class RouteHintQuery {
public:
    // Other "route query needs a client socket" without a peer; Other "route
    // query needs an authenticated server" without both peer keys; the
    // random source's failure.
    static core::Result<RouteHintQuery> create(transport::TransportSocket connection,
                                               const os::Clock& clock = os::system_clock(),
                                               crypto::RandomSource& random = crypto::system_random());

    // Nothing yet, the hints, or an error (TimedOut "route hints timed out"
    // after 5 s). A bad reply ends the query at once with the hints
    // collected before it: none.
    friend std::optional<core::Result<std::vector<protocol::RouteHint>>> query_route_hints(RouteHintQuery& query);

    transport::TransportSocket into_connection() && { return std::move(connection_); }

private:
    RouteHintQuery(transport::TransportSocket connection, transport::SocketAddress peer, const os::Clock& clock);

    transport::TransportSocket connection_;
    transport::SocketAddress peer_;
    RouteHintCollector collector_;
    os::MonotonicTime started_{};
    std::vector<std::uint8_t> send_buffer_;
    const os::Clock* clock_;
};

std::optional<core::Result<std::vector<protocol::RouteHint>>> query_route_hints(RouteHintQuery& query);

}  // namespace tovek::net
