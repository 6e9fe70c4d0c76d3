#pragma once
// Two local identities and the datagrams of one initial handshake between
// our initiator and our responder, built the way the client and a server
// lay them out.

#include <memory>
#include <vector>

#include "transport/datagram.hpp"
#include "transport/identity.hpp"

namespace tovek::test {

struct HandshakeRun {
    std::shared_ptr<const transport::LocalIdentity> client;
    std::shared_ptr<const transport::LocalIdentity> server;
    transport::ConnectionId id{};
    std::vector<std::uint8_t> hello;     // 256 bytes
    std::vector<std::uint8_t> response;  // 214 bytes
    std::vector<std::uint8_t> finish;    // 182 bytes
    std::optional<transport::HandshakeState> initiator;
    std::optional<transport::HandshakeState> responder;
};

inline crypto::Ed25519Seed seed_of(std::uint8_t fill) {
    crypto::Ed25519Seed seed;
    seed.bytes.fill(fill);
    return seed;
}

// Runs hello, response and finish; the certificate checks are left to the
// caller. Stops early (leaving later datagrams empty) when a step fails.
inline HandshakeRun run_handshake(std::uint8_t client_seed = 1, std::uint8_t server_seed = 2) {
    using namespace transport;
    HandshakeRun run;
    run.client = build_noise(seed_of(client_seed)).value();
    run.server = build_noise(seed_of(server_seed)).value();
    run.id.fill(0x42);
    const ConnectionId zero{};
    run.initiator.emplace(build_handshake(run.client->static_private(), run.id, zero, NoiseRole::Initiator).value());
    run.responder.emplace(build_handshake(run.server->static_private(), run.id, zero, NoiseRole::Responder).value());

    std::vector<std::uint8_t> buf(max_datagram_size), payload(max_datagram_size);
    const std::vector<std::uint8_t> zeros(hello_zero_payload_size, 0);

    const std::size_t body = run.initiator->write_message(zeros, std::span(buf).subspan(header_size)).value();
    write_header(buf, DatagramType::Hello, run.id);
    run.hello.assign(buf.begin(), buf.begin() + header_size + body);

    if (!run.responder->read_message(std::span(run.hello).subspan(header_size), payload).ok()) return run;
    const std::size_t m2 =
        run.responder->write_message(run.server->certificate(), std::span(buf).subspan(header_size)).value();
    write_header(buf, DatagramType::HandshakeResponse, run.id);
    run.response.assign(buf.begin(), buf.begin() + header_size + m2);

    if (!run.initiator->read_message(std::span(run.response).subspan(header_size), payload).ok()) return run;
    const std::size_t m3 =
        run.initiator->write_message(run.client->certificate(), std::span(buf).subspan(header_size)).value();
    write_header(buf, DatagramType::HandshakeFinish, run.id);
    run.finish.assign(buf.begin(), buf.begin() + header_size + m3);
    run.responder->read_message(std::span(run.finish).subspan(header_size), payload).value();
    return run;
}

}  // namespace tovek::test
