#pragma once
// Where a connection's datagrams leave: the route layer of a socket, or an
// in-memory stand-in. One datagram per call; errors as the socket gives them.

#include <cstdint>
#include <span>

#include "core/result.hpp"
#include "transport/address.hpp"

namespace tovek::transport {

class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    virtual core::Result<std::size_t> send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress& to) = 0;
};

// Sends one datagram, counting refused, reset, unreachable and would-block
// as done (a retransmission covers the loss); other errors are returned.
core::Status<> send_tolerant(DatagramSink& sink, std::span<const std::uint8_t> bytes, const SocketAddress& to);

}  // namespace tovek::transport
