#pragma once
// Every game message the client sends leaves through send_message: encoded
// under its kind's limit, split into 1024-byte frame parts when it exceeds
// one datagram, each datagram handed to a packet sink. The sink is the
// transport socket in the product and a recording fake in tests.

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.hpp"
#include "protocol/frame_header.hpp"
#include "protocol/game_message.hpp"
#include "transport/address.hpp"

namespace tovek::transport {
class TransportSocket;
}

namespace tovek::net {

class PacketSink {
public:
    virtual ~PacketSink() = default;
    // Sends one datagram payload towards the destination.
    virtual core::Status<> send_datagram(std::span<const std::uint8_t> bytes,
                                         const transport::SocketAddress& destination) = 0;
};

// The transport socket as a packet sink (socket_send).
class SocketPacketSink final : public PacketSink {
public:
    explicit SocketPacketSink(transport::TransportSocket& socket) noexcept : socket_(&socket) {}
    core::Status<> send_datagram(std::span<const std::uint8_t> bytes,
                                 const transport::SocketAddress& destination) override;

private:
    transport::TransportSocket* socket_;
};

// True when handed over (or treated as sent: the peer refused or reset),
// false when the transport would block; any other error is returned.
core::Result<bool> send_packet(PacketSink& sink, const transport::SocketAddress& destination,
                               std::span<const std::uint8_t> bytes);

// Encodes the message into `buffer` (kept for reuse) and sends it as one
// datagram or as frame parts. Errors: InvalidInput "invalid outgoing
// packet", Other "message cannot span packets", Other "invalid frame part",
// or the sink's error (later parts are then not sent).
core::Status<> send_message(PacketSink& sink, const transport::SocketAddress& destination,
                            const protocol::GameMessage& message, std::vector<std::uint8_t>& buffer);

// The framing half of send_message: sends an encoded message of more than
// one datagram as frame parts under the given header.
core::Status<> send_frames(PacketSink& sink, const transport::SocketAddress& destination,
                           const protocol::FrameHeader& header, std::span<const std::uint8_t> encoded);

// The kinds of failure that, while a session is admitted and loading or
// playing, only mark the link as failed.
bool is_link_failure(core::ErrorKind kind) noexcept;

}  // namespace tovek::net
