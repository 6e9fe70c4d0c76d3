#pragma once
// Keys and listings for the coordinator tests.

#include <string>

#include "coordinator/message.hpp"
#include "transport/address_text.hpp"
#include "transport/identity.hpp"

namespace tovek::test {

// The identity of a fixed seed; a different fill gives a different key.
inline std::shared_ptr<const transport::LocalIdentity> seeded_identity(std::uint8_t fill) {
    crypto::Ed25519Seed seed{};
    seed.bytes.fill(fill);
    return *transport::build_noise(seed);
}

inline std::string key_hex(std::uint8_t fill) { return seeded_identity(fill)->identity_key().to_hex(); }

inline transport::SocketAddress socket(std::string_view text) { return *transport::parse_socket_address(text); }

// A listing that passes every check: one address, a short name and map.
inline coordinator::Listing valid_listing(std::uint8_t fill = 1, std::string_view address = "192.0.2.7:27777") {
    coordinator::Listing l;
    l.address = socket(address);
    l.instance.fill(fill);
    l.key = key_hex(fill);
    l.name = "Alpha";
    l.map = "Harbor";
    l.players = 3;
    l.capacity = 16;
    l.accepting = true;
    l.protocol = {4, 2};
    l.manifest.fill(0xAB);
    return l;
}

}  // namespace tovek::test
