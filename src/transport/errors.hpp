#pragma once
// The errors that the transport itself makes, with their kinds and texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tovek::transport {

class IdentityKey;

enum class TransportError : std::uint8_t {
    PayloadTooLarge,
    NonceExhausted,
    MissingProcessKey,
    CertificateInvalid,
    SecureConnectionTimedOut,
    RefreshTimedOut,
    RefreshIdentityChanged,
    InvalidIdentityFile,
    SocketNotIdle,
    UnicastRequired,
    ResolvedAddressesUnusable,
    NoReachableAddress,
    NoListeners,
    NoListenerForFamily,
    InvalidRelayGrant,
};

core::Error transport_error(TransportError error);

// An error whose text is built at the time of failure, as when a recorded
// failure is reported again under its own kind.
core::Error text_error(core::ErrorKind kind, std::string text);

// "server identity changed (received {}); connection refused", kind
// PermissionDenied, naming the received key in its 64-digit form.
core::Error identity_changed_error(const IdentityKey& received);

}  // namespace tovek::transport
