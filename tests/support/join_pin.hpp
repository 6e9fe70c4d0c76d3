#pragma once
// The key a join is pinned to, read from the answer the browser gives when
// the joined server's proved identity is remembered: while a key is pinned
// any other is refused with "server identity changed" before the book is
// read, and the pinned one is remembered; with none pinned any key is
// remembered. Remembering writes the book in the browser's profile folder
// (a test's temporary one) and ends the join's wait for its addresses.

#include <gtest/gtest.h>

#include <optional>

#include "frontend/browser/server_browser.hpp"
#include "transport/identity_key.hpp"

namespace tovek::test {

// `stranger` is a key the join has no reason to be pinned to.
inline ::testing::AssertionResult join_pinned_to(frontend::ServerBrowser& browser,
                                                 const std::optional<transport::IdentityKey>& pinned,
                                                 const transport::IdentityKey& stranger) {
    const auto other = browser.remember_server_identity(stranger.bytes());
    if (!pinned) {
        if (other.ok()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "nothing should be pinned, yet a key was refused: "
                                             << other.error().message();
    }
    if (other.ok()) return ::testing::AssertionFailure() << "another key was remembered: nothing is pinned";
    if (other.error().message() != "server identity changed") {
        return ::testing::AssertionFailure() << "another key was refused for another reason: "
                                             << other.error().message();
    }
    const auto own = browser.remember_server_identity(pinned->bytes());
    if (!own.ok()) {
        return ::testing::AssertionFailure() << "the expected key was refused: " << own.error().message();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tovek::test
