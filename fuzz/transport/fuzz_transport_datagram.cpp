// Every reader of datagrams that arrive from the network: header
// recognition, cookie replies, stored hellos, sealed layouts and opening,
// Noise handshake messages 1 and 2 as a responder and an initiator read them,
// the text form of identity keys and the identity file's layout; relay
// wrapping, LAN discovery replies, and whole datagrams as the client's
// handshake and an established connection take them.
//
// The fixed keys below are also those of the seeds in
// tests/data/fuzz/fuzz_transport_datagram (a hello, a handshake response
// whose message 2 decrypts for this initiator, a sealed datagram under the
// 0x05 key), so the fuzzer starts past every authentication check.
//
// The client that has sent its hello uses the connection id 0x77 repeated,
// which the seed cookie_reply_client answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "transport/handshake_fixture.hpp"  // tests/transport
#include "transport/client_peer.hpp"
#include "transport/datagram.hpp"
#include "transport/identity.hpp"
#include "transport/identity_file.hpp"
#include "transport/lan_discovery.hpp"
#include "transport/relay_wrap.hpp"
#include "transport/sealed.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

struct Fixture {
    ConnectionId id{};
    CipherState cipher;
    std::optional<HandshakeState> responder;  // waiting for message 1
    std::optional<HandshakeState> initiator;  // wrote message 1, waiting for message 2

    Fixture() {
        crypto::X25519Private s1, s2, e1, e2;
        s1.bytes.fill(1);
        s2.bytes.fill(2);
        e1.bytes.fill(3);
        e2.bytes.fill(4);
        crypto::AeadKey key;
        key.bytes.fill(5);
        cipher = CipherState(key);
        responder.emplace(build_handshake(s2, id, id, NoiseRole::Responder, crypto::system_random(), &e2).value());
        initiator.emplace(build_handshake(s1, id, id, NoiseRole::Initiator, crypto::system_random(), &e1).value());
        std::vector<std::uint8_t> buf(hello_body_size);
        initiator->write_message(std::vector<std::uint8_t>(hello_zero_payload_size, 0), buf).value();

        // A client that has sent its hello, and a connection holding the
        // keys of a finished handshake.
        auto run = test::run_handshake();
        client_identity = run.client;
        peer_address.ip = IpAddress::v4(127, 0, 0, 1);
        peer_address.port = 27777;
        client.emplace(
            ClientPeer::start(sink, peer_address, run.client, std::nullopt, os::MonotonicTime{}, repeat).value());
        connection.emplace(run.client, os::MonotonicTime{});
        connection->install(
            KeySet::from_handshake(*run.initiator, run.id, run.server->identity_key(), os::MonotonicTime{}).value(),
            os::MonotonicTime{});
    }

    struct NullSink final : DatagramSink {
        core::Result<std::size_t> send_datagram(std::span<const std::uint8_t> bytes, const SocketAddress&) override {
            return bytes.size();
        }
    } sink;
    // Connection id 0x77 repeated, so that seeds can carry it.
    struct RepeatRandom final : crypto::RandomSource {
        core::Status<> fill(std::span<std::uint8_t> out) override {
            for (auto& b : out) b = 0x77;
            return core::ok_unit;
        }
    } repeat;
    std::shared_ptr<const LocalIdentity> client_identity;
    SocketAddress peer_address;
    std::optional<ClientPeer> client;
    std::optional<Connection> connection;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const std::span<const std::uint8_t> input(data, size);
    static std::uint8_t plain[1 << 16];

    if (const auto header = read_transport_header(input)) {
        (void)read_cookie_reply(input, header->id);
        (void)stored_hello_body(input);
        if (const auto sealed = read_sealed(input)) {
            if (const auto opened = open_sealed_bytes(fixture.cipher, *sealed, plain)) {
                if (opened->payload_size + 1 + sealed_tag_size != sealed->ciphertext.size()) __builtin_trap();
            }
        }
    }

    // Noise messages as a handshake reads them; a failed read must leave the
    // state able to go on, so use copies.
    if (size <= noise_max_message) {
        HandshakeState responder = *fixture.responder;
        HandshakeState initiator = *fixture.initiator;
        const auto r1 = responder.read_message(input, plain);
        if (!r1.ok() && responder.handshake_hash() != fixture.responder->handshake_hash()) __builtin_trap();
        const auto r2 = initiator.read_message(input, plain);
        if (r2.ok()) {
            (void)verify_certificate(initiator, std::span(plain, *r2));
        } else if (initiator.handshake_hash() != fixture.initiator->handshake_hash() ||
                   initiator.remote_static().has_value()) {
            __builtin_trap();
        }
    }

    if (const auto wrapped = read_relay_wrap(input)) {
        if (wrapped->inner.size() + relay_header_size != size) __builtin_trap();
    }
    const ScanNonce nonce = size >= header_size ? read_transport_header(input).value_or(TransportHeader{}).id
                                                : ScanNonce{};
    if (const auto reply = accept_discovery_reply(input, fixture.peer_address, nonce)) {
        if (reply->advertisement.size() > max_advertisement_size) __builtin_trap();
    }

    // Whole datagrams from the peer's address: the client must refuse them
    // on its ordinary paths, never stop.
    if (size <= max_datagram_size) {
        ClientPeer client = *fixture.client;
        std::uint8_t buffer[max_payload_size + 1];
        (void)client.receive(fixture.sink, input, buffer, os::MonotonicTime{});
        Connection connection = *fixture.connection;
        if (const auto opened = connection.open_sealed(fixture.sink, fixture.peer_address, input, buffer,
                                                       os::MonotonicTime{});
            opened.ok() && opened->has_value() && **opened > max_payload_size)
            __builtin_trap();
    }

    (void)IdentityKey::from_hex(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)identity_file_seed(input);
    return 0;
}
