/*
 * Fixes the text and kind that callers see for transport errors. A table drives transport_error
 * through its rows, while identity_changed_error is checked apart because its text carries the
 * received key. Other transport tests compare against the same texts, so a changed wording has to
 * be changed there as well.
 */
#include <gtest/gtest.h>

#include "transport/errors.hpp"
#include "transport/identity_key.hpp"

using namespace tovek;
using namespace tovek::transport;
using K = core::ErrorKind;

TEST(TransportErrors, TextsAndKinds) {
    struct Row {
        TransportError error;
        const char* text;
        K kind;
    };
    // The kind cannot be worked out from the wording: SecureConnectionTimedOut has kind TimedOut,
    // yet RefreshTimedOut has kind Other.
    const Row rows[] = {
        {TransportError::PayloadTooLarge, "datagram payload too large", K::InvalidInput},
        {TransportError::NonceExhausted, "encrypted connection nonce exhausted", K::Other},
        {TransportError::MissingProcessKey, "missing authenticated process key", K::Other},
        {TransportError::CertificateInvalid, "server identity certificate is invalid", K::PermissionDenied},
        {TransportError::SecureConnectionTimedOut, "secure connection timed out", K::TimedOut},
        {TransportError::RefreshTimedOut, "secure key refresh timed out", K::Other},
        {TransportError::RefreshIdentityChanged, "peer identity changed during secure key refresh", K::Other},
        {TransportError::InvalidIdentityFile, "invalid local identity file", K::Other},
        {TransportError::SocketNotIdle, "only an idle socket can start a connection", K::Other},
        {TransportError::UnicastRequired, "unicast address and port required", K::InvalidInput},
        {TransportError::ResolvedAddressesUnusable, "resolved addresses exceed the 4 KiB budget or are empty",
         K::InvalidInput},
        {TransportError::NoReachableAddress, "no reachable address", K::TimedOut},
        {TransportError::NoListeners, "no UDP listeners", K::InvalidInput},
        {TransportError::NoListenerForFamily, "no listener for the destination family", K::AddrNotAvailable},
        {TransportError::InvalidRelayGrant, "invalid or over-budget relay grant", K::Other},
    };
    for (const Row& r : rows) {
        const core::Error e = transport_error(r.error);
        EXPECT_EQ(e.message(), r.text);
        // For these fixed errors message() and text() must agree, so both accessors are compared
        // with the same string.
        EXPECT_EQ(e.text(), r.text);
        // The row's text is streamed because a kind mismatch alone would not tell which row
        // failed.
        EXPECT_EQ(e.kind(), r.kind) << r.text;
    }
    const auto key =
        IdentityKey::from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a").value();
    // The key must appear in full as lowercase hex, between the fixed words, so that a user can
    // compare it with the expected one.
    const core::Error changed = identity_changed_error(key);
    EXPECT_EQ(changed.kind(), K::PermissionDenied);
    EXPECT_EQ(changed.text(),
              "server identity changed (received d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a); "
              "connection refused");
}
