#pragma once
// What a new session is made from: where it goes, what it trusts and what
// it keeps between sessions.

#include <memory>
#include <optional>

#include "assets/object_cache.hpp"
#include "net/session/digest.hpp"
#include "transport/address.hpp"
#include "transport/identity.hpp"
#include "transport/identity_key.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

struct JoinOptions {
    transport::SocketAddress destination;
    std::optional<Digest> verified_manifest;
    bool connect = false;
    std::shared_ptr<const transport::LocalIdentity> identity;
    std::optional<transport::IdentityKey> pinned_key;
    std::optional<transport::TransportSocket> connection;
    // Where verified content and world payloads are kept between sessions.
    std::optional<assets::ObjectCache> content_cache;
};

}  // namespace tovek::net
