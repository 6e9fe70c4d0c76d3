#pragma once
// A game-system capability a module provides, and the policy of the
// well-known capabilities: some admit a single provider, some any number.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::json {
class Writer;
}  // namespace tovek::json

namespace tovek::defs {

struct Capability {
    std::string id;
    bool exclusive = false;
    friend bool operator==(const Capability&, const Capability&) = default;
};

void write(json::Writer& w, const Capability& r);

// Fails with "capability <id> requires exclusive|composable policy" when a
// well-known capability is declared with the other policy.
core::Status<> check_capability_policy(const Capability& capability);

}  // namespace tovek::defs
