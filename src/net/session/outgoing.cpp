/*
 * Carries an outgoing message from encoding to the sink. send_message encodes it and picks one
 * datagram or several parts, send_frames does the splitting, and both pass each datagram through
 * send_packet, which decides which socket errors matter. Delivery is best effort: a datagram the
 * transport would not take is dropped without an error.
 */
#include "net/session/outgoing.hpp"

#include "protocol/codec.hpp"
#include "protocol/frame_assembler.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

core::Status<> SocketPacketSink::send_datagram(std::span<const std::uint8_t> bytes,
                                               const transport::SocketAddress& destination) {
    auto sent = transport::socket_send(*socket_, bytes, destination);
    if (!sent.ok()) return core::fail(std::move(sent).error());
    return core::ok_unit;
}

// Sorts the sink's errors into three outcomes. A refusal or reset counts as sent, so the caller
// carries on with later parts; other errors, apart from a would-block, go back unchanged.
core::Result<bool> send_packet(PacketSink& sink, const transport::SocketAddress& destination,
                               std::span<const std::uint8_t> bytes) {
    auto sent = sink.send_datagram(bytes, destination);
    if (sent.ok()) return true;
    switch (sent.error().kind()) {
    case core::ErrorKind::WouldBlock:
        return false;
    case core::ErrorKind::ConnectionRefused:
    case core::ErrorKind::ConnectionReset:
        return true;
    default:
        return core::fail(std::move(sent).error());
    }
}

core::Status<> send_frames(PacketSink& sink, const transport::SocketAddress& destination,
                           const protocol::FrameHeader& header, std::span<const std::uint8_t> encoded) {
    // An error returned from this callback ends the sending, so the remaining parts stay unsent.
    return protocol::split_frames(header, encoded, [&](std::span<const std::uint8_t> part) -> core::Status<> {
        auto sent = send_packet(sink, destination, part);
        if (!sent.ok()) return core::fail(std::move(sent).error());
        // A part the transport would not take is not retried: the assembler
        // on the other side drops the incomplete message.
        return core::ok_unit;
    });
}

core::Status<> send_message(PacketSink& sink, const transport::SocketAddress& destination,
                            const protocol::GameMessage& message, std::vector<std::uint8_t>& buffer) {
    // The buffer holds the encoded bytes until the sends below are done, so it must not be shared
    // with another message meanwhile.
    if (!protocol::encode_within_limit(message, buffer).ok()) {
        return core::fail(core::invalid_input("invalid outgoing packet"));
    }
    // A message of exactly the limit still travels whole; one byte more needs a frame header,
    // which not every message kind has.
    if (buffer.size() <= protocol::DATAGRAM_LIMIT) {
        auto sent = send_packet(sink, destination, buffer);
        if (!sent.ok()) return core::fail(std::move(sent).error());
        return core::ok_unit;
    }
    const auto header = protocol::frame_header(message);
    if (!header) return core::fail(core::other_error("message cannot span packets"));
    return send_frames(sink, destination, *header, buffer);
}

// WouldBlock is absent, as it says nothing about the link. Refusals and resets are listed although
// send_packet absorbs them, so they matter only for errors obtained another way.
bool is_link_failure(core::ErrorKind kind) noexcept {
    using K = core::ErrorKind;
    switch (kind) {
    case K::ConnectionRefused:
    case K::ConnectionReset:
    case K::HostUnreachable:
    case K::NetworkUnreachable:
    case K::ConnectionAborted:
    case K::NotConnected:
    case K::AddrNotAvailable:
    case K::NetworkDown:
    case K::BrokenPipe:
    case K::TimedOut:
        return true;
    default:
        return false;
    }
}

}  // namespace tovek::net
