/*
 * Passes one datagram to the sink and filters its error, which is moved out to the caller only
 * after both predicates have read it.
 */
#include "transport/datagram_sink.hpp"

#include "transport/net/udp_socket.hpp"

namespace tovek::transport {

core::Status<> send_tolerant(DatagramSink& sink, std::span<const std::uint8_t> bytes, const SocketAddress& to) {
    auto sent = sink.send_datagram(bytes, to);
    if (sent.ok() || is_tolerated_send_error(sent.error()) || is_would_block(sent.error())) return core::ok_unit;
    return core::fail(std::move(sent).error());
}

}  // namespace tovek::transport
