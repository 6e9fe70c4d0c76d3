// Every reader of datagrams that arrive from the network: header
// recognition, cookie replies, stored hellos, sealed layouts and opening,
// Noise handshake messages 1 and 2 as a responder and an initiator read them,
// the text form of identity keys and the identity file's layout.
//
// The fixed keys below are also those of the seeds in
// tests/data/fuzz/fuzz_transport_datagram (a hello, a handshake response
// whose message 2 decrypts for this initiator, a sealed datagram under the
// 0x05 key), so the fuzzer starts past every authentication check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "transport/datagram.hpp"
#include "transport/identity.hpp"
#include "transport/identity_file.hpp"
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
    }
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

    (void)IdentityKey::from_hex(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)identity_file_seed(input);
    return 0;
}
