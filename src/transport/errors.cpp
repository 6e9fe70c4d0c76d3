/*
 * Builds the transport's errors: a switch pairs a TransportError with a fixed text and a kind, and
 * transport_error copies the pair into a core::Error. The kind steers callers as well as
 * describing the failure: dial_server gives up the whole dial on PermissionDenied from a handshake
 * but drops just one attempt on other kinds.
 */
#include "transport/errors.hpp"

#include <string>

#include "transport/identity_key.hpp"

namespace tovek::transport {

namespace {

// The view points at a string literal, so an Entry can be returned by value and owns nothing.
struct Entry {
    std::string_view text;
    core::ErrorKind kind;
};

Entry entry(TransportError error) noexcept {
    using K = core::ErrorKind;
    // With no default label, the compiler can warn when a new enumerator has no case here.
    switch (error) {
    case TransportError::PayloadTooLarge: return {"datagram payload too large", K::InvalidInput};
    case TransportError::NonceExhausted: return {"encrypted connection nonce exhausted", K::Other};
    case TransportError::MissingProcessKey: return {"missing authenticated process key", K::Other};
    case TransportError::CertificateInvalid: return {"server identity certificate is invalid", K::PermissionDenied};
    case TransportError::SecureConnectionTimedOut: return {"secure connection timed out", K::TimedOut};
    // Carries Other, unlike the connection timeout above, so a caller that tests for TimedOut does
    // not match it.
    case TransportError::RefreshTimedOut: return {"secure key refresh timed out", K::Other};
    case TransportError::RefreshIdentityChanged: return {"peer identity changed during secure key refresh", K::Other};
    case TransportError::InvalidIdentityFile: return {"invalid local identity file", K::Other};
    case TransportError::SocketNotIdle: return {"only an idle socket can start a connection", K::Other};
    case TransportError::UnicastRequired: return {"unicast address and port required", K::InvalidInput};
    case TransportError::ResolvedAddressesUnusable:
        return {"resolved addresses exceed the 4 KiB budget or are empty", K::InvalidInput};
    case TransportError::NoReachableAddress: return {"no reachable address", K::TimedOut};
    case TransportError::NoListeners: return {"no UDP listeners", K::InvalidInput};
    case TransportError::NoListenerForFamily: return {"no listener for the destination family", K::AddrNotAvailable};
    case TransportError::InvalidRelayGrant: return {"invalid or over-budget relay grant", K::Other};
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {"transport failure", K::Other};
}

}  // namespace


core::Error transport_error(TransportError error) {
    const Entry e = entry(error);
    return core::Error(e.kind, std::string(e.text));
}

core::Error text_error(core::ErrorKind kind, std::string text) { return core::Error(kind, std::move(text)); }

core::Error identity_changed_error(const IdentityKey& received) {
    return text_error(core::ErrorKind::PermissionDenied,
                      "server identity changed (received " + received.to_hex() + "); connection refused");
}

}  // namespace tovek::transport
